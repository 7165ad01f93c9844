// Upload bodies as the transfer connection receives them: the first byte
// chooses the chunk size, the rest is the body, stored into a scratch folder.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "webserver/MultipartUpload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One scratch folder for the whole run, removed when the fuzzer exits.
  static const struct Scratch {
    Scratch() {
      std::string pattern = (std::filesystem::temp_directory_path() / "corvane-fuzz-multipart-XXXXXX").string();
      path = mkdtemp(pattern.data());
    }
    ~Scratch() { std::filesystem::remove_all(path); }
    std::string path;
  } scratch;
  const std::string& folder = scratch.path;
  if (size == 0) return 0;
  size_t chunk = 1 + data[0] * 64;
  std::span<const uint8_t> body(data + 1, size - 1);
  {
    corvane::MultipartUpload upload(folder);
    for (size_t at = 0; at < body.size(); at += chunk) upload.processPostDataChunk(body.subspan(at, std::min(chunk, body.size() - at)));
    if (auto name = upload.complete()) {
      if (name->empty() || name->front() == '.' || name->find('/') != std::string::npos) __builtin_trap();
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
  return 0;
}
