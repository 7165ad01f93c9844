/*
 * Converts between XML property list bytes and PropertyListValue trees. Parsing feeds the bytes
 * through XmlDocument. A Reader then walks the libxml2 element tree recursively, checks each
 * element's shape, converts its text and throws on the first problem. A Writer serialises by
 * appending a fixed header, the value as tab-indented elements and a footer to one string.
 * readFile and writeFile wrap these two: writeFile turns serialisation failures into a logged
 * false.
 */
#include "platform/PropertyList.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlstring.h>
#include <openssl/evp.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/NamedException.h"
#include "platform/xml/XmlDocument.h"

namespace corvane::platform {
namespace {

// A fixed prologue written before every value. The DOCTYPE only names its DTD and carries no
// declarations.
constexpr char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr char kFooter[] = "</plist>\n";

// Every failure in this file goes through here, so all carry the kPropertyListError name and
// differ only in reason.
[[noreturn]] void fail(const char* reason) { throw NamedException(kPropertyListError, reason); }


// The four XML white-space characters, used to trim values and to strip white space from Base64.
bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool named(const xmlNode* node, const char* name) {
  return xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// ---- reading ----

class Reader {
 public:
  // The root must be <plist> with exactly one element child, and that child is read at depth 1.
  PropertyListValue readDocument(const xmlNode* root) {
    if (!root || !named(root, "plist")) fail("The root element is not plist");
    auto children = elementChildren(root);
    if (children.size() != 1) fail("A plist holds exactly one value");
    return readValue(children[0], 1);
  }

 private:
  // The element children of a container; text other than white space between
  // them is malformed.
  static std::vector<const xmlNode*> elementChildren(const xmlNode* node) {
    std::vector<const xmlNode*> children;
    for (const xmlNode* child = node->children; child; child = child->next) {
      switch (child->type) {
        case XML_ELEMENT_NODE:
          children.push_back(child);
          break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
          // Text that is only white space is the indentation between elements and is ignored.
          if (child->content && !trim(reinterpret_cast<const char*>(child->content)).empty()) {
            fail("Unexpected text between elements");
          }
          break;
        default:
          break;  // comments, processing instructions
      }
    }
    return children;
  }

  // Joins all text and CDATA children, so <string>a<!--x-->b</string> reads as "ab". A child
  // element fails, and so does an entity reference the parser left unresolved.
  static std::string textOf(const xmlNode* node) {
    std::string text;
    for (const xmlNode* child = node->children; child; child = child->next) {
      if (child->type == XML_ELEMENT_NODE) fail("Unexpected element inside a value");
      if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content) {
        text += reinterpret_cast<const char*>(child->content);
      } else if (child->type == XML_ENTITY_REF_NODE) {
        fail("Unresolved entity reference");
      }
    }
    return text;
  }

  // Dispatches on the element name. The depth count rises with each nested dictionary or array, so
  // a document nested deeper than kMaxDepth fails before recursing further.
  PropertyListValue readValue(const xmlNode* node, int depth) {
    if (depth > PropertyList::kMaxDepth) fail("Nesting too deep");
    if (named(node, "dict")) return readDictionary(node, depth);
    if (named(node, "array")) {
      PropertyListValue::Array array;
      for (const xmlNode* child : elementChildren(node)) array.push_back(readValue(child, depth + 1));
      return array;
    }
    if (named(node, "string")) return textOf(node);
    if (named(node, "integer")) return readInteger(textOf(node));
    if (named(node, "real")) return readReal(textOf(node));
    if (named(node, "true") || named(node, "false")) {
      // <true/> and <false/> may hold only white space; the result is true exactly when the name
      // is "true".
      if (!trim(textOf(node)).empty()) fail("A boolean has no content");
      return named(node, "true");
    }
    if (named(node, "data")) return readData(textOf(node));
    if (named(node, "date")) return readDate(textOf(node));
    fail("Unknown element");
  }

  // Children must alternate key and value, and an odd count fails at once. A repeated key keeps
  // its last value because insert_or_assign overwrites.
  PropertyListValue readDictionary(const xmlNode* node, int depth) {
    auto children = elementChildren(node);
    if (children.size() % 2 != 0) fail("A dictionary key has no value");
    PropertyListValue::Dictionary dictionary;
    for (size_t i = 0; i < children.size(); i += 2) {
      if (!named(children[i], "key")) fail("Dictionary entries begin with a key");
      std::string key = textOf(children[i]);
      dictionary.insert_or_assign(std::move(key), readValue(children[i + 1], depth + 1));
    }
    return dictionary;
  }

  // Takes an optional sign and an optional 0x prefix, then parses the magnitude as unsigned so
  // that INT64_MIN's magnitude, 2^63, fits. Example: "-0x8000000000000000" gives 2^63 and returns
  // INT64_MIN, while the same text without the sign fails as out of range.
  static int64_t readInteger(const std::string& raw) {
    std::string_view text = trim(raw);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
      negative = text.front() == '-';
      text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      base = 16;
      text.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // text.empty() catches a lone sign. end must reach the end of the text, so trailing characters
    // such as "12a" fail.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) fail("Malformed integer");
    if (negative) {
      if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) fail("Integer out of range");
      // Negating 2^63 as int64 would overflow, so that one magnitude maps straight to INT64_MIN.
      return magnitude == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
    }
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) fail("Integer out of range");
    return static_cast<int64_t>(magnitude);
  }

