/*
 * Checks lengths first, then compares bytes with CRYPTO_memcmp, whose timing hides where they
 * differ.
 */
#include "platform/ConstantTime.h"

#include <openssl/crypto.h>

namespace corvane::platform {

bool equalInConstantTime(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace corvane::platform
