/*
 * Keeps a sorted list of the database's entries, sectioned by letter, and filters it by text.
 * rebuild() walks the tree, skipping the recycle bin and all it holds. assign() sorts the entries
 * by folded name, records each entry's index letter and packs the search-folded name, user name
 * and comment of every entry into one string, each field ended by a NUL, with offsets_ marking
 * where each entry's text starts. filter() searches that string with memmem(), scanning only the
 * previous matches when the new text contains the old one. showAll() and show() pick the visible
 * entries, and buildSections() groups them by letter for entryAt(), entriesOfSection() and
 * indexTitles(); after a rebuild an active filter is applied again.
 */
#include "app/EntrySearchIndex.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <numeric>

#include "app/TextFolding.h"
#include "core/KdbTree.h"
#include "platform/Log.h"

namespace corvane {
namespace {

// An absent text reads as empty.
std::string_view textOf(const std::optional<std::string>& text) { return text ? std::string_view(*text) : std::string_view(); }

}  // namespace

// Only ASCII letters get their own section, upper-cased, e.g. "mail" and "Mail" both give 'M',
// while "1st" and an empty name give kOtherIndexCharacter.
char EntrySearchIndex::indexCharacter(std::string_view name) {
  if (name.empty()) return kOtherIndexCharacter;
  char c = name.front();
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c;
  return kOtherIndexCharacter;
}

void EntrySearchIndex::rebuild(const KdbTree& tree) {
  std::vector<Source> sources;
  if (const KdbGroup* root = tree.getRoot()) collect(tree, *root, sources);
  assign(sources);
}

void EntrySearchIndex::collect(const KdbTree& tree, const KdbGroup& group, std::vector<Source>& into) const {
  // Returning here also skips the bin's subgroups, since the recursion stops.
  if (tree.isRecycleBin(&group)) return;
  for (const auto& entry : group.getEntries()) {
    into.push_back({entry.get(), textOf(entry->getEntryName()), textOf(entry->getUserName()), textOf(entry->getComments())});
  }
  for (const auto& sub : group.getSubGroups()) collect(tree, *sub, into);
}

void EntrySearchIndex::assign(const std::vector<Source>& sources) {
  platform::log("refresh");
  std::vector<std::string> sortKeys;
  sortKeys.reserve(sources.size());
  // Each key is built once per entry instead of on every comparison.
  for (const Source& s : sources) sortKeys.push_back(TextFolding::forSorting(s.name));
  std::vector<size_t> order(sources.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Ties on the folded key are broken by the raw name, and entries equal in both keep the tree's
  // order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (sortKeys[a] != sortKeys[b]) return sortKeys[a] < sortKeys[b];
    return sources[a].name < sources[b].name;
  });

  entries_.clear();
  letters_.clear();
  texts_.clear();
  offsets_.clear();
  entries_.reserve(sources.size());
  letters_.reserve(sources.size());
  // There is one more offset than entries, because offsets_[i + 1] ends entry i, the last entry
  // included.
  offsets_.reserve(sources.size() + 1);
  for (size_t i : order) {
    const Source& s = sources[i];
    entries_.push_back(s.entry);
    letters_.push_back(indexCharacter(s.name));
    offsets_.push_back(texts_.size());
    // A NUL follows each field, and filter() strips NULs from the needle, so a match cannot span
    // from one field into the next.
    for (std::string_view field : {s.name, s.userName, s.comments}) {
      texts_ += TextFolding::forSearch(field);
      texts_ += '\0';
    }
  }
  offsets_.push_back(texts_.size());

  // Re-runs the active filter on the new texts; clearing foldedFilter_ forces a full scan, since
  // the indices in qualified_ refer to the old order.
  if (filtering_) {
    std::string text = std::move(filterText_);
    foldedFilter_.clear();
    filter(text);
  } else {
    showAll();
  }
}

bool EntrySearchIndex::contains(const KdbEntry* entry) const {
  return std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
}

void EntrySearchIndex::filter(std::string_view text) {
  std::string folded = TextFolding::forSearch(text);
  // The needle holds no NUL, so it cannot match a separator.
  folded.erase(std::remove(folded.begin(), folded.end(), '\0'), folded.end());
  // Anything that contains the new text contains the old one it extends.
  bool narrowing = filtering_ && !foldedFilter_.empty() && folded.find(foldedFilter_) != std::string::npos;
  scratch_.clear();
  // An empty filter matches nothing: scratch_ stays empty and no entry is shown, yet filtering
  // stays on.
  if (!folded.empty()) {
    if (narrowing) scanCandidates(folded);
    else scanAll(folded);
  }
  filtering_ = true;
  filterText_ = std::string(text);
  foldedFilter_ = std::move(folded);
  // Swapping reuses the old buffer as the next scratch_.
  qualified_.swap(scratch_);
  show(qualified_);
}

