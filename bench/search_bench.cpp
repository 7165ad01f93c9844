// Filtering the search list while a word is typed: 50,000 generated entries
// with realistic lengths (names of 1-4 words, user names or e-mail addresses,
// notes of 0-300 characters, a tenth of them with accented letters). Each
// iteration types a word letter by letter and filters after every keystroke,
// as the search screen does. The reference is a plain substring scan over
// the same pre-folded texts, one full scan per keystroke.

#include <benchmark/benchmark.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "app/EntrySearchIndex.h"
#include "app/TextFolding.h"
#include "platform/Log.h"

namespace {

using corvane::EntrySearchIndex;
using corvane::TextFolding;

constexpr size_t kEntries = 50000;
// Typed by the user; it occurs in a few hundred of the generated texts.
constexpr const char* kTypedWord = "montagne";

struct Texts {
  std::string name, user, notes;
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  std::string word() {
    static const char* kSyllables[] = {"ba", "ker", "lo", "mon", "ta", "gne", "ri", "sa", "ven", "do", "mi", "tor",
                                       "pel", "qua", "zu", "nix", "cor", "van", "el", "is", "ar", "po", "stra", "li"};
    static const char* kAccented[] = {"é", "è", "ü", "ö", "ñ", "ç", "å", "ø"};
    std::string w;
    size_t syllables = 1 + pick(4);
    for (size_t i = 0; i < syllables; ++i) w += kSyllables[pick(std::size(kSyllables))];
    if (pick(10) == 0) w += kAccented[pick(std::size(kAccented))];
    if (pick(400) == 0) w += "montagne";
    return w;
  }

  Texts entry() {
    Texts t;
    size_t words = 1 + pick(4);
    for (size_t i = 0; i < words; ++i) {
      std::string w = word();
      if (i == 0 && pick(2) == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
      t.name += (i ? " " : "") + w;
    }
    t.user = pick(2) ? word() + "." + word() + "@" + word() + ".com" : word() + std::to_string(pick(1000));
    if (pick(10) < 6) {
      size_t length = pick(300);
      while (t.notes.size() < length) t.notes += word() + (pick(12) == 0 ? ".\n" : " ");
    }
    return t;
  }

 private:
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  std::mt19937 random_;
};

const std::vector<Texts>& entries() {
  static const std::vector<Texts> all = [] {
    Generator g(20260101);
    std::vector<Texts> v;
    v.reserve(kEntries);
    for (size_t i = 0; i < kEntries; ++i) v.push_back(g.entry());
    return v;
  }();
  return all;
}

EntrySearchIndex& index() {
  static EntrySearchIndex idx = [] {
    corvane::platform::setLogSink([](std::string_view) {});
    EntrySearchIndex i;
    std::vector<EntrySearchIndex::Source> sources;
    for (const Texts& t : entries()) sources.push_back({nullptr, t.name, t.user, t.notes});
    i.assign(sources);
    return i;
  }();
  return idx;
}

std::vector<std::string> prefixes() {
  std::vector<std::string> p;
  std::string word = kTypedWord;
  for (size_t n = 1; n <= word.size(); ++n) p.push_back(word.substr(0, n));
  return p;
}

// The search screen's path: filter after every keystroke of the word.
void BM_TypeWord(benchmark::State& state) {
  EntrySearchIndex& idx = index();
  auto typed = prefixes();
  size_t found = 0;
  for (auto _ : state) {
    idx.endFilter();
    for (const std::string& text : typed) idx.filter(text);
    found = idx.current().size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["keystrokes"] = static_cast<double>(typed.size());
  state.counters["found"] = static_cast<double>(found);
}

// The same word, but every keystroke scans all entries (as when a letter is
// typed in the middle of the text): the filter without its narrowing.
void BM_TypeWordFullScans(benchmark::State& state) {
  EntrySearchIndex& idx = index();
  auto typed = prefixes();
  for (auto _ : state) {
    for (const std::string& text : typed) {
      idx.endFilter();
      idx.filter(text);
    }
    benchmark::DoNotOptimize(idx.current().size());
  }
  state.counters["keystrokes"] = static_cast<double>(typed.size());
}

// Reference: a plain substring scan of the same pre-folded texts per keystroke.
void BM_SubstringScanReference(benchmark::State& state) {
  static const std::vector<std::string> folded = [] {
    std::vector<std::string> v;
    for (const Texts& t : entries()) {
      v.push_back(TextFolding::forSearch(t.name));
      v.push_back(TextFolding::forSearch(t.user));
      v.push_back(TextFolding::forSearch(t.notes));
    }
    return v;
  }();
  auto typed = prefixes();
  for (auto _ : state) {
    size_t hits = 0;
    for (const std::string& text : typed) {
      std::string needle = TextFolding::forSearch(text);
      hits = 0;
      for (size_t i = 0; i < folded.size(); i += 3) {
        for (size_t f = 0; f < 3; ++f) {
          const std::string& s = folded[i + f];
          if (::memmem(s.data(), s.size(), needle.data(), needle.size())) {
            ++hits;
            break;
          }
        }
      }
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["keystrokes"] = static_cast<double>(typed.size());
}

// Building the list (collecting is left out: folding and sorting the texts).
void BM_BuildIndex(benchmark::State& state) {
  std::vector<EntrySearchIndex::Source> sources;
  for (const Texts& t : entries()) sources.push_back({nullptr, t.name, t.user, t.notes});
  corvane::platform::setLogSink([](std::string_view) {});
  for (auto _ : state) {
    EntrySearchIndex i;
    i.assign(sources);
    benchmark::DoNotOptimize(i.entries().size());
  }
}

BENCHMARK(BM_TypeWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeWordFullScans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubstringScanReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
