// Opening and saving generated KDBX databases of 1,000, 10,000 and 50,000
// entries. The file for the open benchmark has one transform round, so the
// figures show the container, the protected values, the XML parse and the
// model; references measured in the same run: libxml2 parsing the same plain
// document (the floor of an open), and the save's own key transform.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GeneratedKdbx.h"
#include "core/KdbPassword.h"
#include "core/KdbReaderFactory.h"
#include "core/Utils.h"
#include "core/kdb4/Kdb4Persist.h"
#include "core/kdb4/Kdb4Reader.h"
#include "core/kdb4/Kdb4Writer.h"
#include "core/kdb4/Salsa20RandomStream.h"
#include "core/stream/AesOutputStream.h"
#include "core/stream/DataOutputStream.h"
#include "core/stream/GZipOutputStream.h"
#include "core/stream/HashedOutputStream.h"
#include "core/stream/WrapperNSData.h"
#include "platform/UUID.h"

namespace corvane {
namespace {

using bench::benchKey;
using bench::fileWithOneRound;
using bench::generate;
using bench::kPassword;

struct Fixture {
  std::unique_ptr<Kdb4Tree> tree;
  std::vector<uint8_t> file;
  std::string xml;
};

Fixture& fixture(int entries) {
  static std::map<int, Fixture> cache;
  auto [it, fresh] = cache.try_emplace(entries);
  if (fresh) {
    it->second.tree = generate(entries);
    it->second.file = fileWithOneRound(*it->second.tree);
    DataOutputStream plain;
    Salsa20RandomStream stream(std::vector<uint8_t>(32, 3));
    Kdb4Persist(*it->second.tree, plain, stream).persist();
    it->second.xml.assign(plain.data().begin(), plain.data().end());
  }
  return it->second;
}

void perEntry(benchmark::State& state, int entries) {
  // Seconds per entry (shown with SI prefixes, "u" for microseconds).
  state.counters["per_entry"] = benchmark::Counter(static_cast<double>(entries) * state.iterations(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Open(benchmark::State& state) {
  int entries = static_cast<int>(state.range(0));
  Fixture& f = fixture(entries);
  for (auto _ : state) {
    WrapperNSData source(f.file);
    auto reader = KdbReaderFactory::newKdbReader(source);
    benchmark::DoNotOptimize(reader->load(source, platform::SecretText(kPassword), std::nullopt));
  }
  perEntry(state, entries);
}

// libxml2 alone on the same plain document: what any open must at least spend.
void BM_XmlParseReference(benchmark::State& state) {
  int entries = static_cast<int>(state.range(0));
  Fixture& f = fixture(entries);
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(f.xml.data(), static_cast<int>(f.xml.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_HUGE);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  perEntry(state, entries);
}

void BM_Save(benchmark::State& state) {
  int entries = static_cast<int>(state.range(0));
  Fixture& f = fixture(entries);
  for (auto _ : state) {
    Kdb4Writer writer;
    benchmark::DoNotOptimize(writer.serialize(*f.tree, benchKey()));
  }
  perEntry(state, entries);
}

// The save's key transform (the writer's 6000 rounds), part of every save above.
void BM_SaveTransformReference(benchmark::State& state) {
  KdbPassword password;
  password.set_masterSeed(platform::SecretBytes(32));
  password.set_rounds(Kdb4Writer::kDefaultRounds);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        password.createFinalKey32ForPassword(platform::SecretText(kPassword), Utils::kUTF8StringEncoding, 4, std::nullopt));
  }
}

BENCHMARK(BM_Open)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlParseReference)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTransformReference)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
