#include "core/kdb3/Kdb3Parser.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "core/KdbFailures.h"
#include "core/MemoryBinaryContainer.h"
#include "core/Utils.h"
#include "core/stream/InputDataSource.h"
#include "platform/ProtectedValue.h"
#include "platform/SecretBytes.h"

namespace corvane {
namespace {

constexpr uint16_t kEndOfRecord = 0xFFFF;
// Never trust a header count for an allocation up front.
constexpr uint32_t kMaxReserve = 4096;
constexpr uint32_t kReadSlice = 65536;

// Reads the fields of one record, failing with the record's reason when the
// body ends inside it.
class FieldReader {
 public:
  FieldReader(InputDataSource& input, const char* reason) : input_(input), reason_(reason) {}

  void exactly(void* destination, uint32_t length) {
    if (input_.readBytes(destination, length) != length) fail();
  }

  uint32_t integer(uint32_t width) {
    uint8_t b[4] = {};
    exactly(b, width);
    uint32_t v = 0;
    for (uint32_t i = width; i-- > 0;) v = (v << 8) | b[i];
    return v;
  }

  // The whole field, read in slices so that a hostile size cannot make us
  // allocate more than the body really holds.
  std::vector<uint8_t> bytes(uint32_t size) {
    std::vector<uint8_t> out;
    out.reserve(std::min(size, kReadSlice));
    while (out.size() < size) {
      size_t before = out.size();
      uint32_t slice = std::min<uint32_t>(kReadSlice, size - static_cast<uint32_t>(before));
      out.resize(before + slice);
      exactly(out.data() + before, slice);
    }
    return out;
  }

  void skip(uint32_t size) {
    uint8_t scratch[4096];
    while (size > 0) {
      uint32_t slice = std::min<uint32_t>(size, sizeof scratch);
      exactly(scratch, slice);
      size -= slice;
    }
  }

  // An integer field: the value from its first bytes, the rest of the declared size consumed.
  uint32_t integerField(uint32_t size, uint32_t width) {
    uint8_t b[4] = {};
    uint32_t take = std::min(size, width);
    exactly(b, take);
    skip(size - take);
    uint32_t v = 0;
    for (uint32_t i = width; i-- > 0;) v = (v << 8) | b[i];
    return v;
  }

  // Text: the bytes before the first zero byte; invalid UTF-8 is absent.
  std::optional<std::string> text(uint32_t size) {
    std::vector<uint8_t> raw = bytes(size);
    auto end = std::find(raw.begin(), raw.end(), uint8_t{0});
    std::string value(raw.begin(), end);
    if (!Utils::isValidUtf8(value)) return std::nullopt;
    return value;
  }

  // A password: the same rule as text, but never outside wiped storage.
  // Read in slices like bytes(), so a hostile size allocates no more than the
  // body holds; growing moves the bytes, and the old storage is wiped.
  platform::ProtectedValue secret(uint32_t size) {
    platform::SecretBytes raw;
    while (raw.size() < size) {
      size_t before = raw.size();
      uint32_t slice = std::min<uint32_t>(kReadSlice, size - static_cast<uint32_t>(before));
      raw.resize(before + slice);
      exactly(raw.data() + before, slice);
    }
    std::string_view view(reinterpret_cast<const char*>(raw.data()), raw.size());
    view = view.substr(0, view.find('\0'));
    if (!Utils::isValidUtf8(view)) return {};
    return platform::ProtectedValue::seal(view);
  }

  void date(uint32_t size, uint8_t* stamp) {
    uint8_t packed[5] = {};
    uint32_t take = std::min<uint32_t>(size, 5);
    exactly(packed, take);
    skip(size - take);
    Kdb3Date::date(stamp, packed);
  }

  [[noreturn]] void fail() { throw KdbFailure(FailureCode::ParseError, reason_); }

