#pragma once

#include <optional>
#include <string>

#include "core/KdbFormat.h"
#include "platform/ProtectedValue.h"
#include "platform/SecretBytes.h"
#include "platform/SecretText.h"

namespace corvane {

// The composite key of a database (hash of password and key-file key, per
// format), kept enciphered in memory for saves and unlock checks; the master
// password itself is dropped once this is made.
class CompositeKey {
 public:
  CompositeKey() = default;
  explicit CompositeKey(const platform::SecretBytes& key32) : key_(platform::ProtectedValue::seal(key32)) {}
  // The format's composite of a password and a key file (used when a file exists at the path).
  static CompositeKey make(KdbFormat format, const platform::SecretText& password,
                           const std::optional<std::string>& keyfile);

  platform::SecretBytes reveal() const { return key_.reveal(); }
  // Constant time.
  bool equals(const CompositeKey& other) const { return key_.equals(other.key_); }
  bool empty() const { return key_.empty(); }

 private:
  platform::ProtectedValue key_;
};

}  // namespace corvane
