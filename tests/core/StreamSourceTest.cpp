// The sources that only read forward share one answer to seeking and to the
// length question: the failure named after the operation, and "unknown" from
// remaining() without any failure. The KDBX reader relies on the latter to
// choose between a bounded and a streaming read.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

#include "core/stream/AESDecryptSource.h"
#include "core/stream/ChaCha20DecryptSource.h"
#include "core/stream/GZipInputData.h"
#include "core/stream/HashedInputData.h"
#include "core/stream/WrapperNSData.h"
#include "platform/NamedException.h"

namespace corvane {
namespace {

TEST(StreamSource, ForwardOnlySourcesRefuseSeekingAndDoNotKnowTheirLength) {
  const std::array<uint8_t, 32> key{};
  const std::array<uint8_t, 16> iv{};
  struct Case {
    const char* name;
    std::function<std::unique_ptr<InputDataSource>(InputDataSource&)> make;
  } cases[] = {
      {"AES", [&](InputDataSource& s) { return std::make_unique<AESDecryptSource>(s, key.data(), iv.data()); }},
      {"ChaCha20", [&](InputDataSource& s) { return std::make_unique<ChaCha20DecryptSource>(s, key.data(), iv.data()); }},
      {"gzip", [](InputDataSource& s) { return std::make_unique<GZipInputData>(s); }},
      {"hashed blocks", [](InputDataSource& s) { return std::make_unique<HashedInputData>(s); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WrapperNSData bytes(std::vector<uint8_t>(64, 0));
    auto source = c.make(bytes);
    EXPECT_EQ(source->remaining(), std::nullopt);
    std::pair<const char*, std::function<void()>> operations[] = {
        {"setReadOffset", [&] { source->setReadOffset(0); }},
        {"moveReadOffset", [&] { source->moveReadOffset(-1); }},
        {"lengthOfRemainingReadbleBytes", [&] { source->lengthOfRemainingReadbleBytes(); }},
    };
    for (const auto& [operation, call] : operations) {
      try {
        call();
        ADD_FAILURE() << "no failure from " << operation;
      } catch (const NamedException& e) {
        EXPECT_EQ(e.name(), "UnsupportedMethod");
        EXPECT_EQ(e.reason(), operation);
      }
    }
  }
  // Bytes in memory know their length, both ways of asking.
  WrapperNSData memory(std::vector<uint8_t>(10, 0));
  uint8_t b[3];
  memory.readBytes(b, 3);
  EXPECT_EQ(memory.remaining(), 7u);
  EXPECT_EQ(memory.lengthOfRemainingReadbleBytes(), 7u);
}

}  // namespace
}  // namespace corvane
