#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/SecretBytes.h"

#include "core/stream/StreamSource.h"

namespace corvane {

// The hashed-block layer of a KDBX payload: blocks of (index, SHA-256, size,
// data), each verified before any of its bytes are handed on, ended by a
// block of size 0 whose hash is all zeros. Forward reading only.
class HashedInputData : public StreamSource {
 public:
  // source: must outlive this object. maxBlockSize: the most a block can hold
  // (what is left of the file), so a hostile size cannot make this allocate
  // more than the file could deliver; nullopt when unknown.
  explicit HashedInputData(InputDataSource& source, std::optional<uint64_t> maxBlockSize = std::nullopt);

  // Fewer bytes than asked only at the end of the data. A damaged block raises "InvalidData".
  uint32_t readBytes(void* destination, uint32_t length) override;

 private:
  // Loads the next data block; false at the terminating block.
  bool readBlock();

  InputDataSource& dataSource_;
  std::optional<uint64_t> maxBlockSize_;
  uint32_t blockIndex_ = 0;
  platform::SecretBytes block_;  // plain payload: wiped
  uint32_t blockOffset_ = 0;
  bool eof_ = false;
};

}  // namespace corvane
