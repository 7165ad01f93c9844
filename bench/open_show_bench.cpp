// Opening a database of 50,000 entries (500 groups of 100) and showing its
// root group on the database screen, against the command-line tool listing
// the same file ("corvane-cli ls"), in the same run. Both pay the same key
// derivation; the screen adds its tabs, the search list and the root's rows.
// Wall-clock times (the tool runs as a process of its own).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "GeneratedEntries.h"
#include "app/DatabaseScreens.h"
#include "app/EntrySearchViewController.h"
#include "app/KdbViewController.h"
#include "app/Navigator.h"
#include "core/KdbTree.h"
#include "files/FileManager.h"
#include "platform/Log.h"
#include "platform/SecretText.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace corvane {
namespace {

constexpr const char* kPassword = "bench-50000";
constexpr const char* kName = "large.kdbx";
constexpr int kEntries = 50000;

// Created once per process and named by the process id, so parallel runs never share it; main
// removes it after the benchmarks.
std::filesystem::path folder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("corvane-open-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d / "data");
    return d;
  }();
  return dir;
}

class BenchNavigator : public Navigator {
 public:
  // store_ is declared before files_, so it is constructed first and the FileManager receives a
  // settings store that already exists.
  BenchNavigator() : store_((folder() / "settings.plist").string()), files_(std::make_shared<FileManager>((folder() / "data").string(), store_)) {}
  FileManager& fileManager() override { return *files_; }
  std::shared_ptr<FileManager> sharedFileManager() override { return files_; }
  void showMainView() override {}
  void showKdb() override {}
  void showKdbWithView(std::shared_ptr<platform::ViewController>) override {}
  bool isEditable() const override { return true; }
  std::optional<std::string> loadImage(uint32_t index) override { return std::to_string(index); }
  void copyToPasteboard(const platform::SecretText&, bool) override {}
  void openURL(const std::string&) override {}
  void showNotice(const std::string&) override {}

 private:
  platform::UserDefaults store_;
  std::shared_ptr<FileManager> files_;
};

BenchNavigator& navigator() {
  // Built on first use and never deleted, so the database is created and filled only once per
  // process.
  static BenchNavigator* n = [] {
    platform::setLogSink([](std::string_view) {});
    auto* nav = new BenchNavigator;
    FileManager& files = nav->fileManager();
    platform::SecretText password(kPassword);
    files.newKdbxFile(kName, password, std::nullopt, true);
    files.readFile(kName, password);
    KdbTree& tree = *files.tree();
    bench::addGeneratedEntries(tree, kEntries);
    // Marked dirty so that save writes the 50,000 added entries to disk.
    files.set_dirty(true);
    files.save();
    // Drops the reader, so each benchmark opens the file itself.
    files.set_kdbReader(nullptr);
    return nav;
  }();
  return *n;
}

void BM_OpenAndShowRoot(benchmark::State& state) {
  BenchNavigator& nav = navigator();
  platform::Application& app = platform::Application::shared();
  size_t rows = 0;
  for (auto _ : state) {
    // The timed part is reading the file, building the database screen and one layout.
    nav.fileManager().readFile(kName, platform::SecretText(kPassword));
    app.window().setRootViewController(makeKdbView(nav));
    app.window().makeKeyAndVisible();
    rows = app.window().layout().content.size();
    // Tearing down the screen and dropping the reader are left out of the time, so the next
    // iteration starts with nothing open.
    state.PauseTiming();
    app.window().setRootViewController(nullptr);
    nav.fileManager().set_kdbReader(nullptr);
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// Typing a word into the search tab of the open database: every keystroke
// filters and the window lays out the screen again, as the front end does
// before it draws.
void BM_TypeIntoSearchTab(benchmark::State& state) {
  BenchNavigator& nav = navigator();
  platform::Application& app = platform::Application::shared();
  platform::Window& window = app.window();
  // Opening the file and the first layout happen once, before timing.
  nav.fileManager().readFile(kName, platform::SecretText(kPassword));
  auto kdb = std::make_shared<KdbViewController>(nav);
  window.setRootViewController(kdb);
  window.makeKeyAndVisible();
  // Selects the second tab before the first layout, so that layout already shows it.
  kdb->setSelectedIndex(1);
  window.layout();
  const std::string word = "entry 4711";
  size_t shown = 0;
  for (auto _ : state) {
    // Focus goes to the search bar so typeText reaches it.
    kdb->searchView().searchController().searchBar().becomeFirstResponder();
    for (char c : word) {
      // "entry 4711" has 10 characters, so each iteration makes 10 keystrokes and 10 layouts.
      window.typeText(std::string(1, c));
      shown = window.layout().content.size();
    }
    state.PauseTiming();
    // Leaves the search, untimed, before the next iteration types the word again.
    kdb->searchView().searchController().setActive(false);
    window.layout();
    state.ResumeTiming();
  }
  state.counters["keystrokes"] = static_cast<double>(word.size());
  state.counters["shown"] = static_cast<double>(shown);
  // Cleared after timing so a later benchmark opens the database afresh.
  window.setRootViewController(nullptr);
  nav.fileManager().set_kdbReader(nullptr);
}
// Registered before BM_OpenAndShowRoot, so it runs earlier in the same process.
BENCHMARK(BM_TypeIntoSearchTab)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef CORVANE_CLI
void BM_CliLs(benchmark::State& state) {
  // Called so the database file exists before the tool reads it.
  navigator();
  std::string db = (folder() / "data" / kName).string();
  std::string passwordFile = (folder() / "password").string();
  { std::ofstream(passwordFile) << kPassword << "\n"; }
  // Gives the CPU time of waited-for children in ms: 1 s plus 250,000 us gives 1,250 ms.
  auto childCpu = [] {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  };
  double before = childCpu();
  for (auto _ : state) {
    pid_t child = ::fork();
    // The child takes stdin from the password file and sends stdout to /dev/null, then runs the
    // tool; if exec fails it exits with 127, which the status check below reports as an error.
    if (child == 0) {
      int in = ::open(passwordFile.c_str(), O_RDONLY);
      int out = ::open("/dev/null", O_WRONLY);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::execl(CORVANE_CLI, CORVANE_CLI, "ls", db.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("corvane-cli ls failed");
  }
  // The tool's own CPU time, which the benchmark's CPU column (this process) leaves out.
  state.counters["tool_cpu_ms"] = (childCpu() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CliLs)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK(BM_OpenAndShowRoot)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  // The application object exists before any benchmark runs and until after the last one.
  corvane::platform::Application app;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing at exit.
  std::filesystem::remove_all(corvane::folder(), ec);
  return 0;
}