// After each hit the search resumes at the next entry's start, so an entry is listed at most once
// and in order, e.g. with offsets 0, 12, 30 and hits at 5 and 8, entry 0 is added once and the
// scan resumes at 12.
void EntrySearchIndex::scanAll(const std::string& needle) {
  const char* base = texts_.data();
  size_t end = texts_.size();
  size_t at = 0;
  uint32_t entry = 0;
  while (at < end) {
    const void* hit = ::memmem(base + at, end - at, needle.data(), needle.size());
    if (!hit) break;
    size_t position = static_cast<size_t>(static_cast<const char*>(hit) - base);
    // Hits come in order: walk forward to the entry holding this one.
    while (offsets_[entry + 1] <= position) ++entry;
    scratch_.push_back(entry);
    at = offsets_[entry + 1];
  }
}

void EntrySearchIndex::scanCandidates(const std::string& needle) {
  const char* base = texts_.data();
  // Only entries that matched the previous text are searched, each within its own slice of texts_.
  for (uint32_t i : qualified_) {
    if (::memmem(base + offsets_[i], offsets_[i + 1] - offsets_[i], needle.data(), needle.size())) scratch_.push_back(i);
  }
}

void EntrySearchIndex::endFilter() {
  filtering_ = false;
  filterText_.clear();
  foldedFilter_.clear();
  qualified_.clear();
  showAll();
}

void EntrySearchIndex::showAll() {
  current_ = entries_;
  currentLetters_ = letters_;
  buildSections();
}

// The indices are positions in entries_ and letters_, ascending as both scans produce them, so the
// sorted order is kept.
void EntrySearchIndex::show(const std::vector<uint32_t>& indices) {
  current_.resize(indices.size());
  currentLetters_.resize(indices.size());
  for (size_t k = 0; k < indices.size(); ++k) {
    current_[k] = entries_[indices[k]];
    currentLetters_[k] = letters_[indices[k]];
  }
  buildSections();
}

void EntrySearchIndex::buildSections() {
  // Counts per character and the order of first occurrence, then each entry
  // is placed in its section's slice: two passes, no allocation per entry.
  sections_.clear();
  // One slot per byte value; -1 means no section yet for that letter.
  std::array<int, 256> sectionOf;
  sectionOf.fill(-1);
  for (char letter : currentLetters_) {
    auto slot = static_cast<unsigned char>(letter);
    if (sectionOf[slot] < 0) {
      sectionOf[slot] = static_cast<int>(sections_.size());
      // Sections follow the order in which their letter first occurs, not an order by letter.
      sections_.push_back({std::string(1, letter), 0, 0});
    }
    ++sections_[static_cast<size_t>(sectionOf[slot])].count;
  }
  std::vector<size_t> next(sections_.size());
  size_t begin = 0;
  // Running sums give each section's start, e.g. counts 2, 3, 1 give begins 0, 2, 5.
  for (size_t s = 0; s < sections_.size(); ++s) {
    sections_[s].begin = begin;
    next[s] = begin;
    begin += sections_[s].count;
  }
  sectionEntries_.resize(current_.size());
  for (size_t k = 0; k < current_.size(); ++k) {
    auto s = static_cast<size_t>(sectionOf[static_cast<unsigned char>(currentLetters_[k])]);
    // next[s] moves past each placed entry, so entries keep their list order within a section.
    sectionEntries_[next[s]++] = current_[k];
  }
}

KdbEntry* EntrySearchIndex::entryAt(size_t section, size_t row) const {
  // An out-of-range section or row gives null.
  if (section >= sections_.size() || row >= sections_[section].count) return nullptr;
  return sectionEntries_[sections_[section].begin + row];
}

std::vector<KdbEntry*> EntrySearchIndex::entriesOfSection(size_t section) const {
  if (section >= sections_.size()) return {};
  auto first = sectionEntries_.begin() + static_cast<std::ptrdiff_t>(sections_[section].begin);
  return {first, first + static_cast<std::ptrdiff_t>(sections_[section].count)};
}

std::vector<std::string> EntrySearchIndex::indexTitles() const {
  std::vector<std::string> titles;
  titles.reserve(sections_.size());
  // One title per section, in section order.
  for (const Section& s : sections_) titles.push_back(s.title);
  return titles;
}

}  // namespace corvane
