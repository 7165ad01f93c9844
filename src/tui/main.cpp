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
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tui/FrontEnd.h"
#include "tui/PlaceholderViewController.h"

namespace {

constexpr const char* kUsage =
    "usage: corvane [--documents DIR] [--log FILE]\n"
    "  --documents DIR  keep the database files in DIR\n"
    "  --log FILE       append diagnostic lines to FILE (otherwise they are dropped while the screen is up)\n";
constexpr const char* kNotATerminal = "corvane: standard input is not a terminal\n";

struct Options {
  std::optional<std::string> documents;
  std::optional<std::string> log;
};

// Returns false (after printing why) for bad usage.
bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--documents" && value(options.documents)) continue;
    if (arg == "--log" && value(options.log)) continue;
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
  if (!codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Until the application's screens exist, the front end shows a placeholder.
class PlaceholderDelegate : public corvane::platform::ApplicationDelegate {
 public:
  void didFinishLaunching(corvane::platform::Application& app) override {
    using namespace corvane;
    auto first = std::make_shared<tui::PlaceholderViewController>(platform::FileLocations::documentsDirectory());
    app.window().setRootViewController(std::make_shared<platform::NavigationController>(first));
    app.window().makeKeyAndVisible();
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane;
  platform::hardenProcess();
  Options options;
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!parse(argc, argv, options)) return 2;
  if (!::isatty(STDIN_FILENO)) {
    std::fputs(kNotATerminal, stderr);
    return 2;
  }
  chooseLocale();
  if (options.documents) platform::FileLocations::setDocumentsDirectory(*options.documents);

  std::ofstream logFile;
  if (options.log) logFile.open(*options.log, std::ios::app);
  platform::setLogSink([&logFile](std::string_view line) {
    if (logFile) logFile << line << '\n' << std::flush;
  });

  int status = 1;
  try {
    platform::RunLoop& loop = platform::RunLoop::main();
    platform::Application app;
    PlaceholderDelegate delegate;
    app.setDelegate(&delegate);
    {
      tui::FrontEnd frontEnd(app, loop);
      app.finishLaunching();
      status = frontEnd.run();
    }
  } catch (const std::exception& e) {
    platform::setLogSink({});
    std::fprintf(stderr, "corvane: %s\n", e.what());
    return 1;
  }
  platform::setLogSink({});
  return status;
}
