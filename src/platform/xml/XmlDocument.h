#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/xml/XmlElement.h"
#include "platform/xml/XmlHandles.h"

namespace corvane {

// Why a document could not be made.
struct XmlError {
  static constexpr const char* kDomain = "XmlErrorDomain";
  std::string domain = kDomain;
  int code = 1;
  std::string description;
};

// An XML document held in memory (libxml2), parsed from a pull stream or
// built from a root element, serialised as UTF-8.
class XmlDocument {
 public:
  // Fills up to `length` bytes and returns the count; 0 at the end. It may
  // throw: the parse then ends and the exception leaves initWithReadIO.
  using ReadFunction = std::function<size_t(char* buffer, size_t length)>;
  // Deeper nesting is refused (a database nests groups a few levels deep).
  static constexpr int kMaxDepth = 512;

  // Parses from the pull stream. Blank text between elements is dropped;
  // nothing is fetched from the network, documents with a document type
  // declaration are refused so that no entity is ever expanded, and so are
  // elements nested deeper than kMaxDepth; texts may be of any size. Returns null
  // (and fills *error when given) when the text is not a well-formed document.
  static std::unique_ptr<XmlDocument> initWithReadIO(const ReadFunction& read, int options = 0,
                                                     XmlError* error = nullptr);
  // Whether a document type declaration may appear. Accepted, it may only
  // name the type (a property list names its DTD): any declaration inside it
  // and any entity that is not one of XML's own refuses the document, and
  // nothing is ever fetched.
  enum class DocumentType { kRefused, kAcceptedWithoutDeclarations };
  static std::unique_ptr<XmlDocument> initWithReadIO(const ReadFunction& read, int options, XmlError* error,
                                                     DocumentType documentType);
  // Parses an HTML page leniently, as browsers do, with the same limits: no
  // network, nesting deeper than kMaxDepth refused. Null when nothing could be read.
  static std::unique_ptr<XmlDocument> initWithHTMLString(std::string_view html, XmlError* error = nullptr);
  // A new document of version "1.0" whose root is the element (it takes it over).
  explicit XmlDocument(XmlElement& rootElement);
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // The root element, or a null element.
  XmlElement rootElement() const;
  // The XML declaration, a line break and the root element, UTF-8, no added indentation.
  std::string XMLData() const { return XMLStringWithOptions(0); }
  std::string XMLStringWithOptions(unsigned options) const;
  int kind() const { return XmlNode::kDocument; }
  xmlDocPtr xmlDocPointer() const { return doc_.get(); }

 private:
  explicit XmlDocument(xmlDocPtr doc) : doc_(doc) {}
  platform::UniqueXmlDoc doc_;
};

}  // namespace corvane
