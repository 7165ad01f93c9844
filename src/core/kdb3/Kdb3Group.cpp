/*
 * Renders a group as its identifier, read as signed, and its title or (null).
 */
#include "core/kdb3/Kdb3Group.h"

namespace corvane {

std::string Kdb3Group::description() const {
  const auto& title = getGroupName();
  return "[id:" + std::to_string(static_cast<int32_t>(id_)) + " title:" + (title ? *title : "(null)") + "]";
}

}  // namespace corvane
