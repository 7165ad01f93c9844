#pragma once

#include "cli/DatabaseCommand.h"
#include "cli/JsonWriter.h"

namespace corvane::cli {

// corvane-cli dump DB: the whole tree as JSON, in model order.
class DumpCommand : public DatabaseCommand {
 public:
  std::string name() const override { return "dump"; }
  std::string usage() const override { return "dump [--keyfile FILE] [--documents DIR] [--remote [--cached]] DB"; }

  // The JSON text of a loaded database.
  static std::string toJson(const OpenDatabase& db);

 protected:
  int runOn(OpenDatabase& db, const Arguments& args) override;

 private:
  static void writeGroup(JsonWriter& json, const KdbGroup& group);
  static void writeEntry(JsonWriter& json, const KdbEntry& entry);
};

}  // namespace corvane::cli
