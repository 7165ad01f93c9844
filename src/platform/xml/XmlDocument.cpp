#include "platform/xml/XmlDocument.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <exception>

namespace corvane {
namespace {

constexpr const char* kDoctypeRefused = "document type declarations are not accepted";
constexpr const char* kDeclarationRefused = "declarations and entities are not accepted";
constexpr const char* kTooDeep = "elements nested too deeply";

// What the C callbacks of one parse share with the caller.
struct ParseContext {
  const XmlDocument::ReadFunction* read;
  std::exception_ptr failure;
  bool acceptDocumentType = false;
  bool refusedDoctype = false;
  bool refusedDeclaration = false;
  int depth = 0;
  bool tooDeep = false;
};

int readCallback(void* context, char* buffer, int length) {
  auto* c = static_cast<ParseContext*>(context);
  if (c->failure) return -1;
  try {
    // libxml2 misreads a document whose first reads are very short: fill
    // the request unless the source has ended.
    size_t total = 0;
    while (total < static_cast<size_t>(length)) {
      size_t n = (*c->read)(buffer + total, static_cast<size_t>(length) - total);
      if (n == 0) break;
      total += n;
    }
    return static_cast<int>(total);
  } catch (...) {
    // libxml2 is C: end the parse here and raise the failure again once it has returned.
    c->failure = std::current_exception();
    return -1;
  }
}

int closeCallback(void*) { return 0; }

// A document type declaration could declare entities; a database document
// never has one, so the parse stops before any declaration is read.
void refuseInternalSubset(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto ctxt = static_cast<xmlParserCtxtPtr>(userData);
  auto* context = static_cast<ParseContext*>(ctxt->_private);
  if (context->acceptDocumentType) return;  // the name only: no DTD is read or kept
  context->refusedDoctype = true;
  xmlStopParser(ctxt);
}

// Any declaration inside an accepted document type, and any reference to an
// entity that is not one of XML's own, ends the parse.
void refuseDeclaration(xmlParserCtxtPtr ctxt) {
  static_cast<ParseContext*>(ctxt->_private)->refusedDeclaration = true;
  xmlStopParser(ctxt);
}
void refuseEntityDecl(void* userData, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  refuseDeclaration(static_cast<xmlParserCtxtPtr>(userData));
}
void refuseNotationDecl(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
  refuseDeclaration(static_cast<xmlParserCtxtPtr>(userData));
}
void refuseAttributeDecl(void* userData, const xmlChar*, const xmlChar*, int, int, const xmlChar*,
                         xmlEnumerationPtr tree) {
  xmlFreeEnumeration(tree);  // the handler owns it
  refuseDeclaration(static_cast<xmlParserCtxtPtr>(userData));
}
void refuseElementDecl(void* userData, const xmlChar*, int, xmlElementContentPtr) {
  refuseDeclaration(static_cast<xmlParserCtxtPtr>(userData));
}
void refuseUnparsedEntityDecl(void* userData, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
  refuseDeclaration(static_cast<xmlParserCtxtPtr>(userData));
}
void refuseReference(void* userData, const xmlChar*) { refuseDeclaration(static_cast<xmlParserCtxtPtr>(userData)); }
xmlEntityPtr noEntity(void*, const xmlChar*) { return nullptr; }

// Without a fixed limit on text sizes libxml2 sets none on nesting either;
// the depth is bounded here so that no walk over the tree can exhaust the stack.
void startElement(void* userData, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                  int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                  const xmlChar** attributes) {
  auto ctxt = static_cast<xmlParserCtxtPtr>(userData);
  auto* context = static_cast<ParseContext*>(ctxt->_private);
  if (++context->depth > XmlDocument::kMaxDepth) {
    context->tooDeep = true;
    xmlStopParser(ctxt);
    return;
  }
  xmlSAX2StartElementNs(userData, localname, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount,
                        attributes);
}

void endElement(void* userData, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
  auto ctxt = static_cast<xmlParserCtxtPtr>(userData);
  --static_cast<ParseContext*>(ctxt->_private)->depth;
  xmlSAX2EndElementNs(userData, localname, prefix, uri);
}

// The HTML parser reports elements through the older callbacks.
void startHtmlElement(void* userData, const xmlChar* name, const xmlChar** attributes) {
  auto ctxt = static_cast<xmlParserCtxtPtr>(userData);
  auto* context = static_cast<ParseContext*>(ctxt->_private);
  if (++context->depth > XmlDocument::kMaxDepth) {
    context->tooDeep = true;
    xmlStopParser(ctxt);
    return;
  }
  xmlSAX2StartElement(userData, name, attributes);
}

void endHtmlElement(void* userData, const xmlChar* name) {
  auto ctxt = static_cast<xmlParserCtxtPtr>(userData);
  --static_cast<ParseContext*>(ctxt->_private)->depth;
  xmlSAX2EndElement(userData, name);
}

}  // namespace

std::unique_ptr<XmlDocument> XmlDocument::initWithReadIO(const ReadFunction& read, int options, XmlError* error) {
  return initWithReadIO(read, options, error, DocumentType::kRefused);
}

std::unique_ptr<XmlDocument> XmlDocument::initWithReadIO(const ReadFunction& read, int options, XmlError* error,
                                                         DocumentType documentType) {
  XmlNode::ensureErrorHandler();
  ParseContext context{&read, nullptr};
  context.acceptDocumentType = documentType == DocumentType::kAcceptedWithoutDeclarations;
  platform::UniqueXmlParser ctxt(
      xmlCreateIOParserCtxt(nullptr, nullptr, readCallback, closeCallback, &context, XML_CHAR_ENCODING_NONE));
  if (!ctxt) {
    if (error) *error = XmlError{XmlError::kDomain, 1, "cannot create a parser"};
    return nullptr;
  }
  // No network, blank text between elements dropped, CDATA as text, and no
  // fixed limit on the size of one text (attachments can be large).
  xmlCtxtUseOptions(ctxt.get(), options | XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_HUGE);
  ctxt->_private = &context;
  ctxt->sax->internalSubset = refuseInternalSubset;
  ctxt->sax->externalSubset = nullptr;
  ctxt->sax->resolveEntity = nullptr;
  ctxt->sax->getEntity = noEntity;
  ctxt->sax->getParameterEntity = noEntity;
  ctxt->sax->entityDecl = refuseEntityDecl;
  ctxt->sax->notationDecl = refuseNotationDecl;
  ctxt->sax->attributeDecl = refuseAttributeDecl;
  ctxt->sax->elementDecl = refuseElementDecl;
  ctxt->sax->unparsedEntityDecl = refuseUnparsedEntityDecl;
  ctxt->sax->reference = refuseReference;
  ctxt->sax->startElementNs = startElement;
  ctxt->sax->endElementNs = endElement;

  xmlParseDocument(ctxt.get());
  std::unique_ptr<XmlDocument> document;
  xmlDocPtr doc = ctxt->myDoc;
  ctxt->myDoc = nullptr;
  if (doc != nullptr) document.reset(new XmlDocument(doc));
  if (context.failure) std::rethrow_exception(context.failure);
  if (!ctxt->wellFormed || context.refusedDoctype || context.refusedDeclaration || context.tooDeep || !document ||
      xmlDocGetRootElement(doc) == nullptr) {
    if (error) {
      const char* why = context.refusedDoctype       ? kDoctypeRefused
                        : context.refusedDeclaration ? kDeclarationRefused
                        : context.tooDeep            ? kTooDeep
                                                     : nullptr;
      *error = XmlError{XmlError::kDomain, 1, why ? why : XmlNode::lastError()};
    }
    return nullptr;
  }
  return document;
}

std::unique_ptr<XmlDocument> XmlDocument::initWithHTMLString(std::string_view html, XmlError* error) {
  XmlNode::ensureErrorHandler();
  if (html.size() > static_cast<size_t>(INT_MAX)) {
    if (error) *error = XmlError{XmlError::kDomain, 1, "page too large"};
    return nullptr;
  }
  ParseContext context{nullptr, nullptr};
  std::unique_ptr<htmlParserCtxt, platform::XmlParserFree> ctxt(
      htmlCreateMemoryParserCtxt(html.data(), static_cast<int>(html.size())));
  if (!ctxt) {
    if (error) *error = XmlError{XmlError::kDomain, 1, "cannot create a parser"};
    return nullptr;
  }
  htmlCtxtUseOptions(ctxt.get(), HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  // Pages are read as UTF-8, whatever a meta element claims.
  if (xmlCharEncodingHandlerPtr utf8 = xmlFindCharEncodingHandler("UTF-8")) {
    xmlSwitchToEncoding(ctxt.get(), utf8);
    if (ctxt->input->encoding == nullptr) ctxt->input->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
  }
  ctxt->_private = &context;
  ctxt->sax->startElement = startHtmlElement;
  ctxt->sax->endElement = endHtmlElement;
  htmlParseDocument(ctxt.get());
  std::unique_ptr<XmlDocument> document;
  if (ctxt->myDoc != nullptr) {
    document.reset(new XmlDocument(ctxt->myDoc));
    ctxt->myDoc = nullptr;
  }
  if (context.tooDeep || !document || xmlDocGetRootElement(document->doc_.get()) == nullptr) {
    if (error) *error = XmlError{XmlError::kDomain, 1, context.tooDeep ? kTooDeep : "not a readable page"};
    return nullptr;
  }
  return document;
}

XmlDocument::XmlDocument(XmlElement& rootElement) : doc_(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"))) {
  XmlNode::ensureErrorHandler();
  xmlDocSetRootElement(doc_.get(), rootElement.xmlNodePointer());
  rootElement.releaseOwnership();
}

XmlDocument::~XmlDocument() = default;

XmlElement XmlDocument::rootElement() const { return XmlElement(xmlDocGetRootElement(doc_.get()), false); }

std::string XmlDocument::XMLStringWithOptions(unsigned options) const {
  platform::UniqueXmlBuffer buffer(xmlBufferCreate());
  int saveOptions = 0;
  if ((options & XmlNode::kCompactEmptyElement) == 0) saveOptions |= XML_SAVE_NO_EMPTY;
  if (options & XmlNode::kPrettyPrint) saveOptions |= XML_SAVE_FORMAT;
  // Database documents are UTF-8 whatever the parsed file declared.
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), "UTF-8", saveOptions);
  if (save == nullptr) return {};
  xmlSaveDoc(save, doc_.get());
  xmlSaveClose(save);
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                   static_cast<size_t>(xmlBufferLength(buffer.get())));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace corvane
