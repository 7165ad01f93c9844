#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/ProtectedValue.h"
#include "platform/SecretAllocator.h"
#include "platform/SecretBytes.h"
#include "platform/SecretText.h"

namespace corvane::platform {
namespace {

TEST(SecretText, HoldsTextWithoutInlineBuffer) {
  SecretText text("abc");
  // No byte of the value lives inside the object itself.
  const auto* object = reinterpret_cast<const char*>(&text);
  EXPECT_TRUE(text.c_str() < object || text.c_str() >= object + sizeof text);
  text.append("dé");
  EXPECT_EQ(text.view(), "abcdé");
  text.popCharacter();
  EXPECT_EQ(text.view(), "abcd");
  EXPECT_STREQ(text.c_str(), "abcd");
  SecretText moved = std::move(text);
  EXPECT_EQ(moved.view(), "abcd");
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(moved.equals("abcd"));
  EXPECT_FALSE(moved.equals("abce"));
  EXPECT_FALSE(moved.equals("abc"));
}

TEST(SecretBytes, CloneAndConstantTimeEquality) {
  const uint8_t raw[] = {1, 2, 3, 4};
  SecretBytes a{std::span<const uint8_t>(raw)};
  SecretBytes b = a.clone();
  EXPECT_TRUE(a == b);
  b[3] = 5;
  EXPECT_FALSE(a == b);
  b.resize(2);
  EXPECT_FALSE(a == b);
  a.clear();
  EXPECT_TRUE(a.empty());
}

// The process's locked memory in kB, as the kernel counts it.
long lockedKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Two fresh pages of their own, so nothing else in the process shares them.
class FreshPages {
 public:
  FreshPages() : size_(2 * static_cast<size_t>(::sysconf(_SC_PAGESIZE))) {
    void* mapped = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
  }
  ~FreshPages() {
    if (base_) ::munmap(base_, size_);
  }
  FreshPages(const FreshPages&) = delete;
  FreshPages& operator=(const FreshPages&) = delete;
  char* at(size_t offset) const { return base_ + offset; }
  size_t pageSize() const { return size_ / 2; }

 private:
  size_t size_;
  char* base_;
};

TEST(SecretMemory, PageStaysLockedWhileAnySecretOnItLives) {
  FreshPages pages;
  ASSERT_NE(pages.at(0), nullptr);
  const long before = lockedKilobytes();
  const long pageKb = static_cast<long>(pages.pageSize() / 1024);
  lockMemory(pages.at(0), 16);
  if (lockedKilobytes() == before) {
    GTEST_SKIP() << "mlock has no effect here (RLIMIT_MEMLOCK 0, or a sanitizer build, whose mlock does nothing)";
  }
  EXPECT_EQ(lockedKilobytes(), before + pageKb);

  // A second secret on the same page, then the first one goes.
  lockMemory(pages.at(64), 16);
  unlockMemory(pages.at(0), 16);
  EXPECT_EQ(lockedKilobytes(), before + pageKb) << "freeing one secret unlocked its neighbour's page";
  unlockMemory(pages.at(64), 16);
  EXPECT_EQ(lockedKilobytes(), before) << "the last secret on a page unlocks it";

  // A secret across the page boundary holds both pages; one on the second page outlives it.
  lockMemory(pages.at(pages.pageSize() - 8), 16);
  lockMemory(pages.at(pages.pageSize() + 100), 16);
  EXPECT_EQ(lockedKilobytes(), before + 2 * pageKb);
  unlockMemory(pages.at(pages.pageSize() - 8), 16);
  EXPECT_EQ(lockedKilobytes(), before + pageKb);
  unlockMemory(pages.at(pages.pageSize() + 100), 16);
  EXPECT_EQ(lockedKilobytes(), before);
}

TEST(ProtectedValue, KeepsOnlyCiphertextAndRevealsThePlainValue) {
  const std::string plain = "correct horse battery staple";
  ProtectedValue value = ProtectedValue::seal(plain);
  EXPECT_EQ(value.size(), plain.size());
  EXPECT_EQ(value.revealText().view(), plain);

  // Two seals of the same text differ (own nonce each) yet compare equal.
  ProtectedValue again = ProtectedValue::seal(plain);
  EXPECT_TRUE(value.equals(again));
  EXPECT_FALSE(value.equals(ProtectedValue::seal(std::string_view("other"))));

  ProtectedValue copy = value;
  EXPECT_EQ(copy.revealText().view(), plain);
  EXPECT_TRUE(ProtectedValue().empty());
  EXPECT_EQ(ProtectedValue().revealText().view(), "");
}

}  // namespace
}  // namespace corvane::platform
