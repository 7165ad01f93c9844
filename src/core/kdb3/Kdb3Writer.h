#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/KdbPassword.h"
#include "core/kdb3/Kdb3Tree.h"

namespace corvane {

// Saves a KDB 1.x tree with fresh seeds and IV, replacing the file atomically.
// One writer serves one save.
class Kdb3Writer {
 public:
  static constexpr uint32_t kDefaultRounds = 600;
  static constexpr uint32_t kHeaderSize = 124;

  // Raises "IOError"/"WriteFile" when the file cannot be written (the old file
  // stays as it was) and "EncryptError" when encryption fails.
  void persist(Kdb3Tree& tree, const std::string& file, const std::string& password,
               const std::optional<std::string>& keyfile);
  // A new database holding one group named "Internet".
  void newFile(const std::string& file, const std::string& password, const std::optional<std::string>& keyfile);

  void setProgressReport(KdbPassword::ProgressReport report) { progress_ = std::move(report); }

  static uint32_t numOfGroups(const Kdb3Group& group);
  // Visible and meta-stream entries of the group and everything below it.
  static uint32_t numOfEntries(const Kdb3Group& group);

 private:
  // Fresh seeds; at least 600 rounds, more when the file already had more.
  void initKdbPassword(uint64_t rounds);
  void writeHeader(const Kdb3Group& root, std::vector<uint8_t>& data);

  std::array<uint8_t, kHeaderSize> header_{};
  std::array<uint8_t, 16> encryptionIV_{};
  KdbPassword password_;
  KdbPassword::ProgressReport progress_;
};

}  // namespace corvane
