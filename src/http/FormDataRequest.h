#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "http/HttpRequest.h"

namespace corvane {

// A request whose body is a form: URL-encoded (the default) or multipart,
// built when the request runs. Fields keep the order they were first set in.
class FormDataRequest : public HttpRequest {
 public:
  enum PostFormat { kMultipartFormDataPostFormat = 0, kURLEncodedPostFormat = 1 };
  static constexpr const char* kBoundary = "0xKhTmLbOuNdArY";

  static std::shared_ptr<FormDataRequest> requestWithURL(const std::string& url);
  explicit FormDataRequest(const std::string& url) : HttpRequest(url) {}

  void setPostValue(const std::string& value, const std::string& key);
  void setFile(const std::string& path, const std::string& key);
  void setFile(const std::string& path, const std::string& fileName, const std::string& contentType,
               const std::string& key);
  void setData(std::vector<uint8_t> data, const std::string& key);
  void setData(std::vector<uint8_t> data, const std::string& fileName, const std::string& contentType,
               const std::string& key);
  int postFormat() const { return postFormat_; }
  void setPostFormat(int format) { postFormat_ = format; }
  // An iconv name; "UTF-8" by default.
  const std::string& stringEncoding() const { return stringEncoding_; }
  void setStringEncoding(const std::string& encoding) { stringEncoding_ = encoding; }

  // Percent-encodes text in the form's encoding, escaping also every
  // character of ":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`"; unconvertible text gives "".
  std::string encodeURL(const std::string& text) const;

 protected:
  void buildPostBody() override;

 private:
  struct FileField {
    std::variant<std::string, std::vector<uint8_t>> data;  // a path or the bytes
    std::string contentType;
    std::string fileName;
  };
  void buildURLEncodedPostBody();
  void buildMultipartFormDataPostBody();
  std::string charsetName() const;

  std::vector<std::pair<std::string, std::string>> postData_;
  std::vector<std::pair<std::string, FileField>> fileData_;
  int postFormat_ = kURLEncodedPostFormat;
  std::string stringEncoding_ = "UTF-8";
};

}  // namespace corvane
