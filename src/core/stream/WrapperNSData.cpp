/*
 * Serves reads from one contiguous byte view, bytes_, which points either into the owned vector or
 * into a memory mapping the object keeps alive in mapping_. offset_ is the read position and stays
 * between 0 and the view's size, because setReadOffset clamps it and readBytes never advances it
 * past the end. Sizes are held to 32 bits, since the interface counts bytes in uint32_t.
 */
#include "core/stream/WrapperNSData.h"

#include <cstring>
#include <limits>

#include "platform/MappedFile.h"

namespace corvane {

WrapperNSData::WrapperNSData(std::vector<uint8_t> data) : owned_(std::move(data)) {
  // Bytes beyond what a uint32_t can count are dropped entirely, so every read from such a source
  // returns 0.
  if (owned_.size() > std::numeric_limits<uint32_t>::max()) owned_.clear();
  bytes_ = owned_;
}

std::unique_ptr<WrapperNSData> WrapperNSData::initWithContentsOfMappedFile(const std::string& path) {
  std::unique_ptr<WrapperNSData> wrapper(new WrapperNSData());
  wrapper->mapping_ = platform::MappedFile::open(path);
  // An unopenable or oversized mapping leaves an empty view and hasData() false.
  if (wrapper->mapping_ && wrapper->mapping_->bytes().size() <= std::numeric_limits<uint32_t>::max()) {
    wrapper->bytes_ = wrapper->mapping_->bytes();
  } else {
    wrapper->mapping_.reset();
    wrapper->hasData_ = false;
  }
  return wrapper;
}

WrapperNSData::~WrapperNSData() = default;

uint32_t WrapperNSData::moveReadOffset(int32_t delta) {
  // Unsigned arithmetic on purpose: a move below 0 wraps and is clamped to the end.
  return setReadOffset(offset_ + static_cast<uint32_t>(delta));
}

uint32_t WrapperNSData::setReadOffset(uint32_t offset) {
  uint32_t length = static_cast<uint32_t>(bytes_.size());
  // A position past the end becomes the end: with 10 bytes, setReadOffset(15) gives 10 and later
  // reads return 0.
  offset_ = offset > length ? length : offset;
  return offset_;
}

uint32_t WrapperNSData::lengthOfRemainingReadbleBytes() { return static_cast<uint32_t>(bytes_.size()) - offset_; }

uint32_t WrapperNSData::readBytes(void* destination, uint32_t length) {
  // Copies what is asked for or what is left, whichever is less, so a read at the end returns 0.
  uint32_t n = std::min(length, lengthOfRemainingReadbleBytes());
  if (n > 0) std::memcpy(destination, bytes_.data() + offset_, n);
  offset_ += n;
  return n;
}

}  // namespace corvane
