/*
 * Runs libcurl's global initialisation once per process, whichever thread calls first.
 */
#include "http/CurlHandles.h"

#include <mutex>

namespace corvane {

void ensureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace corvane
