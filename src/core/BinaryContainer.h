#pragma once

#include <cstdint>

namespace corvane {

class InputDataSource;

// Holds the bytes of one entry attachment.
class BinaryContainer {
 public:
  virtual ~BinaryContainer() = default;
  virtual uint32_t getSize() const = 0;
  virtual const uint8_t* getBinary() const = 0;
  virtual void storeBinary(InputDataSource& source, uint32_t size) = 0;
};

}  // namespace corvane
