/*
 * Wraps libcurl's URL API: parse and resolve load text into a CURLU handle, and fromHandle copies
 * each part out as a plain string. The transport string is read last, after user, password and
 * fragment are cleared on the handle, so every other field still sees them.
 */
#include "http/Url.h"

#include <algorithm>
#include <cctype>

#include "platform/CurlHandles.h"

namespace corvane {

namespace {

// Gives nothing when libcurl reports an error or the part is absent, such as a URL with no query;
// the returned copy outlives the curl-allocated string that CurlString frees.
std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(handle, which, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  platform::CurlString owned(value);
  return std::string(owned.get());
}

}  // namespace

std::optional<Url> Url::parse(const std::string& text) {
  platform::ensureCurlInitialised();
  platform::CurlUrlHandle handle(curl_url());
  if (!handle) return std::nullopt;
  // CURLU_NON_SUPPORT_SCHEME lets schemes that libcurl cannot fetch still parse.
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  return fromHandle(handle.get());
}

std::optional<Url> Url::resolve(const std::string& reference) const {
  platform::CurlUrlHandle handle(curl_url());
  if (!handle) return std::nullopt;
  if (curl_url_set(handle.get(), CURLUPART_URL, text_.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  // Setting a reference on a parsed URL resolves it against that URL.
  if (curl_url_set(handle.get(), CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  return fromHandle(handle.get());
}

// Trailing slashes are dropped but a lone "/" stays, so "/a/b%20c/" gives "b c" and "/" gives the
// empty string; when decoding fails, the text is returned undecoded.
std::string Url::lastPathComponent() const {
  std::string p = path_;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
  int length = 0;
  char* decoded = curl_easy_unescape(nullptr, last.c_str(), static_cast<int>(last.size()), &length);
  if (decoded == nullptr) return last;
  platform::CurlString owned(decoded);
  return std::string(decoded, static_cast<size_t>(length));
}

std::optional<Url> Url::fromHandle(void* curlUrl) {
  auto* handle = static_cast<CURLU*>(curlUrl);
  auto full = part(handle, CURLUPART_URL);
  auto scheme = part(handle, CURLUPART_SCHEME);
  if (!full || !scheme) return std::nullopt;
  Url url;
  url.text_ = *full;
  url.scheme_ = *scheme;
  std::transform(url.scheme_.begin(), url.scheme_.end(), url.scheme_.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  url.host_ = part(handle, CURLUPART_HOST).value_or("");
  // CURLU_DEFAULT_PORT fills in the scheme's port when none is written; when libcurl knows no
  // port, port_ stays 0.
  if (auto port = part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT)) url.port_ = std::atoi(port->c_str());
  url.user_ = part(handle, CURLUPART_USER, CURLU_URLDECODE);
  url.password_ = part(handle, CURLUPART_PASSWORD, CURLU_URLDECODE);
  auto path = part(handle, CURLUPART_PATH);
  url.path_ = path && !path->empty() ? std::move(*path) : std::string(1, '/');
  url.requestTarget_ = url.path_;
  if (auto query = part(handle, CURLUPART_QUERY)) url.requestTarget_ += "?" + *query;
  // Clearing these changes only the handle, which is read once more below for transportText_.
  curl_url_set(handle, CURLUPART_USER, nullptr, 0);
  curl_url_set(handle, CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(handle, CURLUPART_FRAGMENT, nullptr, 0);
  url.transportText_ = part(handle, CURLUPART_URL).value_or(url.text_);
  return url;
}

}  // namespace corvane
