#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/CompositeKey.h"
#include "core/KdbFormat.h"
#include "core/KdbPassword.h"
#include "core/KdbTree.h"
#include "core/KdbWriter.h"
#include "core/LoadOptions.h"
#include "platform/SecretBytes.h"
#include "platform/SecretText.h"

namespace corvane {

class InputDataSource;

// Reads one database format. load() either returns the complete tree (kept by
// the reader until released) or raises a KdbFailure; it never leaves a partial
// tree behind.
class KdbReader {
 public:
  virtual ~KdbReader() = default;

  // source: positioned just after the 8 signature bytes. keyfile: a path used
  // only when a file exists there.
  virtual KdbTree* load(InputDataSource& source, const platform::SecretText& password,
                        const std::optional<std::string>& keyfile, const LoadOptions& options = {}) = 0;
  // Reads a file whose key-derivation output is already known (a file just
  // written by this reader's writer); same failures otherwise.
  virtual KdbTree* loadWithTransformedKey(InputDataSource& source, const platform::SecretBytes& transformedKey,
                                          const LoadOptions& options = {}) = 0;
  virtual KdbTree* getKdbTree() const = 0;
  // Hands the tree over; the reader no longer has one.
  virtual std::unique_ptr<KdbTree> releaseTree() = 0;
  virtual KdbFormat format() const = 0;

  // The composite key of the last successful load(), for saves.
  virtual const CompositeKey& compositeKey() const { return compositeKey_; }
  // This format's composite of another password and key file (the unlock
  // check, a change of master password).
  virtual CompositeKey makeCompositeKey(const platform::SecretText& password,
                                        const std::optional<std::string>& keyfile) const = 0;
  // The writer that saves what this reader loaded, in the same format and
  // version, never weaker than the loaded file.
  virtual std::unique_ptr<KdbWriter> writer() const = 0;

  // Where the key derivation reports its progress (called on the loading thread).
  void setProgressReport(KdbPassword::ProgressReport report) { progressReport_ = std::move(report); }

 protected:
  const KdbPassword::ProgressReport& progressReport() const { return progressReport_; }
  void setCompositeKey(CompositeKey key) { compositeKey_ = std::move(key); }

 private:
  KdbPassword::ProgressReport progressReport_;
  CompositeKey compositeKey_;
};

}  // namespace corvane
