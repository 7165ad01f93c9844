#pragma once

#include <optional>
#include <string>

namespace corvane {

// An absolute URL taken apart with libcurl's parser. User name and password
// are kept percent-decoded.
class Url {
 public:
  // Nothing when the text is not an absolute URL with a scheme.
  static std::optional<Url> parse(const std::string& text);

  // The Location of a redirect resolved against this URL; nothing when it
  // cannot be resolved.
  std::optional<Url> resolve(const std::string& reference) const;

  const std::string& string() const { return text_; }
  const std::string& scheme() const { return scheme_; }  // lower case
  const std::string& host() const { return host_; }      // empty when none
  // The explicit port, else the scheme's default (80, 443), else 0.
  int port() const { return port_; }
  const std::optional<std::string>& user() const { return user_; }
  const std::optional<std::string>& password() const { return password_; }
  // Path and query as sent in the request line ("/" when the path is empty).
  const std::string& requestTarget() const { return requestTarget_; }
  const std::string& path() const { return path_; }
  // The last path component, decoded.
  std::string lastPathComponent() const;
  // scheme://host:port, the key of connections and stored credentials.
  bool sameServer(const Url& other) const {
    return scheme_ == other.scheme_ && host_ == other.host_ && port_ == other.port_;
  }
  // The URL without user name and password, as handed to the transport.
  const std::string& transportString() const { return transportText_; }

 private:
  static std::optional<Url> fromHandle(void* curlUrl);

  std::string text_;
  std::string transportText_;
  std::string scheme_;
  std::string host_;
  int port_ = 0;
  std::optional<std::string> user_;
  std::optional<std::string> password_;
  std::string path_;
  std::string requestTarget_;
};

}  // namespace corvane
