#include "core/CompositeKey.h"

#include "core/KdbPassword.h"
#include "core/Utils.h"

namespace corvane {

CompositeKey CompositeKey::make(KdbFormat format, const platform::SecretText& password,
                                const std::optional<std::string>& keyfile) {
  // KDB 1.x hashes the password in Windows-1252, KDBX in UTF-8 (and hashes a
  // lone password hash once more).
  if (format == KdbFormat::Kdb1) {
    return CompositeKey(KdbPassword::compositeKey(password, Utils::kWindowsCP1252StringEncoding, 3, keyfile));
  }
  return CompositeKey(KdbPassword::compositeKey(password, Utils::kUTF8StringEncoding, 4, keyfile));
}

}  // namespace corvane
