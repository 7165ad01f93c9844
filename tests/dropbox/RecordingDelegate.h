/*
 * Tests compare events with a vector of strings to check both which callbacks came and in what
 * order. Each failure callback goes through failed, so it stores its error, and its line is the
 * callback's name plus the numeric code. Nothing here is ever cleared, so tests reset events and
 * error themselves between cases.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dropbox/DropboxRestClient.h"

namespace corvane::test {

// Writes down every callback of a REST client as one line ("loadedFile
// /path", "loadFileFailed 404", ...) and keeps the last metadata and error.
class RecordingDelegate : public DropboxRestClientDelegate {
 public:
  std::vector<std::string> events;
  // Set by both loadedMetadata and createdFolder, so it holds whichever came last.
  std::optional<DropboxMetadata> metadata;
  // Empty when the upload callback carried no answer.
  std::optional<DropboxMetadata> uploadAnswer;
  std::optional<platform::Error> error;
  // Every loadProgress fraction in arrival order; tests check that the last is 1.0.
  std::vector<double> progress;

  void restClientDidLogin(DropboxRestClient&) override { events.push_back("didLogin"); }
  void loginFailedWithError(DropboxRestClient&, const platform::Error& e) override { failed("loginFailed", e); }
  void restClientCreatedAccount(DropboxRestClient&) override { events.push_back("createdAccount"); }
  void createAccountFailedWithError(DropboxRestClient&, const platform::Error& e) override {
    failed("createAccountFailed", e);
  }
  void loadedMetadata(DropboxRestClient&, const DropboxMetadata& m) override {
    metadata = m;
    events.push_back("loadedMetadata " + m.path());
  }
  void metadataUnchangedAtPath(DropboxRestClient&, const std::string& path) override {
    events.push_back("metadataUnchanged " + path);
  }
  void loadMetadataFailedWithError(DropboxRestClient&, const platform::Error& e) override {
    failed("loadMetadataFailed", e);
  }
  void loadedFileWithContentType(DropboxRestClient&, const std::string& path, const std::string&) override {
    events.push_back("loadedFile " + path);
  }
  void loadFileFailedWithError(DropboxRestClient&, const platform::Error& e) override { failed("loadFileFailed", e); }
  void loadProgress(DropboxRestClient&, double p, const std::string&) override { progress.push_back(p); }
  void uploadedFile(DropboxRestClient&, const std::string& source, const std::optional<DropboxMetadata>& answer) override {
    uploadAnswer = answer;
    events.push_back("uploadedFile " + source);
  }
  void uploadFileFailedWithError(DropboxRestClient&, const platform::Error& e) override { failed("uploadFileFailed", e); }
  void movedPath(DropboxRestClient&, const std::string& from, const std::string& to) override {
    events.push_back("movedPath " + from + " " + to);
  }
  void movePathFailedWithError(DropboxRestClient&, const platform::Error& e) override { failed("movePathFailed", e); }
  void deletedPath(DropboxRestClient&, const std::string& path) override { events.push_back("deletedPath " + path); }
  void deletePathFailedWithError(DropboxRestClient&, const platform::Error& e) override { failed("deletePathFailed", e); }
  void createdFolder(DropboxRestClient&, const DropboxMetadata& m) override {
    metadata = m;
    events.push_back("createdFolder " + m.path());
  }
  void createFolderFailedWithError(DropboxRestClient&, const platform::Error& e) override {
    failed("createFolderFailed", e);
  }

 private:
  // For example, a 404 error from a delete is recorded as "deletePathFailed 404".
  void failed(const std::string& what, const platform::Error& e) {
    error = e;
    events.push_back(what + " " + std::to_string(e.code()));
  }
};

}  // namespace corvane::test
