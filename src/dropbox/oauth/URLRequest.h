#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corvane {

// An HTTP request ready to send: method, absolute URL, header fields and body.
struct URLRequest {
  std::string HTTPMethod = "GET";
  std::string URL;
  std::map<std::string, std::string> headers;
  std::vector<uint8_t> HTTPBody;
};

}  // namespace corvane
