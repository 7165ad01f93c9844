#include "core/kdb4/Kdb4Group.h"

#include "core/kdb4/Kdb4Entry.h"

namespace corvane {

void Kdb4Group::adopt(XmlElement& child) {
  if (!child || !element_) return;
  xmlNodePtr node = child.xmlNodePointer();
  if (node->parent == element_.xmlNodePointer()) return;
  if (!child.owned()) {
    // Moved here from another group: take it out of its old place first.
    xmlUnlinkNode(node);
    child = XmlElement(node, true);
  }
  element_.addChild(child);
}

void Kdb4Group::release(XmlElement& child) {
  if (!child || child.owned()) return;
  xmlNodePtr node = child.xmlNodePointer();
  xmlUnlinkNode(node);
  child = XmlElement(node, true);
}

void Kdb4Group::didAddSubGroup(KdbGroup& group) { adopt(static_cast<Kdb4Group&>(group).element()); }
void Kdb4Group::willRemoveSubGroup(KdbGroup& group) { release(static_cast<Kdb4Group&>(group).element()); }
void Kdb4Group::didAddEntry(KdbEntry& entry) { adopt(static_cast<Kdb4Entry&>(entry).element()); }
void Kdb4Group::willRemoveEntry(KdbEntry& entry) { release(static_cast<Kdb4Entry&>(entry).element()); }

std::string Kdb4Group::description() const {
  const auto& name = getGroupName();
  return "[UUID:" + uuid_ + " title:" + (name ? *name : std::string("(null)")) + "]";
}

}  // namespace corvane
