// Terminator reads without a socket: the bytes arrive in the chunks a table
// gives, and every case runs with and without read-ahead.
#include "webserver/ReadBuffer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace corvane {
namespace {

// A stream that has delivered the chunks up to `arrived`; asking for more
// than that is EAGAIN, as on a non-blocking socket.
class ScriptedStream {
 public:
  // Chunks stay held back until arrive() moves them into pending_, so a fill only ever sees the
  // bytes that have arrived so far.
  explicit ScriptedStream(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  // Appends the next scripted chunk to the bytes not yet handed out. It returns false once every
  // chunk has arrived, which is how readAll knows the stream has nothing more.
  bool arrive() {
    if (arrived_ == chunks_.size()) return false;
    pending_ += chunks_[arrived_++];
    return true;
  }
  ReadBuffer::Receive receive() {
    // The callback captures this, so it must not outlive the stream. It hands out at most length
    // bytes from the front of pending_, and when pending_ is empty it returns -1 with errno
    // EAGAIN. It never returns 0, so end of stream is never reported here.
    return [this](uint8_t* into, size_t length) -> long {
      if (pending_.empty()) {
        errno = EAGAIN;
        return -1;
      }
      size_t n = std::min(length, pending_.size());
      std::memcpy(into, pending_.data(), n);
      pending_.erase(0, n);
      return static_cast<long>(n);
    };
  }

 private:
  std::vector<std::string> chunks_;
  size_t arrived_ = 0;
  std::string pending_;
};

// A maxLength of -1 is what every uncapped read here passes. The packet's buffer is left empty for
// the ReadBuffer to fill.
ReadPacket terminatorRead(const std::string& term, long maxLength = -1) {
  ReadPacket packet;
  packet.term.assign(term.begin(), term.end());
  packet.maxLength = maxLength;
  return packet;
}

// Reads terminated lines until the stream has nothing more.
std::vector<std::string> readAll(const std::string& term, std::vector<std::string> chunks, bool readAhead) {
  ScriptedStream stream(std::move(chunks));
  ReadBuffer buffer(readAhead);
  std::vector<std::string> reads;
  ReadPacket packet = terminatorRead(term);
  // The first chunk is made available before the first fill, so the loop always starts with data
  // pending.
  stream.arrive();
  for (;;) {
    // Each turn passes a fresh receive callback. When fill is not done, the loop lets the next
    // chunk arrive and tries again.
    auto outcome = buffer.fill(packet, stream.receive());
    EXPECT_FALSE(outcome.error);
    if (outcome.done) {
      // The read is the first bytesDone bytes of packet.buffer, not the whole buffer.
      reads.emplace_back(packet.buffer.begin(), packet.buffer.begin() + static_cast<long>(packet.bytesDone));
      // Each line gets a new packet, so nothing from the finished read carries over. Bytes past
      // the terminator must stay inside the ReadBuffer for the next packet, as the case "bytes
      // after the terminator wait for the next read" checks.
      packet = terminatorRead(term);
    } else if (!stream.arrive()) {
      // An unfinished line with no chunk left is dropped, which is why "no terminator yet" expects
      // no reads.
      break;
    }
  }
  return reads;
}

struct SplitCase {
  const char* name;
  std::string term;
  std::vector<std::string> chunks;
  std::vector<std::string> reads;
};

// Each case gives the terminator, the chunks in arrival order, and the reads expected. In
// "terminator overlapping itself" the term is "aab" and the stream is "aa" then "ab". The third
// 'a' breaks the match "aa?", yet the terminator starts at the second 'a', so the only read is
// "aaab".
const SplitCase kSplitCases[] = {
    {"two lines in one chunk", "\r\n", {"GET / HTTP/1.1\r\nHost: x\r\n"}, {"GET / HTTP/1.1\r\n", "Host: x\r\n"}},
    {"CR and LF apart", "\r\n", {"split\r", "\n"}, {"split\r\n"}},
    {"blank line split after CR", "\r\n\r\n", {"a\r\n\r", "\n"}, {"a\r\n\r\n"}},
    {"blank line split after the first CR", "\r\n\r\n", {"a\r", "\n\r\n"}, {"a\r\n\r\n"}},
    {"blank line split in the middle", "\r\n\r\n", {"a\r\n", "\r\n"}, {"a\r\n\r\n"}},
    {"false start of the terminator", "\r\n\r\n", {"a\r\n\rb\r\n\r", "\n"}, {"a\r\n\rb\r\n\r\n"}},
    {"terminator overlapping itself", "aab", {"aa", "ab"}, {"aaab"}},
    {"one byte at a time", "\r\n", {"o", "k", "\r", "\n", "n", "o", "\r", "\n"}, {"ok\r\n", "no\r\n"}},
    {"bytes after the terminator wait for the next read", "\r\n", {"one\r\ntwo\r\nthr", "ee\r\n"},
     {"one\r\n", "two\r\n", "three\r\n"}},
    {"no terminator yet", "\r\n", {"half a line"}, {}},
};

class SplitTerminator : public ::testing::TestWithParam<bool> {};

// GetParam() is the read-ahead flag, so every table case must give identical reads both with and
// without it.
TEST_P(SplitTerminator, EveryCaseGivesTheSameReads) {
  for (const auto& c : kSplitCases) {
    EXPECT_EQ(readAll(c.term, c.chunks, GetParam()), c.reads) << c.name;
  }
}

// Every place a request head can be cut in two gives the same reads.
TEST_P(SplitTerminator, EverySplitPointOfAHead) {
  const std::string head = "GET /x HTTP/1.1\r\nHost: a\r\n\r\nBODY\r\n\r\n";
  // The cut runs from 1 to size-1, so both parts are nonempty. The head's first read is 28 bytes
  // (17 + 9 + 2), so at = 28 cuts exactly between the two reads, and at = 27 cuts inside the blank
  // line.
  for (size_t at = 1; at < head.size(); ++at) {
    auto reads = readAll("\r\n\r\n", {head.substr(0, at), head.substr(at)}, GetParam());
    EXPECT_EQ(reads, (std::vector<std::string>{"GET /x HTTP/1.1\r\nHost: a\r\n\r\n", "BODY\r\n\r\n"})) << at;
  }
}

// ::testing::Bool() runs each TEST_P twice, with read-ahead false and true.
INSTANTIATE_TEST_SUITE_P(ReadAhead, SplitTerminator, ::testing::Bool());

TEST(ReadBuffer, CapLengthReadAllAndEndOfStream) {
  for (bool readAhead : {false, true}) {
    SCOPED_TRACE(readAhead);
    {
      // The 15 bytes hold no terminator, so a cap of 8 stops the fill at exactly 8 bytes with
      // maxedOut set and done unset.
      ScriptedStream stream({"no end in sight"});
      stream.arrive();
      ReadBuffer buffer(readAhead);
      ReadPacket packet = terminatorRead("\r\n", 8);
      auto outcome = buffer.fill(packet, stream.receive());
      EXPECT_TRUE(outcome.maxedOut);
      EXPECT_FALSE(outcome.done);
      EXPECT_EQ(packet.bytesDone, 8u);
    }
    {
      ScriptedStream stream({"abcdefgh"});
      stream.arrive();
      ReadBuffer buffer(readAhead);
      // With no terminator, a 5-byte buffer and maxLength 5, the packet is a fixed-length read. It
      // is done after "abcde" and leaves "fgh" behind.
      ReadPacket exact;
      exact.buffer.resize(5);
      exact.maxLength = 5;
      ASSERT_TRUE(buffer.fill(exact, stream.receive()).done);
      EXPECT_EQ(std::string(exact.buffer.begin(), exact.buffer.end()), "abcde");
      ReadPacket rest;
      // readAllAvailableData takes whatever remains, whether it is already in read-ahead or still
      // in the stream.
      rest.readAllAvailableData = true;
      auto outcome = buffer.fill(rest, stream.receive());
      ASSERT_TRUE(outcome.done);
      EXPECT_EQ(std::string(rest.buffer.begin(), rest.buffer.begin() + static_cast<long>(rest.bytesDone)), "fgh");
    }
    {
      ReadBuffer buffer(readAhead);
      ReadPacket packet = terminatorRead("\r\n");
      // A receive that returns 0 is end of stream, not an error.
      auto ended = buffer.fill(packet, [](uint8_t*, size_t) -> long { return 0; });
      EXPECT_TRUE(ended.endOfStream);
      // A receive that returns -1 with an errno other than EAGAIN is a failure. Its errno value
      // comes back in outcome.error.
      auto failed = buffer.fill(packet, [](uint8_t*, size_t) -> long {
        errno = ECONNRESET;
        return -1;
      });
      EXPECT_EQ(failed.error, ECONNRESET);
    }
  }
}

}  // namespace
}  // namespace corvane
