#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/KdbPassword.h"
#include "core/KdbWriter.h"
#include "core/kdb4/Kdb4Tree.h"
#include "core/stream/OutputStream.h"
#include "platform/SecretBytes.h"

namespace corvane {

// Saves a KDBX tree: header, then the document through gzip, hashed blocks
// and AES into memory, then the file replaced atomically. Every save draws
// new seeds, IV, protected-stream key and start bytes.
class Kdb4Writer : public KdbWriter {
 public:
  static constexpr uint64_t kDefaultRounds = 6000;
  static constexpr uint32_t kVersion = 0x00030000;
  static constexpr const char* kNewRootGroupName = "General";

  // rounds: at least this many transform rounds (never fewer than the default).
  explicit Kdb4Writer(uint64_t rounds = kDefaultRounds);

  // tree must be a KDBX tree (std::invalid_argument otherwise).
  std::vector<uint8_t> serialize(KdbTree& tree, const CompositeKey& key) override;
  // Raises "IOError"/"Failed to write file" when the file cannot be written
  // (the old file stays as it was), and the stream layers' failures.
  void persist(KdbTree& tree, const std::string& file, const CompositeKey& key) override;
  const platform::SecretBytes& transformedKey() const override { return transformedKey_; }
  KdbFormat format() const override { return KdbFormat::Kdbx3; }

  // A new database: root "General" with the default groups.
  static std::unique_ptr<KdbTree> newTree(KdbFormat format = KdbFormat::Kdbx3);

  // The round count a save of this tree uses: the writer's, or more when the file had more.
  uint64_t roundsFor(const Kdb4Tree& tree) const;

  void writeHeader(OutputStream& stream) const;

 private:
  void drawRandomValues();
  static void writeHeaderField(OutputStream& stream, uint8_t headerId, const void* data, uint16_t length);

  uint64_t minimumRounds_;
  platform::SecretBytes masterSeed_{32};
  platform::SecretBytes transformSeed_{32};
  uint64_t rounds_ = kDefaultRounds;
  std::array<uint8_t, 16> encryptionIv_{};
  platform::SecretBytes protectedStreamKey_{32};
  platform::SecretBytes streamStartBytes_{32};
  platform::SecretBytes transformedKey_;
};

}  // namespace corvane
