#include "core/KeyFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/Base64.h"
#include "core/KdbFailures.h"
#include "platform/Digest.h"
#include "platform/MappedFile.h"

namespace corvane {
namespace {

constexpr size_t kKeySize = 32;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The text between the first <name> after `from` and the following </name>; nullopt when either is missing.
std::optional<std::string_view> elementText(std::string_view text, std::string_view name, size_t from = 0) {
  std::string open = "<" + std::string(name) + ">";
  std::string close = "</" + std::string(name) + ">";
  size_t start = text.find(open, from);
  if (start == std::string_view::npos) return std::nullopt;
  start += open.size();
  size_t end = text.find(close, start);
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(start, end - start);
}

// The Data element of a version 2.0 key file: its attributes and its text.
struct Xml2Data {
  std::string_view attributes;
  std::string_view text;
};

// The parts of a version 2.0 XML key file, or nullopt when the file is not one
// (other versions keep the rules of the other forms).
std::optional<Xml2Data> xml2Data(std::string_view text) {
  if (text.find("<KeyFile") == std::string_view::npos) return std::nullopt;
  auto version = elementText(text, "Version");
  if (!version || !trimmed(*version).starts_with("2.")) return std::nullopt;
  size_t key = text.find("<Key>");
  if (key == std::string_view::npos) return std::nullopt;
  for (size_t at = text.find("<Data", key); at != std::string_view::npos; at = text.find("<Data", at + 1)) {
    size_t afterName = at + 5;
    if (afterName >= text.size()) break;
    char next = text[afterName];
    if (next != '>' && !isXmlSpace(next)) continue;  // <DataX> is another element
    size_t tagEnd = text.find('>', afterName);
    if (tagEnd == std::string_view::npos) break;
    size_t close = text.find("</Data>", tagEnd + 1);
    if (close == std::string_view::npos) break;
    return Xml2Data{text.substr(afterName, tagEnd - afterName), text.substr(tagEnd + 1, close - tagEnd - 1)};
  }
  return Xml2Data{};  // version 2.0 without data: malformed
}

// The value of attribute `name` (double or single quotes) in the attribute text; nullopt when absent.
std::optional<std::string_view> attributeValue(std::string_view attributes, std::string_view name) {
  for (size_t at = attributes.find(name); at != std::string_view::npos; at = attributes.find(name, at + 1)) {
    if (at > 0 && !isXmlSpace(attributes[at - 1])) continue;
    size_t pos = at + name.size();
    while (pos < attributes.size() && isXmlSpace(attributes[pos])) ++pos;
    if (pos >= attributes.size() || attributes[pos] != '=') continue;
    ++pos;
    while (pos < attributes.size() && isXmlSpace(attributes[pos])) ++pos;
    if (pos >= attributes.size() || (attributes[pos] != '"' && attributes[pos] != '\'')) continue;
    char quote = attributes[pos];
    size_t end = attributes.find(quote, pos + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return attributes.substr(pos + 1, end - pos - 1);
  }
  return std::nullopt;
}

// Version 2.0: 64 hexadecimal digits (white space between groups allowed), and
// a Hash attribute, when present, equal to the first 4 bytes of their SHA-256.
platform::SecretBytes xml2Key(const Xml2Data& data) {
  platform::SecretBytes key(kKeySize);
  size_t digits = 0;
  for (char c : data.text) {
    if (isXmlSpace(c)) continue;
    int value = hexValue(c);
    if (value < 0 || digits >= 2 * kKeySize) throw KdbFailure(FailureCode::InvalidKeyFile, failure::kInvalidKeyFileData);
    key[digits / 2] = static_cast<uint8_t>(digits % 2 == 0 ? value << 4 : key[digits / 2] | value);
    ++digits;
  }
  if (digits != 2 * kKeySize) throw KdbFailure(FailureCode::InvalidKeyFile, failure::kInvalidKeyFileData);

  if (auto hash = attributeValue(data.attributes, "Hash")) {
    std::string_view expected = trimmed(*hash);
    platform::Sha256Digest digest = platform::Digest::sha256(key.span());
    bool matches = expected.size() == 8;
    for (size_t i = 0; matches && i < 8; ++i) {
      int value = hexValue(expected[i]);
      int nibble = i % 2 == 0 ? digest[i / 2] >> 4 : digest[i / 2] & 0x0F;
      matches = value == nibble;
    }
    if (!matches) throw KdbFailure(FailureCode::InvalidKeyFile, failure::kKeyFileHashMismatch);
  }
  return key;
}

// Version 1.0 and other text: the Base64 between the first "<Data>" and the
// following "</Data>", when it decodes to exactly 32 bytes.
std::optional<platform::SecretBytes> xml1Key(std::string_view text) {
  auto data = elementText(text, "Data");
  if (!data) return std::nullopt;
  std::vector<uint8_t> decoded;
  Base64::decode(*data, decoded);
  std::optional<platform::SecretBytes> key;
  if (decoded.size() == kKeySize) key.emplace(std::span<const uint8_t>(decoded));
  std::fill(decoded.begin(), decoded.end(), 0);
  return key;
}

std::optional<platform::SecretBytes> hex64Key(std::span<const uint8_t> bytes) {
  platform::SecretBytes key(kKeySize);
  for (size_t i = 0; i < kKeySize; ++i) {
    int hi = hexValue(static_cast<char>(bytes[2 * i]));
    int lo = hexValue(static_cast<char>(bytes[2 * i + 1]));
    if (hi < 0 || lo < 0) return std::nullopt;
    key[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return key;
}

}  // namespace

platform::SecretBytes KeyFile::keyOf(std::span<const uint8_t> contents) {
  std::string_view text(reinterpret_cast<const char*>(contents.data()), contents.size());
  bool ascii = std::all_of(contents.begin(), contents.end(), [](uint8_t b) { return b < 0x80; });
  // A byte-order mark may precede a version 2.0 file; the older forms are read as ASCII only.
  std::string_view xmlText = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
  if (auto data = xml2Data(xmlText)) return xml2Key(*data);
  if (ascii) {
    if (auto key = xml1Key(text)) return std::move(*key);
  }
  if (contents.size() == kKeySize) return platform::SecretBytes(contents);
  if (contents.size() == 2 * kKeySize) {
    if (auto key = hex64Key(contents)) return std::move(*key);
  }
  platform::Sha256Digest digest = platform::Digest::sha256(contents);
  platform::SecretBytes key{std::span<const uint8_t>(digest)};
  std::fill(digest.begin(), digest.end(), 0);
  return key;
}

std::optional<platform::SecretBytes> KeyFile::read(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto mapping = platform::MappedFile::open(path);
  return keyOf(mapping ? mapping->bytes() : std::span<const uint8_t>());
}

}  // namespace corvane
