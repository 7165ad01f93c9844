#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/KdbReader.h"
#include "core/KdbReaderFactory.h"
#include "core/kdb4/Kdb4Tree.h"
#include "core/kdb4/Kdbx4Header.h"
#include "core/kdb4/Kdbx4Settings.h"

namespace corvane {

// Reads a KDBX 4.x file: the outer header (checked by its SHA-256), the key
// derivation its KDF parameters name, the header's HMAC (the first check of
// the key), then HMAC blocks -> AES-256-CBC or ChaCha20 -> gzip (when
// flagged) -> inner header -> XML. Checks run in that order; every parameter
// of the key derivation is checked before any key is derived.
class Kdbx4Reader : public KdbReader {
 public:
  // signature2: the second signature as the file has it (both KDBX values are accepted).
  explicit Kdbx4Reader(uint32_t signature2 = KdbReaderFactory::kSignature2Kdb4) : signature2_(signature2) {}

  KdbTree* load(InputDataSource& source, const platform::SecretText& password,
                const std::optional<std::string>& keyfile, const LoadOptions& options = {}) override;
  KdbTree* loadWithTransformedKey(InputDataSource& source, const platform::SecretBytes& transformedKey,
                                  const LoadOptions& options = {}) override;
  KdbTree* getKdbTree() const override { return tree_.get(); }
  Kdb4Tree* _tree() const { return tree_.get(); }
  std::unique_ptr<KdbTree> releaseTree() override { return std::move(tree_); }
  KdbFormat format() const override { return KdbFormat::Kdbx4; }
  CompositeKey makeCompositeKey(const platform::SecretText& password,
                                const std::optional<std::string>& keyfile) const override;
  // A writer with the version, cipher, compression, key derivation and
  // public custom data of the file last loaded.
  std::unique_ptr<KdbWriter> writer() const override;

  // The settings of the file last loaded.
  const Kdbx4Settings& settings() const { return settings_; }

 private:
  // Header and key-derivation parameters; `afterVersion` runs once the version is known to be 4.x.
  void readHeader(InputDataSource& source, const LoadOptions& options, const std::function<void()>& afterVersion);
  void readPayload(InputDataSource& source, const platform::SecretBytes& transformedKey,
                   std::optional<uint64_t> payloadLength);

  uint32_t signature2_;
  Kdbx4Header header_;
  Kdbx4Settings settings_;
  std::unique_ptr<Kdb4Tree> tree_;
};

}  // namespace corvane
