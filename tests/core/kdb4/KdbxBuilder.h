#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

// Builds KDBX files piece by piece, so each header field, block and byte of
// the payload can be set or damaged on purpose. Encryption and hashing use
// the platform primitives directly.
struct KdbxBuilder {
  using Bytes = std::vector<uint8_t>;
  static constexpr const char* kPassword = "builder";

  uint32_t signature2 = 0xB54BFB67;
  uint32_t version = 0x00030001;
  // Header fields in file order; defaults() fills the usual ones.
  std::vector<std::pair<uint8_t, Bytes>> fields;
  std::string xml =
      "<KeePassFile><Meta><RecycleBinUUID>AAAAAAAAAAAAAAAAAAAAAA==</RecycleBinUUID></Meta><Root><Group>"
      "<UUID>cm9vdC1ncm91cC0wMDAwMQ==</UUID><Name>Root</Name><IconID>48</IconID>"
      "<Entry><UUID>ZW50cnktMDAwMDAwMDAwMQ==</UUID><String><Key>Title</Key><Value>E</Value></String></Entry>"
      "</Group></Root></KeePassFile>";
  enum class Compression { None, Gzip, Zlib, GzipWithoutEnd } compression = Compression::Gzip;
  uint32_t blockSize = 1 << 20;
  uint32_t firstBlockIndex = 0;
  bool terminatorHashNonZero = false;
  // A block size claimed in place of the first block's real one (data left as is).
  std::optional<uint32_t> claimedFirstBlockSize;
  // Changes the plain payload (start bytes, blocks) before it is encrypted.
  std::function<void(Bytes& plain, const Bytes& document)> damagePlain;

  Bytes masterSeed = Bytes(32, 1), transformSeed = Bytes(32, 2), iv = Bytes(16, 3), streamKey = Bytes(32, 4),
        startBytes = Bytes(32, 5);
  uint64_t rounds = 1;

  KdbxBuilder();
  static Bytes le32(uint32_t v);
  static Bytes le64(uint64_t v);
  // Replaces (or appends) the field with that id.
  void set(uint8_t id, Bytes data);
  void remove(uint8_t id);

  // The compressed (or plain) document stream.
  Bytes document() const;
  // The plain payload: start bytes, then hashed blocks.
  Bytes plainPayload() const;
  Bytes header() const;
  Bytes build() const;
};

}  // namespace corvane::test
