/*
 * Tests the XML wrapper: parsing through a read callback fed in small pieces, serialisation with
 * escaping and a declaration, rejection of malformed input and document type declarations, a
 * nesting limit, passing a source's exception through, and editing and ownership of element
 * wrappers. reader builds the callback from a string, and parse runs initWithReadIO with it.
 * Parsed elements are edited in place and the change shows in the document's output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/xml/XmlDocument.h"
#include "platform/NamedException.h"

namespace corvane {
namespace {

// Hands the text to the parser in small pieces, as a stream layer would.
XmlDocument::ReadFunction reader(const std::string& text, size_t piece = 7) {
  // The lambda keeps its own copy of the text and a mutable offset. Each call copies min(length,
  // piece, remaining) bytes and returns that count, so 0 marks the end; a 20-byte text with piece
  // 7 gives 7, 7, 6, then 0.
  return [text, piece, at = size_t{0}](char* buffer, size_t length) mutable {
    size_t n = std::min({length, piece, text.size() - at});
    std::memcpy(buffer, text.data() + at, n);
    at += n;
    return n;
  };
}

// error may be null when the caller only needs to know whether parsing succeeded.
std::unique_ptr<XmlDocument> parse(const std::string& text, XmlError* error = nullptr) {
  return XmlDocument::initWithReadIO(reader(text), 0, error);
}

// Whitespace-only text between elements is dropped, so r has exactly two children and both are
// elements.
TEST(XmlDocument, DropsBlankTextBetweenElementsButKeepsBlankValues) {
  auto doc = parse("<r>\n  <a>x</a>\n  <b> </b>\n</r>");
  ASSERT_TRUE(doc);
  auto children = doc->rootElement().children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].kind(), XmlNode::kElement);
  EXPECT_EQ(children[0].stringValue(), "x");
  // A value of blanks only is a value, not layout.
  EXPECT_EQ(children[1].stringValue(), " ");
}

// Text is stored raw. On output &, < and > are escaped but quotes are not, and parsing that output
// gives the original value back.
TEST(XmlDocument, SpecialCharactersAreStoredAsTextAndEscapedOnOutput) {
  XmlElement root = XmlNode::elementWithName("r");
  XmlElement value = XmlNode::elementWithName("v", "a&b<c>\"d'");
  root.addChild(value);
  EXPECT_EQ(value.stringValue(), "a&b<c>\"d'");
  EXPECT_EQ(value.XMLString(), "<v>a&amp;b&lt;c&gt;\"d'</v>");
  XmlDocument doc(root);
  auto again = parse(doc.XMLData());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->rootElement().elementForName("v").stringValue(), "a&b<c>\"d'");
}

// Output begins with a declaration naming UTF-8 in upper case and keeping standalone. Non-ASCII
// text stays raw UTF-8, empty elements become start and end tags unless kCompactEmptyElement is
// given, and there is no final newline.
TEST(XmlDocument, SerialisesWithDeclarationUtf8AndExpandedEmptyElements) {
  auto doc = parse("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><r><e/><t>Grüße 🔑</t></r>");
  ASSERT_TRUE(doc);
  std::string xml = doc->XMLData();
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<r>", 0), 0u) << xml;
  EXPECT_NE(xml.find("<e></e>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<t>Grüße 🔑</t>"), std::string::npos) << xml;
  EXPECT_NE(xml.back(), '\n');
  EXPECT_EQ(XmlNode::elementWithName("n").XMLString(), "<n></n>");
  EXPECT_EQ(XmlNode::elementWithName("n").XMLStringWithOptions(XmlNode::kCompactEmptyElement), "<n/>");
}

// Each input in the list gives a null document and error code 1 in XmlError::kDomain.
TEST(XmlDocument, MalformedTextGivesNoDocumentAndAnError) {
  for (const char* bad : {"", "<r>", "<r></s>", "no xml at all", "<r>&undefined;</r>"}) {
    XmlError error;
    EXPECT_FALSE(parse(bad, &error)) << bad;
    EXPECT_EQ(error.domain, XmlError::kDomain);
    EXPECT_EQ(error.code, 1);
  }
}

// Any DOCTYPE is refused, so neither nested entity expansion nor an external entity is reached.
TEST(XmlDocument, RefusesDocumentTypeDeclarationsSoNoEntityIsExpanded) {
  const char* laughs =
      "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><r>&b;</r>";
  const char* external = "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>";
  EXPECT_FALSE(parse(laughs));
  EXPECT_FALSE(parse(external));
}

// Depth exactly kMaxDepth parses, while 100000 levels fail with a set message. A 12,000,000-byte
// text read in 1 MiB pieces comes back whole.
TEST(XmlDocument, BoundsNestingButNotTextSize) {
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
  };
  EXPECT_TRUE(parse(nested(XmlDocument::kMaxDepth)));
  XmlError error;
  EXPECT_FALSE(parse(nested(100000), &error));
  EXPECT_EQ(error.description, "elements nested too deeply");
  // An attachment larger than libxml2's default limit for one text.
  std::string big(12 * 1000 * 1000, 'A');
  auto doc = XmlDocument::initWithReadIO(reader("<r>" + big + "</r>", 1 << 20));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->rootElement().stringValue().size(), big.size());
}

// The source succeeds once and throws on its second call. initWithReadIO lets that NamedException
// out with its name and reason intact instead of turning it into a parse error.
TEST(XmlDocument, AFailureOfTheSourceReachesTheCallerAsItself) {
  int calls = 0;
  auto failing = [&calls](char* buffer, size_t) -> size_t {
    if (++calls > 1) throw NamedException("InvalidData", "InvalidBlockHash");
    std::memcpy(buffer, "<r><a>", 6);
    return 6;
  };
  try {
    XmlDocument::initWithReadIO(failing);
    FAIL() << "no failure";
  } catch (const NamedException& e) {
    EXPECT_EQ(e.name(), "InvalidData");
    EXPECT_EQ(e.reason(), "InvalidBlockHash");
  }
}

// elementsForName returns every match in document order and elementForName the first. A missing
// element or attribute tests false, and adding an attribute whose name exists replaces its value,
// so k becomes 2.
TEST(XmlElement, FindsChildrenAndAttributesAndEditsInPlace) {
  auto doc = parse("<r><a k=\"1\">x</a><b/><a>y</a></r>");
  ASSERT_TRUE(doc);
  XmlElement root = doc->rootElement();
  auto as = root.elementsForName("a");
  ASSERT_EQ(as.size(), 2u);
  EXPECT_EQ(as[1].stringValue(), "y");
  EXPECT_TRUE(root.elementsForName("missing").empty());
  EXPECT_FALSE(root.elementForName("missing"));
  EXPECT_EQ(root.elementForName("a").attributeForName("k").stringValue(), "1");
  EXPECT_FALSE(root.elementForName("b").attributeForName("k"));

  XmlNode attribute = XmlNode::attributeWithName("k", "2");
  as[0].addAttribute(attribute);
  EXPECT_EQ(as[0].XMLString(), "<a k=\"2\">x</a>");

  // Removing a node that is not a child changes nothing; removing a child frees it.
  std::string before = doc->XMLData();
  XmlElement stranger = XmlNode::elementWithName("a");
  root.removeChild(stranger);
  root.elementForName("b").removeChild(as[1]);
  EXPECT_EQ(doc->XMLData(), before);
  root.removeChild(as[1]);
  EXPECT_EQ(root.elementsForName("a").size(), 1u);

  XmlElement c = XmlNode::elementWithName("c", "z");
  // c goes right after the first a, ahead of b.
  root.insertChildAfter(c, root.elementForName("a"));
  EXPECT_EQ(root.XMLString(), "<r><a k=\"2\">x</a><c>z</c><b></b></r>");
  EXPECT_THROW(root.addChild(c), std::logic_error);  // it has a parent now
}

// A wrapper owns an element that has no parent. addChild hands the child to its parent, and a move
// transfers ownership and leaves the source wrapper null.
TEST(XmlElement, AnUnattachedElementIsFreedByItsWrapper) {
  // Run under the sanitizer build: a leak or a double free shows up there.
  XmlElement lonely = XmlNode::elementWithName("x", "y");
  XmlElement child = XmlNode::elementWithName("z");
  lonely.addChild(child);
  EXPECT_TRUE(lonely.owned());
  EXPECT_FALSE(child.owned());
  XmlElement moved = std::move(lonely);
  EXPECT_TRUE(moved.owned());
  EXPECT_TRUE(lonely.isNull());
}

}  // namespace
}  // namespace corvane
