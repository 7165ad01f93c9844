#pragma once

#include <cstdint>

#include "platform/Date.h"

namespace corvane::platform {

// What the file system says about one directory entry (links are followed).
struct FileAttributes {
  uint64_t size = 0;
  Date modificationDate;
  bool isDirectory = false;
  bool isRegularFile = false;
};

}  // namespace corvane::platform
