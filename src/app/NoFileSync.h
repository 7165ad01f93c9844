#pragma once

#include "app/FileSyncDriver.h"

namespace corvane {

// The synchronisation of a build without Dropbox: never linked, nothing to do.
class NoFileSync : public FileSyncDriver {
 public:
  bool isAvailable() const override { return false; }
  bool isLinked() const override { return false; }
  void startPass(std::function<void()>) override {}
  void fileFound(const KFile&) override {}
  void deleteRemoteFile(const std::string&) override {}
  void renameFile(const std::string&, const std::string&) override {}
  void link(platform::ViewController&, std::function<void(bool)> done) override { done(false); }
  void unlink() override {}
};

}  // namespace corvane
