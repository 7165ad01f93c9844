#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/KdbPassword.h"
#include "core/KdbTree.h"

namespace corvane {

class InputDataSource;

// Reads one database format. load() either returns the complete tree (kept by
// the reader, which lives as long as the tree is used) or raises a
// NamedException; it never leaves a partial tree behind.
class KdbReader {
 public:
  virtual ~KdbReader() = default;

  // source: positioned just after the 8 signature bytes. keyfile: a path used
  // only when a file exists there.
  virtual KdbTree* load(InputDataSource& source, const std::string& password,
                        const std::optional<std::string>& keyfile) = 0;
  virtual KdbTree* getKdbTree() const = 0;

  // Where the key derivation reports its progress (called on the loading thread).
  void setProgressReport(KdbPassword::ProgressReport report) { progressReport_ = std::move(report); }

 protected:
  const KdbPassword::ProgressReport& progressReport() const { return progressReport_; }

 private:
  KdbPassword::ProgressReport progressReport_;
};

}  // namespace corvane
