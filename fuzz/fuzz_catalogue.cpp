// Feeds arbitrary property lists to the catalogue's record decoder: every
// element either is no record or decodes to one that encodes and decodes
// back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "files/KFile.h"
#include "platform/Log.h"
#include "platform/NamedException.h"
#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (corvane::platform::setLogSink([](std::string_view) {}), true);
  (void)quiet;
  corvane::platform::PropertyListValue value;
  try {
    value = corvane::platform::PropertyList::parse({data, size});
  } catch (const corvane::NamedException&) {
    return 0;
  }
  if (!value.isArray()) return 0;
  for (const auto& element : value.array()) {
    auto record = corvane::KFile::decode(element);
    if (!record) continue;
    auto again = corvane::KFile::decode(record->encode());
    if (!again || again->filename != record->filename || again->remoteFilename != record->remoteFilename ||
        again->version != record->version || again->isDropbox != record->isDropbox ||
        again->isDeleted != record->isDeleted || again->isSynchronized != record->isSynchronized) {
      std::abort();
    }
  }
  return 0;
}
