/*
 * Builds the HTML page for one folder: a head with the escaped server name and a style sheet, then
 * one table row per directory entry read with readdir and described with lstat, then the upload
 * form inside the same table. sizeText and dateText format the size and modification time of each
 * row. Every name that comes from the folder or the caller is escaped before it enters the page.
 */
#include "webserver/ListingPage.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/CHandles.h"
#include "webserver/HTTPUtils.h"

namespace corvane {
namespace {

constexpr const char* kStyleSheet =
    "<style>#keepass {font-family: \"Lucida Sans Unicode\", \"Lucida Grande\", Sans-Serif;font-size: 12px;margin: "
    "45px;width: 680px;text-align: left;border-collapse: collapse;border: 1px solid #69c;} #keepass th{padding: 12px "
    "17px 12px 17px;font-weight: normal;font-size: 14px;color: #039;border-bottom: 1px dashed #69c;} #keepass "
    "td{padding: 7px 17px 7px 17px;color: #669;}#keepass tbody tr:hover td{color: #339;background: #d0dafd;}</style>";

constexpr const char* kUploadForm[] = {
    "<form action=\"\" method=\"post\" enctype=\"multipart/form-data\" name=\"form1\" id=\"form1\">",
    "<tfoot><tr><td>upload file",
    "<input type=\"file\" name=\"file\" id=\"file\" />",
    "</td><td>",
    "<input type=\"submit\" name=\"button\" id=\"button\" value=\"Submit\" />",
    "</td></tr></tfoot>",
    "</form>",
};

}  // namespace

// The byte count is scaled to KiB in single precision and printed 8 wide with one decimal, e.g.
// 1536 bytes gives "     1.5"; sizes beyond float's 24-bit precision are rounded before printing.
std::string ListingPage::sizeText(unsigned long long bytes) {
  // Single precision, as the page always computed it.
  float kib = static_cast<float>(bytes) * (1.0f / 1024.0f);
  char text[64];
  std::snprintf(text, sizeof text, "%8.1f", static_cast<double>(kib));
  return text;
}

// Uses the local time zone and a numeric offset, e.g. "2026-12-12 16:14:31 +0100" for a host one
// hour east of UTC.
std::string ListingPage::dateText(long long secondsSince1970) {
  std::time_t time = static_cast<std::time_t>(secondsSince1970);
  std::tm tm{};
  localtime_r(&time, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &tm);
  return text;
}

std::string ListingPage::createBrowseableIndex(const std::string& folderPath, const std::string& serverName) {
  std::string page = "<html><head>";
  page += "<title>Files from " + HTTPUtils::htmlEscape(serverName) + "</title>";
  page += kStyleSheet;
  page += "</head><body>";
  page += "<table id=\"keepass\"><thead><tr><th colspan=2>KeePass Files from " + HTTPUtils::htmlEscape(serverName) +
          "</th></tr></thead><tbody>";

  // A folder that cannot be opened leaves the handle empty, so the loop never runs and the table
  // body stays empty.
  platform::UniqueDir dir(opendir(folderPath.c_str()));
  while (dir) {
    dirent* entry = readdir(dir.get());
    if (!entry) break;
    std::string name = entry->d_name;
    // Only these two are skipped; other names beginning with "." are listed.
    if (name == "." || name == "..") continue;
    struct stat st {};
    // lstat describes a symbolic link itself rather than its target, so a link to a folder gets no
    // trailing slash; an entry that vanished after readdir is dropped.
    if (lstat((folderPath + "/" + name).c_str(), &st) != 0) continue;
    std::string suffix = S_ISDIR(st.st_mode) ? "/" : "";
    // The href is percent-encoded so spaces, quotes, "#" or "?" in a name still give one relative
    // link; the slash is added after encoding so it stays a path separator.
    page += "<tr><td><a href=\"" + HTTPUtils::percentEncode(name) + suffix + "\">" + HTTPUtils::htmlEscape(name) +
            suffix + "</a></td><td>(" + sizeText(static_cast<unsigned long long>(st.st_size)) + " Kb, " +
            dateText(static_cast<long long>(st.st_mtime)) + ")</td></tr>";
  }

  page += "</tbody>";
  // The form pieces follow the table body, so the upload row becomes the table's footer.
  for (const char* piece : kUploadForm) page += piece;
  page += "</table></body></html>";
  return page;
}

}  // namespace corvane
