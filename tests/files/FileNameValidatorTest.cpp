/*
 * Runs the database file name rules over a table of names. check must return the expected problem,
 * or none. validate must throw a NamedException named "InvalidName" whose reason equals
 * reason(problem) exactly when check reports one, and must not throw otherwise. isDatabaseFileName
 * is checked on its own, without the other name rules.
 */
#include <gtest/gtest.h>

#include "files/FileNameValidator.h"
#include "platform/NamedException.h"

namespace corvane {
namespace {

using Problem = FileNameValidator::Problem;

TEST(FileNameValidator, Table) {
  struct Case {
    std::string name;
    std::optional<Problem> expected;
  };
  // 251 characters plus ".kdb" (255 in all) are accepted while 252 plus ".kdb" are TooLong. A
  // leading dot is reported as Hidden even where the extension rule would also fail, as the ".kdb"
  // and ".." rows show.
  const std::vector<Case> cases = {
      {"db.kdb", std::nullopt},
      {"db.kdbx", std::nullopt},
      {"Mein Tresor.KDBX", std::nullopt},
      {"日本語 🔑.kdb", std::nullopt},
      {"a.b.kdb", std::nullopt},
      {std::string(251, 'x') + ".kdb", std::nullopt},
      {"", Problem::Empty},
      {std::string(252, 'x') + ".kdb", Problem::TooLong},
      {"bad\xff.kdb", Problem::NotUtf8},
      {"over\xc0\xaflong.kdb", Problem::NotUtf8},
      {"sub/db.kdb", Problem::Slash},
      {"../db.kdb", Problem::Slash},
      {"/etc/passwd.kdb", Problem::Slash},
      {"line\nbreak.kdb", Problem::ControlCharacter},
      {"tab\t.kdb", Problem::ControlCharacter},
      {"del\x7f.kdb", Problem::ControlCharacter},
      {"c1\xc2\x85.kdb", Problem::ControlCharacter},
      {".hidden.kdb", Problem::Hidden},
      {".kdb", Problem::Hidden},
      {"..", Problem::Hidden},
      {"db.txt", Problem::NotDatabase},
      {"db.kdb.key", Problem::NotDatabase},
      {"kdb", Problem::NotDatabase},
      {"db.kdb ", Problem::NotDatabase},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileNameValidator::check(c.name), c.expected);
    if (c.expected) {
      try {
        FileNameValidator::validate(c.name);
        // Reached only if validate returned for a name that check rejected.
        ADD_FAILURE() << "accepted";
      } catch (const NamedException& e) {
        EXPECT_EQ(e.name(), "InvalidName");
        // The reason must be the very text reason gives for the same problem.
        EXPECT_EQ(e.reason(), FileNameValidator::reason(*c.expected));
      }
    } else {
      EXPECT_NO_THROW(FileNameValidator::validate(c.name));
    }
  }
}

TEST(FileNameValidator, ListingRule) {
  EXPECT_TRUE(FileNameValidator::isDatabaseFileName("a.KDB"));
  EXPECT_TRUE(FileNameValidator::isDatabaseFileName("a.kdbx"));
  EXPECT_FALSE(FileNameValidator::isDatabaseFileName(".download"));
  EXPECT_FALSE(FileNameValidator::isDatabaseFileName(".a.kdb"));
  // A forty-character name of hex digits with no extension is not listed as a database.
  EXPECT_FALSE(FileNameValidator::isDatabaseFileName("0123456789ABCDEF0123456789ABCDEF01234567"));
  // An extension that merely contains ".kdb" before ".key" does not count.
  EXPECT_FALSE(FileNameValidator::isDatabaseFileName("a.kdb.key"));
}

}  // namespace
}  // namespace corvane
