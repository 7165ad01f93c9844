/*
 * Implements the ownership rules of the group tree. Adding moves a child into a group's list and
 * sets its parent. Taking moves it out and clears the parent. Deleting is taking with the result
 * dropped, so the child and everything under it are destroyed.
 */
#include <algorithm>
#include <stdexcept>

#include "core/KdbGroup.h"

namespace corvane {
namespace {

template <typename List, typename T>
typename List::iterator find(List& list, const T* item) {
  // Matches by address, so only the very object held in the list is found.
  return std::find_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
}

}  // namespace

KdbEntry::~KdbEntry() = default;
KdbGroup::~KdbGroup() = default;

void KdbGroup::addSubGroup(std::unique_ptr<KdbGroup> group) {
  // Both checks run before any change, so a rejected child is left untouched.
  if (!group) throw std::invalid_argument("null group");
  if (group->format() != format()) throw std::invalid_argument("group of another format");
  group->parent_ = this;
  subGroups_.push_back(std::move(group));
}

void KdbGroup::deleteSubGroup(KdbGroup* group) { takeSubGroup(group); }

std::unique_ptr<KdbGroup> KdbGroup::takeSubGroup(KdbGroup* group) {
  auto it = find(subGroups_, group);
  // Only direct subgroups are searched; a group further down gives null.
  if (it == subGroups_.end()) return nullptr;
  auto taken = std::move(*it);
  subGroups_.erase(it);
  taken->parent_ = nullptr;
  return taken;
}

void KdbGroup::addEntry(std::unique_ptr<KdbEntry> entry) {
  if (!entry) throw std::invalid_argument("null entry");
  if (entry->format() != format()) throw std::invalid_argument("entry of another format");
  entry->parent_ = this;
  // The list is chosen once, by isHidden at the moment of adding.
  auto& list = entry->isHidden() ? hiddenEntries_ : entries_;
  list.push_back(std::move(entry));
}

void KdbGroup::deleteEntry(KdbEntry* entry) { takeEntry(entry); }

std::unique_ptr<KdbEntry> KdbGroup::takeEntry(KdbEntry* entry) {
  // Both lists: an entry edited after it was added may no longer answer
  // isHidden the way it did.
  EntryList* list = &entries_;
  auto it = find(entries_, entry);
  if (it == entries_.end()) {
    list = &hiddenEntries_;
    it = find(hiddenEntries_, entry);
    if (it == hiddenEntries_.end()) return nullptr;
  }
  auto taken = std::move(*it);
  list->erase(it);
  taken->parent_ = nullptr;
  return taken;
}

}  // namespace corvane
