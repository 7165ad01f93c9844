#pragma once

#include "cli/Command.h"

namespace corvane::cli {

// corvane-cli files [--documents DIR]: the database files the file list
// shows, one per line: name, format, modification time, catalogue version and
// "synchronized" or "local"/"not synchronized", separated by tabs. Files found
// on disk that the catalogue did not know are added to it, as the file list does.
class FilesCommand : public Command {
 public:
  std::string name() const override { return "files"; }
  std::string usage() const override { return "files [--documents DIR]"; }
  int run(const std::vector<std::string>& args) override;
};

}  // namespace corvane::cli
