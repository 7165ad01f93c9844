/*
 * Finds and edits an element's direct children and attributes in a libxml2 tree. Every lookup
 * returns a wrapper that does not own its node (the false argument), and a null element gives
 * empty results. Adding a node moves it into the tree and gives up the wrapper's ownership, so the
 * tree frees it from then on. Removing a child frees it at once. Misuse such as adding an attached
 * node throws std::logic_error.
 */
#include "platform/xml/XmlElement.h"

#include <stdexcept>
#include <string>

namespace corvane {
namespace {

constexpr const char* kChildHasParent = "Cannot add a child that has a parent; detach or copy first";
constexpr const char* kChildKind = "Elements can only have text, elements, processing instructions, and comments as children";
constexpr const char* kAttributeHasParent = "Cannot add an attribute with a parent; detach or copy first";
constexpr const char* kNotAnAttribute = "Not an attribute";

// A node without a name never matches, not even an empty name.
bool nameIs(xmlNodePtr node, std::string_view name) {
  return node->name != nullptr && std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

// Returns the node itself when it is an element, the next element sibling otherwise, or null at
// the end.
xmlNodePtr nextElement(xmlNodePtr node) {
  while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

// Programming errors: a node that is already somewhere else, or of a kind an element cannot hold.
void checkNewChild(const XmlNode& node) {
  xmlNodePtr n = node.xmlNodePointer();
  if (n == nullptr) throw std::logic_error("null node");
  // A node may have only one parent, so it must be detached or copied before it is added.
  if (n->parent != nullptr) throw std::logic_error(kChildHasParent);
  // CDATA sections are accepted as well; attributes, documents and other kinds throw.
  switch (n->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_CDATA_SECTION_NODE:
      return;
    default:
      throw std::logic_error(kChildKind);
  }
}

}  // namespace

// Only direct children are searched, in document order.
std::vector<XmlElement> XmlElement::elementsForName(std::string_view name) const {
  std::vector<XmlElement> list;
  if (node_ == nullptr) return list;
  for (xmlNodePtr c = nextElement(node_->children); c != nullptr; c = nextElement(c->next)) {
    if (nameIs(c, name)) list.emplace_back(c, false);
  }
  return list;
}

XmlElement XmlElement::elementForName(std::string_view name) const {
  if (node_ == nullptr) return {};
  for (xmlNodePtr c = nextElement(node_->children); c != nullptr; c = nextElement(c->next)) {
    if (nameIs(c, name)) return XmlElement(c, false);
  }
  return {};
}

XmlNode XmlElement::attributeForName(std::string_view name) const {
  if (node_ == nullptr) return {};
  for (xmlAttrPtr a = node_->properties; a != nullptr; a = a->next) {
    if (nameIs(reinterpret_cast<xmlNodePtr>(a), name)) return XmlNode(reinterpret_cast<xmlNodePtr>(a), false);
  }
  return {};
}

bool XmlElement::hasAttributeValue(std::string_view name, std::string_view value) const {
  if (node_ == nullptr) return false;
  for (xmlAttrPtr a = node_->properties; a != nullptr; a = a->next) {
    if (!nameIs(reinterpret_cast<xmlNodePtr>(a), name)) continue;
    // Called for every element of a document: no copy for the usual single text child.
    xmlNodePtr text = a->children;
    // An attribute with no children matches only the empty value.
    if (text == nullptr) return value.empty();
    // A single text child is compared in place; any other content goes through stringValue().
    if (text->next == nullptr && text->type == XML_TEXT_NODE && text->content != nullptr) {
      return std::string_view(reinterpret_cast<const char*>(text->content)) == value;
    }
    return XmlNode(reinterpret_cast<xmlNodePtr>(a), false).stringValue() == value;
  }
  return false;
}

XmlElement XmlElement::firstChildElement() const {
  if (node_ == nullptr) return {};
  // The wrapper is null when the element has no element child.
  return XmlElement(nextElement(node_->children), false);
}

XmlElement XmlElement::nextSiblingElement() const {
  if (node_ == nullptr) return {};
  return XmlElement(nextElement(node_->next), false);
}

void XmlElement::addChild(XmlNode& node) {
  checkNewChild(node);
  // A text node may be merged into a neighbouring one and freed: keep the survivor.
  xmlNodePtr added = xmlAddChild(node_, node.node_);
  node.node_ = added;
  node.releaseOwnership();
}

void XmlElement::insertChildAfter(XmlNode& node, const XmlNode& sibling) {
  checkNewChild(node);
  // The sibling must be a direct child of this element, or libxml2 would insert the node under
  // some other parent.
  if (sibling.xmlNodePointer() == nullptr || sibling.xmlNodePointer()->parent != node_) {
    throw std::logic_error("the sibling is not a child of this element");
  }
  node.node_ = xmlAddNextSibling(sibling.xmlNodePointer(), node.node_);
  node.releaseOwnership();
}

void XmlElement::insertChildBefore(XmlNode& node, const XmlNode& sibling) {
  checkNewChild(node);
  if (sibling.xmlNodePointer() == nullptr || sibling.xmlNodePointer()->parent != node_) {
    throw std::logic_error("the sibling is not a child of this element");
  }
  node.node_ = xmlAddPrevSibling(sibling.xmlNodePointer(), node.node_);
  node.releaseOwnership();
}

void XmlElement::removeChild(const XmlNode& node) {
  xmlNodePtr n = node.xmlNodePointer();
  // Nodes that are not children of this element, and attributes, are ignored without error.
  if (node_ == nullptr || n == nullptr || n->parent != node_ || n->type == XML_ATTRIBUTE_NODE) return;
  xmlUnlinkNode(n);
  // The node is freed, so no wrapper of it may be used afterwards.
  xmlFreeNode(n);
}

void XmlElement::addAttribute(XmlNode& attribute) {
  xmlNodePtr a = attribute.xmlNodePointer();
  if (a == nullptr || a->type != XML_ATTRIBUTE_NODE) throw std::logic_error(kNotAnAttribute);
  if (a->parent != nullptr) throw std::logic_error(kAttributeHasParent);
  // An attribute of the same name is removed and freed first, so the element keeps at most one
  // attribute per name.
  if (xmlAttrPtr existing = xmlHasProp(node_, a->name)) xmlRemoveProp(existing);
  xmlAddChild(node_, a);
  attribute.releaseOwnership();
}

}  // namespace corvane
