/*
 * Reads the HMAC block stream. readBlock() reads a 32-byte tag and a 4-byte little-endian size,
 * then the data. It recomputes HMAC-SHA-256 over the 64-bit block index, the size bytes and the
 * data, using the key for that index. Nothing is released until the tags match. The index is
 * counted locally, so a reordered or dropped block fails the check. readBytes() copies from the
 * current block and loads the next one. The authenticated size-0 block sets eof_.
 */
#include "core/stream/HmacBlockInputStream.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/KdbFailures.h"
#include "core/kdb4/HmacSha256.h"

namespace corvane {
namespace {

// When the room left is unknown, a block is read in pieces of this size, so
// memory grows only with bytes that really arrive.
constexpr size_t kReadPiece = 1 << 20;

[[noreturn]] void invalidBlock() { throw KdbFailure(FailureCode::InvalidData, failure::kInvalidBlock); }

}  // namespace

HmacBlockInputStream::HmacBlockInputStream(InputDataSource& source, const Kdbx4Keys& keys,
                                           std::optional<uint64_t> maxBlockSize)
    : source_(source), keys_(keys), maxBlockSize_(maxBlockSize) {}

bool HmacBlockInputStream::readBlock() {
  if (eof_) return false;
  std::array<uint8_t, 32> storedTag{};
  std::array<uint8_t, 4> sizeBytes{};
  if (source_.readBytes(storedTag.data(), 32) < 32 || source_.readBytes(sizeBytes.data(), 4) < 4) invalidBlock();
  uint32_t size = uint32_t{sizeBytes[0]} | uint32_t{sizeBytes[1]} << 8 | uint32_t{sizeBytes[2]} << 16 |
                  uint32_t{sizeBytes[3]} << 24;
  // Sizes above INT32_MAX, such as 0x80000000, are rejected before anything is allocated.
  if (size > INT32_MAX) invalidBlock();
  if (maxBlockSize_ && size > *maxBlockSize_) invalidBlock();

  block_.clear();
  while (block_.size() < size) {
    // With a bound the block is read in one piece of its full size; otherwise it is read in 1 MiB
    // pieces.
    size_t piece = std::min<size_t>(maxBlockSize_ ? size : kReadPiece, size - block_.size());
    size_t at = block_.size();
    block_.resize(at + piece);
    if (source_.readBytes(block_.data() + at, static_cast<uint32_t>(piece)) < piece) invalidBlock();
  }

  std::array<uint8_t, 8> index{};
  for (size_t i = 0; i < 8; ++i) index[i] = static_cast<uint8_t>(blockIndex_ >> (8 * i));
  platform::SecretBytes key = keys_.blockKey(blockIndex_);
  HmacSha256 hmac(key.span());
  hmac.update(index);
  hmac.update(sizeBytes);
  hmac.update(block_);
  HmacSha256::Tag tag = hmac.finish();
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  if (CRYPTO_memcmp(tag.data(), storedTag.data(), tag.size()) != 0) {
    throw KdbFailure(FailureCode::InvalidData, failure::kInvalidBlockHash);
  }
  // The index advances only after the tag is verified.
  ++blockIndex_;
  blockOffset_ = 0;
  // The terminating block is authenticated like any other before eof_ is set, so a forged early
  // end is rejected.
  if (size == 0) {
    eof_ = true;
    return false;
  }
  return true;
}

uint32_t HmacBlockInputStream::readBytes(void* destination, uint32_t length) {
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t delivered = 0;
  while (delivered < length) {
    // After the terminating block, readBlock() returns false at once. A source that ends before
    // that block raises inside readBlock() rather than returning short.
    if (blockOffset_ >= block_.size() && !readBlock()) break;
    size_t n = std::min<size_t>(length - delivered, block_.size() - blockOffset_);
    std::memcpy(out + delivered, block_.data() + blockOffset_, n);
    blockOffset_ += n;
    delivered += static_cast<uint32_t>(n);
  }
  return delivered;
}

}  // namespace corvane
