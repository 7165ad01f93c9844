/*
 * Saves an opened database back unchanged through OpenDatabase::save.
 */
#include "cli/ResaveCommand.h"

namespace corvane::cli {

int ResaveCommand::runOn(OpenDatabase& db, const Arguments&) {
  db.save();
  return kExitOk;
}

}  // namespace corvane::cli
