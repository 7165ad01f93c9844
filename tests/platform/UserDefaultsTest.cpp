/*
 * Tests for UserDefaults check a plist-backed key-value store kept inside a temporary directory.
 * They cover defaults for absent keys, a round trip of each value type through the file,
 * conversions between types, values the file cannot hold, recovery from a damaged file, writes
 * that survive a killed writer, and how the shared standard store and its default path are chosen.
 * The fixture sends log output into logLines_ so tests can check what was logged, and TearDown
 * resets the sink so later tests do not log into a destroyed fixture. A store writes on
 * synchronize() or when destroyed, so a new UserDefaults on the same path reads what an earlier
 * one left.
 */
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/FileLocations.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "TemporaryDirectory.h"

namespace corvane::platform {
namespace {

class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // If mkdtemp failed the path is empty, and the settings path would then point under the
    // filesystem root.
    ASSERT_FALSE(dir_.path().empty());
    // The settings file sits one folder below the temporary directory, so saving must create that
    // folder.
    path_ = dir_.path() + "/corvane/settings.plist";
    setLogSink([this](std::string_view line) { logLines_.emplace_back(line); });
  }
  void TearDown() override { setLogSink({}); }

  void writeRaw(const std::string& text) {
    FileSystem::createDirectory(dir_.path() + "/corvane", true);
    std::ofstream(path_) << text;
  }
  std::string readRaw() {
    auto bytes = FileSystem::contentsAtPath(path_);
    // A missing file reads as an empty string.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  TemporaryDirectory dir_;
  std::string path_;
  std::vector<std::string> logLines_;
};

TEST_F(UserDefaultsTest, AbsentValuesReadAsThePlatformDefaults) {
  UserDefaults store(path_);
  EXPECT_EQ(store.integerForKey("timeout"), 0);
  EXPECT_FALSE(store.boolForKey("flag"));
  EXPECT_EQ(store.doubleForKey("real"), 0.0);
  EXPECT_FALSE(store.stringForKey("dropbox_folder"));
  EXPECT_FALSE(store.dataForKey("kfiles"));
  EXPECT_FALSE(store.dictionaryForKey("kDropboxSavedCredentialsKey"));
  EXPECT_FALSE(store.arrayForKey("list"));
  // Reading absent keys must leave the disk untouched.
  EXPECT_FALSE(FileSystem::fileExistsAtPath(path_)) << "reading created the file";
}

TEST_F(UserDefaultsTest, WrittenStoreReadsBackEqual) {
  PropertyListValue::Data blob{0, 1, 2, 0xFF};
  PropertyListValue::Dictionary credentials{{"kOAuthCredentialAccessToken", "token"},
                                            {"kOAuthCredentialAccessTokenSecret", "secret"}};
  {
    UserDefaults store(path_);
    store.setString("dropbox_folder", "/Crypted");
    store.setInteger("timeout", 200000000);
    // 2^40 + 5 needs more than 32 bits, so this checks that integers keep their full 64-bit width.
    store.setInteger("big", (int64_t{1} << 40) + 5);
    store.setInteger("negative", -7);
    store.setBool("flag", true);
    store.setDouble("real", 2.5);
    store.setData("kfiles", blob);
    store.setDictionary("kDropboxSavedCredentialsKey", credentials);
    store.setArray("list", {1, "two"});
    store.setString("gone", "x");
    // A key removed after being set leaves no trace in the file.
    store.removeObjectForKey("gone");
    ASSERT_TRUE(store.synchronize());
  }
  struct stat st{};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // The saved file must be readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  UserDefaults store(path_);
  EXPECT_EQ(store.stringForKey("dropbox_folder"), "/Crypted");
  EXPECT_EQ(store.integerForKey("timeout"), 200000000);
  EXPECT_EQ(store.integerForKey("big"), (int64_t{1} << 40) + 5);
  EXPECT_EQ(store.integerForKey("negative"), -7);
  EXPECT_TRUE(store.boolForKey("flag"));
  EXPECT_EQ(store.doubleForKey("real"), 2.5);
  EXPECT_EQ(store.dataForKey("kfiles"), blob);
  EXPECT_EQ(store.dictionaryForKey("kDropboxSavedCredentialsKey"), credentials);
  EXPECT_EQ(store.arrayForKey("list"), (PropertyListValue::Array{1, "two"}));
  EXPECT_FALSE(store.objectForKey("gone"));
}

TEST_F(UserDefaultsTest, UnsavedChangesAreWrittenWhenTheStoreGoesAway) {
  { UserDefaults(path_).setInteger("clipboard", 30); }
  EXPECT_EQ(UserDefaults(path_).integerForKey("clipboard"), 30);
}

TEST_F(UserDefaultsTest, ValuesConvertBetweenTypesAsThePlatformDoes) {
  UserDefaults store(path_);
  struct Case {
    PropertyListValue stored;
    int64_t integer;
    bool boolean;
    std::optional<std::string> string;
  };
  // Strings give integers from their leading number after spaces ("42abc" → 42, "  -17" → -17),
  // INT64_MAX when the number is too large and 0 when there is none; as booleans, YES, true and
  // nonzero numbers read true and "no" reads false; 2.9 prints with 17 significant digits; data
  // and arrays give 0, false and no string.
  const Case cases[] = {
      {PropertyListValue("42abc"), 42, true, "42abc"},
      {PropertyListValue("  -17"), -17, true, "  -17"},
      {PropertyListValue("YES"), 0, true, "YES"},
      {PropertyListValue("true"), 0, true, "true"},
      {PropertyListValue("no"), 0, false, "no"},
      {PropertyListValue("007"), 7, true, "007"},
      {PropertyListValue("99999999999999999999"), INT64_MAX, true, "99999999999999999999"},
      {PropertyListValue(int64_t{300}), 300, true, "300"},
      {PropertyListValue(0), 0, false, "0"},
      {PropertyListValue(2.9), 2, true, "2.8999999999999999"},
      {PropertyListValue(true), 1, true, "1"},
      {PropertyListValue(PropertyListValue::Data{1}), 0, false, std::nullopt},
      {PropertyListValue(PropertyListValue::Array{}), 0, false, std::nullopt},
  };
  for (const auto& c : cases) {
    store.setObject("key", c.stored);
    // The failure message shows the stored type as a number.
    EXPECT_EQ(store.integerForKey("key"), c.integer) << static_cast<int>(c.stored.type());
    EXPECT_EQ(store.boolForKey("key"), c.boolean) << static_cast<int>(c.stored.type());
    EXPECT_EQ(store.stringForKey("key"), c.string) << static_cast<int>(c.stored.type());
  }
  // Typed getters never hand out a value of another kind.
  store.setString("key", "text");
  EXPECT_FALSE(store.dataForKey("key"));
  EXPECT_FALSE(store.dictionaryForKey("key"));
}

TEST_F(UserDefaultsTest, RefusesValuesTheFileCannotCarry) {
  UserDefaults store(path_);
  // "\xFF\x01" is not valid UTF-8, so the store refuses it, reports false and keeps nothing under
  // the key.
  EXPECT_FALSE(store.setObject("bad", std::string("\xFF\x01")));
  EXPECT_FALSE(store.objectForKey("bad"));
  store.setString("good", "ok");
  // A refused value does not stop the rest from being saved.
  EXPECT_TRUE(store.synchronize());
}

TEST_F(UserDefaultsTest, DamagedFileStartsEmptyAndIsKeptUntilASetterRuns) {
  // The three cases are cut-off XML, text that is no plist at all, and a plist whose root is an
  // array instead of a dictionary.
  const char* damaged[] = {"<plist><dict><key>a</key>", "garbage", "<plist><array/></plist>"};
  for (const char* content : damaged) {
    logLines_.clear();
    writeRaw(content);
    {
      UserDefaults store(path_);
      EXPECT_FALSE(store.objectForKey("a"));
      // Each damaged file must log exactly one line, and that line must mention "damaged".
      ASSERT_EQ(logLines_.size(), 1u) << content;
      EXPECT_NE(logLines_[0].find("damaged"), std::string::npos) << logLines_[0];
      store.synchronize();  // nothing was set: nothing may be written
    }
    // Loading a damaged file and synchronizing without changes must leave its bytes as they were.
    EXPECT_EQ(readRaw(), content) << "the damaged file was overwritten before a setter ran";

    {
      UserDefaults store(path_);
      store.setString("dropbox_folder", "/Crypted");
      EXPECT_TRUE(store.synchronize());
    }
    EXPECT_EQ(UserDefaults(path_).stringForKey("dropbox_folder"), "/Crypted");
    // Once a setter has run, saving puts the damaged content aside at path + ".damaged" and then
    // writes the new file.
    auto aside = FileSystem::contentsAtPath(path_ + ".damaged");
    ASSERT_TRUE(aside);
    EXPECT_EQ(std::string(aside->begin(), aside->end()), content);
    // Both files are removed so the next damaged content starts from nothing.
    FileSystem::removeItem(path_);
    FileSystem::removeItem(path_ + ".damaged");
  }
}

TEST_F(UserDefaultsTest, CrashWhileWritingLeavesTheOldOrTheNewFile) {
  // Each blob is 64 KiB, so a write lasts long enough for some kills to land in the middle of it.
  PropertyListValue::Data oldBlob(1 << 16, 0x11), newBlob(1 << 16, 0x22);
  {
    UserDefaults store(path_);
    store.setData("kfiles", oldBlob);
    ASSERT_TRUE(store.synchronize());
  }
  // Children start writing a new store and are killed at varying moments.
  int sawOld = 0, sawNew = 0;
  // Twelve children, each killed after 0, 5, … 55 ms.
  for (int i = 0; i < 12; ++i) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child writes the new blob and leaves through _exit, skipping the parent's test-framework
    // teardown.
    if (child == 0) {
      UserDefaults store(path_);
      store.setData("kfiles", newBlob);
      store.synchronize();
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * i));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    UserDefaults store(path_);
    auto blob = store.dataForKey("kfiles");
    // After any kill the file must still load and hold the blob, either the old one or the new
    // one, never a mix and never nothing.
    ASSERT_TRUE(blob) << "iteration " << i << ": the store lost its value";
    if (*blob == oldBlob) {
      ++sawOld;
    } else {
      ASSERT_EQ(*blob, newBlob) << "iteration " << i;
      ++sawNew;
    }
    // The old blob is put back so each iteration starts from the same file.
    if (*blob == newBlob) {
      store.setData("kfiles", oldBlob);
      store.synchronize();
    }
  }
  EXPECT_EQ(sawOld + sawNew, 12);
  // sawOld counts kills that landed before the new file took the old one's place; it is recorded,
  // not asserted.
  RecordProperty("killedBeforeRename", sawOld);
}

