#pragma once

#include <dirent.h>
#include <netdb.h>

#include <cstdio>
#include <memory>

namespace corvane::platform {

// Owners of C library resources whose only clean-up is one free function.
struct FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};
struct DirClose {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
struct AddrInfoFree {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

using UniqueFile = std::unique_ptr<FILE, FileClose>;
using UniqueDir = std::unique_ptr<DIR, DirClose>;
using UniqueAddrInfo = std::unique_ptr<addrinfo, AddrInfoFree>;

}  // namespace corvane::platform
