/*
 * Appends text to XML output, replacing markup characters with entities.
 */
#include "core/kdb4/Kdb4Layout.h"

namespace corvane {

void Kdb4Layout::escapeTo(std::string& out, std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '&': entity = "&amp;"; break;
      case '"': entity = "&quot;"; break;
      // Written as a character reference so that XML line-end normalization does not turn it into
      // a line feed.
      case '\r': entity = "&#13;"; break;
      default: continue;
    }
    // Plain runs go in one piece: "a<b" appends "a", "&lt;", "b".
    out.append(text, start, i - start);
    out.append(entity);
    start = i + 1;
  }
  out.append(text, start, text.size() - start);
}

}  // namespace corvane
