/*
 * Checks that KdbReaderFactory::newKdbReader picks the KDB 1.x reader by the leading bytes and
 * leaves the source just past them. Every other prefix is refused with the same Unsupported
 * failure. It also pins the prompt text that messageForFailure builds from a failure's code and
 * reason.
 */
#include <gtest/gtest.h>

#include "core/KdbFailures.h"
#include "core/KdbReaderFactory.h"
#include "core/kdb3/Kdb3Reader.h"
#include "core/stream/WrapperNSData.h"

namespace corvane {
namespace {

TEST(KdbReaderFactory, ChoosesByTheSignatures) {
  WrapperNSData kdb3(std::vector<uint8_t>{0x03, 0xD9, 0xA2, 0x9A, 0x65, 0xFB, 0x4B, 0xB5, 0xEE});
  auto reader = KdbReaderFactory::newKdbReader(kdb3);
  EXPECT_NE(dynamic_cast<Kdb3Reader*>(reader.get()), nullptr);
  // Nine bytes went in and one remains, so the factory consumed exactly eight and did not rewind.
  EXPECT_EQ(kdb3.lengthOfRemainingReadbleBytes(), 1u) << "left at byte 8";

  // The refused inputs are empty data, one byte short, a changed last byte, a changed first byte
  // and a long filler run. All get one code and reason, so truncation reads like a foreign file.
  std::vector<std::vector<uint8_t>> unsupported = {
      {},
      {0x03, 0xD9, 0xA2, 0x9A, 0x65, 0xFB, 0x4B},  // 7 bytes
      {0x03, 0xD9, 0xA2, 0x9A, 0x65, 0xFB, 0x4B, 0xB4},
      {0x04, 0xD9, 0xA2, 0x9A, 0x65, 0xFB, 0x4B, 0xB5},
      std::vector<uint8_t>(4096, 0x5C),
  };
  for (auto& bytes : unsupported) {
    WrapperNSData source(bytes);
    try {
      KdbReaderFactory::newKdbReader(source);
      ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
    } catch (const KdbFailure& e) {
      EXPECT_EQ(e.code(), FailureCode::Unsupported);
      EXPECT_EQ(e.reason(), "UnsupportedVersion");
    }
  }
}

TEST(KdbFailures, PromptMessages) {
  EXPECT_EQ(messageForFailure(KdbFailure(FailureCode::DecryptError, "DecryptError")), "Master password is not correct");
  EXPECT_EQ(messageForFailure(KdbFailure(FailureCode::Unsupported, "UnsupportedCipher")),
            "File is not supported (error code:UnsupportedCipher)");
  EXPECT_EQ(messageForFailure(KdbFailure(FailureCode::InvalidData, "InvalidTree")),
            "Master password might not be correct (error code:InvalidTree)");
}

}  // namespace
}  // namespace corvane
