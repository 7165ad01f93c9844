#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ui/TableViewController.h"

namespace corvane {

class HTTPServer;

// The transfer screen: shares the documents folder with a desktop browser
// while it is shown and tells the addresses to type there. "Done" stops the
// server and closes the screen ("DismissModalViewOK").
class FileUploadViewController : public platform::TableViewController {
 public:
  static constexpr char kTitle[] = "Upload File";
  static constexpr char kExplanation[] = "Use the address below to import/export KDB files";
  static constexpr char kInitializing[] = "Initializing...";
  static constexpr char kStartFailed[] = "Error starting web server";
  static constexpr char kNoWifi[] = "No WiFi Connection";

  explicit FileUploadViewController(std::string documentRoot);
  ~FileUploadViewController() override;

  void viewDidLoad() override;
  void startServer();
  // The addresses are known (on the main thread).
  void displayInfoUpdate(const std::map<std::string, std::string>& addresses);
  void doneClicked();
  HTTPServer* server() const { return server_.get(); }
  const std::string& addressText() const { return addressText_; }

  size_t numberOfRows(platform::TableView&, size_t) override { return 2; }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath indexPath) override;

 private:
  void setAddressText(std::string text);

  std::string documentRoot_;
  std::unique_ptr<HTTPServer> server_;
  std::string addressText_ = kInitializing;
  bool startFailed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane
