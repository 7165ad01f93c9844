#include "platform/xml/XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>

#include <exception>

namespace corvane {
namespace {

constexpr const char* kDoctypeRefused = "document type declarations are not accepted";
constexpr const char* kTooDeep = "elements nested too deeply";

// What the C callbacks of one parse share with the caller.
struct ParseContext {
  const XmlDocument::ReadFunction* read;
  std::exception_ptr failure;
  bool refusedDoctype = false;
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
  static_cast<ParseContext*>(ctxt->_private)->refusedDoctype = true;
  xmlStopParser(ctxt);
}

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

struct ParserFree {
  void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct BufferFree {
  void operator()(xmlBufferPtr buffer) const { xmlBufferFree(buffer); }
};

}  // namespace

std::unique_ptr<XmlDocument> XmlDocument::initWithReadIO(const ReadFunction& read, int options, XmlError* error) {
  XmlNode::ensureErrorHandler();
  ParseContext context{&read, nullptr};
  std::unique_ptr<xmlParserCtxt, ParserFree> ctxt(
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
  ctxt->sax->startElementNs = startElement;
  ctxt->sax->endElementNs = endElement;

  xmlParseDocument(ctxt.get());
  std::unique_ptr<XmlDocument> document;
  xmlDocPtr doc = ctxt->myDoc;
  ctxt->myDoc = nullptr;
  if (doc != nullptr) document.reset(new XmlDocument(doc));
  if (context.failure) std::rethrow_exception(context.failure);
  if (!ctxt->wellFormed || context.refusedDoctype || context.tooDeep || !document ||
      xmlDocGetRootElement(doc) == nullptr) {
    if (error) {
      const char* why = context.refusedDoctype ? kDoctypeRefused : context.tooDeep ? kTooDeep : nullptr;
      *error = XmlError{XmlError::kDomain, 1, why ? why : XmlNode::lastError()};
    }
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
  std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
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
