/*
 * Drives the Dropbox account from the command line. It builds one shared session from the current
 * service configuration and then does one of four things: reports status, unlinks and forgets the
 * folder's sync bookkeeping, logs in and waits for the answer, or runs one sync pass and waits for
 * it to go idle. Asynchronous work advances only while runUntil turns the main run loop, and small
 * listeners record the outcome for the exit status.
 */
#include "cli/DropboxCommand.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/Arguments.h"
#include "cli/DocumentsFolder.h"
#include "cli/PasswordInput.h"
#include "dropbox/DropboxConfiguration.h"
#include "dropbox/DropboxFailureMessage.h"
#include "dropbox/DropboxFolderSync.h"
#include "dropbox/DropboxRestClient.h"
#include "dropbox/DropboxSession.h"
#include "files/FileManager.h"
#include "platform/FileLocations.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"

namespace corvane::cli {

namespace {

// Upper bound in seconds on one sync pass; a login waits at most 120 seconds.
constexpr double kPassTimeoutSeconds = 600;

// Runs the main loop in short turns until the condition holds or the time is up.
bool runUntil(const std::function<bool()>& condition, double seconds) {
  // The deadline is checked only between turns of at most 0.1 s, so a wait may run one turn past
  // it; a condition that is already true returns at once without turning the loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    platform::RunLoop::main().runUntil(condition, 0.1);
  }
  return true;
}

struct LoginListener : DropboxRestClientDelegate {
  bool done = false;
  std::optional<platform::Error> error;
  // done is set on success and on failure alike, so the wait ends either way and only error tells
  // the two apart.
  void restClientDidLogin(DropboxRestClient&) override { done = true; }
  void loginFailedWithError(DropboxRestClient&, const platform::Error& e) override {
    error = e;
    done = true;
  }
};

struct PrintingListener : DropboxFolderSyncListener {
  bool failed = false;
  void syncEvent(const std::string& line) override {
    std::cout << line << "\n" << std::flush;
    // A pass counts as failed when any event line contains " failed " with its spaces, so the exit
    // status depends on that wording.
    if (line.find(" failed ") != std::string::npos) failed = true;
  }
  void showNotice(const std::string& text) override { std::cout << text << "\n" << std::flush; }
};

std::shared_ptr<DropboxSession> makeSession(const DropboxConfiguration& configuration) {
  auto session = std::make_shared<DropboxSession>(configuration.consumerKey,
                                                  platform::SecretText(configuration.consumerSecret));
  // The session is also published as the shared session, so code that looks up the shared session
  // gets this one.
  DropboxSession::setSharedSession(session);
  return session;
}

}  // namespace

int DropboxCommand::run(const std::vector<std::string>& args) {
  Arguments arguments(args, {}, {"--email", "--documents"});
  if (!arguments.ok() || arguments.positional().size() != 1) {
    if (!arguments.ok()) std::cerr << "dropbox: " << arguments.error() << "\n";
    std::cerr << "usage: corvane-cli " << usage() << "\n";
    return kExitUsage;
  }
  const std::string verb = arguments.positional()[0];
  // Diagnostics stay out of the command's own output.
  platform::setLogSink([](std::string_view) {});
  platform::RunLoop::main();
  const DropboxConfiguration configuration = DropboxConfiguration::current();
  DropboxConfiguration::setShared(configuration);
  auto session = makeSession(configuration);
  // This string is always passed to DocumentsFolder, so here the default is the platform documents
  // directory and not DocumentsFolder's own default.
  const std::string folder = arguments.value("--documents").value_or(platform::FileLocations::documentsDirectory());

  if (verb == "status") {
    auto setting = platform::UserDefaults::standardUserDefaults().stringForKey(kDropboxFolderKey).value_or(kDropboxDefaultFolder);
    std::cout << (session->isLinked() ? "linked" : "not linked") << "\n"
              << "folder " << setting << (DropboxFolderSync::validFolder(setting) ? "" : " (not usable)") << "\n"
              << "service " << configuration.apiHost << " " << configuration.contentHost << "\n";
    return kExitOk;
  }
  if (verb == "unlink" || verb == "link") {
    // A link on an already linked account unlinks first, so a new login never inherits the
    // previous account's bookkeeping; the reset is saved right away.
    if (session->isLinked() || verb == "unlink") {
      session->unlink();
      DocumentsFolder documents(folder);
      DropboxFolderSync::resetBookkeeping(documents.manager()._kfiles());
      documents.manager()._kfiles().save();
    }
    if (verb == "unlink") {
      std::cout << "not linked\n";
      return kExitOk;
    }
    auto email = arguments.value("--email");
    if (!email || email->empty()) {
      std::cerr << "dropbox link: --email is required\nusage: corvane-cli " << usage() << "\n";
      return kExitUsage;
    }
    auto typed = PasswordInput::read("Dropbox password: ");
    if (!typed || typed->empty()) {
      std::cerr << "dropbox link: no password on standard input\n";
      return kExitUsage;
    }
    platform::SecretText password = std::move(*typed);
    typed.reset();
    DropboxRestClient client(session, configuration);
    LoginListener listener;
    client.setDelegate(&listener);
    client.loginWithEmail(*email, password);
    if (!runUntil([&] { return listener.done; }, 120)) {
      std::cerr << "dropbox link: no answer from the service\n";
      return kExitFailure;
    }
    if (listener.error) {
      std::cerr << "Unable to Login: " << dropboxFailureMessage(*listener.error, "An unknown error has occurred.") << "\n";
      return kExitFailure;
    }
    std::cout << "linked\n";
    return kExitOk;
  }
  if (verb == "sync") {
    if (!session->isLinked()) {
      std::cerr << "dropbox sync: no account is linked (corvane-cli dropbox link --email E)\n";
      return kExitFailure;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      std::cerr << "dropbox sync: " << folder << " is not a folder\n";
      return kExitFailure;
    }
    DocumentsFolder documents(folder);
    DropboxFolderSync sync(documents.manager(), session, configuration, platform::UserDefaults::standardUserDefaults());
    PrintingListener listener;
    sync.setListener(&listener);
    // sync.folder() is empty when the stored folder setting is not usable, and the pass is then
    // never started.
    if (!sync.folder()) {
      std::cerr << "dropbox sync: the folder setting is not a usable folder path\n";
      return kExitFailure;
    }
    sync.startPass();
    if (!runUntil([&] { return sync.isIdle(); }, kPassTimeoutSeconds)) {
      std::cerr << "dropbox sync: the pass did not end in time\n";
      return kExitFailure;
    }
    // Finishing in time is not enough: any event line reporting a failure makes the exit status 1.
    return listener.failed ? kExitFailure : kExitOk;
  }
  std::cerr << "dropbox: unknown action \"" << verb << "\"\nusage: corvane-cli " << usage() << "\n";
  return kExitUsage;
}

}  // namespace corvane::cli
