// The HMAC block stream of KDBX 4 payloads. First byte even: the rest is read
// as a block stream under fixed keys (sizes, truncation, tags). Odd: the rest
// is written as blocks of (first byte) bytes and must read back unchanged.
#include <cstdint>
#include <vector>

#include "core/stream/DataOutputStream.h"
#include "core/stream/HmacBlockInputStream.h"
#include "core/stream/HmacBlockOutputStream.h"
#include "core/stream/WrapperNSData.h"
#include "platform/NamedException.h"

namespace {
std::vector<uint8_t> readAll(const std::vector<uint8_t>& file, const corvane::Kdbx4Keys& keys) {
  corvane::WrapperNSData source(file);
  corvane::HmacBlockInputStream in(source, keys, file.size());
  std::vector<uint8_t> out;
  uint8_t piece[333];
  for (uint32_t n; (n = in.readBytes(piece, sizeof piece)) > 0;) out.insert(out.end(), piece, piece + n);
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> seed(32, 1), transformed(32, 2);
  corvane::Kdbx4Keys keys(seed, corvane::platform::SecretBytes(std::span<const uint8_t>(transformed)));
  std::vector<uint8_t> rest(data + 1, data + size);
  if (data[0] % 2 == 0) {
    try {
      readAll(rest, keys);
    } catch (const corvane::NamedException&) {
    }
    return 0;
  }
  auto sink = std::make_unique<corvane::DataOutputStream>();
  auto* bytes = sink.get();
  corvane::HmacBlockOutputStream out(std::move(sink), keys, data[0]);
  out.write(rest.data(), static_cast<uint32_t>(rest.size()));
  out.close();
  if (readAll(bytes->data(), keys) != rest) __builtin_trap();
  return 0;
}
