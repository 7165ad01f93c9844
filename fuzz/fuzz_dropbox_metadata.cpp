// Feeds arbitrary bytes to what the Dropbox client makes of an answer: the
// JSON reader, the metadata of an item and its listing, the archived form,
// and the folder synchronisation's checks of folder settings and names. Every
// answer must come back as metadata or nothing; the archive must give the
// same fields back.
#include <cstdlib>
#include <string>
#include <string_view>

#include "dropbox/DropboxFolderSync.h"
#include "dropbox/DropboxMetadata.h"
#include "dropbox/json/JsonParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  corvane::JsonParser parser;
  if (auto json = parser.objectWithString(text)) {
    if (auto metadata = corvane::DropboxMetadata::fromAnswer(*json)) {
      const corvane::DropboxMetadata back = corvane::DropboxMetadata::unarchive(metadata->archive());
      if (back.path() != metadata->path() || back.revision() != metadata->revision() ||
          back.isDirectory() != metadata->isDirectory() ||
          back.contents().has_value() != metadata->contents().has_value()) {
        std::abort();
      }
      if (metadata->contents() && back.contents()->size() != metadata->contents()->size()) std::abort();
    }
  }
  if (auto folder = corvane::DropboxFolderSync::validFolder(text)) {
    if (folder->empty() || (*folder)[0] != '/' || folder->find("/../") != std::string::npos) std::abort();
  }
  const std::string copy = corvane::DropboxFolderSync::conflictName(text, static_cast<int64_t>(size));
  if (copy.size() <= text.size()) std::abort();
  return 0;
}
