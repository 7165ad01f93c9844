#pragma once

#include <optional>
#include <string>

#include "http/Url.h"

namespace corvane {

// A cookie as a response sets it.
struct HttpCookie {
  std::string name;
  std::string value;
  std::string domain;  // without a leading dot
  std::string path;
  bool secure = false;
  bool hostOnly = true;

  // One Set-Cookie field value received for the URL; nothing when malformed.
  static std::optional<HttpCookie> fromSetCookie(const std::string& fieldValue, const Url& url);
  bool matches(const Url& url) const;
  bool sameIdentity(const HttpCookie& other) const {
    return name == other.name && domain == other.domain && path == other.path;
  }
};

}  // namespace corvane
