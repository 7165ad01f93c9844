/*
 * Tests a pasteboard that holds text, counts changes and posts a change notification through the
 * default center, delivered on the main run loop. It can also mirror a desktop clipboard reached
 * through command-line clipboard programs. The desktop tests need Xvfb and the program under test,
 * and skip otherwise. They drive that program on a private virtual X display, with PATH narrowed
 * to the one program. Subprocess::run, which drives those programs, is tested last for feeding
 * input, capturing output, enforcing a time limit and failing to start.
 */
#include "platform/Pasteboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/FileDescriptor.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/Subprocess.h"
#include "TemporaryDirectory.h"
#include "support/VirtualDisplay.h"

extern char** environ;

namespace corvane::platform {
namespace {

TEST(Pasteboard, ChangeCountRisesOnEveryChangeAndNotifiesOnTheMainThread) {
  RunLoop& mainLoop = RunLoop::main();
  ASSERT_TRUE(RunLoop::isMainThread());
  // With nullptr there is no desktop clipboard, so the text lives only in this object and starts
  // empty with a count of zero.
  Pasteboard pasteboard(nullptr);
  EXPECT_FALSE(pasteboard.string());
  EXPECT_EQ(pasteboard.changeCount(), 0);

  int notifications = 0;
  bool allOnMain = true;
  int observer = 0;
  // Registered with this pasteboard as the sender, so only its changes are counted.
  NotificationCenter::defaultCenter().addObserver(&observer, kPasteboardChangedNotification, &pasteboard,
                                                  [&](const Notification&) {
                                                    ++notifications;
                                                    allOnMain = allOnMain && RunLoop::isMainThread();
                                                  });
  pasteboard.setString("secret", true);
  EXPECT_EQ(notifications, 1) << "a change on the main thread notifies at once";
  pasteboard.setString("secret");
  // The count is 2 after two sets, although the text did not change.
  EXPECT_EQ(pasteboard.changeCount(), 2) << "setting the same text is a change too";
  EXPECT_EQ(pasteboard.string(), "secret");

  // The clipboard clearing writes from a background thread; the notification still arrives on the main thread.
  std::thread clearer([&] {
    // Reads the count, then clears only if the count is unchanged, so text set in between would
    // not be wiped.
    int64_t seen = pasteboard.changeCount();
    if (pasteboard.changeCount() == seen) pasteboard.setString("");
  });
  clearer.join();
  // runUntil pumps the main loop until the predicate holds or 5 seconds pass; the queued
  // notification is delivered there, raising notifications to 3.
  EXPECT_TRUE(mainLoop.runUntil([&] { return notifications == 3; }, 5.0));
  EXPECT_TRUE(allOnMain);
  EXPECT_EQ(pasteboard.string(), "");
  EXPECT_EQ(pasteboard.changeCount(), 3);
  // The default center is process-wide, so the observer must be removed before the locals its
  // callback captured by reference go away.
  NotificationCenter::defaultCenter().removeObserver(&observer);
}

using test::EnvironmentScope;
using test::VirtualDisplay;

// Holds the program's name, as looked up on PATH and reported by kind(), and the full argument
// lists that copy from stdin and paste to stdout.
struct ClipboardProgram {
  const char* name;
  std::vector<std::string> copyCommand, pasteCommand;
};

class DesktopPasteboard : public ::testing::TestWithParam<ClipboardProgram> {};

TEST_P(DesktopPasteboard, MirrorsChangesAndNoticesOtherPrograms) {
  const ClipboardProgram& program = GetParam();
  if (!Subprocess::findExecutable("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/packages/platform.txt)";
  auto binary = Subprocess::findExecutable(program.name);
  if (!binary) GTEST_SKIP() << program.name << " is not installed (scripts/packages/platform.txt)";
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";

  // Only this program on PATH, so detection has to pick it.
  TemporaryDirectory bin;
  // A symlink in a private folder makes the one program findable by name.
  std::filesystem::create_symlink(*binary, bin.path() + "/" + program.name);
  EnvironmentScope display("DISPLAY", x.display().c_str());
  // WAYLAND_DISPLAY is unset and DISPLAY points at the virtual server, so only the X11 display is
  // offered.
  EnvironmentScope wayland("WAYLAND_DISPLAY", nullptr);
  EnvironmentScope path("PATH", bin.path().c_str());

  auto desktop = DesktopClipboard::detect();
  ASSERT_TRUE(desktop);
  EXPECT_EQ(desktop->kind(), program.name);
  Pasteboard pasteboard(std::move(desktop));

  pasteboard.setString("correct horse battery staple", true);
  // The third argument asks for stdout to be captured; the paste command must show the text set
  // just above.
  auto pasted = Subprocess::run(program.pasteCommand, "", true, 5.0);
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->output, "correct horse battery staple");
  int64_t count = pasteboard.changeCount();
  // Reading the count has no side effect on it.
  EXPECT_EQ(pasteboard.changeCount(), count) << "looking is not a change";

  // Another program copies: the count rises and the text is theirs.
  auto copied = Subprocess::run(program.copyCommand, "from elsewhere \xE2\x9C\x93", false, 5.0);
  ASSERT_TRUE(copied);
  ASSERT_EQ(copied->exitStatus, 0);
  // The copying program's background process takes the selection a moment after it returns.
  for (int i = 0; i < 200; ++i) {
    auto now = Subprocess::run(program.pasteCommand, "", true, 5.0);
    if (now && now->output == "from elsewhere \xE2\x9C\x93") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(pasteboard.string(), "from elsewhere \xE2\x9C\x93");
  // Reading the string noticed the outside change and raised the count by exactly one.
  EXPECT_EQ(pasteboard.changeCount(), count + 1);

  // Clearing empties the desktop clipboard too.
  pasteboard.setString("");
  pasted = Subprocess::run(program.pasteCommand, "", true, 5.0);
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->output, "");
  EXPECT_EQ(pasteboard.changeCount(), count + 2);
  RunLoop::main().runOnce(0);  // deliver nothing stale to later tests
}

// The last argument names each instance after its program, so results read as
// X11/DesktopPasteboard.MirrorsChangesAndNoticesOtherPrograms/xclip.
INSTANTIATE_TEST_SUITE_P(
    X11, DesktopPasteboard,
    ::testing::Values(ClipboardProgram{"xclip",
                                       {"xclip", "-selection", "clipboard", "-in"},
                                       {"xclip", "-selection", "clipboard", "-out"}},
                      ClipboardProgram{"xsel", {"xsel", "--clipboard", "--input"}, {"xsel", "--clipboard", "--output"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Subprocess, FeedsInputCollectsOutputAndBoundsTime) {
  // 200000 bytes is more than a pipe usually buffers, so the input must be written while the
  // output is read, or both sides would stall.
  auto echoed = Subprocess::run({"cat"}, std::string(200000, 'x'), true, 5.0);
  ASSERT_TRUE(echoed);
  EXPECT_EQ(echoed->exitStatus, 0);
  EXPECT_EQ(echoed->output.size(), 200000u);

  auto start = std::chrono::steady_clock::now();
  auto slow = Subprocess::run({"sleep", "10"}, "", false, 0.2);
  ASSERT_TRUE(slow);
  // Exit status -1 marks a run stopped at the 0.2-second limit. The three-second bound shows the
  // call did not wait for sleep to finish.
  EXPECT_EQ(slow->exitStatus, -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  // A helper that exits without reading its input must not take the program down with SIGPIPE.
  auto early = Subprocess::run({"true"}, std::string(1 << 20, 'x'), false, 5.0);
  ASSERT_TRUE(early);
  EXPECT_EQ(early->exitStatus, 0);

  // A program that cannot be found gives an empty result rather than a status.
  EXPECT_FALSE(Subprocess::run({"corvane-no-such-program"}, "", false, 1.0));
}

}  // namespace
}  // namespace corvane::platform
