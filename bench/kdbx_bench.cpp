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

#include "core/KdbPassword.h"
#include "core/KdbReaderFactory.h"
#include "platform/UUID.h"
#include "core/Utils.h"
#include "core/WrapperNSData.h"
#include "core/kdb4/AesOutputStream.h"
#include "core/kdb4/DataOutputStream.h"
#include "core/kdb4/GZipOutputStream.h"
#include "core/kdb4/HashedOutputStream.h"
#include "core/kdb4/Kdb4Persist.h"
#include "core/kdb4/Kdb4Reader.h"
#include "core/kdb4/Kdb4Writer.h"
#include "core/kdb4/Salsa20RandomStream.h"

namespace corvane {
namespace {

constexpr const char* kPassword = "bench";
constexpr int kEntriesPerGroup = 100;

CompositeKey benchKey() { return CompositeKey::make(KdbFormat::Kdbx3, platform::SecretText(kPassword), std::nullopt); }

std::unique_ptr<Kdb4Tree> generate(int entries) {
  std::unique_ptr<Kdb4Tree> tree(static_cast<Kdb4Tree*>(Kdb4Writer::newTree().release()));
  KdbGroup* group = nullptr;
  for (int i = 0; i < entries; ++i) {
    if (i % kEntriesPerGroup == 0) {
      auto g = tree->createGroup(*tree->root());
      g->setGroupName("Group " + std::to_string(i / kEntriesPerGroup));
      group = g.get();
      tree->root()->addSubGroup(std::move(g));
    }
    auto e = tree->createEntry(*group);
    e->setEntryName("Entry " + std::to_string(i));
    e->setUserName("user" + std::to_string(i) + "@example.org");
    e->setPassword(platform::SecretText("pw-" + std::to_string(i * 7919) + "-Zx!"));
    e->setURL("https://site" + std::to_string(i) + ".example.org/login");
    e->setComments("Notes of entry " + std::to_string(i));
    group->addEntry(std::move(e));
  }
  // Protect the passwords as desktop programs do.
  Kdb4Writer().serialize(*tree, benchKey());
  return tree;
}

// The whole file with one transform round, built from the writer's own layers.
std::vector<uint8_t> fileWithOneRound(Kdb4Tree& tree) {
  std::vector<uint8_t> seed(32, 7), iv(16, 9), streamKey(32, 3), start(32, 5);
  auto data = std::make_unique<DataOutputStream>();
  DataOutputStream* sink = data.get();
  auto field = [&](uint8_t id, const std::vector<uint8_t>& bytes) {
    data->writeInt8(id);
    data->writeInt16(static_cast<uint16_t>(bytes.size()));
    data->write(bytes);
  };
  data->writeInt32(KdbReaderFactory::kSignature1);
  data->writeInt32(KdbReaderFactory::kSignature2Kdb4);
  data->writeInt32(Kdb4Writer::kVersion);
  field(2, std::vector<uint8_t>(UUID::getAESUUID().span().begin(), UUID::getAESUUID().span().end()));
  field(3, {1, 0, 0, 0});
  field(4, seed);
  field(5, seed);
  field(6, {1, 0, 0, 0, 0, 0, 0, 0});
  field(7, iv);
  field(8, streamKey);
  field(9, start);
  field(10, {2, 0, 0, 0});
  field(0, {0x0D, 0x0A, 0x0D, 0x0A});

  KdbPassword password;
  password.set_masterSeed(platform::SecretBytes(seed));
  password.set_transformSeed(platform::SecretBytes(seed));
  password.set_rounds(1);
  platform::SecretBytes key =
      password.createFinalKey32ForPassword(platform::SecretText(kPassword), Utils::kUTF8StringEncoding, 4, std::nullopt);
  auto aes = std::make_unique<AesOutputStream>(std::move(data), key.data(), iv.data());
  aes->write(start);
  auto hashed = std::make_unique<HashedOutputStream>(std::move(aes), HashedOutputStream::kDefaultBlockSize);
  GZipOutputStream gzip(std::move(hashed));
  Salsa20RandomStream stream(streamKey);
  Kdb4Persist(tree, gzip, stream).persist();
  gzip.close();
  return std::move(sink->data());
}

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
