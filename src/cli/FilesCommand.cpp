/*
 * Lists the documents folder once it has been catalogued from disk. Each known file gets one
 * tab-separated line: its name, a format read from its first bytes, its local modification time or
 * "-", its catalogue version and whether it is synchronized.
 */
#include "cli/FilesCommand.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "cli/Arguments.h"
#include "cli/DocumentsFolder.h"
#include "core/KdbFailures.h"
#include "files/FileManager.h"
#include "platform/Date.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"

namespace corvane::cli {
namespace {

uint32_t littleEndian32(const uint8_t* p) {
  // The first byte is the lowest: bytes 01 02 03 04 give 0x04030201.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The format by the file's first twelve bytes: signatures, then the KDBX major version.
std::string formatOfFile(const std::string& path) {
  platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  uint8_t head[12] = {};
  // A file that is missing, cannot be read or is shorter than twelve bytes is reported as
  // "unknown".
  if (!fd || ::read(fd.get(), head, sizeof head) != static_cast<ssize_t>(sizeof head)) return "unknown";
  uint32_t signature1 = littleEndian32(head);
  uint32_t signature2 = littleEndian32(head + 4);
  if (signature1 != 0x9AA2D903) return "unknown";
  if (signature2 == 0xB54BFB65) return "kdb1";
  // The upper half of the third word is compared with 4: 0x00040000 gives "kdbx4" and 0x00030001
  // gives "kdbx3".
  if (signature2 == 0xB54BFB66 || signature2 == 0xB54BFB67) return (littleEndian32(head + 8) >> 16) >= 4 ? "kdbx4" : "kdbx3";
  return "unknown";
}

std::string localTime(platform::Date date) {
  auto c = platform::localComponents(date);
  char text[32];
  // The text is year-month-day hour:minute, zero-padded; snprintf truncates to the 32-byte buffer
  // rather than writing past it.
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d", static_cast<long long>(c.year), c.month, c.day,
                c.hour, c.minute);
  return text;
}

}  // namespace

int FilesCommand::run(const std::vector<std::string>& words) {
  Arguments args(words, {}, {"--documents"});
  if (!args.ok() || !args.positional().empty()) {
    std::cerr << "corvane-cli: " << (args.ok() ? "unexpected argument" : args.error()) << "\nusage: corvane-cli "
              << usage() << "\n";
    return kExitUsage;
  }
  try {
    DocumentsFolder folder(args.value("--documents"));
    FileManager& manager = folder.manager();
    // catalogueFilesOnDisk runs before getKDBFiles, so the list read next reflects what that scan
    // found.
    manager.catalogueFilesOnDisk();
    std::vector<std::shared_ptr<KFile>> files;
    manager.getKDBFiles(files);
    for (const auto& file : files) {
      std::string path = manager.dataDir() + "/" + file->filename;
      auto attributes = platform::FileSystem::attributesOfItem(path);
      std::cout << file->filename << '\t' << formatOfFile(path) << '\t'
                << (attributes ? localTime(attributes->modificationDate) : std::string("-")) << '\t' << file->version
                << '\t' << (file->isSynchronized ? "synchronized" : "not synchronized") << '\n';
    }
  } catch (const KdbFailure& e) {
    // Only KdbFailure is caught here; it prints as its name and reason, without the message that
    // DatabaseCommand's reportFailure adds.
    std::cerr << "corvane-cli: " << e.name() << ": " << e.reason() << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace corvane::cli
