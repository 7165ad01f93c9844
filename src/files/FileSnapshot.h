#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <sys/stat.h>

#include "platform/Digest.h"

namespace corvane {

// What a database file looked like when it was opened or last saved: its
// size, modification time and the SHA-256 of its bytes. A save compares the
// file on disk with it to notice that someone else wrote the file meanwhile.
struct FileSnapshot {
  uint64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  platform::Sha256Digest sha256{};

  // The snapshot of bytes just read from or written to the file at `path`
  // (size and time from the file system). Absent when the file cannot be stat'ed.
  static std::optional<FileSnapshot> of(const std::string& path, std::span<const uint8_t> bytes);
  // The same from the file's status as read through its descriptor.
  static FileSnapshot of(const struct stat& status, std::span<const uint8_t> bytes);
  // Whether the file at `path` still holds what the snapshot describes: the
  // same size and time, or else the same bytes. A missing file is unchanged
  // (nothing there can be overwritten); an unreadable one has changed.
  bool matchesFileAt(const std::string& path) const;
};

}  // namespace corvane
