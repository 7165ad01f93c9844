/*
 * Helpers shared by the KDBX tests. They find the fixture folders and their manifests, parsing
 * each manifest once and caching it, and they open a database from a file or from bytes. They
 * reduce a Kdb4Tree, or another program's XML export, to one JSON snapshot of groups, entries,
 * strings, times, history and attachments. They also narrow any snapshot to a peer view that
 * keepassxc-cli and a pykeepass script can be compared against. Both programs run through a shell
 * under a timeout, each with its own temporary directory.
 */
#include "Kdb4TestSupport.h"

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/KdbReaderFactory.h"
#include "core/kdb4/Kdb4Entry.h"
#include "core/kdb4/Kdb4Group.h"
#include "core/kdb4/Kdb4Persist.h"
#include "core/kdb4/Salsa20RandomStream.h"
#include "core/stream/DataOutputStream.h"
#include "platform/Base64.h"
#include "platform/Digest.h"
#include "platform/xml/XmlDocument.h"

namespace corvane::test {
namespace {

// Two lowercase digits per byte, high nibble first: 0xAB becomes "ab".
std::string hex(std::span<const uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The input is inflated in 16384-byte pieces until inflate stops returning Z_OK, whether at the
// stream's end or on an error. Everything produced up to then is returned.
std::vector<uint8_t> gunzip(const std::vector<uint8_t>& in) {
  z_stream z{};
  inflateInit2(&z, 47);
  std::vector<uint8_t> out;
  std::array<uint8_t, 16384> buf;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  int r;
  do {
    z.next_out = buf.data();
    z.avail_out = buf.size();
    r = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buf.data(), buf.data() + (buf.size() - z.avail_out));
  } while (r == Z_OK);
  inflateEnd(&z);
  return out;
}

// An absent value becomes JSON null, so the snapshot tells a missing field from an empty string.
json text(const std::optional<std::string>& t) { return t ? json(*t) : json(nullptr); }

// The value of an attribute in kept XML attribute text (" A=\"v\" B=\"w\"").
std::optional<std::string> attributeIn(const std::string& attributes, const std::string& name) {
  // The leading space keeps a longer name that ends in the wanted one from matching. The value
  // runs to the next quote: in ` Ref="2" Compressed="True"`, the name Compressed gives "True".
  std::string key = " " + name + "=\"";
  auto at = attributes.find(key);
  if (at == std::string::npos) return std::nullopt;
  at += key.size();
  return attributes.substr(at, attributes.find('"', at) - at);
}

json stringsOf(const Kdb4Entry& entry) {
  json strings = json::array();
  for (const auto& field : entry.strings()) {
    platform::SecretText value = entry.stringValue(field);
    // A field counts as having a value if it was marked so or its revealed text is non-empty;
    // otherwise its value is null. It counts as protected by its own flag or by a kept
    // ProtectInMemory="True" attribute.
    bool hasValue = field.hasValue || !value.empty();
    strings.push_back({{"key", field.key},
                       {"value", hasValue ? json(std::string(value.view())) : json(nullptr)},
                       {"protected", field.isProtected || attributeIn(field.valueAttributes, "ProtectInMemory") == "True"}});
  }
  return strings;
}

// Another program's XML export, read as a document.
std::vector<std::pair<std::string, std::vector<uint8_t>>> documentAttachments(const XmlElement& entry, const XmlElement& keePassFile);

// A missing element gives null, distinct from an element with empty text.
json optionalText(const XmlElement& parent, const char* name) {
  XmlElement e = parent.elementForName(name);
  if (!e) return nullptr;
  return e.stringValue();
}

bool isProtected(const XmlElement& value) {
  return value.hasAttributeValue("Protected", "True") || value.hasAttributeValue("ProtectInMemory", "True");
}

// Only direct String children are read, in document order. A missing Value element gives a null
// value that is not protected.
json documentStrings(const XmlElement& entry) {
  json strings = json::array();
  for (XmlElement s = entry.firstChildElement(); s; s = s.nextSiblingElement()) {
    if (!s.hasName("String")) continue;
    XmlElement value = s.elementForName("Value");
    strings.push_back({{"key", s.elementForName("Key").stringValue()},
                       {"value", value ? json(value.stringValue()) : json(nullptr)},
                       {"protected", value && isProtected(value)}});
  }
  return strings;
}

// This uses the same four keys as timesOf, so times from a document and from the model compare
// directly.
json timesOfElement(const XmlElement& owner) {
  XmlElement times = owner.elementForName("Times");
  return {{"creation", optionalText(times, "CreationTime")},
          {"last_modification", optionalText(times, "LastModificationTime")},
          {"last_access", optionalText(times, "LastAccessTime")},
          {"expiry", optionalText(times, "ExpiryTime")}};
}

// Entry fields of another program's document.
void addDocumentParts(json& e, const XmlElement& entry, const XmlElement& keePassFile) {
  e["uuid"] = optionalText(entry, "UUID");
  e["strings"] = documentStrings(entry);
  json history = json::array();
  for (XmlElement h = entry.elementForName("History").firstChildElement(); h; h = h.nextSiblingElement()) {
    if (h.hasName("Entry")) history.push_back({{"strings", documentStrings(h)}});
  }
  e["history_count"] = history.size();
  e["history"] = history;
  json attachments = json::array();
  for (auto& [name, bytes] : documentAttachments(entry, keePassFile)) {
    attachments.push_back({{"name", name}, {"size", bytes.size()}, {"sha256", hex(platform::Digest::sha256(bytes))}});
  }
  e["attachments"] = attachments;
}

json documentGroup(const XmlElement& group, const XmlElement& keePassFile, const std::string& recycleBin) {
  json g = {{"uuid", optionalText(group, "UUID")}, {"name", optionalText(group, "Name")}};
  // The flag is set only when the export names a non-empty recycle bin UUID equal to this group's
  // UUID text.
  g["is_recycle_bin"] = !recycleBin.empty() && g["uuid"] == recycleBin;
  json entries = json::array(), groups = json::array();
  for (XmlElement c = group.firstChildElement(); c; c = c.nextSiblingElement()) {
    if (c.hasName("Entry")) {
      json e = {{"times", timesOfElement(c)}};
      addDocumentParts(e, c, keePassFile);
      // The standard fields come from the strings: null when no string has that key, and the last
      // match wins if several do.
      const char* keys[][2] = {{"Title", "title"}, {"UserName", "username"}, {"Password", "password"},
                               {"URL", "url"},     {"Notes", "notes"}};
      for (auto& [key, field] : keys) {
        e[field] = nullptr;
        for (auto& s : e["strings"]) {
          if (s["key"] == key) e[field] = s["value"];
        }
      }
      entries.push_back(e);
    } else if (c.hasName("Group")) {
      groups.push_back(documentGroup(c, keePassFile, recycleBin));
    }
  }
  g["entries"] = entries;
  g["groups"] = groups;
  return g;
}

json timesOf(const Kdb4Times& t) {
  return {{"creation", text(t.creation())},
          {"last_modification", text(t.lastMod())},
          {"last_access", text(t.lastAccess())},
          {"expiry", text(t.expiry())}};
}

// Each kSecret placeholder is replaced, in order, by the next secret's revealed text, escaped.
// Other characters below 8 are left out. The count of placeholders must not exceed the number of
// secrets.
std::string textOfLayout(const Kdb4Layout& layout) {
  std::string text;
  size_t secret = 0;
  for (char c : layout.text()) {
    if (c == Kdb4Layout::kSecret) {
      Kdb4Layout::escapeTo(text, layout.secrets()[secret++].revealText().view());
    } else if (static_cast<unsigned char>(c) >= 8) {
      text += c;
    }
  }
  return text;
}

// Entry fields the model keeps outside the shared fields.
void addEntryParts(json& e, const Kdb4Entry& entry, const Kdb4Tree& tree) {
  // The UUID is reported only when the layout carries the entry UUID mark; otherwise it is null,
  // as a document without one would give.
  e["uuid"] = entry.layout().hasMark(Kdb4Layout::kEntryUUID) ? json(entry._uuid()) : json(nullptr);
  e["strings"] = stringsOf(entry);
  json history = json::array();
  for (const auto& h : entry.history()) history.push_back({{"strings", stringsOf(*h)}});
  e["history_count"] = history.size();
  e["history"] = history;
  json attachments = json::array();
  for (auto& [name, bytes] : attachmentsOf(entry, tree)) {
    attachments.push_back({{"name", name}, {"size", bytes.size()}, {"sha256", hex(platform::Digest::sha256(bytes))}});
  }
  e["attachments"] = attachments;
}

json entrySnapshot(const Kdb4Entry& entry, const Kdb4Tree& tree) {
  // The password is always a string here, while the other standard fields are null when absent.
  json e = {{"icon", entry.getImage()},         {"title", text(entry.getEntryName())},
            {"username", text(entry.getUserName())}, {"password", std::string(entry.getPassword().view())},
            {"url", text(entry.getURL())},         {"notes", text(entry.getComments())},
            {"times", timesOf(entry.times())}};
  addEntryParts(e, entry, tree);
  return e;
}

// This recurses through subgroups. Entries and groups keep the order the model stores them in.
json groupSnapshot(const Kdb4Tree& tree, const Kdb4Group& group) {
  json g = {{"uuid", group._uuid()},
            {"name", text(group.getGroupName())},
            {"icon", group.getImage()},
            {"is_recycle_bin", tree.isRecycleBin(&group)},
            {"times", timesOf(group.times())}};
  json entries = json::array();
  for (auto& e : group.getEntries()) entries.push_back(entrySnapshot(static_cast<const Kdb4Entry&>(*e), tree));
  json groups = json::array();
  for (auto& s : group.getSubGroups()) {
    groups.push_back(groupSnapshot(tree, static_cast<const Kdb4Group&>(*s)));
  }
  g["entries"] = entries;
  g["groups"] = groups;
  return g;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> documentAttachments(const XmlElement& entry, const XmlElement& keePassFile) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> list;
  XmlElement binaries = keePassFile.elementForName("Meta").elementForName("Binaries");
  for (XmlElement b = entry.firstChildElement(); b; b = b.nextSiblingElement()) {
    if (!b.hasName("Binary")) continue;
    std::string name = b.elementForName("Key").stringValue();
    XmlElement value = b.elementForName("Value");
    XmlNode ref = value.attributeForName("Ref");
    std::vector<uint8_t> bytes;
    // A Ref is looked up among Meta/Binaries by its ID attribute. If none matches, the bytes stay
    // empty; if several match, the last wins. Without a Ref, the Value text itself is decoded.
    if (ref) {
      for (XmlElement stored = binaries.firstChildElement(); stored; stored = stored.nextSiblingElement()) {
        XmlNode id = stored.attributeForName("ID");
        if (!id || id.stringValue() != ref.stringValue()) continue;
        std::vector<uint8_t> text;
        Base64::decode(stored.stringValue(), text);
        // Stored binaries marked Compressed="True" are gunzipped after Base64 decoding.
        bytes = stored.hasAttributeValue("Compressed", "True") ? gunzip(text) : text;
      }
    } else {
      Base64::decode(value.stringValue(), bytes);
    }
    list.emplace_back(name, std::move(bytes));
  }
  return list;
}

// Null and any non-string become "", so an absent field and an empty one look alike to the peers.
std::string orEmpty(const json& j) { return j.is_string() ? j.get<std::string>() : std::string(); }

// This keeps only what the external readers report: custom strings with standard keys left out,
// each history entry as its password alone, and attachments as name and hash.
json peerEntry(const json& e) {
  json custom = json::object();
  for (auto& s : e["strings"]) {
    std::string key = s["key"];
    if (!Kdb4Entry::isStandardKey(key)) custom[key] = orEmpty(s["value"]);
  }
  json history = json::array();
  for (auto& h : e["history"]) {
    std::string password;
    for (auto& s : h["strings"]) {
      if (s["key"] == "Password") password = orEmpty(s["value"]);
    }
    history.push_back(password);
  }
  json attachments = json::array();
  for (auto& a : e["attachments"]) attachments.push_back({{"name", a["name"]}, {"sha256", a["sha256"]}});
  // Readers differ in the order they keep attachments in; the names are unique per entry.
  std::sort(attachments.begin(), attachments.end(), [](const json& a, const json& b) { return a["name"] < b["name"]; });
  return {{"uuid", e["uuid"]},           {"title", orEmpty(e["title"])},   {"username", orEmpty(e["username"])},
          {"password", orEmpty(e["password"])}, {"url", orEmpty(e["url"])}, {"notes", orEmpty(e["notes"])},
          {"custom", custom},            {"history", history},             {"attachments", attachments}};
}

}  // namespace

std::filesystem::path fixturesDir() { return CORVANE_FIXTURES_DIR; }

const json* manifest() {
  // The lambda runs once, on the first call. A missing file yields null for the rest of the run,
  // and the fixture tests skip.
  static const std::optional<json> loaded = []() -> std::optional<json> {
    std::ifstream in(fixturesDir() / "manifest.json");
    if (!in) return std::nullopt;
    return json::parse(in);
  }();
  return loaded ? &*loaded : nullptr;
}

const json* kdbx4Manifest() {
  static const std::optional<json> loaded = []() -> std::optional<json> {
    std::ifstream in(fixturesDir() / "kdbx4" / "manifest.json");
    if (!in) return std::nullopt;
    return json::parse(in);
  }();
  return loaded ? &*loaded : nullptr;
}

const json* manifestEntry(const std::string& file) {
  // Records the KDBX 4 corpus supersedes: their outcome once KDBX 4 and XML 2.0 key files are read.
  if (const json* m4 = kdbx4Manifest()) {
    // The KDBX 4 corpus's supersedes list is checked first, matching "../" plus the shared name.
    // Such a record takes the place of the shared manifest's record for that file.
    for (auto& f : (*m4)["supersedes"]) {
      if (f["file"] == "../" + file) return &f;
    }
  }
  const json* m = manifest();
  if (!m) return nullptr;
  for (auto& f : (*m)["files"]) {
    if (f["file"] == file) return &f;
  }
  return nullptr;
}

// The mapped data is kept in the Opened beside the reader that loaded it. A refusal surfaces as
// the KdbFailure thrown by load.
Opened openDatabase(const std::filesystem::path& path, const std::string& password,
                    const std::optional<std::string>& keyfile) {
  Opened o;
  o.data = WrapperNSData::initWithContentsOfMappedFile(path.string());
  o.reader = KdbReaderFactory::newKdbReader(*o.data);
  o.reader->load(*o.data, platform::SecretText(password), keyfile);
  return o;
}

// The bytes are opened with the password alone and no key file.
Opened openBytes(std::vector<uint8_t> bytes, const std::string& password) {
  Opened o;
  o.data = std::make_unique<WrapperNSData>(std::move(bytes));
  o.reader = KdbReaderFactory::newKdbReader(*o.data);
  o.reader->load(*o.data, platform::SecretText(password), std::nullopt);
  return o;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> attachmentsOf(const Kdb4Entry& entry, const Kdb4Tree& tree) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> list;
  // The kept layout text is wrapped in <x> so its entry children parse as one document.
  std::string xml = "<x>" + textOfLayout(entry.layout()) + "</x>";
  size_t at = 0;
  auto document = XmlDocument::initWithReadIO([&](char* buffer, size_t length) {
    // Each read hands out at most what is left. Once the offset reaches the end, it returns 0 and
    // the parser sees the end of input.
    size_t n = std::min(length, xml.size() - at);
    std::memcpy(buffer, xml.data() + at, n);
    at += n;
    return n;
  });
  if (!document) return list;
  const Kdb4Node* meta = tree.meta();
  const Kdb4Node* binaries = meta ? meta->child("Binaries") : nullptr;
  for (XmlElement b = document->rootElement().firstChildElement(); b; b = b.nextSiblingElement()) {
    if (!b.hasName("Binary")) continue;
    std::string name = b.elementForName("Key").stringValue();
    XmlElement value = b.elementForName("Value");
    XmlNode ref = value.attributeForName("Ref");
    std::vector<uint8_t> bytes;
    const auto& inner = tree.innerBinaries();
    // When the tree has inner-header binaries, Ref is a position in them; an index past the end
    // leaves the bytes empty. Otherwise Ref is matched against the ID attributes kept under
    // Meta/Binaries.
    if (ref && !inner.empty()) {
      // KDBX 4: the position in the inner header.
      size_t index = std::stoul(ref.stringValue());
      if (index < inner.size()) {
        platform::SecretBytes plain = inner[index].data.reveal();
        bytes.assign(plain.data(), plain.data() + plain.size());
      }
    } else if (ref) {
      for (const auto& stored : binaries ? binaries->children : std::vector<Kdb4Node>()) {
        if (attributeIn(stored.attributes, "ID") != ref.stringValue()) continue;
        std::vector<uint8_t> text;
        // A stored binary may be kept as a secret, revealed here, or as plain text.
        Base64::decode(stored.secret ? std::string(stored.secret->revealText().view()) : stored.text, text);
        bytes = attributeIn(stored.attributes, "Compressed") == "True" ? gunzip(text) : text;
      }
    } else {
      Base64::decode(value.stringValue(), bytes);
    }
    list.emplace_back(name, std::move(bytes));
  }
  return list;
}

json snapshot(const Kdb4Tree& tree) { return groupSnapshot(tree, *tree.root()); }

std::string documentXml(Kdb4Tree& tree) {
  DataOutputStream out;
  // Protected values are encoded with a Salsa20 stream under a fixed 32-byte key, and the whole
  // document stays in memory.
  Salsa20RandomStream stream(std::vector<uint8_t>(32, 4));
  Kdb4Persist(tree, out, stream).persist();
  return std::string(out.data().begin(), out.data().end());
}

json snapshotOfDocument(const XmlElement& keePassFile) {
  // A missing recycle bin UUID is passed as "", which documentGroup never matches.
  XmlElement bin = keePassFile.elementForName("Meta").elementForName("RecycleBinUUID");
  XmlElement group = keePassFile.elementForName("Root").elementForName("Group");
  return documentGroup(group, keePassFile, bin ? bin.stringValue() : "");
}

// Recursive. An absent group name becomes "", as for entry fields.
json peerView(const json& tree) {
  json entries = json::array(), groups = json::array();
  for (auto& e : tree["entries"]) entries.push_back(peerEntry(e));
  for (auto& g : tree["groups"]) groups.push_back(peerView(g));
  return {{"uuid", tree["uuid"]}, {"name", orEmpty(tree["name"])}, {"entries", entries}, {"groups", groups}};
}

// The text is wrapped in single quotes, and each embedded quote becomes '\'' (close, escaped
// quote, reopen): it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::optional<std::string> runCommand(const std::string& command, int timeoutSeconds) {
  // The command runs under timeout through sh -c, and stderr is discarded. A command killed for
  // running too long therefore ends with a non-zero status.
  std::string full = "timeout " + std::to_string(timeoutSeconds) + " sh -c " + shellQuote(command) + " 2>/dev/null";
  FILE* pipe = ::popen(full.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int status = ::pclose(pipe);
  // The result is null when the status cannot be read, the process did not exit normally, or it
  // exited non-zero.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::filesystem::path makeTempDir(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("corvane-" + tag + "-XXXXXX")).string();
  // mkdtemp replaces XXXXXX in place inside pattern's buffer. Failure gives an empty path.
  char* made = ::mkdtemp(pattern.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool haveKeepassxc() {
  // The probe runs once per process, and later calls reuse the result.
  static const bool present = runCommand("command -v keepassxc-cli", 10).has_value();
  return present;
}

bool havePykeepass() {
  static const bool present = runCommand("/usr/bin/python3 -c 'import pykeepass'", 30).has_value();
  return present;
}

namespace {

// KDBX 4 keeps attachments in the inner header, which keepassxc-cli's XML
// export leaves out: each is fetched with attachment-export instead.
void exportAttachments(json& group, const std::string& path, const std::string& databaseOptions,
                       const std::filesystem::path& dir) {
  for (auto& entry : group["entries"]) {
    // Paths start at "" for the root, so a root entry is "/Title" and a subgroup's entry is
    // "/Sub/Title". The root group's own name is not part of them.
    std::string entryPath = path + "/" + orEmpty(entry["title"]);
    for (auto& attachment : entry["attachments"]) {
      auto out = dir / "attachment";
      // The previous output is removed first, so an earlier attachment's file is never read as
      // this one.
      std::filesystem::remove(out);
      std::string command = "keepassxc-cli attachment-export -q " + databaseOptions + " " + shellQuote(entryPath) +
                            " " + shellQuote(attachment["name"]) + " " + shellQuote(out.string()) + " < " +
                            shellQuote((dir / "password").string());
      // When an export fails, the size and hash from the XML are kept.
      if (!runCommand(command)) continue;
      std::ifstream in(out, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      attachment["size"] = bytes.size();
      attachment["sha256"] = hex(platform::Digest::sha256(bytes));
    }
  }
  for (auto& sub : group["groups"]) exportAttachments(sub, path + "/" + orEmpty(sub["name"]), databaseOptions, dir);
}

}  // namespace

std::optional<json> keepassxcView(const std::filesystem::path& file, const std::string& password,
                                  const std::optional<std::string>& keyfile) {
  auto dir = makeTempDir("kxc");
  // The password is fed to keepassxc-cli on stdin from a file, with a newline ending the line.
  writeText(dir / "password", password + "\n");
  std::string databaseOptions;
  if (keyfile) databaseOptions += "-k " + shellQuote(*keyfile) + " ";
  databaseOptions += shellQuote(file.string());
  auto out = runCommand("keepassxc-cli export -q -f xml " + databaseOptions + " < " +
                        shellQuote((dir / "password").string()));
  if (!out) {
    std::filesystem::remove_all(dir);
    return std::nullopt;
  }
  // The callback keeps its own offset as mutable state and returns 0 once all of the export has
  // been handed out.
  auto doc = XmlDocument::initWithReadIO([&, at = size_t{0}](char* buffer, size_t length) mutable {
    size_t n = std::min(length, out->size() - at);
    std::memcpy(buffer, out->data() + at, n);
    at += n;
    return n;
  });
  if (!doc) {
    std::filesystem::remove_all(dir);
    return std::nullopt;
  }
  json tree = snapshotOfDocument(doc->rootElement());
  // Attachments are fetched one by one only when the export has no Meta/Binaries element.
  if (!doc->rootElement().elementForName("Meta").elementForName("Binaries")) {
    exportAttachments(tree, "", databaseOptions, dir);
  }
  // The temporary directory is removed on every return path, success or not.
  std::filesystem::remove_all(dir);
  return peerView(tree);
}

std::optional<json> pykeepassView(const std::filesystem::path& file, const std::string& password,
                                  const std::optional<std::string>& keyfile) {
  auto dir = makeTempDir("pkp");
  // Unlike the keepassxc password file, this one has no trailing newline; the script is given its
  // path.
  writeText(dir / "password", password);
  std::string script = std::string(CORVANE_SOURCE_DIR) + "/tests/core/kdb4/pykeepass_view.py";
  std::string command = "/usr/bin/python3 " + shellQuote(script) + " " + shellQuote(file.string()) + " " +
                        shellQuote((dir / "password").string());
  if (keyfile) command += " " + shellQuote(*keyfile);
  auto out = runCommand(command);
  // The directory is removed before the output is checked, so a failed run leaves nothing behind.
  std::filesystem::remove_all(dir);
  if (!out) return std::nullopt;
  return json::parse(*out, nullptr, false);
}

}  // namespace corvane::test