  static double readReal(const std::string& raw) {
    std::string text(trim(raw));
    // These are the spellings realText writes for non-finite values (nan, +infinity, -infinity),
    // so those values round-trip.
    if (text == "nan") return std::nan("");
    if (text == "+infinity" || text == "infinity" || text == "inf" || text == "+inf") return HUGE_VAL;
    if (text == "-infinity" || text == "-inf") return -HUGE_VAL;
    if (text.empty()) fail("Malformed real");
    // strtod reads the C locale's form here: the program never changes LC_NUMERIC.
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    // The whole trimmed text must be consumed, so "1.5x" fails.
    if (end != text.c_str() + text.size()) fail("Malformed real");
    return value;
  }

  // Strips XML white space, then requires whole 4-character groups and sizes the buffer at 3 bytes
  // per group. EVP_DecodeBlock counts padded positions as bytes, so the number of trailing '=' is
  // subtracted. Example: "QQ==" decodes to 3, padding is 2, leaving 1 byte.
  static PropertyListValue::Data readData(const std::string& raw) {
    std::string compact;
    compact.reserve(raw.size());
    for (char c : raw) {
      if (!isXmlSpace(c)) compact += c;
    }
    if (compact.size() % 4 != 0) fail("Malformed Base64 data");
    PropertyListValue::Data bytes(compact.size() / 4 * 3);
    if (compact.empty()) return bytes;
    size_t padding = 0;
    if (compact.back() == '=') padding = compact[compact.size() - 2] == '=' ? 2 : 1;
    if (compact.size() > INT_MAX) fail("Data too large");
    int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                            static_cast<int>(compact.size()));
    if (n < 0) fail("Malformed Base64 data");
    // '=' may only end the text.
    if (compact.find('=') < compact.size() - padding) fail("Malformed Base64 data");
    bytes.resize(static_cast<size_t>(n) - padding);
    return bytes;
  }

  // Needs exactly 20 characters. %n must report all 20 consumed, and the last character must be
  // 'Z'.
  static Date readDate(const std::string& raw) {
    std::string text(trim(raw));
    // The one form the format uses: 2011-04-05T18:06:01Z, always UTC.
    int year, month, day, hour, minute, second;
    char z;
    int consumed = 0;
    if (text.size() != 20 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &year, &month, &day, &hour, &minute, &second, &z,
                    &consumed) != 7 ||
        consumed != 20 || z != 'Z') {
      fail("Malformed date");
    }
    // %d would also accept a sign or spaces, so every position except the separators at 4, 7, 10,
    // 13 and 16 and the final Z is checked to be a digit.
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u}) {
      if (text[i] < '0' || text[i] > '9') fail("Malformed date");
    }
    // Only coarse ranges are checked here, and a second of 60 is let through.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
      fail("Malformed date");
    }
    Date date = dateFromUtcComponents(DateComponents{year, month, day, hour, minute, second});
    DateComponents back = utcComponents(date);
    // A day the month lacks comes back as a different day after the round trip through Date. A
    // second of 60 can carry into the next day, so a mismatch is not held against such a date.
    if (back.day != day && second != 60) fail("Malformed date");  // 31 February and the like
    return date;
  }
};

// ---- writing ----

class Writer {
 public:
  // out_ is moved out at the end, so each Writer serves one write. The top value is written at
  // depth 0.
  std::string write(const PropertyListValue& value) {
    out_ = kHeader;
    writeValue(value, 0);
    out_ += kFooter;
    return std::move(out_);
  }

 private:
  void indent(int depth) { out_.append(static_cast<size_t>(depth), '\t'); }

  void element(int depth, const char* name, std::string_view content) {
    indent(depth);
    out_ += '<';
    out_ += name;
    out_ += '>';
    out_ += content;
    out_ += "</";
    out_ += name;
    out_ += ">\n";
  }

