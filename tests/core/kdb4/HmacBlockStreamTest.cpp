// The HMAC block stream of KDBX 4 payloads: what is written reads back, and
// every changed or missing byte ends in a named failure before its block's
// data is handed on.
#include <gtest/gtest.h>

#include <vector>

#include "core/KdbFailures.h"
#include "core/stream/DataOutputStream.h"
#include "core/stream/HmacBlockInputStream.h"
#include "core/stream/HmacBlockOutputStream.h"
#include "core/stream/WrapperNSData.h"

namespace corvane {
namespace {

using Bytes = std::vector<uint8_t>;

Kdbx4Keys testKeys(uint8_t fill = 7) {
  return Kdbx4Keys(Bytes(32, 1), platform::SecretBytes(std::span<const uint8_t>(Bytes(32, fill))));
}

Bytes writeBlocks(const Bytes& payload, uint32_t blockSize, const Kdbx4Keys& keys) {
  auto data = std::make_unique<DataOutputStream>();
  DataOutputStream* sink = data.get();
  HmacBlockOutputStream out(std::move(data), keys, blockSize);
  // Odd-sized writes, so pieces straddle blocks.
  for (size_t at = 0; at < payload.size(); at += 37) {
    out.write(payload.data() + at, static_cast<uint32_t>(std::min<size_t>(37, payload.size() - at)));
  }
  out.close();
  return sink->data();
}

// Reads everything; the failure's reason, or "" when the stream was whole.
std::string readBlocks(const Bytes& file, const Kdbx4Keys& keys, Bytes* payload = nullptr) {
  WrapperNSData source(file);
  HmacBlockInputStream in(source, keys, file.size());
  Bytes out;
  try {
    uint8_t piece[100];
    for (uint32_t n; (n = in.readBytes(piece, sizeof piece)) > 0;) out.insert(out.end(), piece, piece + n);
  } catch (const KdbFailure& f) {
    EXPECT_EQ(f.code(), FailureCode::InvalidData);
    return f.reason();
  }
  if (payload) *payload = out;
  return "";
}

Bytes testPayload(size_t size) {
  Bytes payload(size);
  for (size_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>(i * 31 + 7);
  return payload;
}

TEST(HmacBlockStream, ReadsBackWhatWasWritten) {
  Kdbx4Keys keys = testKeys();
  for (size_t size : {0, 1, 255, 256, 257, 1000}) {
    Bytes payload = testPayload(size);
    Bytes file = writeBlocks(payload, 256, keys);
    size_t blocks = (size + 255) / 256;
    EXPECT_EQ(file.size(), size + 36 * (blocks + 1)) << "one tag and size per block and the terminator";
    Bytes read;
    EXPECT_EQ(readBlocks(file, keys, &read), "") << size;
    EXPECT_EQ(read, payload) << size;
  }
}

TEST(HmacBlockStream, EveryDamageIsNamed) {
  Kdbx4Keys keys = testKeys();
  Bytes file = writeBlocks(testPayload(300), 128, keys);
  EXPECT_EQ(readBlocks(file, testKeys(8)), failure::kInvalidBlockHash) << "another key";
  for (size_t at = 0; at < file.size(); ++at) {
    Bytes flipped = file;
    flipped[at] ^= 0x01;
    std::string reason = readBlocks(flipped, keys);
    // A changed size may claim more than is left: the block is cut short.
    EXPECT_TRUE(reason == failure::kInvalidBlockHash || reason == failure::kInvalidBlock) << at << ": " << reason;
  }
  for (size_t n = 0; n < file.size(); ++n) {
    EXPECT_EQ(readBlocks(Bytes(file.begin(), file.begin() + n), keys), failure::kInvalidBlock) << n << " bytes";
  }
}

TEST(HmacBlockStream, BlocksCannotBeReordered) {
  Kdbx4Keys keys = testKeys();
  Bytes payload(256, 0xAA);  // two blocks of identical data
  Bytes file = writeBlocks(payload, 128, keys);
  const size_t block = 36 + 128;
  Bytes swapped(file.begin() + block, file.begin() + 2 * block);
  swapped.insert(swapped.end(), file.begin(), file.begin() + block);
  swapped.insert(swapped.end(), file.begin() + 2 * block, file.end());
  EXPECT_EQ(readBlocks(swapped, keys), failure::kInvalidBlockHash);
}

}  // namespace
}  // namespace corvane
