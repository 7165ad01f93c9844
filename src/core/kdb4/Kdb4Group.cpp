/*
 * Builds a short text describing a group, with "(null)" shown for a missing name.
 */
#include "core/kdb4/Kdb4Group.h"

namespace corvane {

std::string Kdb4Group::description() const {
  const auto& name = getGroupName();
  return "[UUID:" + uuid_ + " title:" + (name ? *name : std::string("(null)")) + "]";
}

}  // namespace corvane