  // Fails on text libxml2 rejects as UTF-8, and the strlen comparison catches embedded NUL bytes,
  // which would end the C string early. CR is written as a character reference, and any other
  // control byte below 0x20 fails.
  static std::string escape(const std::string& text) {
    if (xmlCheckUTF8(reinterpret_cast<const xmlChar*>(text.c_str())) == 0 || std::strlen(text.c_str()) != text.size()) {
      fail("Text is not valid UTF-8");
    }
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
      switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '\r': escaped += "&#13;"; break;  // a raw CR would read back as LF
        case '\t':
        case '\n': escaped += c; break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) fail("Text holds a control character");
          escaped += c;
      }
    }
    return escaped;
  }

  // %.17g gives enough significant digits for strtod to read back the same double; for example,
  // 0.1 is written as 0.10000000000000001.
  static std::string realText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "+infinity" : "-infinity";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
  }

  // The buffer holds 4 characters per started 3-byte group plus the NUL EVP_EncodeBlock writes; 5
  // bytes give 8 + 1. Resizing to the returned length drops the NUL. The output has no line
  // breaks.
  static std::string dataText(const PropertyListValue::Data& data) {
    std::string text(4 * ((data.size() + 2) / 3) + 1, '\0');
    if (data.size() > INT_MAX / 2) fail("Data too large");
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data.data(), static_cast<int>(data.size()));
    text.resize(static_cast<size_t>(n));
    return text;
  }

  // Years outside 1 to 9999 are rejected so that the year stays four digits, as readDate requires.
  static std::string dateText(Date date) {
    DateComponents c = utcComponents(date);
    if (c.year < 1 || c.year > 9999) fail("Date out of range");
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(c.year), c.month, c.day,
                  c.hour, c.minute, c.second);
    return buffer;
  }

  // Empty containers use the self-closing form, and children sit one tab deeper. Dictionary
  // entries follow the dictionary's iteration order, each key element followed by its value.
  void writeValue(const PropertyListValue& value, int depth) {
    switch (value.type()) {
      case PropertyListValue::Type::kDictionary:
        if (value.dictionary().empty()) {
          indent(depth);
          out_ += "<dict/>\n";
          return;
        }
        indent(depth);
        out_ += "<dict>\n";
        for (const auto& [key, entry] : value.dictionary()) {
          element(depth + 1, "key", escape(key));
          writeValue(entry, depth + 1);
        }
        indent(depth);
        out_ += "</dict>\n";
        return;
      case PropertyListValue::Type::kArray:
        if (value.array().empty()) {
          indent(depth);
          out_ += "<array/>\n";
          return;
        }
        indent(depth);
        out_ += "<array>\n";
        for (const auto& entry : value.array()) writeValue(entry, depth + 1);
        indent(depth);
        out_ += "</array>\n";
        return;
      case PropertyListValue::Type::kString:
        element(depth, "string", escape(value.string()));
        return;
      case PropertyListValue::Type::kInteger:
        element(depth, "integer", std::to_string(value.integer()));
        return;
      case PropertyListValue::Type::kReal:
        element(depth, "real", realText(value.real()));
        return;
      case PropertyListValue::Type::kBoolean:
        indent(depth);
        out_ += value.boolean() ? "<true/>\n" : "<false/>\n";
        return;
      case PropertyListValue::Type::kData:
        element(depth, "data", dataText(value.data()));
        return;
      case PropertyListValue::Type::kDate:
        element(depth, "date", dateText(value.date()));
        return;
    }
  }

  std::string out_;
};

}  // namespace

// The lambda hands the parser successive slices of at most length bytes and returns 0 once offset
// reaches the end.
PropertyListValue PropertyList::parse(std::span<const uint8_t> bytes) {
  // Through the hardened XML layer: no network, the document type may only
  // be named (no declarations, no entities), nesting bounded.
  size_t offset = 0;
  auto read = [&](char* buffer, size_t length) {
    size_t n = std::min(length, bytes.size() - offset);
    if (n > 0) std::memcpy(buffer, bytes.data() + offset, n);
    offset += n;
    return n;
  };
  auto document = XmlDocument::initWithReadIO(read, XML_PARSE_NOERROR | XML_PARSE_NOWARNING, nullptr,
                                              XmlDocument::DocumentType::kAcceptedWithoutDeclarations);
  // The options silence libxml2's error and warning output, so a failed parse is reported only
  // with this generic reason.
  if (!document) fail("Malformed XML");
  return Reader().readDocument(xmlDocGetRootElement(document->xmlDocPointer()));
}

std::vector<uint8_t> PropertyList::serialize(const PropertyListValue& value) {
  std::string text = Writer().write(value);
  return std::vector<uint8_t>(text.begin(), text.end());
}

PropertyListValue PropertyList::readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("Cannot read the file");
  // Reads the whole file into memory. bad() catches an I/O error during the read, while reaching
  // the end of the file is expected.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) fail("Cannot read the file");
  return parse(bytes);
}

// Only a NamedException from serialisation becomes false, logged with the path and reason. A
// failed write also returns false, through writeFileAtomically.
bool PropertyList::writeFile(const std::string& path, const PropertyListValue& value) {
  std::vector<uint8_t> bytes;
  try {
    bytes = serialize(value);
  } catch (const NamedException& e) {
    logf("PropertyList: cannot write %s: %s", path.c_str(), e.reason().c_str());
    return false;
  }
  return writeFileAtomically(path, bytes);
}

}  // namespace corvane::platform
