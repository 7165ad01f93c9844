/*
 * Wraps libxml2 allocations in std::unique_ptr with deleters that call the matching libxml2 free
 * function, so each handle releases its resource when it goes out of scope. takeXmlText takes over
 * a libxml2 string, copies it into a std::string and frees the original.
 */
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <memory>
#include <string>

namespace corvane::platform {

// Owners of libxml2 resources.
struct XmlCharFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};
struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XmlBufferFree {
  void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};
struct XmlParserFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

using UniqueXmlChar = std::unique_ptr<xmlChar, XmlCharFree>;
using UniqueXmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;
using UniqueXmlBuffer = std::unique_ptr<xmlBuffer, XmlBufferFree>;
using UniqueXmlParser = std::unique_ptr<xmlParserCtxt, XmlParserFree>;

// The text libxml2 handed over (and frees here); "" for none.
inline std::string takeXmlText(xmlChar* text) {
  UniqueXmlChar owned(text);
  // A null pointer yields an empty string; otherwise the copy stops at the first NUL byte.
  return owned ? std::string(reinterpret_cast<const char*>(owned.get())) : std::string();
}

}  // namespace corvane::platform