TEST_F(UserDefaultsTest, StandardStoreFollowsTheGivenPath) {
  UserDefaults& standard = UserDefaults::standardUserDefaults();
  // standard was taken before the path changed; setting the path changes that same object, as the
  // path check shows.
  UserDefaults::setStandardUserDefaultsPath(path_);
  EXPECT_EQ(standard.path(), path_);
  standard.setString("dropbox_folder", "/Elsewhere");
  EXPECT_TRUE(standard.synchronize());
  EXPECT_EQ(UserDefaults(path_).stringForKey("dropbox_folder"), "/Elsewhere");

  std::string second = dir_.path() + "/second.plist";
  standard.setInteger("timeout", 10);  // unsaved: written to the first file on re-pointing
  UserDefaults::setStandardUserDefaultsPath(second);
  // After re-pointing, standard reads the second file, which has no dropbox_folder.
  EXPECT_FALSE(standard.stringForKey("dropbox_folder"));
  EXPECT_EQ(UserDefaults(path_).integerForKey("timeout"), 10);
  UserDefaults::setStandardUserDefaultsPath(std::nullopt);
  // nullopt returns the store to the default location.
  EXPECT_EQ(standard.path(), UserDefaults::defaultPath());
}

TEST_F(UserDefaultsTest, DefaultPathFollowsXdgConfigHome) {
  // The variable is saved here and restored at the end, so later tests see the environment
  // unchanged.
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  std::string restore = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  // An absolute XDG_CONFIG_HOME is the config root: dir/corvane/settings.plist, which equals
  // path_.
  EXPECT_EQ(UserDefaults::defaultPath(), path_);
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  // A relative value is ignored and the path falls back to ~/.config.
  EXPECT_EQ(UserDefaults::defaultPath(), FileLocations::homeDirectory() + "/.config/corvane/settings.plist");
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace corvane::platform
