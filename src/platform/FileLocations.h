#pragma once

#include <optional>
#include <string>

namespace corvane::platform {

// Where the program keeps its files. The locations follow the XDG base
// directory rules; front ends may point the documents directory elsewhere
// (their --documents option) and tests always do.
class FileLocations {
 public:
  // The documents directory: the override when one is set, else
  // $XDG_DATA_HOME/corvane/Documents, else ~/.local/share/corvane/Documents.
  // Not created here; its owner creates it when needed.
  static std::string documentsDirectory();
  // Process-wide; an empty optional goes back to the default location.
  static void setDocumentsDirectory(std::optional<std::string> path);

  // The program's own data: $XDG_DATA_HOME/corvane, else
  // ~/.local/share/corvane (work files that must not sit in a shared /tmp).
  // Not created here.
  static std::string dataDirectory();

  // $XDG_CONFIG_HOME/corvane, else ~/.config/corvane.
  static std::string configurationDirectory();

  // $TMPDIR when it names a folder, else /tmp.
  static std::string temporaryDirectory();

  // The installed program's resources (icons, help and about pages): the
  // override when one is set, else share/corvane/resources beside the
  // program's bin folder, else the installation prefix's, else the source
  // tree's resources folder (a program run from its build folder).
  static std::string resourcesDirectory();
  static void setResourcesDirectory(std::optional<std::string> path);

  // The user's home folder: $HOME, else the password database's entry.
  static std::string homeDirectory();
};

}  // namespace corvane::platform
