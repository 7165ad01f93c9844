/*
 * Builds a form body for an HttpRequest when the request runs. Fields set through setPostValue,
 * setFile and setData go into two ordered lists, and setting a key again replaces its value in
 * place. buildPostBody picks a URL-encoded body when there are only plain values and postFormat_
 * asks for it, and otherwise a multipart body. Any file or data field makes the body stream from
 * disk. Text is converted to stringEncoding_ through iconv before percent-encoding, and
 * charsetName supplies the charset parameter of the Content-Type headers.
 */
#include "http/FormDataRequest.h"

#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/IconvConverter.h"
#include "platform/PercentEncoding.h"

namespace corvane {

namespace {

constexpr const char* kDefaultContentType = "application/octet-stream";
constexpr const char* kDefaultDataFileName = "file";
// The lambda in encodeURL leaves a byte as it is only when it is not in this list and lies between
// 0x21 and 0x7E; space, control bytes and bytes of 0x7F and above are always escaped, whether char
// is signed or not.
constexpr std::string_view kEscaped = ":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`";

std::optional<std::string> convert(const std::string& text, const std::string& encoding) {
  // UTF-8 in any letter case is passed through unchanged, while "utf8" and every other name go
  // through iconv. A failed conversion gives nullopt, which makes encodeURL return "".
  if (HttpHeaders::equalsIgnoringCase(encoding, "UTF-8")) return text;
  return platform::IconvConverter("UTF-8", encoding).convert(text);
}

template <typename T>
void setField(std::vector<std::pair<std::string, T>>& fields, const std::string& key, T value) {
  for (auto& f : fields) {
    if (f.first == key) {
      f.second = std::move(value);
      return;
    }
  }
  fields.emplace_back(key, std::move(value));
}

}  // namespace

std::shared_ptr<FormDataRequest> FormDataRequest::requestWithURL(const std::string& url) {
  return std::make_shared<FormDataRequest>(url);
}

void FormDataRequest::setPostValue(const std::string& value, const std::string& key) { setField(postData_, key, value); }

void FormDataRequest::setFile(const std::string& path, const std::string& key) {
  // An empty fileName or contentType is filled with a default when the multipart body is built.
  setField(fileData_, key, FileField{path, "", ""});
}

void FormDataRequest::setFile(const std::string& path, const std::string& fileName, const std::string& contentType,
                              const std::string& key) {
  setField(fileData_, key, FileField{path, contentType, fileName});
}

void FormDataRequest::setData(std::vector<uint8_t> data, const std::string& key) {
  setField(fileData_, key, FileField{std::move(data), "", ""});
}

void FormDataRequest::setData(std::vector<uint8_t> data, const std::string& fileName, const std::string& contentType,
                              const std::string& key) {
  setField(fileData_, key, FileField{std::move(data), contentType, fileName});
}

std::string FormDataRequest::charsetName() const {
  std::string lower = HttpHeaders::lowercase(stringEncoding_);
  // Two common aliases are mapped to their standard names, so "UTF8" becomes "utf-8"; any other
  // name is only lowercased.
  if (lower == "utf8") return "utf-8";
  if (lower == "latin1") return "iso-8859-1";
  return lower;
}

std::string FormDataRequest::encodeURL(const std::string& text) const {
  auto bytes = convert(text, stringEncoding_);
  if (!bytes) return "";
  return platform::percentEncode(*bytes, [](char c) { return kEscaped.find(c) == std::string_view::npos && c > 0x20 && c < 0x7F; });
}

void FormDataRequest::buildPostBody() {
  if (haveBuiltPostBody_) return;
  // PUT is left as it is; any other method, GET included, becomes POST because the request now
  // carries a body.
  if (requestMethod() != "PUT") setRequestMethod("POST");
  if (!postData_.empty() || !fileData_.empty()) {
    // Streaming from disk is switched on for any file field, even one that holds bytes in memory.
    if (!fileData_.empty()) setShouldStreamPostDataFromDisk(true);
    // A file field forces multipart whatever postFormat_ says, since a URL-encoded body has no
    // place for file content.
    if (postFormat_ == kURLEncodedPostFormat && fileData_.empty()) {
      buildURLEncodedPostBody();
    } else {
      buildMultipartFormDataPostBody();
    }
    // When building failed, such as on a missing file, the request is already finished and the
    // base step is skipped.
    if (isFinished()) return;
  }
  HttpRequest::buildPostBody();
}

void FormDataRequest::buildURLEncodedPostBody() {
  addRequestHeader("Content-Type", "application/x-www-form-urlencoded; charset=" + charsetName());
  std::string body;
  for (size_t i = 0; i < postData_.size(); ++i) {
    // Each pair becomes key=value, joined by '&' with none at the end: {a:1, b:2} gives "a=1&b=2".
    body += encodeURL(postData_[i].first) + "=" + encodeURL(postData_[i].second) + (i + 1 < postData_.size() ? "&" : "");
  }
  appendPostData(body);
}

void FormDataRequest::buildMultipartFormDataPostBody() {
  const std::string charset = charsetName();
  const std::string boundary = kBoundary;
  // The boundary is always kBoundary, the same for every request.
  addRequestHeader("Content-Type", "multipart/form-data; charset=" + charset + "; boundary=" + boundary);
  // Every file given by path must exist before anything is written.
  for (const auto& [key, file] : fileData_) {
    if (const auto* path = std::get_if<std::string>(&file.data)) {
      std::error_code ec;
      // The error_code overload keeps a failed stat from throwing; such a path is treated as no
      // file.
      if (!std::filesystem::is_regular_file(*path, ec)) {
        failWithError(makeHttpError(kInternalErrorWhileBuildingRequestType, formatHttpText(kNoFileFormat, path->c_str())));
        return;
      }
    }
  }
  const std::string separator = "\r\n--" + boundary + "\r\n";
  appendPostData("--" + boundary + "\r\n");
  // The count of parts written puts a separator between parts but not after the last one: two
  // values and one file give two separators.
  size_t parts = postData_.size() + fileData_.size();
  size_t written = 0;
  for (const auto& [key, value] : postData_) {
    appendPostData("Content-Disposition: form-data; name=\"" + key + "\"\r\n\r\n" + value);
    if (++written < parts) appendPostData(separator);
  }
  for (const auto& [key, file] : fileData_) {
    std::string fileName = file.fileName;
    if (fileName.empty()) {
      const auto* path = std::get_if<std::string>(&file.data);
      // A field without a name sends the last component of its path, or "file" when it holds
      // bytes.
      fileName = path ? std::filesystem::path(*path).filename().string() : kDefaultDataFileName;
    }
    std::string contentType = file.contentType.empty() ? kDefaultContentType : file.contentType;
    appendPostData("Content-Disposition: form-data; name=\"" + key + "\"; filename=\"" + fileName + "\"\r\n");
    // The charset parameter is added to every file part as well, even for binary content types.
    appendPostData("Content-Type: " + contentType + "; charset=" + charset + "\r\n\r\n");
    if (const auto* path = std::get_if<std::string>(&file.data)) {
      appendPostDataFromFile(*path);
    } else {
      appendPostData(std::get<std::vector<uint8_t>>(file.data));
    }
    if (++written < parts) appendPostData(separator);
  }
  // This CRLF ends the last part's content, and the trailing "--" closes the body.
  appendPostData("\r\n--" + boundary + "--\r\n");
}

}  // namespace corvane
