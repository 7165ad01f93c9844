#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class XmlElement;

// A thin wrapper over one libxml2 node (element, attribute, text or other
// child). A node created on its own is owned by its wrapper until it is added
// to a parent; from then on the document owns it. Wrappers handed out for
// nodes inside a document never free them. Move-only.
class XmlNode {
 public:
  // The libxml2 node type numbers.
  enum Kind : int { kElement = 1, kAttribute = 2, kText = 3, kDocument = 9 };
  // Serialisation options: empty elements as "<a/>", and added indentation.
  static constexpr unsigned kCompactEmptyElement = 1u << 2;
  static constexpr unsigned kPrettyPrint = 1u << 17;
  // The key under which the last libxml2 error of a thread is kept.
  static constexpr const char* kLastErrorKey = "XML:LastError";

  XmlNode() = default;
  // Wraps node; owned: the wrapper frees the node (while it has no parent).
  XmlNode(xmlNodePtr node, bool owned);
  ~XmlNode();
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;
  XmlNode(XmlNode&& other) noexcept;
  XmlNode& operator=(XmlNode&& other) noexcept;

  bool isNull() const { return node_ == nullptr; }
  explicit operator bool() const { return node_ != nullptr; }
  xmlNodePtr xmlNodePointer() const { return node_; }
  bool owned() const { return owned_; }

  std::string name() const;
  bool hasName(std::string_view name) const;
  int kind() const;
  // All child nodes in document order (non-owning wrappers), text included.
  std::vector<XmlNode> children() const;

  // The text of the node and everything below it, concatenated.
  std::string stringValue() const;
  // Replaces all children by the text (stored escaped on output). nullopt leaves the node empty.
  void setStringValue(const std::optional<std::string>& text);
  void setStringValue(std::string_view text);
  void setStringValue(const std::string& text) { setStringValue(std::string_view(text)); }
  void setStringValue(const char* text) { setStringValue(std::string_view(text)); }

  std::string XMLString() const { return XMLStringWithOptions(0); }
  // Serialises the node; empty elements as start and end tag unless
  // kCompactEmptyElement, indentation only with kPrettyPrint. Leading and
  // trailing white space is trimmed (except for text nodes).
  std::string XMLStringWithOptions(unsigned options) const;

  // New, unattached nodes owned by the returned wrapper.
  static XmlElement elementWithName(std::string_view name);
  static XmlElement elementWithName(std::string_view name, std::string_view stringValue);
  static XmlNode attributeWithName(std::string_view name, std::string_view stringValue);

  // The last libxml2 error reported on this thread ("" when the last report carried none).
  static const std::string& lastError();
  // Installs this thread's structured error handler; done when a parse starts
  // or a node is created (wrapping existing nodes needs no set-up).
  static void ensureErrorHandler();

 protected:
  // Called when the node is handed to a parent: from now on the document owns it.
  void releaseOwnership() { owned_ = false; }
  friend class XmlElement;
  friend class XmlDocument;

  xmlNodePtr node_ = nullptr;
  bool owned_ = false;
};

}  // namespace corvane