 private:
  InputDataSource& input_;
  const char* reason_;
};

std::unique_ptr<Kdb3Group> readGroup(InputDataSource& input, Kdb3Parser::Levels& levels) {
  FieldReader field(input, failure::kParseGroup);
  auto group = std::make_unique<Kdb3Group>();
  for (;;) {
    uint16_t type = static_cast<uint16_t>(field.integer(2));
    uint32_t size = field.integer(4);
    switch (type) {
      case kEndOfRecord: field.skip(size); return group;
      case 0x0000: field.skip(size); break;
      case 0x0001: group->set_id(field.integerField(size, 4)); break;
      case 0x0002: group->setGroupName(field.text(size)); break;
      case 0x0003: field.date(size, group->getCreation()); break;
      case 0x0004: field.date(size, group->getLastMod()); break;
      case 0x0005: field.date(size, group->getLastAccess()); break;
      case 0x0006: field.date(size, group->getExpiry()); break;
      case 0x0007: group->setImage(field.integerField(size, 4)); break;
      case 0x0008: levels.push_back(static_cast<uint16_t>(field.integerField(size, 2))); break;
      case 0x0009: group->set_flags(field.integerField(size, 4)); break;
      default: field.fail();
    }
  }
}

// Returns the entry with the group identifier it names (if any).
std::pair<std::unique_ptr<Kdb3Entry>, std::optional<uint32_t>> readEntry(InputDataSource& input) {
  FieldReader field(input, failure::kParseEntry);
  auto entry = std::make_unique<Kdb3Entry>();
  std::optional<uint32_t> groupId;
  for (;;) {
    uint16_t type = static_cast<uint16_t>(field.integer(2));
    uint32_t size = field.integer(4);
    switch (type) {
      case kEndOfRecord: field.skip(size); return {std::move(entry), groupId};
      case 0x0000: field.skip(size); break;
      case 0x0001: {
        std::array<uint8_t, 16> id{};
        uint32_t take = std::min<uint32_t>(size, 16);
        field.exactly(id.data(), take);
        field.skip(size - take);
        entry->set_uuid(UUID(id));
        break;
      }
      case 0x0002: groupId = field.integerField(size, 4); break;
      case 0x0003: entry->setImage(field.integerField(size, 4)); break;
      case 0x0004: entry->setEntryName(field.text(size)); break;
      case 0x0005: entry->setURL(field.text(size)); break;
      case 0x0006: entry->setUserName(field.text(size)); break;
      case 0x0007: entry->setProtectedPassword(field.secret(size)); break;
      case 0x0008: entry->setComments(field.text(size)); break;
      case 0x0009: field.date(size, entry->getCreation()); break;
      case 0x000A: field.date(size, entry->getLastMod()); break;
      case 0x000B: field.date(size, entry->getLastAccess()); break;
      case 0x000C: field.date(size, entry->getExpiry()); break;
      case 0x000D: entry->set_binaryDesc(field.text(size)); break;
      case 0x000E: {
        entry->set_binarySize(size);
        if (size > 0) {
          auto container = std::make_unique<MemoryBinaryContainer>();
          container->storeBytes(field.bytes(size));
          entry->set_binary(std::move(container));
        }
        break;
      }
      default: field.fail();
    }
  }
}

}  // namespace

std::unique_ptr<Kdb3Tree> Kdb3Parser::parse(InputDataSource& input, uint32_t numGroups, uint32_t numEntris) {
  Groups groups;
  Levels levels;
  groups.reserve(std::min(numGroups, kMaxReserve));
  levels.reserve(std::min(numGroups, kMaxReserve));
  read(input, groups, levels, numGroups);
  Entries orphans = read(input, numEntris, groups);
  auto tree = buildTree(groups, levels);
  for (auto& entry : orphans) tree->addOrphan(std::move(entry));
  return tree;
}

void Kdb3Parser::read(InputDataSource& input, Groups& groups, Levels& levels, uint32_t numOfGroups) {
  for (uint32_t i = 0; i < numOfGroups; ++i) groups.push_back(readGroup(input, levels));
}

Kdb3Parser::Entries Kdb3Parser::read(InputDataSource& input, uint32_t numOfEntries, const Groups& groups) {
  Entries orphans;
  for (uint32_t i = 0; i < numOfEntries; ++i) {
    auto [entry, groupId] = readEntry(input);
    // A plain copy: clang 14 cannot capture a structured binding in a lambda.
    uint32_t wanted = groupId.value_or(0);
    entry->set_groupId(wanted);
    auto it = groups.end();
    if (groupId) {
      it = std::find_if(groups.begin(), groups.end(), [wanted](const auto& g) { return g->_id() == wanted; });
    }
    if (it != groups.end()) {
      (*it)->addEntry(std::move(entry));
    } else {
      orphans.push_back(std::move(entry));
    }
  }
  return orphans;
}

std::unique_ptr<Kdb3Tree> Kdb3Parser::buildTree(Groups& groups, const Levels& levels) {
  // Every group must carry exactly one level, and the first must be top level.
  if (groups.empty() || levels.size() != groups.size() || levels[0] != 0) {
    throw KdbFailure(FailureCode::InvalidData, failure::kInvalidTree);
  }
  auto tree = std::make_unique<Kdb3Tree>();
  auto root = std::make_unique<Kdb3Group>();
  root->setGroupName(std::string(Kdb3Tree::kReaderRootName));
  Kdb3Group* rootPtr = root.get();
  tree->setRoot(std::move(root));

  // Decide every parent first (by index), then move the groups into place.
  std::vector<Kdb3Group*> parents(groups.size(), nullptr);
  for (size_t i = 0; i < groups.size(); ++i) {
    uint16_t level = levels[i];
    if (level == 0) {
      parents[i] = rootPtr;
      continue;
    }
    size_t j = i;
    while (j > 0 && levels[j - 1] >= level) --j;
    if (j == 0 || levels[j - 1] != level - 1) throw KdbFailure(FailureCode::InvalidData, failure::kInvalidTree);
    parents[i] = groups[j - 1].get();
  }
  for (size_t i = 0; i < groups.size(); ++i) parents[i]->addSubGroup(std::move(groups[i]));
  return tree;
}

}  // namespace corvane
