#include "core/kdb4/Kdb4Group.h"

#include <algorithm>

namespace corvane {

Kdb4Group::~Kdb4Group() = default;

KdbGroup* Kdb4Group::getParent() const { return parent_; }

void Kdb4Group::setParent(KdbGroup* parent) { parent_ = static_cast<Kdb4Group*>(parent); }

void Kdb4Group::addSubGroup(std::unique_ptr<KdbGroup> group) {
  if (!subGroups_) {
    subGroups_.emplace();
    subGroups_->reserve(8);
  }
  group->setParent(this);
  subGroups_->push_back(std::move(group));
}

void Kdb4Group::deleteSubGroup(KdbGroup* group) {
  if (!subGroups_) return;
  auto it = std::find_if(subGroups_->begin(), subGroups_->end(), [group](const auto& g) { return g.get() == group; });
  if (it == subGroups_->end()) return;
  auto* child = static_cast<Kdb4Group*>(it->get());
  if (child->getParent() != nullptr) element_.removeChild(child->element());
  child->breakCyclcReference();
  subGroups_->erase(it);
}

void Kdb4Group::addEntry(std::unique_ptr<KdbEntry> entry) {
  if (!entries_) {
    entries_.emplace();
    entries_->reserve(16);
  }
  entry->setParent(this);
  entries_->push_back(std::move(entry));
}

void Kdb4Group::deleteEntry(KdbEntry* entry) {
  if (!entries_) return;
  auto it = std::find_if(entries_->begin(), entries_->end(), [entry](const auto& e) { return e.get() == entry; });
  if (it == entries_->end()) return;
  auto* child = static_cast<Kdb4Entry*>(it->get());
  if (child->getParent() != nullptr) element_.removeChild(child->element());
  child->setParent(nullptr);
  entries_->erase(it);
}

void Kdb4Group::breakCyclcReference() {
  parent_ = nullptr;
  if (subGroups_) {
    for (auto& g : *subGroups_) static_cast<Kdb4Group*>(g.get())->breakCyclcReference();
  }
  if (entries_) {
    for (auto& e : *entries_) static_cast<Kdb4Entry*>(e.get())->breakCyclcReference();
  }
}

std::string Kdb4Group::description() const {
  auto text = [](const Text& t) { return t ? *t : std::string("(null)"); };
  return "[UUID:" + uuid_ + " title:" + text(title_) + " \ncomment:" + text(comment_) + "]";
}

}  // namespace corvane
