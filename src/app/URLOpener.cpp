/*
 * Checks an address before handing it to the injected opener, and reports each attempt, refused or
 * not, through the notice callback; either callback may be empty and is then skipped.
 */
#include "app/URLOpener.h"

#include "platform/Log.h"

namespace corvane {

bool URLOpener::isSafe(const std::string& url) {
  if (url.empty() || url[0] == '-') return false;
  for (size_t i = 0; i < url.size(); ++i) {
    auto c = static_cast<unsigned char>(url[i]);
    // Bytes from 0x80 up pass this test, so UTF-8 text is kept; only the two-byte sequences 0xC2
    // 0x80 to 0xC2 0x9F are refused below.
    if (c < 0x20 || c == 0x7f) return false;
    // C1 controls (U+0080 to U+009F) are terminal controls too.
    if (c == 0xc2 && i + 1 < url.size() && static_cast<unsigned char>(url[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(url[i + 1]) <= 0x9f)
      return false;
  }
  return true;
}

bool URLOpener::open(const std::string& url) {
  if (!isSafe(url)) {
    platform::log("refused to open an unsafe address");
    if (notice_) notice_(kRefusedNotice);
    return false;
  }
  if (notice_) notice_(kOpeningNotice + url);
  if (opener_) opener_(url);
  return true;
}

}  // namespace corvane
