/*
 * Turns the plain XML of a KDBX file into a Kdb4Tree, using libxml2's push parser with SAX
 * callbacks. parse feeds the source in chunks, and each start, text and end event reaches a
 * Builder. The Builder keeps a stack of Frames, one per open element, whose Kind decides where
 * that element goes. Groups, entries, Times and Strings fill the model. Everything else is kept as
 * Kdb4Node trees or as raw XML in each object's Kdb4Layout, with marks where model parts sit.
 * Protected values are deciphered with the random stream as their elements end and resealed at
 * once.
 */
#include "core/kdb4/Kdb4Parser.h"

#include <libxml/parser.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "core/KdbFailures.h"
#include "core/Utils.h"
#include "core/stream/InputDataSource.h"
#include "platform/Base64.h"
#include "platform/SecretBytes.h"
#include "platform/xml/XmlHandles.h"

namespace corvane {
namespace {

// Bytes asked of the source per step; also the size of the wiped chunk buffer.
constexpr uint32_t kReadSize = 65536;

// Decimal text as an icon index; 0 when not a number.
uint32_t iconOf(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r')) ++begin;
  if (begin < end && *begin == '+') ++begin;
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // Text with no leading digits, or too large for int64, gives 0. Trailing characters are ignored,
  // so "7x" gives 7.
  if (ec != std::errc() || ptr == begin) return 0;
  return static_cast<uint32_t>(value);
}

// True for empty text as well.
bool isBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// What the element being read becomes.
enum class Kind { Top, File, Root, Node, Group, Entry, History, String, Times, Leaf, Raw, Skip };

// One open element. Only the pointers its kind needs are set. An owned group or entry stays here
// until its end event hands it to the parent or to the root slot.
struct Frame {
  explicit Frame(Kind k, Kdb4Node* n = nullptr) : kind(k), node(n) {}
  Kind kind;
  Kdb4Node* node = nullptr;
  Kdb4Group* group = nullptr;
  Kdb4Entry* entry = nullptr;
  Kdb4Times* times = nullptr;
  Kdb4Layout* layout = nullptr;   // Raw: where the element's XML goes
  std::unique_ptr<Kdb4Group> ownedGroup;
  std::unique_ptr<Kdb4Entry> ownedEntry;
  Kind parentKind = Kind::Top;    // Leaf: whose field it is
  char mark = 0;                  // Leaf: which field
  bool isProtected = false;       // Leaf, Node, Raw: Protected="True"
  bool childrenMarked = false;    // Group
  std::string name;               // Raw: the element name
};

// The String being read (Strings do not nest).
struct StringState {
  Kdb4Entry::StringField field;
  // Set when a Value child ends; otherwise the field records that it had no Value.
  bool valueSeen = false;
  std::string plainValue;         // a standard value that is no secret
  bool hasPlainValue = false;
};

// Receives the parser's events and builds the tree.
class Builder {
 public:
  Builder(RandomStream& stream, KdbFormat format) : stream_(stream), format_(format) {
    frames_.reserve(32);
    // The Top frame stays at the bottom: end() refuses to pop it, and finish() expects it alone to
    // remain.
    frames_.push_back(Frame(Kind::Top));
  }

  // Lets fail() stop libxml2 in the middle of a chunk; it must be set before the first chunk.
  void setContext(xmlParserCtxtPtr context) { context_ = context; }
  bool failed() const { return failed_; }
  std::unique_ptr<Kdb4Tree> finish();

  void start(const char* name, int attributeCount, const xmlChar** attributes);
  void end();
  void characters(const char* text, size_t length);
  void fail() {
    failed_ = true;
    if (context_) xmlStopParser(context_);
  }

 private:
  Frame& top() { return frames_.back(); }
  void push(Frame&& frame) { frames_.push_back(std::move(frame)); }
  void startRaw(Kdb4Layout& layout, const char* name, const std::string& attributes, bool isProtected);
  void startInGroup(Frame& parent, const char* name, const std::string& attributes, bool isProtected);
  void startInEntry(Frame& parent, const char* name, const std::string& attributes, bool isProtected);
  void startInTimes(Frame& parent, const char* name, const std::string& attributes, bool isProtected);
  void endLeaf(Frame& leaf);
  void endString(Frame& string);
  // One state serves every String, since they do not nest; startInEntry resets it for each one.
  StringState string_;

