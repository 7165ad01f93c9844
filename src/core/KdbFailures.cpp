#include "core/KdbFailures.h"

namespace corvane {

std::string messageForFailure(const std::string& name, const std::string& reason) {
  if (name == failure::kDecryptError) return "Master password is not correct";
  if (name.rfind(failure::kUnsupported, 0) == 0) return "File is not supported (error code:" + reason + ")";
  return "Master password might not be correct (error code:" + reason + ")";
}

}  // namespace corvane
