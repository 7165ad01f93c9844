#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Responder.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

namespace corvane {

// A modal form: sections of editor rows under a navigation bar with "Cancel"
// on the left and "Done" on the right; the first editor takes the focus when
// the form appears. Cancel posts "DismissModalViewCancel" (object: the form)
// as a ViewController*) and closes it; finish() posts "DismissModalViewDone" and closes it.
class FormScreen : public platform::TableViewController, public platform::TextFieldDelegate {
 public:
  struct Section {
    std::string header;
    std::vector<platform::View*> editors;  // the form's own members
  };

  explicit FormScreen(std::string title);
  ~FormScreen() override;

  void viewDidAppear(bool animated) override;

  size_t numberOfSections(platform::TableView&) override { return sections_.size(); }
  size_t numberOfRows(platform::TableView&, size_t section) override { return sections_[section].editors.size(); }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
  std::optional<std::string> titleForHeader(platform::TableView&, size_t section) override { return sections_[section].header; }

  bool shouldReturn(platform::TextField& field) override;

  virtual void doneClicked() = 0;
  virtual void cancelClicked();

 protected:
  void setSections(std::vector<Section> sections);
  void setFirstEditor(platform::Responder* responder) { first_ = responder; }
  // The form finished with a change.
  void finish();

 private:
  void focusAfter(platform::View* editor);

  std::vector<Section> sections_;
  platform::Responder* first_ = nullptr;
};

}  // namespace corvane
