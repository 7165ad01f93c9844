/*
 * Walks two trees in parallel and returns where the first field differs, or nullopt when none
 * does. firstDifference checks the format and whether each root exists, then compareGroups
 * recurses. For each group it checks the name, icon, times, visible entries, hidden entries and
 * then subgroups, all by index. Each step returns at its first mismatch, so the order of checks
 * decides which difference is reported. The location text grows with indices, for example
 * "root/2/0 entry 3: URL".
 */
#include "files/TreeComparison.h"

#include <cmath>

#include "core/KdbEntry.h"
#include "core/KdbGroup.h"
#include "core/KdbTree.h"

namespace corvane {
namespace {

using Difference = std::optional<std::string>;

// The formats store whole seconds.
int64_t wholeSeconds(platform::Date date) { return static_cast<int64_t>(std::floor(date.timeIntervalSince1970())); }

// Both dates are floored to seconds, so 10.9 and 10.2 both become 10 and count as equal. Dates
// before 1970 floor downwards, so -0.5 becomes -1.
bool sameDate(platform::Date a, platform::Date b) { return wholeSeconds(a) == wholeSeconds(b); }

bool sameExpiry(const std::optional<platform::Date>& a, const std::optional<platform::Date>& b) {
  if (a.has_value() != b.has_value()) return false;
  // Both absent counts as equal; only one absent counts as a difference.
  return !a || sameDate(*a, *b);
}

// Absent and empty texts both mean "no value".
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  // An absent text equals "", but "" and " " still differ.
  return a.value_or(std::string()) == b.value_or(std::string());
}

template <typename Item>
Difference compareTimes(const Item& a, const Item& b, const std::string& where) {
  if (!sameDate(a.getCreationDate(), b.getCreationDate())) return where + ": creation time";
  if (!sameDate(a.getModificationDate(), b.getModificationDate())) return where + ": modification time";
  if (!sameDate(a.getLastAccessDate(), b.getLastAccessDate())) return where + ": access time";
  if (!sameExpiry(a.getExpiryDate(), b.getExpiryDate())) return where + ": expiry";
  return std::nullopt;
}

Difference compareEntries(const KdbEntry& a, const KdbEntry& b, const std::string& where) {
  if (!sameText(a.getEntryName(), b.getEntryName())) return where + ": title";
  if (!sameText(a.getUserName(), b.getUserName())) return where + ": user name";
  // Compared with the protected value's equals rather than as text, and the result names only the
  // field.
  if (!a.protectedPassword().equals(b.protectedPassword())) return where + ": password";
  if (!sameText(a.getURL(), b.getURL())) return where + ": URL";
  if (!sameText(a.getComments(), b.getComments())) return where + ": notes";
  if (a.getImage() != b.getImage()) return where + ": icon";
  auto extraA = a.getCustomAttributes();
  auto extraB = b.getCustomAttributes();
  // Extra fields are matched by position, so the same fields in another order are reported at the
  // first index where they disagree.
  if (extraA.size() != extraB.size()) return where + ": number of extra fields";
  for (size_t i = 0; i < extraA.size(); ++i) {
    if (extraA[i].name != extraB[i].name || extraA[i].isProtected != extraB[i].isProtected ||
        !extraA[i].value.equals(extraB[i].value)) {
      return where + ": extra field " + std::to_string(i);
    }
  }
  return compareTimes(a, b, where);
}

Difference compareEntryLists(const KdbGroup::EntryList& a, const KdbGroup::EntryList& b, const std::string& where) {
  if (a.size() != b.size()) return where + ": number of entries";
  for (size_t i = 0; i < a.size(); ++i) {
    // The location gains the entry index, e.g. "root/1 entry 4: notes".
    if (auto d = compareEntries(*a[i], *b[i], where + " entry " + std::to_string(i))) return d;
  }
  return std::nullopt;
}

// Declared ahead because compareGroups and compareGroupLists call each other.
Difference compareGroups(const KdbGroup& a, const KdbGroup& b, const std::string& where);

Difference compareGroupLists(const KdbGroup::GroupList& a, const KdbGroup::GroupList& b, const std::string& where) {
  if (a.size() != b.size()) return where + ": number of groups";
  for (size_t i = 0; i < a.size(); ++i) {
    // Subgroups append "/index": the third subgroup of root's first subgroup is "root/0/2".
    if (auto d = compareGroups(*a[i], *b[i], where + "/" + std::to_string(i))) return d;
  }
  return std::nullopt;
}

Difference compareGroups(const KdbGroup& a, const KdbGroup& b, const std::string& where) {
  if (!sameText(a.getGroupName(), b.getGroupName())) return where + ": name";
  if (a.getImage() != b.getImage()) return where + ": icon";
  if (auto d = compareTimes(a, b, where)) return d;
  if (auto d = compareEntryLists(a.getEntries(), b.getEntries(), where)) return d;
  // Hidden entries are located as, e.g., "root hidden entry 0: title".
  if (auto d = compareEntryLists(a.hiddenEntries(), b.hiddenEntries(), where + " hidden")) return d;
  return compareGroupLists(a.getSubGroups(), b.getSubGroups(), where);
}

}  // namespace

std::optional<std::string> TreeComparison::firstDifference(const KdbTree& expected, const KdbTree& actual) {
  if (expected.format() != actual.format()) return "format";
  const KdbGroup* a = expected.getRoot();
  const KdbGroup* b = actual.getRoot();
  // Two missing roots agree; only one missing reports "root".
  if (!a || !b) return a == b ? Difference() : Difference("root");
  return compareGroups(*a, *b, "root");
}

}  // namespace corvane
