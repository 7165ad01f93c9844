// The address the entry screen opens for an entry's URL field.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/WebAddress.h"

namespace corvane {
namespace {

TEST(WebAddress, OpensTrimmedAddressesWithASchemeAdded) {
  struct Case {
    const char* value;
    std::optional<std::string> opened;
  } cases[] = {
      {"example.com", "http://example.com"},
      {"  www.example.com/login \n", "http://www.example.com/login"},
      {"https://bank.example", "https://bank.example"},
      {"ftp://files.example/x", "ftp://files.example/x"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"localhost:8080/admin", "http://localhost:8080/admin"},
      {"https://例え.jp/ログイン", "https://例え.jp/ログイン"},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"two words", std::nullopt},
      {"http://a\x01" "b", std::nullopt},
      {"<script>", std::nullopt},
  };
  // Streaming c.value names the failing input in the gtest message.
  for (const Case& c : cases) EXPECT_EQ(WebAddress::toOpen(c.value), c.opened) << c.value;
}

}  // namespace
}  // namespace corvane
