#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace corvane::platform {

// Replaces the file at `path` with `bytes` so that, whatever happens, the path
// holds either the old content or the complete new one: the bytes go to a
// temporary file in the same folder, which is flushed to disk, renamed over
// the target, and the folder is flushed after the rename. A new file gets
// permissions 0600; a replaced file keeps its permissions. Returns false (and
// leaves no temporary file behind) when any step fails.
bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace corvane::platform
