// What the verified save costs: FileManager::save (serialize, write a flushed
// temporary file, read it back with the derived key, compare the trees,
// rename) against the database's own writer replacing the file atomically
// without the read-back, on the same database in the same run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/KdbEntry.h"
#include "core/KdbGroup.h"
#include "core/KdbTree.h"
#include "core/KdbWriter.h"
#include "files/FileManager.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace corvane {
namespace {

struct Bench {
  std::string dir;
  std::unique_ptr<platform::UserDefaults> store;
  std::unique_ptr<FileManager> manager;
  std::string name;

  Bench(bool kdbx, int entries) {
    platform::setLogSink([](std::string_view) {});
    std::string templ = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
    dir = mkdtemp(templ.data());
    store = std::make_unique<platform::UserDefaults>(dir + "/settings.plist");
    manager = std::make_unique<FileManager>(dir + "/Documents", *store);
    name = kdbx ? "bench.kdbx" : "bench.kdb";
    platform::SecretText password("bench");
    if (kdbx) {
      manager->newKdbxFile(name, password, std::nullopt);
    } else {
      manager->newKdb3File(name, password, std::nullopt);
    }
    KdbTree& tree = *manager->readFile(name, password);
    KdbGroup& root = *tree.getRoot();
    KdbGroup& group = root.getSubGroups().empty() ? root : *root.getSubGroups().front();
    for (int i = 0; i < entries; ++i) {
      auto entry = tree.createEntry(group);
      entry->setEntryName("entry " + std::to_string(i));
      entry->setUserName("user" + std::to_string(i) + "@example.test");
      entry->setURL("https://example.test/" + std::to_string(i));
      entry->setPassword(platform::SecretText("password-" + std::to_string(i)));
      group.addEntry(std::move(entry));
    }
  }
  ~Bench() {
    manager.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_VerifiedSave(benchmark::State& state) {
  Bench bench(state.range(0) == 1, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    bench.manager->set_dirty(true);
    benchmark::DoNotOptimize(bench.manager->save());
  }
}

void BM_WriterPersistReference(benchmark::State& state) {
  Bench bench(state.range(0) == 1, static_cast<int>(state.range(1)));
  auto writer = bench.manager->_kdbReader()->writer();
  const std::string path = bench.manager->getFullFileName(bench.name);
  for (auto _ : state) writer->persist(*bench.manager->tree(), path, bench.manager->compositeKey());
}

// Arguments: format (0 KDB 1.x, 1 KDBX), number of entries.
BENCHMARK(BM_VerifiedSave)->Args({0, 2000})->Args({1, 2000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriterPersistReference)->Args({0, 2000})->Args({1, 2000})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