  std::string_view text() const { return {reinterpret_cast<const char*>(text_.data()), textSize_}; }
  void clearText() {
    // Wiped before reuse, so one element's text never lingers into the next.
    platform::wipeMemory(text_.data(), textSize_);
    textSize_ = 0;
  }
  // The protected value in the text: Base64 of the value XORed with the key
  // stream. A value that is not UTF-8 (or would cut a C string short) cannot
  // be shown or kept: it becomes empty.
  platform::ProtectedValue decipher() {
    std::vector<uint8_t> cipher = Base64::decode(text());
    platform::SecretBytes plain(cipher);
    stream_.xor_(plain.mutableSpan());
    std::string_view view(reinterpret_cast<const char*>(plain.data()), plain.size());
    if (!Utils::isValidUtf8(view) || view.find('\0') != std::string_view::npos) return {};
    return platform::ProtectedValue::seal(plain);
  }

  RandomStream& stream_;
  KdbFormat format_;
  xmlParserCtxtPtr context_ = nullptr;
  std::vector<Frame> frames_;
  Kdb4Node document_;
  // A second top-level element fails the parse.
  bool documentSeen_ = false;
  // The first Group directly under Root, stored when that group ends.
  std::unique_ptr<Kdb4Group> rootGroup_;
  // Starts at 4096 bytes and grows in characters().
  platform::SecretBytes text_{4096};
  size_t textSize_ = 0;
  bool failed_ = false;
};

// SAX2 passes five pointers per attribute: local name, prefix, URI, value start and value end. The
// value is not NUL-terminated, hence the end pointer. Prefixes are not kept in the output.
std::string attributesOf(int count, const xmlChar** attributes, bool& isProtected, bool skipProtected) {
  std::string out;
  isProtected = false;
  for (int i = 0; i < count; ++i) {
    const char* name = reinterpret_cast<const char*>(attributes[5 * i]);
    std::string_view value(reinterpret_cast<const char*>(attributes[5 * i + 3]),
                           static_cast<size_t>(attributes[5 * i + 4] - attributes[5 * i + 3]));
    bool isProtectedAttribute = std::strcmp(name, Kdb4Entry::kProtected) == 0;
    // Only the exact text "True" sets the flag; "true" leaves it false, though the attribute is
    // still kept.
    if (isProtectedAttribute && value == Kdb4Entry::kTrue) isProtected = true;
    // skipProtected drops the Protected attribute whatever its value.
    if (isProtectedAttribute && skipProtected) continue;
    out += ' ';
    out += name;
    out += "=\"";
    Kdb4Layout::escapeTo(out, value);
    out += '"';
  }
  return out;
}

void Builder::start(const char* name, int attributeCount, const xmlChar** attributes) {
  // Depth is checked before any push, so deeply nested input fails instead of growing the stack
  // without bound.
  if (static_cast<int>(frames_.size()) > Kdb4Parser::kMaxDepth) return fail();
  Frame& parent = top();
  // Only a String's Value drops Protected from its kept attributes (the model holds the flag).
  bool isProtected = false;
  std::string attrs =
      attributesOf(attributeCount, attributes, isProtected, parent.kind == Kind::String && !std::strcmp(name, "Value"));
  // Text a leaf gathered before a child element started is discarded.
  clearText();
  switch (parent.kind) {
    case Kind::Top:
      // Only one document element is accepted.
      if (documentSeen_) return fail();
      documentSeen_ = true;
      document_.name = name;
      document_.attributes = std::move(attrs);
      push(Frame(Kind::File, &document_));
      return;
    case Kind::File:
    case Kind::Root:
    case Kind::Node: {
      Kdb4Node& owner = *parent.node;
      // Only the first Group under Root becomes the model's root, and a placeholder node marks its
      // place among Root's other children. A later Group fails both tests and is kept as an
      // ordinary node.
      if (parent.kind == Kind::Root && !rootGroup_ && !std::strcmp(name, Kdb4Group::kGroup) &&
          !owner.child(Kdb4Group::kGroup)) {
        Kdb4Node placeholder;
        placeholder.name = Kdb4Group::kGroup;
        placeholder.placeholder = true;
        owner.children.push_back(std::move(placeholder));
        Frame frame(Kind::Group);
        frame.ownedGroup = std::make_unique<Kdb4Group>(format_);
        frame.group = frame.ownedGroup.get();
        push(std::move(frame));
        return;
      }
      // Pointers into children stay valid because an element's siblings are only added after it
      // has ended.
      owner.children.emplace_back();
      Kdb4Node& node = owner.children.back();
      node.name = name;
      node.attributes = std::move(attrs);
      // Root is recognised only directly under the document element.
      bool isRoot = parent.kind == Kind::File && !std::strcmp(name, Kdb4Tree::kRoot);
      Frame frame(isRoot ? Kind::Root : Kind::Node, &node);
      // A protected node gathers its text in the wiped buffer instead of node.text.
      frame.isProtected = isProtected;
      push(std::move(frame));
      return;
    }
    case Kind::Group: return startInGroup(parent, name, attrs, isProtected);
    case Kind::Entry: return startInEntry(parent, name, attrs, isProtected);
    case Kind::Times: return startInTimes(parent, name, attrs, isProtected);
    case Kind::History:
      // Only Entry children of History become history entries; anything else there is skipped and
      // not kept.
      if (!std::strcmp(name, Kdb4Group::kEntry)) {
        Frame frame(Kind::Entry);
        frame.ownedEntry = std::make_unique<Kdb4Entry>(format_);
        frame.entry = frame.ownedEntry.get();
        push(std::move(frame));
      } else {
        push(Frame(Kind::Skip));
      }
      return;
    case Kind::String: {
      Frame frame(Kind::Leaf);
      frame.parentKind = Kind::String;
      frame.entry = parent.entry;
      // Key and Value become leaves marked 'K' and 'V'; any other child of String is skipped.
      frame.mark = !std::strcmp(name, Kdb4Entry::kKey) ? 'K' : !std::strcmp(name, Kdb4Entry::kValue) ? 'V' : 0;
      frame.isProtected = isProtected;
      // Value's other attributes, without Protected, are kept for the save.
      if (frame.mark == 'V') string_.field.valueAttributes = std::move(attrs);
      if (frame.mark == 0) frame.kind = Kind::Skip;
      push(std::move(frame));
      return;
    }
    case Kind::Raw: return startRaw(*parent.layout, name, attrs, isProtected);
    // Children of leaves and of skipped elements are dropped along with their text.
    case Kind::Leaf:
    case Kind::Skip: push(Frame(Kind::Skip)); return;
  }
}

// The opening tag is written now. characters() appends escaped text and end() appends the closing
// tag, so nested raw elements come back in order. A protected element's text becomes one kSecret
// mark.
void Builder::startRaw(Kdb4Layout& layout, const char* name, const std::string& attributes, bool isProtected) {
  std::string open = "<";
  open += name;
  open += attributes;
  open += '>';
  layout.appendRaw(open);
  Frame frame(Kind::Raw);
  frame.layout = &layout;
  frame.name = name;
  frame.isProtected = isProtected;
  push(std::move(frame));
}

void Builder::startInGroup(Frame& parent, const char* name, const std::string& attributes, bool isProtected) {
  Kdb4Group& group = *parent.group;
  bool isEntry = !std::strcmp(name, Kdb4Group::kEntry);
  if (isEntry || !std::strcmp(name, Kdb4Group::kGroup)) {
    // The children mark is appended once, at the first Entry or Group, recording where the
    // children began among the kept elements.
    if (!parent.childrenMarked) {
      group.layout().appendMark(Kdb4Layout::kGroupChildren);
      parent.childrenMarked = true;
    }
    Frame frame(isEntry ? Kind::Entry : Kind::Group);
    if (isEntry) {
      frame.ownedEntry = std::make_unique<Kdb4Entry>(format_);
      frame.entry = frame.ownedEntry.get();
    } else {
      frame.ownedGroup = std::make_unique<Kdb4Group>(format_);
      frame.group = frame.ownedGroup.get();
    }
    push(std::move(frame));
    return;
  }
  // The mark names the model field the element fills; 0 means the model has no slot for it.
  char mark = !std::strcmp(name, Kdb4Group::kUUID)   ? Kdb4Layout::kGroupUUID
              : !std::strcmp(name, Kdb4Group::kName) ? Kdb4Layout::kGroupName
              : !std::strcmp(name, Kdb4Group::kIconID) ? Kdb4Layout::kGroupIcon
              : !std::strcmp(name, Kdb4Times::kTimes)  ? Kdb4Layout::kGroupTimes
                                                       : 0;
  // Only the first of each is the group's; later ones are kept as they are.
  if (mark == 0 || isProtected || group.layout().hasMark(mark)) return startRaw(group.layout(), name, attributes, isProtected);
  // The mark records where the field sat among the group's kept children.
  group.layout().appendMark(mark);
  if (mark == Kdb4Layout::kGroupTimes) {
    group.times().setPresent();
    Frame frame(Kind::Times);
    frame.times = &group.times();
    push(std::move(frame));
    return;
  }
  // UUID, Name and IconID become leaves whose text is stored when they end.
  Frame frame(Kind::Leaf);
  frame.parentKind = Kind::Group;
  frame.group = &group;
  frame.mark = mark;
  push(std::move(frame));
}

void Builder::startInEntry(Frame& parent, const char* name, const std::string& attributes, bool isProtected) {
  Kdb4Entry& entry = *parent.entry;
  if (!std::strcmp(name, Kdb4Entry::kString)) {
    // Room for the five standard Strings, reserved at the first one.
    if (entry.strings().empty()) entry.strings().reserve(5);
    // Each String starts fresh, so a String without Key has an empty key and counts as custom.
    string_ = StringState();
    Frame frame(Kind::String);
    frame.entry = &entry;
    push(std::move(frame));
    return;
  }
  char mark = !std::strcmp(name, Kdb4Group::kUUID)     ? Kdb4Layout::kEntryUUID
              : !std::strcmp(name, Kdb4Entry::kIconID) ? Kdb4Layout::kEntryIcon
              : !std::strcmp(name, Kdb4Times::kTimes)  ? Kdb4Layout::kEntryTimes
              : !std::strcmp(name, "History")          ? Kdb4Layout::kEntryHistory
                                                       : 0;
  // A protected, repeated or unknown child, such as a second Times, is kept as raw XML.
  if (mark == 0 || isProtected || entry.layout().hasMark(mark)) return startRaw(entry.layout(), name, attributes, isProtected);
  entry.layout().appendMark(mark);
  // Only the first History holds history entries. Each Entry inside it is parsed fully and
  // attached with addHistory.
  if (mark == Kdb4Layout::kEntryHistory) {
    Frame frame(Kind::History);
    frame.entry = &entry;
    push(std::move(frame));
    return;
  }
  if (mark == Kdb4Layout::kEntryTimes) {
    entry.times().setPresent();
    Frame frame(Kind::Times);
    frame.times = &entry.times();
    push(std::move(frame));
    return;
  }
  Frame frame(Kind::Leaf);
  frame.parentKind = Kind::Entry;
  frame.entry = &entry;
  frame.mark = mark;
  push(std::move(frame));
}

void Builder::startInTimes(Frame& parent, const char* name, const std::string& attributes, bool isProtected) {
  Kdb4Times& times = *parent.times;
  // Expires has its own mark because it is stored through setExpiresText rather than as a date.
  char mark = !std::strcmp(name, Kdb4Times::kCreationTime)           ? Kdb4Layout::kCreation
              : !std::strcmp(name, Kdb4Times::kLastModificationTime) ? Kdb4Layout::kLastMod
              : !std::strcmp(name, Kdb4Times::kLastAccessTime)       ? Kdb4Layout::kLastAccess
              : !std::strcmp(name, Kdb4Times::kExpiryTime)           ? Kdb4Layout::kExpiry
              : !std::strcmp(name, Kdb4Times::kExpires)              ? Kdb4Layout::kExpires
                                                                     : 0;
  if (mark == 0 || isProtected || times.layout().hasMark(mark)) return startRaw(times.layout(), name, attributes, isProtected);
  times.layout().appendMark(mark);
  Frame frame(Kind::Leaf);
  frame.parentKind = Kind::Times;
  frame.times = &times;
  frame.mark = mark;
  push(std::move(frame));
}

void Builder::characters(const char* chars, size_t length) {
  Frame& frame = top();
  // Leaf text and protected text go to the wiped buffer, plain node text goes straight to the
  // node, and raw text is escaped back to XML. Every other kind drops its text, which also
  // discards whitespace between elements.
  bool collect = frame.kind == Kind::Leaf || (frame.kind == Kind::Node && frame.isProtected) ||
                 (frame.kind == Kind::Raw && frame.isProtected);
  if (collect) {
    if (textSize_ + length > text_.size()) {
      // Grown through wiped storage: nothing of the old buffer stays behind.
      platform::SecretBytes bigger(std::max(text_.size() * 2, textSize_ + length));
      std::memcpy(bigger.data(), text_.data(), textSize_);
      text_.swap(bigger);
    }
    std::memcpy(text_.data() + textSize_, chars, length);
    textSize_ += length;
  } else if (frame.kind == Kind::Node) {
    // One element's text can arrive in several calls, so it is appended.
    frame.node->text.append(chars, length);
  } else if (frame.kind == Kind::Raw) {
    std::string escaped;
    Kdb4Layout::escapeTo(escaped, std::string_view(chars, length));
    frame.layout->appendRaw(escaped);
  }
}

void Builder::endLeaf(Frame& leaf) {
  switch (leaf.parentKind) {
    case Kind::Group: {
      Kdb4Group& group = *leaf.group;
      // Text is stored as is, without trimming.
      if (leaf.mark == Kdb4Layout::kGroupUUID) group.set_uuid(std::string(text()));
      if (leaf.mark == Kdb4Layout::kGroupName) group.setGroupName(std::string(text()));
      if (leaf.mark == Kdb4Layout::kGroupIcon) group.setImage(iconOf(text()));
      return;
    }
    case Kind::Entry:
      if (leaf.mark == Kdb4Layout::kEntryUUID) leaf.entry->set_uuid(std::string(text()));
      if (leaf.mark == Kdb4Layout::kEntryIcon) leaf.entry->setImage(iconOf(text()));
      return;
    case Kind::Times:
      if (leaf.mark == Kdb4Layout::kExpires) {
        leaf.times->setExpiresText(text());
      } else {
        leaf.times->setText(leaf.mark, std::string(text()));
      }
      return;
    case Kind::String: {
      StringState& string = string_;
      if (leaf.mark == 'K') {
        string.field.key = std::string(text());
        return;
      }
      string.valueSeen = true;
      string.field.isProtected = leaf.isProtected;
      // The key must already be known. If Key comes after Value, a standard value is sealed like a
      // custom one, and endString then reads it back from the seal.
      int standard = Kdb4Entry::standardIndex(string.field.key);
      if (!leaf.isProtected && standard >= 0 && standard != 2) {
        // Title, user name, URL and notes are no secrets unless the file protects them.
        string.plainValue = std::string(text());
        string.hasPlainValue = true;
        return;
      }
      // An unprotected password or custom value is sealed straight from its text; a protected one
      // is deciphered first.
      string.field.value = leaf.isProtected ? decipher() : platform::ProtectedValue::seal(text());
      return;
    }
    default: return;
  }
}

void Builder::endString(Frame& frame) {
  Kdb4Entry& entry = *frame.entry;
  StringState& string = string_;
  Kdb4Entry::StringField& field = string.field;
  field.hasValue = string.valueSeen;
  field.standard = Kdb4Entry::standardIndex(field.key);
  // The last String of a standard key gives the entry's value.
  switch (field.standard) {
    // The password moves into the entry still sealed, without being revealed.
    case 2: entry.setProtectedPassword(std::move(field.value)); break;
    case -1: break;
    default: {
      // No Value at all gives nullopt, while an empty Value gives an empty string.
      std::optional<std::string> value;
      if (string.hasPlainValue) {
        value = std::move(string.plainValue);
      } else if (field.hasValue) {
        // A protected standard value is revealed here because the shared fields hold plain text.
        value = std::string(field.value.revealText().view());
      }
      if (field.standard == 0) entry.setEntryName(std::move(value));
      if (field.standard == 1) entry.setUserName(std::move(value));
      if (field.standard == 3) entry.setURL(std::move(value));
      if (field.standard == 4) entry.setComments(std::move(value));
      break;
    }
  }
  // Standard values are cleared so each lives only in the shared fields; stringValue reads it back
  // from there.
  if (field.standard >= 0) field.value = {};
  entry.strings().push_back(std::move(field));
  // One mark per String keeps the Strings' position among the entry's kept children.
  entry.layout().appendMark(Kdb4Layout::kEntryString);
}

void Builder::end() {
  // An end with only Top left means the events are unbalanced.
  if (frames_.size() <= 1) return fail();
  Frame& frame = frames_.back();
  Frame& parent = frames_[frames_.size() - 2];
  switch (frame.kind) {
    case Kind::Leaf: endLeaf(frame); break;
    case Kind::String: endString(frame); break;
    case Kind::Node:
      if (frame.isProtected) {
        frame.node->secret = decipher();
      } else if (!frame.node->children.empty() && isBlank(frame.node->text)) {
        frame.node->text.clear();
      }
      frame.node->text.shrink_to_fit();
      break;
    case Kind::Raw:
      // The kSecret mark goes before the closing tag, where the text was.
      if (frame.isProtected) frame.layout->appendSecret(decipher());
      frame.layout->appendRaw("</" + frame.name + ">");
      break;
    case Kind::Entry:
      frame.entry->layout().shrink();
      frame.entry->strings().shrink_to_fit();
      // Only Group and History frames push Entry frames, so one of these branches applies.
      if (parent.kind == Kind::Group) {
        parent.group->addEntry(std::move(frame.ownedEntry));
      } else if (parent.kind == Kind::History) {
        parent.entry->addHistory(std::move(frame.ownedEntry));
      }
      break;
    case Kind::Group:
      frame.group->layout().shrink();
      if (parent.kind == Kind::Group) {
        parent.group->addSubGroup(std::move(frame.ownedGroup));
      } else {
        rootGroup_ = std::move(frame.ownedGroup);
      }
      break;
    default: break;
  }
  // Popping destroys the frame, after its owned object has been moved out above.
  frames_.pop_back();
  clearText();
}

std::unique_ptr<Kdb4Tree> Builder::finish() {
  // Null unless a root group was read and every element was closed.
  if (failed_ || !rootGroup_ || frames_.size() != 1) return nullptr;
  auto tree = std::make_unique<Kdb4Tree>(std::move(document_), format_);
  tree->setRoot(std::move(rootGroup_));
  return tree;
}

// libxml2 calls back into C++ here; nothing may be thrown through it.
template <typename F>
void guarded(void* context, F&& f) {
  auto* builder = static_cast<Builder*>(context);
  // After a failure, events still queued in the current chunk are ignored.
  if (builder->failed()) return;
  try {
    f(*builder);
  } catch (...) {
    // Any exception, such as bad_alloc, becomes a parse failure.
    builder->fail();
  }
}

void onStart(void* context, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
             int attributeCount, int, const xmlChar** attributes) {
  // Only local names are matched; namespace prefixes and URIs are ignored.
  guarded(context, [&](Builder& b) { b.start(reinterpret_cast<const char*>(name), attributeCount, attributes); });
}

void onEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  guarded(context, [](Builder& b) { b.end(); });
}

void onCharacters(void* context, const xmlChar* text, int length) {
  guarded(context, [&](Builder& b) { b.characters(reinterpret_cast<const char*>(text), static_cast<size_t>(length)); });
}

// A document type declaration could define entities: refused.
void onDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  guarded(context, [](Builder& b) { b.fail(); });
}

