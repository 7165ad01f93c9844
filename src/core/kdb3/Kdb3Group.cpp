#include "core/kdb3/Kdb3Group.h"

#include <algorithm>

#include "platform/NamedException.h"

namespace corvane {
namespace {

template <typename List, typename T>
bool eraseFrom(std::optional<List>& list, const T* item) {
  if (!list) return false;
  auto it = std::find_if(list->begin(), list->end(), [item](const auto& p) { return p.get() == item; });
  if (it == list->end()) return false;
  list->erase(it);
  return true;
}

}  // namespace

Kdb3Group::~Kdb3Group() = default;

KdbGroup* Kdb3Group::getParent() const { return parent_; }

void Kdb3Group::setParent(KdbGroup* parent) { parent_ = static_cast<Kdb3Group*>(parent); }

void Kdb3Group::addSubGroup(std::unique_ptr<KdbGroup> group) {
  if (!dynamic_cast<Kdb3Group*>(group.get())) {
    throw NamedException("IllegalArgumentException", "Not a KDB 1.x group");
  }
  if (!subGroups_) {
    subGroups_.emplace();
    subGroups_->reserve(8);
  }
  group->setParent(this);
  subGroups_->push_back(std::move(group));
}

void Kdb3Group::deleteSubGroup(KdbGroup* group) {
  if (group == nullptr) return;
  group->setParent(nullptr);
  eraseFrom(subGroups_, group);
}

void Kdb3Group::addEntry(std::unique_ptr<KdbEntry> entry) {
  auto* kdb3 = dynamic_cast<Kdb3Entry*>(entry.get());
  if (!kdb3) throw NamedException("IllegalArgumentException", "Not a KDB 1.x entry");
  kdb3->setParent(this);
  auto& list = kdb3->isMeta() ? metaEntries_ : entries_;
  if (!list) {
    list.emplace();
    list->reserve(kdb3->isMeta() ? 4 : 16);
  }
  list->push_back(std::move(entry));
}

void Kdb3Group::deleteEntry(KdbEntry* entry) {
  if (entry == nullptr) return;
  entry->setParent(nullptr);
  // Look in both lists: an entry edited after it was added may no longer
  // answer isMeta the way it did.
  if (!eraseFrom(entries_, entry)) eraseFrom(metaEntries_, entry);
}

void Kdb3Group::setExpiry(std::optional<platform::Date> date) {
  if (date) {
    Kdb3Date::date(expiry_.data(), *date);
  } else {
    expiry_ = Kdb3Date::kNeverExpires;
  }
}

void Kdb3Group::breakCyclcReference() {
  parent_ = nullptr;
  if (subGroups_) {
    for (auto& g : *subGroups_) static_cast<Kdb3Group*>(g.get())->breakCyclcReference();
  }
  if (entries_) {
    for (auto& e : *entries_) static_cast<Kdb3Entry*>(e.get())->breakCyclcReference();
  }
  if (metaEntries_) {
    for (auto& e : *metaEntries_) static_cast<Kdb3Entry*>(e.get())->breakCyclcReference();
  }
}

std::string Kdb3Group::description() const {
  return "[id:" + std::to_string(static_cast<int32_t>(id_)) + " title:" + (title_ ? *title_ : "(null)") + "]";
}

}  // namespace corvane
