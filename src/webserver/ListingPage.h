#pragma once

#include <string>

namespace corvane {

// The page a browser sees for a folder: a table with one linked row per
// entry (name, size in KiB, modification date) and the upload form.
class ListingPage {
 public:
  // Rows come in the order the folder yields its entries, hidden ones too;
  // a folder that does not exist gives an empty table. Names are HTML-escaped
  // in the text and percent-encoded in the links.
  static std::string createBrowseableIndex(const std::string& folderPath, const std::string& serverName);

  // "(%8.1f Kb, <date>)" text parts, exposed for tests.
  static std::string sizeText(unsigned long long bytes);
  static std::string dateText(long long secondsSince1970);
};

}  // namespace corvane
