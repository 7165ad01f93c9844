// corvane: the password safe in the terminal.

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <langinfo.h>
#include <memory>
#include <optional>
#include <string>

#include "platform/FileLocations.h"
#include "platform/Log.h"
#include "platform/ProcessHardening.h"
#include "platform/RunLoop.h"
#include <filesystem>
#include <vector>

#include "app/AuthenticationDialogController.h"
#include "app/CorvaneAppDelegate.h"
#include "app/DropboxFileSync.h"
#include "dropbox/DropboxConfiguration.h"
#include "http/AuthenticationDialog.h"
#include "platform/ui/Application.h"
#include "tui/FrontEnd.h"

namespace {

constexpr const char* kUsage =
    "usage: corvane [--documents DIR] [--log FILE] [FILE...]\n"
    "  --documents DIR  keep the database files in DIR\n"
    "  --log FILE       append diagnostic lines to FILE (otherwise they are dropped while the screen is up)\n"
    "  FILE...          database files to copy into the documents folder (the files themselves stay as they are)\n";
constexpr const char* kNotATerminal = "corvane: standard input is not a terminal\n";

struct Options {
  std::optional<std::string> documents;
  std::optional<std::string> log;
  std::vector<std::string> files;
};

// Returns false (after printing why) for bad usage.
bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as the option's value. At the end of argv it returns false, so the
    // option falls through to the error below.
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--documents" && value(options.documents)) continue;
    if (arg == "--log" && value(options.log)) continue;
    // Everything after "--" is a file, even names that start with '-'.
    if (arg == "--") {
      options.files.insert(options.files.end(), argv + i + 1, argv + argc);
      break;
    }
    // Empty arguments, a lone "-" and any other dashed argument fall through as unknown options.
    if (!arg.empty() && arg[0] != '-') {
      options.files.push_back(arg);
      continue;
    }
    std::fprintf(stderr, "corvane: %s: %s\n%s", arg == "--documents" || arg == "--log" ? "missing value for" : "unknown option",
                 arg.c_str(), kUsage);
    return false;
  }
  return true;
}

// The terminal needs a UTF-8 locale for bullets, glyphs and wide characters.
void chooseLocale() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  // When the environment's locale is not UTF-8, only LC_CTYPE is switched to C.UTF-8, which is
  // what mbrtowc and wcwidth in the width code depend on.
  if (!codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane;
  platform::hardenProcess();
  Options options;
  // --help and -h are recognised only as the first argument. Anywhere else parse rejects them as
  // unknown.
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!parse(argc, argv, options)) return 2;
  // Bad usage and a standard input that is not a terminal both exit with status 2.
  if (!::isatty(STDIN_FILENO)) {
    std::fputs(kNotATerminal, stderr);
    return 2;
  }
  chooseLocale();
  if (options.documents) platform::FileLocations::setDocumentsDirectory(*options.documents);

  std::ofstream logFile;
  // Without --log, or when the file cannot be opened, the sink drops every line. Each written line
  // is flushed at once.
  if (options.log) logFile.open(*options.log, std::ios::app);
  platform::setLogSink([&logFile](std::string_view line) {
    if (logFile) logFile << line << '\n' << std::flush;
  });

  // status stays 1 unless the front end's run returns.
  int status = 1;
  try {
    platform::RunLoop& loop = platform::RunLoop::main();
    platform::Application app;
    CorvaneAppDelegate::Environment environment;
    environment.version = CORVANE_VERSION;
    CorvaneAppDelegate delegate(std::move(environment));
    // Dropbox: the service the settings or the environment name, its folder
    // synchronisation behind the file list, and the HTTP client's login sheets.
    DropboxConfiguration::setShared(DropboxConfiguration::current());
    delegate.setFileSync(std::make_unique<DropboxFileSync>(delegate));
    AppAuthenticationDialogPresenter loginSheets;
    AuthenticationDialog::setPresenter(&loginSheets);
    // The presenter is cleared on every way out of the try block, exceptions included.
    // presenterReset is declared after loginSheets, so this happens before loginSheets is
    // destroyed.
    struct PresenterReset {
      ~PresenterReset() { AuthenticationDialog::setPresenter(nullptr); }
    } presenterReset;
    app.setDelegate(&delegate);
    {
      // The front end lives in an inner scope, so it is destroyed before the delegate, presenter
      // and app declared outside it.
      tui::FrontEnd frontEnd(app, loop);
      delegate.setNoticeHandler([&frontEnd](const std::string& text) { frontEnd.showStatus(text); });
      frontEnd.setActivityHandler([&delegate] { delegate.userActivity(); });
      frontEnd.setRefreshHandler([&delegate] { delegate.refresh(); });
      frontEnd.setTerminationHandler(
          [&delegate](bool interactive, std::function<void()> quit) { delegate.willTerminate(interactive, std::move(quit)); });
      // Every handler is set before launching finishes and before files are handed over.
      app.finishLaunching();
      // Files named on the command line are handed over as another program would hand them.
      for (const auto& file : options.files) app.handOver(std::filesystem::absolute(file).string(), "corvane");
      status = frontEnd.run();
      // The notice handler captures frontEnd by reference, so it is cleared before frontEnd goes
      // out of scope.
      delegate.setNoticeHandler({});
    }
  } catch (const std::exception& e) {
    // The sink captures logFile by reference, so it is removed on both exits before logFile is
    // destroyed.
    platform::setLogSink({});
    std::fprintf(stderr, "corvane: %s\n", e.what());
    return 1;
  }
  platform::setLogSink({});
  return status;
}
