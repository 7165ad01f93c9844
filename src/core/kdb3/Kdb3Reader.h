/*
 * Declares the reader for KDB 1.x files. readHeader takes the header fields it needs into members
 * and the password object. readBody then decrypts and parses the body, checks it against the
 * stored content hash, and only then takes ownership of the tree. Both load paths run that same
 * pair and differ only in how the final key is derived.
 */
#pragma once

#include <array>
#include <memory>

#include "core/KdbPassword.h"
#include "core/KdbReader.h"
#include "core/kdb3/Kdb3Tree.h"

namespace corvane {

// Reads a KDB 1.x file: the 124-byte header, the key derivation, then the
// AES-CBC body of group and entry records.
class Kdb3Reader : public KdbReader {
 public:
  static constexpr uint32_t kFlagAes = 0x2;
  // The low byte of the version is ignored, so 0x00030002 and 0x00030004 both pass the check
  // against 0x00030000.
  static constexpr uint32_t kVersionMask = 0xFFFFFF00;
  static constexpr uint32_t kVersion = 0x00030000;

  Kdb3Reader();
  ~Kdb3Reader() override;

  KdbTree* load(InputDataSource& source, const platform::SecretText& password,
                const std::optional<std::string>& keyfile, const LoadOptions& options = {}) override;
  KdbTree* loadWithTransformedKey(InputDataSource& source, const platform::SecretBytes& transformedKey,
                                  const LoadOptions& options = {}) override;
  KdbTree* getKdbTree() const override { return tree_.get(); }
  Kdb3Tree* _tree() const { return tree_.get(); }
  std::unique_ptr<KdbTree> releaseTree() override { return std::move(tree_); }
  KdbFormat format() const override { return KdbFormat::Kdb1; }
  CompositeKey makeCompositeKey(const platform::SecretText& password,
                                const std::optional<std::string>& keyfile) const override;
  std::unique_ptr<KdbWriter> writer() const override;

 private:
  void readHeader(InputDataSource& source, KdbPassword& password, const LoadOptions& options);
  void readBody(InputDataSource& source, const platform::SecretBytes& finalKey);

  std::unique_ptr<Kdb3Tree> tree_;
  std::array<uint8_t, 16> encryptionIV_{};
  std::array<uint8_t, 32> contentHash_{};
  uint32_t numGroups_ = 0;
  uint32_t numEntries_ = 0;
  // Kept so that writer() saves with the same number of rounds the file was read with.
  uint64_t rounds_ = 0;
};

}  // namespace corvane
