#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/xml/XmlNode.h"

namespace corvane {

// An element node with the lookups and edits the KDBX model needs.
class XmlElement : public XmlNode {
 public:
  XmlElement() = default;
  XmlElement(xmlNodePtr node, bool owned) : XmlNode(node, owned) {}

  // A non-owning wrapper of the same element.
  XmlElement ref() const { return XmlElement(node_, false); }

  // Direct child elements of that name, in document order.
  std::vector<XmlElement> elementsForName(std::string_view name) const;
  // The first of them, or a null element.
  XmlElement elementForName(std::string_view name) const;
  // The attribute of that name (its stringValue is the value), or a null node.
  XmlNode attributeForName(std::string_view name) const;
  // True when the element has the attribute with exactly that value.
  bool hasAttributeValue(std::string_view name, std::string_view value) const;

  // Walking child elements without building lists; null at the end.
  XmlElement firstChildElement() const;
  XmlElement nextSiblingElement() const;

  // Appends the node as the last child; the document owns it from now on.
  // The node must not have a parent and must be an element, text,
  // processing instruction or comment.
  void addChild(XmlNode& node);
  // Inserts the node right after `sibling`, which must be a child of this element.
  void insertChildAfter(XmlNode& node, const XmlNode& sibling);
  // Inserts the node right before `sibling`, which must be a child of this element.
  void insertChildBefore(XmlNode& node, const XmlNode& sibling);
  // Unlinks and frees the node with everything below it when it is a child of
  // this element; otherwise does nothing.
  void removeChild(const XmlNode& node);
  // Replaces an attribute of the same name; the node must be an unattached attribute.
  void addAttribute(XmlNode& attribute);
};

}  // namespace corvane
