#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/KdbReader.h"
#include "core/kdb4/Kdb4Tree.h"
#include "core/stream/WrapperNSData.h"
#include "platform/xml/XmlElement.h"

namespace corvane::test {

using nlohmann::json;

std::filesystem::path fixturesDir();
// The shared manifest, or null when the fixtures are not there.
const json* manifest();
// The KDBX 4 corpus's manifest (kdbx4/manifest.json), or null.
const json* kdbx4Manifest();
// The record of a file of the shared corpus; for the files the KDBX 4 corpus
// supersedes, its record there.
const json* manifestEntry(const std::string& file);

// A database opened the way the file manager opens one.
struct Opened {
  std::unique_ptr<WrapperNSData> data;
  std::unique_ptr<KdbReader> reader;
  Kdb4Tree& kdb4() const { return *static_cast<Kdb4Tree*>(reader->getKdbTree()); }
};
// Raises the reader's KdbFailure. keyfile: used when a file exists there.
Opened openDatabase(const std::filesystem::path& path, const std::string& password,
                    const std::optional<std::string>& keyfile);
Opened openBytes(std::vector<uint8_t> bytes, const std::string& password);

// The tree in the manifest's form: groups with uuid, name, icon,
// is_recycle_bin, times, entries, groups; entries with uuid, the five
// standard strings, icon, strings, history_count, history, attachments, times.
json snapshot(const Kdb4Tree& tree);
// The plain document a save of the tree writes, protected values enciphered
// with a fixed key stream (32 bytes of 4, Salsa20).
std::string documentXml(Kdb4Tree& tree);
// The same form read from a document alone (another program's XML export):
// the five strings are the last String of each standard key.
json snapshotOfDocument(const XmlElement& keePassFile);
// What every reader must agree on: names, uuids, the five strings (absent as
// ""), custom strings as an object, history passwords, attachments.
json peerView(const json& tree);

// The attachments' bytes of an entry, resolved through Meta/Binaries or,
// for KDBX 4, through the inner header's binaries.
std::vector<std::pair<std::string, std::vector<uint8_t>>> attachmentsOf(const Kdb4Entry& entry, const Kdb4Tree& tree);

// Runs a shell command with a time limit; returns its standard output, or nullopt on failure.
std::optional<std::string> runCommand(const std::string& command, int timeoutSeconds = 60);
std::filesystem::path makeTempDir(const std::string& tag);
// Writes text to a file (password files for the peers).
void writeText(const std::filesystem::path& path, const std::string& text);
std::string shellQuote(const std::string& text);

// The independent readers, reading a file we wrote: their view as peerView json, or nullopt.
std::optional<json> keepassxcView(const std::filesystem::path& file, const std::string& password,
                                  const std::optional<std::string>& keyfile);
std::optional<json> pykeepassView(const std::filesystem::path& file, const std::string& password,
                                  const std::optional<std::string>& keyfile);
bool haveKeepassxc();
bool havePykeepass();

}  // namespace corvane::test
