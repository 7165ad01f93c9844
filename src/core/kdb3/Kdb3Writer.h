#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/KdbPassword.h"
#include "core/KdbWriter.h"
#include "core/kdb3/Kdb3Tree.h"

namespace corvane {

// Saves a KDB 1.x tree with fresh seeds and IV, replacing the file atomically.
class Kdb3Writer : public KdbWriter {
 public:
  static constexpr uint32_t kDefaultRounds = 600;
  static constexpr uint32_t kHeaderSize = 124;

  // rounds: at least this many transform rounds (never fewer than the default).
  explicit Kdb3Writer(uint64_t rounds = kDefaultRounds) : minimumRounds_(rounds) {}

  // tree must be a KDB 1.x tree (std::invalid_argument otherwise).
  std::vector<uint8_t> serialize(KdbTree& tree, const CompositeKey& key) override;
  // Raises "IOError"/"WriteFile" when the file cannot be written (the old file
  // stays as it was) and "EncryptError" when encryption fails.
  void persist(KdbTree& tree, const std::string& file, const CompositeKey& key) override;
  const platform::SecretBytes& transformedKey() const override { return transformedKey_; }
  KdbFormat format() const override { return KdbFormat::Kdb1; }

  // A new database holding one group named "Internet".
  static std::unique_ptr<KdbTree> newTree() { return Kdb3Tree::newTree(); }

  static uint32_t numOfGroups(const KdbGroup& group);
  // Visible and meta-stream entries of the group and everything below it.
  static uint32_t numOfEntries(const KdbGroup& group);

 private:
  // Fresh seeds; at least 600 rounds, more when the file already had more.
  void initKdbPassword(uint64_t rounds);
  void writeHeader(const Kdb3Tree& tree, std::vector<uint8_t>& data);

  uint64_t minimumRounds_;
  std::array<uint8_t, 16> encryptionIV_{};
  KdbPassword password_;
  platform::SecretBytes transformedKey_;
};

}  // namespace corvane
