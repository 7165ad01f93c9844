#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/kdb4/Kdbx4Keys.h"
#include "core/stream/StreamSource.h"

namespace corvane {

// The HMAC block stream of a KDBX 4 payload: blocks of (HMAC-SHA-256, size,
// data), numbered from 0, each authenticated before any of its bytes are
// handed on, ended by a block of size 0 (authenticated too). The tag of block
// i covers i (64-bit), the size (32-bit) and the data, under the key of block i.
class HmacBlockInputStream : public StreamSource {
 public:
  // source and keys must outlive this object. maxBlockSize: what is left of the
  // file, so a hostile size cannot make this allocate more than the file holds.
  HmacBlockInputStream(InputDataSource& source, const Kdbx4Keys& keys, std::optional<uint64_t> maxBlockSize);

  // Fewer bytes than asked only after the terminating block. "InvalidData"/"InvalidBlock"
  // when the stream ends inside a block or before the terminating block,
  // "InvalidData"/"InvalidBlockHash" when a tag does not match.
  uint32_t readBytes(void* destination, uint32_t length) override;

 private:
  bool readBlock();

  InputDataSource& source_;
  const Kdbx4Keys& keys_;
  std::optional<uint64_t> maxBlockSize_;
  uint64_t blockIndex_ = 0;
  std::vector<uint8_t> block_;
  size_t blockOffset_ = 0;
  bool eof_ = false;
};

}  // namespace corvane
