#pragma once

#include <optional>
#include <string>

#include "core/KdbTree.h"
#include "platform/Date.h"

namespace corvane::cli {

// ISO 8601 in UTC: "2023-05-01T08:00:00Z".
std::string isoDate(platform::Date date);
// A group's or entry's name for display ("" when absent).
std::string displayName(const std::optional<std::string>& name);
// The entry at PATH (group names and the entry title joined by "/") below
// the group; names may themselves contain "/". Null when there is none.
const KdbEntry* findEntry(const KdbGroup& group, const std::string& path);

}  // namespace corvane::cli
