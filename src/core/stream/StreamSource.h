#pragma once

#include "core/stream/InputDataSource.h"

namespace corvane {

// The base of every source that only reads forward (a decrypting, verifying
// or decompressing layer): it implements readBytes and nothing else. Seeking
// and asking for the length raise "UnsupportedMethod" with the operation's
// name, and remaining() answers "unknown".
class StreamSource : public InputDataSource {
 public:
  uint32_t moveReadOffset(int32_t delta) override;
  uint32_t setReadOffset(uint32_t offset) override;
  uint32_t lengthOfRemainingReadbleBytes() override;
};

}  // namespace corvane
