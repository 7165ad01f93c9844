#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/KdbPassword.h"
#include "core/kdb4/Kdb4Tree.h"
#include "core/kdb4/OutputStream.h"

namespace corvane {

// Saves a KDBX tree: header, then the document through gzip, hashed blocks
// and AES into memory, then the file replaced atomically. Every save draws
// new seeds, IV, protected-stream key and start bytes.
class Kdb4Writer {
 public:
  static constexpr uint64_t kDefaultRounds = 6000;
  static constexpr uint32_t kVersion = 0x00030000;
  static constexpr const char* kNewRootGroupName = "General";

  Kdb4Writer();

  // Raises "IOError"/"Failed to write file" when the file cannot be written
  // (the old file stays as it was), and the stream layers' failures.
  void persist(Kdb4Tree& tree, const std::string& file, const std::string& password,
               const std::optional<std::string>& keyfile);
  // The complete file as bytes, without writing it.
  std::vector<uint8_t> serialize(Kdb4Tree& tree, const std::string& password,
                                 const std::optional<std::string>& keyfile);
  // A new database with the default groups, saved without key file.
  void newFile(const std::string& file, const std::string& password) { newFile(file, password, std::nullopt); }
  // The same with a key file (used when a file exists at the path), so that
  // the database opens with the key file that lies beside it.
  void newFile(const std::string& file, const std::string& password, const std::optional<std::string>& keyfile);
  // The tree newFile saves.
  static std::unique_ptr<Kdb4Tree> newTree();

  void setProgressReport(KdbPassword::ProgressReport report) { progress_ = std::move(report); }
  // The round count a save of this tree uses: the default, or more when the file had more.
  static uint64_t roundsFor(const Kdb4Tree& tree);

  void writeHeader(OutputStream& stream) const;

 private:
  void drawRandomValues();
  static void writeHeaderField(OutputStream& stream, uint8_t headerId, const void* data, uint16_t length);

  std::array<uint8_t, 32> masterSeed_{};
  std::array<uint8_t, 32> transformSeed_{};
  uint64_t rounds_ = kDefaultRounds;
  std::array<uint8_t, 16> encryptionIv_{};
  std::array<uint8_t, 32> protectedStreamKey_{};
  std::array<uint8_t, 32> streamStartBytes_{};
  KdbPassword::ProgressReport progress_;
};

}  // namespace corvane
