/*
 * Implements the node wrapper over libxml2: reading names and text, replacing text, serialising a
 * node to a string, and creating unattached elements and attributes owned by their wrapper. The
 * destructor frees a node only while the wrapper owns it and it has no parent, so a node added to
 * a document is left to the document. libxml2 errors are routed through a structured error
 * handler, installed before nodes are created, into a thread-local string. The parser itself is
 * initialised once per process.
 */
#include "platform/xml/XmlNode.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <mutex>
#include <utility>

#include "platform/xml/XmlElement.h"
#include "platform/xml/XmlHandles.h"

namespace corvane {
namespace {

// Copies the view into holder so libxml2 gets a NUL-terminated string; the returned pointer is
// valid only while holder lives and is not modified.
const xmlChar* xmlText(std::string_view text, std::string& holder) {
  holder.assign(text);
  return reinterpret_cast<const xmlChar*>(holder.c_str());
}

thread_local std::string tLastError;
thread_local bool tHandlerInstalled = false;

// Keeps the message of the latest report with its trailing newlines and spaces removed; a report
// without a message clears it.
void structuredError(void*, xmlErrorPtr error) {
  if (error == nullptr || error->message == nullptr) {
    tLastError.clear();
  } else {
    tLastError = error->message;
    while (!tLastError.empty() && (tLastError.back() == '\n' || tLastError.back() == ' ')) tLastError.pop_back();
  }
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void XmlNode::ensureErrorHandler() {
  static std::once_flag initialised;
  // call_once runs the process-wide parser initialisation exactly once, even when several threads
  // create nodes at the same time.
  std::call_once(initialised, [] { xmlInitParser(); });
  if (!tHandlerInstalled) {
    // libxml2 keeps its handlers per thread; this also keeps it from printing to standard error.
    xmlSetStructuredErrorFunc(nullptr, structuredError);
    tHandlerInstalled = true;
  }
}

const std::string& XmlNode::lastError() { return tLastError; }

XmlNode::XmlNode(xmlNodePtr node, bool owned) : node_(node), owned_(owned) {}

XmlNode::~XmlNode() {
  // A node with a parent belongs to its document, so even an owning wrapper leaves it alone.
  if (!owned_ || node_ == nullptr || node_->parent != nullptr) return;
  // An attribute is an xmlAttr in libxml2 and needs its own free function.
  if (node_->type == XML_ATTRIBUTE_NODE) {
    xmlFreeProp(reinterpret_cast<xmlAttrPtr>(node_));
  } else {
    xmlFreeNode(node_);
  }
}

XmlNode::XmlNode(XmlNode&& other) noexcept
    : node_(std::exchange(other.node_, nullptr)), owned_(std::exchange(other.owned_, false)) {}

XmlNode& XmlNode::operator=(XmlNode&& other) noexcept {
  if (this != &other) {
    // Moving the current contents into a temporary frees the old node, if it is owned and
    // unattached, when the temporary is destroyed at the end of the block.
    XmlNode old(std::move(*this));
    node_ = std::exchange(other.node_, nullptr);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

std::string XmlNode::name() const {
  if (node_ == nullptr || node_->name == nullptr) return {};
  return reinterpret_cast<const char*>(node_->name);
}

bool XmlNode::hasName(std::string_view name) const {
  if (node_ == nullptr || node_->name == nullptr) return false;
  const char* own = reinterpret_cast<const char*>(node_->name);
  return std::string_view(own) == name;
}

int XmlNode::kind() const { return node_ ? static_cast<int>(node_->type) : 0; }

std::vector<XmlNode> XmlNode::children() const {
  std::vector<XmlNode> list;
  if (node_ == nullptr) return list;
  for (xmlNodePtr child = node_->children; child != nullptr; child = child->next) list.emplace_back(child, false);
  return list;
}

std::string XmlNode::stringValue() const {
  if (node_ == nullptr) return {};
  xmlNodePtr first = node_->children;
  if (node_->type == XML_TEXT_NODE) return node_->content ? reinterpret_cast<const char*>(node_->content) : "";
  // The common case, an element or attribute holding one text node, without a copy through libxml2.
  if (first == nullptr) return {};
  // That single text is returned directly; mixed or nested content goes through xmlNodeGetContent,
  // which concatenates the text of all descendants.
  if (first->next == nullptr && first->type == XML_TEXT_NODE) {
    return first->content ? reinterpret_cast<const char*>(first->content) : "";
  }
  return platform::takeXmlText(xmlNodeGetContent(node_));
}

void XmlNode::setStringValue(const std::optional<std::string>& text) {
  if (text) {
    setStringValue(std::string_view(*text));
  } else if (node_ != nullptr) {
    xmlNodeSetContent(node_, nullptr);
  }
}

void XmlNode::setStringValue(std::string_view text) {
  if (node_ == nullptr) return;
  if (node_->type == XML_ELEMENT_NODE) {
    // Removing the children and adding the raw text as one text node stores
    // the text as it is; escaping happens when the document is serialised.
    xmlNodeSetContent(node_, nullptr);
    if (!text.empty()) {
      // The explicit length means the view needs no terminating NUL.
      xmlNodeAddContentLen(node_, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
    }
    return;
  }
  // Attributes and text nodes take their content escaped.
  std::string holder;
  // xmlEncodeSpecialChars returns a newly allocated string, which UniqueXmlChar frees after
  // xmlNodeSetContent has stored its content.
  platform::UniqueXmlChar escaped(xmlEncodeSpecialChars(nullptr, xmlText(text, holder)));
  xmlNodeSetContent(node_, escaped.get());
}

std::string XmlNode::XMLStringWithOptions(unsigned options) const {
  if (node_ == nullptr) return {};
  platform::UniqueXmlBuffer buffer(xmlBufferCreate());
  int saveOptions = XML_SAVE_NO_DECL;
  // XML_SAVE_NO_EMPTY writes an empty element as a start and end tag, so it is set unless compact
  // output is asked for: an empty element a comes out as "<a></a>" with options 0 and as "<a/>"
  // with kCompactEmptyElement.
  if ((options & kCompactEmptyElement) == 0) saveOptions |= XML_SAVE_NO_EMPTY;
  if (options & kPrettyPrint) saveOptions |= XML_SAVE_FORMAT;
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), "UTF-8", saveOptions);
  if (save == nullptr) return {};
  xmlSaveTree(save, node_);
  xmlSaveClose(save);
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                   static_cast<size_t>(xmlBufferLength(buffer.get())));
  // In a text node, white space is part of the content and is kept.
  if (node_->type == XML_TEXT_NODE) return text;
  size_t begin = 0;
  while (begin < text.size() && isBlank(text[begin])) ++begin;
  size_t end = text.size();
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

XmlElement XmlNode::elementWithName(std::string_view name) {
  ensureErrorHandler();
  std::string holder;
  // The element has no namespace, and the wrapper owns it until it is added to a parent.
  return XmlElement(xmlNewNode(nullptr, xmlText(name, holder)), true);
}

XmlElement XmlNode::elementWithName(std::string_view name, std::string_view stringValue) {
  XmlElement element = elementWithName(name);
  element.setStringValue(stringValue);
  return element;
}

XmlNode XmlNode::attributeWithName(std::string_view name, std::string_view stringValue) {
  ensureErrorHandler();
  std::string nameHolder, valueHolder;
  xmlAttrPtr attribute = xmlNewProp(nullptr, xmlText(name, nameHolder), xmlText(stringValue, valueHolder));
  return XmlNode(reinterpret_cast<xmlNodePtr>(attribute), true);
}

}  // namespace corvane
