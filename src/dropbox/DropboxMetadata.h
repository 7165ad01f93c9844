#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dropbox/json/JsonNode.h"
#include "platform/Date.h"
#include "platform/PropertyListValue.h"

namespace corvane {

// The service's description of a file or folder, read from one JSON object.
// Missing keys give empty values (false, 0, absent).
class DropboxMetadata {
 public:
  DropboxMetadata() = default;
  // Reads the members of a JSON object; anything else gives empty fields.
  explicit DropboxMetadata(const JsonNode& json);

  // The metadata of a JSON answer, only when it is an object with a string
  // "path": anything else is not a description of an item.
  static std::optional<DropboxMetadata> fromAnswer(const JsonNode& json);

  // The archived form, under the keys "thumbnailExists", "totalBytes",
  // "lastModifiedDate", "path", "isDirectory", "contents", "hash",
  // "humanReadableSize", "root", "icon", "revision" and "isDeleted".
  platform::PropertyListValue archive() const;
  static DropboxMetadata unarchive(const platform::PropertyListValue& value);

  bool thumbnailExists() const { return thumbnailExists_; }
  int64_t totalBytes() const { return totalBytes_; }
  const std::optional<platform::Date>& lastModifiedDate() const { return lastModifiedDate_; }
  const std::string& path() const { return path_; }
  bool isDirectory() const { return isDirectory_; }
  // The items of a folder listing; absent when the answer carried none.
  const std::optional<std::vector<DropboxMetadata>>& contents() const { return contents_; }
  const std::string& hash() const { return hash_; }
  const std::string& humanReadableSize() const { return humanReadableSize_; }
  const std::string& root() const { return root_; }
  const std::string& icon() const { return icon_; }
  int64_t revision() const { return revision_; }
  bool isDeleted() const { return isDeleted_; }

  void setPath(std::string path) { path_ = std::move(path); }
  void setRevision(int64_t revision) { revision_ = revision; }
  void setIsDirectory(bool value) { isDirectory_ = value; }
  void setIsDeleted(bool value) { isDeleted_ = value; }
  void setHash(std::string hash) { hash_ = std::move(hash); }
  void setContents(std::optional<std::vector<DropboxMetadata>> contents) { contents_ = std::move(contents); }

 private:
  bool thumbnailExists_ = false;
  int64_t totalBytes_ = 0;
  std::optional<platform::Date> lastModifiedDate_;
  std::string path_;
  bool isDirectory_ = false;
  std::optional<std::vector<DropboxMetadata>> contents_;
  std::string hash_;
  std::string humanReadableSize_;
  std::string root_;
  std::string icon_;
  int64_t revision_ = 0;
  bool isDeleted_ = false;
};

}  // namespace corvane