// Nothing is reported here; parse judges the result by wellFormed and by the Builder's state.
void onError(void*, const xmlError*) {}

}  // namespace

std::unique_ptr<Kdb4Tree> Kdb4Parser::parse(InputDataSource& source) {
  Builder builder(randomStream_, format_);
  // Zero-initialised, so every handler not set below stays null.
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = onStart;
  sax.endElementNs = onEnd;
  sax.characters = onCharacters;
  // CDATA is treated like ordinary text.
  sax.cdataBlock = onCharacters;
  sax.internalSubset = onDocumentType;
  sax.externalSubset = onDocumentType;
  sax.serror = reinterpret_cast<xmlStructuredErrorFunc>(onError);

  platform::UniqueXmlParser context(xmlCreatePushParserCtxt(&sax, &builder, nullptr, 0, nullptr));
  if (!context) throw KdbFailure(FailureCode::ParseError, failure::kFailedToParseDatabase);
  // NONET forbids network fetches, and HUGE lifts libxml2's size limits on large text.
  xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_HUGE);
  builder.setContext(context.get());

  // The plain document passes through wiped storage.
  platform::SecretBytes chunk(kReadSize);
  for (;;) {
    uint32_t n = source.readBytes(chunk.data(), kReadSize);
    // A zero-byte read marks the final chunk, and the loop stops after that call.
    int status = xmlParseChunk(context.get(), reinterpret_cast<const char*>(chunk.data()), static_cast<int>(n), n == 0);
    if (status != 0 || builder.failed() || n == 0) break;
  }
  // Read before the context is freed; finish() never uses the context.
  bool wellFormed = context->wellFormed != 0;
  context.reset();
  std::unique_ptr<Kdb4Tree> tree = wellFormed ? builder.finish() : nullptr;
  if (!tree) throw KdbFailure(FailureCode::ParseError, failure::kFailedToParseDatabase);
  return tree;
}

}  // namespace corvane
