#pragma once

#include <string>

namespace corvane {

// The alert text for a name the file-name check refuses; empty for a good name.
class FileNameMessage {
 public:
  static constexpr char kTitle[] = "Invalid File Name";
  static std::string forName(const std::string& name);
};

}  // namespace corvane
