#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class KdbEntry;
class KdbGroup;
class KdbTree;

// The entries the search screen lists and filters: every entry of a database
// outside its recycle bin, sorted by name ignoring case, grouped in sections
// by the first letter of the name. The texts a search looks at (name, user
// name, comments) are folded once when the list is built, so that a
// keystroke costs one substring scan; a search text that extends the last one
// only scans the entries that matched before.
class EntrySearchIndex {
 public:
  // The texts of one entry, for assign().
  struct Source {
    KdbEntry* entry = nullptr;
    std::string_view name, userName, comments;
  };
  // A section's entries are sectionEntries()[begin, begin + count).
  struct Section {
    std::string title;  // "A".."Z" or "-"
    size_t begin = 0;
    size_t count = 0;
  };
  static constexpr char kOtherIndexCharacter = '-';

  // Collects the entries below the tree's root, each group's own entries
  // before those of its subgroups, skipping the recycle bin with everything
  // below it. A running search is applied again to the new list.
  void rebuild(const KdbTree& tree);
  // The same from texts (in any order).
  void assign(const std::vector<Source>& sources);

  // Every listed entry, sorted.
  const std::vector<KdbEntry*>& entries() const { return entries_; }
  bool contains(const KdbEntry* entry) const;

  // Shows only the entries whose name, else user name, else comments contain
  // the text, ignoring case and diacritics. An empty text matches nothing.
  void filter(std::string_view text);
  // Shows every entry again.
  void endFilter();
  bool isFiltering() const { return filtering_; }
  const std::string& filterText() const { return filterText_; }

  // What is shown now: the whole list or the matches, in list order.
  const std::vector<KdbEntry*>& current() const { return current_; }
  // The sections of current(), in order of their first entry, and their
  // entries one section after the other.
  const std::vector<Section>& sections() const { return sections_; }
  const std::vector<KdbEntry*>& sectionEntries() const { return sectionEntries_; }
  // Row `row` of section `section`; null when there is none.
  KdbEntry* entryAt(size_t section, size_t row) const;
  std::vector<KdbEntry*> entriesOfSection(size_t section) const;
  // The section titles, for the side index.
  std::vector<std::string> indexTitles() const;

  // "A".."Z" for a name beginning with an ASCII letter (upper-cased), "-" for
  // anything else, an empty name included.
  static char indexCharacter(std::string_view name);

 private:
  void collect(const KdbTree& tree, const KdbGroup& group, std::vector<Source>& into) const;
  void scanAll(const std::string& needle);
  void scanCandidates(const std::string& needle);
  void showAll();
  void show(const std::vector<uint32_t>& indices);
  void buildSections();

  // The listed entries in order, with their index characters.
  std::vector<KdbEntry*> entries_;
  std::vector<char> letters_;
  // Folded name, user name and comments of every entry, each field followed
  // by a NUL byte, all entries in one buffer (entry i is
  // texts_[offsets_[i], offsets_[i + 1])): a typed text never holds a NUL, so
  // a match never spans two fields, and one pass over the buffer finds all.
  std::string texts_;
  std::vector<size_t> offsets_;

  std::vector<uint32_t> qualified_;
  std::vector<uint32_t> scratch_;
  std::string filterText_;
  std::string foldedFilter_;
  bool filtering_ = false;
  std::vector<KdbEntry*> current_;
  std::vector<char> currentLetters_;
  std::vector<Section> sections_;
  std::vector<KdbEntry*> sectionEntries_;
};

}  // namespace corvane
