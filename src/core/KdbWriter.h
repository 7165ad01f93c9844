#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CompositeKey.h"
#include "core/KdbFormat.h"
#include "core/KdbPassword.h"
#include "platform/SecretBytes.h"

namespace corvane {

class KdbTree;

// Saves a tree in one format. Each serialize() draws fresh seeds, IV and keys.
class KdbWriter {
 public:
  virtual ~KdbWriter() = default;

  // The complete file as bytes.
  virtual std::vector<uint8_t> serialize(KdbTree& tree, const CompositeKey& key) = 0;
  // serialize(), then replace the file atomically; "IOError" leaves the old file as it was.
  virtual void persist(KdbTree& tree, const std::string& file, const CompositeKey& key) = 0;
  // The transformed (key-derivation output) key of the file last serialized, so
  // a caller can read that file back with KdbReader::loadWithTransformedKey()
  // without deriving the key a second time. Empty before the first serialize().
  virtual const platform::SecretBytes& transformedKey() const = 0;
  virtual KdbFormat format() const = 0;

  void setProgressReport(KdbPassword::ProgressReport report) { progressReport_ = std::move(report); }

 protected:
  const KdbPassword::ProgressReport& progressReport() const { return progressReport_; }

 private:
  KdbPassword::ProgressReport progressReport_;
};

// A writer of new databases in the format (default key-derivation strength).
std::unique_ptr<KdbWriter> newKdbWriter(KdbFormat format);
// The nearly empty tree of a new database of that format (default groups).
std::unique_ptr<KdbTree> newKdbTree(KdbFormat format);

}  // namespace corvane
