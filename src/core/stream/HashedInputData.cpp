/*
 * Reads the hashed-block layer. readBlock() parses one block from the source, checks that its
 * index follows the last one, reads its data and compares the SHA-256 with the stored hash. Only
 * after that can readBytes() hand any of the bytes out. readBytes() copies from the current block
 * and loads the next when it is drained. The size-0 block sets eof_, after which every read
 * returns 0 without touching the source.
 */
#include "core/stream/HashedInputData.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/KdbFailures.h"
#include "core/Utils.h"
#include "platform/Digest.h"

namespace corvane {
namespace {
// When the room left is unknown, a block is read in pieces of this size, so
// memory grows only with bytes that really arrive.
constexpr uint32_t kReadPiece = 1 << 20;
}  // namespace

HashedInputData::HashedInputData(InputDataSource& source, std::optional<uint64_t> maxBlockSize)
    : dataSource_(source), maxBlockSize_(maxBlockSize) {}

bool HashedInputData::readBlock() {
  if (eof_) return false;
  uint32_t index = Utils::readInt32LE(dataSource_);
  // Blocks must arrive numbered from 0 in order, so a skipped, repeated or reordered block is
  // rejected.
  if (index != blockIndex_) throw KdbFailure(FailureCode::InvalidData, failure::kInvalidBlockIndex);
  ++blockIndex_;

  std::array<uint8_t, 32> storedHash{};
  if (dataSource_.readBytes(storedHash.data(), 32) < 32) {
    throw KdbFailure(FailureCode::InvalidData, failure::kInvalidBlockHashSize);
  }
  uint32_t size = Utils::readInt32LE(dataSource_);
  if (size == 0) {
    eof_ = true;
    block_.clear();
    blockOffset_ = 0;
    // The terminating block must carry 32 zero bytes rather than the hash of nothing.
    bool allZero = std::all_of(storedHash.begin(), storedHash.end(), [](uint8_t b) { return b == 0; });
    if (!allZero) throw KdbFailure(FailureCode::InvalidData, failure::kInvalidBlockHash);
    return false;
  }

  if (maxBlockSize_ && size > *maxBlockSize_) throw KdbFailure(FailureCode::InvalidData, failure::kInvalidBlock);
  // With a known bound the whole block is allocated at once; the check above keeps that within
  // what the file can deliver.
  if (maxBlockSize_) {
    block_.resize(size);
    if (dataSource_.readBytes(block_.data(), size) < size) {
      throw KdbFailure(FailureCode::InvalidData, failure::kInvalidBlock);
    }
  } else {
    // Without a bound the block grows in 1 MiB pieces, so a huge declared size over truncated data
    // fails after at most one piece beyond the real bytes. For example, 3 MiB + 5 bytes reads
    // pieces of 1 MiB, 1 MiB, 1 MiB and 5 bytes.
    block_.resize(0);
    while (block_.size() < size) {
      uint32_t piece = std::min<uint32_t>(kReadPiece, size - static_cast<uint32_t>(block_.size()));
      size_t at = block_.size();
      block_.resize(at + piece);
      if (dataSource_.readBytes(block_.data() + at, piece) < piece) {
        throw KdbFailure(FailureCode::InvalidData, failure::kInvalidBlock);
      }
    }
  }
  // The hash covers the whole block and is checked before any of it leaves.
  if (platform::Digest::sha256(block_.span()) != storedHash) {
    throw KdbFailure(FailureCode::InvalidData, failure::kInvalidBlockHash);
  }
  return true;
}

uint32_t HashedInputData::readBytes(void* destination, uint32_t length) {
  if (eof_) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t delivered = 0;
  while (delivered < length) {
    if (blockOffset_ >= block_.size()) {
      // Reset before loading, because readBlock() leaves blockOffset_ alone for data blocks.
      blockOffset_ = 0;
      if (!readBlock()) return delivered;
    }
    uint32_t n = std::min<uint32_t>(length - delivered, static_cast<uint32_t>(block_.size()) - blockOffset_);
    std::memcpy(out + delivered, block_.data() + blockOffset_, n);
    blockOffset_ += n;
    delivered += n;
  }
  return delivered;
}

}  // namespace corvane
