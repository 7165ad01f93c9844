/*
 * Drives StreamSocket, a delegate-based socket turned by the run loop. Each test listens on
 * loopback and runs a raw client on another thread inside runLoopWhile while the loop turns, then
 * checks the callbacks that Recorder logged. Reads are queued on an accepted socket with
 * readDataToData, readDataToLength or readDataWithTimeout, each carrying a tag that comes back in
 * didReadData. The client side waits only on Recorder's atomic counters, and the recorded vectors
 * are inspected after runLoopWhile returns. Recorder owns the listener and every accepted socket,
 * so connections live until the test ends.
 */
#include "webserver/StreamSocket.h"

#include <functional>

#include "WebTestSupport.h"
#include "platform/NamedException.h"

namespace corvane {
namespace {

using platform::RunLoop;
using test::RawClient;
using test::runLoopWhile;

// Copies each character as one byte.
std::vector<uint8_t> bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Listens on loopback, keeps what it accepts and records every callback.
class Recorder : public StreamSocketDelegate {
 public:
  // Port 0 lets the system pick one. listener_ is constructed with this as its delegate and starts
  // accepting right here, so every test has a live port as soon as the Recorder exists.
  explicit Recorder(bool preBuffering = true) : preBuffering_(preBuffering), listener_(this) {
    EXPECT_TRUE(listener_.acceptOnAddress("localhost", 0));
  }
  uint16_t port() const { return listener_.localPort(); }
  StreamSocket& listener() { return listener_; }

  // Hooks a test sets to queue reads or writes at connect time or after a read.
  std::function<void(StreamSocket&)> onConnect;
  std::function<void(StreamSocket&, long)> onRead;
  std::vector<std::pair<long, std::string>> reads;
  std::vector<long> writes;
  std::vector<std::optional<platform::Error>> errors;
  int disconnects = 0;
  // Keeping the unique_ptr keeps the connection open. The last test shows that a socket the
  // delegate does not keep gets closed.
  std::vector<std::unique_ptr<StreamSocket>> accepted;
  // What the client thread may look at: reads and errors so far.
  std::atomic<size_t> readCount{0};
  std::atomic<size_t> errorCount{0};

  // The constructor flag decides per accepted socket whether pre-buffering (read-ahead) is on; by
  // default it is.
  void didAcceptNewSocket(StreamSocket&, std::unique_ptr<StreamSocket> socket) override {
    if (preBuffering_) socket->enablePreBuffering();
    accepted.push_back(std::move(socket));
  }
  void didConnectToHost(StreamSocket& socket, const std::string& host, uint16_t) override {
    // "localhost" may resolve to either family, so either loopback address is accepted.
    EXPECT_TRUE(host == "127.0.0.1" || host == "::1") << host;
    if (onConnect) onConnect(socket);
  }
  void didReadData(StreamSocket& socket, std::vector<uint8_t> data, long tag) override {
    reads.emplace_back(tag, std::string(data.begin(), data.end()));
    // The counter is raised after the read is recorded; it is what the client thread polls.
    ++readCount;
    if (onRead) onRead(socket, tag);
  }
  void didWriteDataWithTag(StreamSocket&, long tag) override { writes.push_back(tag); }
  // A nullopt error marks an orderly close, as PeerClosingEndsTheSocketWithoutError expects.
  void willDisconnectWithError(StreamSocket&, const std::optional<platform::Error>& error) override {
    errors.push_back(error);
    ++errorCount;
  }
  void didDisconnect(StreamSocket&) override { ++disconnects; }

  // Runs the loop until the socket has reported its disconnection.
  bool waitForDisconnect(double seconds = 5) {
    // True once didDisconnect has been seen within the given seconds.
    return RunLoop::current().runUntil([&] { return disconnects > 0; }, seconds);
  }

 private:
  bool preBuffering_;
  StreamSocket listener_;
};

// One listener serves both families: the IPv6 port must equal the IPv4 port the system chose.
TEST(StreamSocket, IPv4AndIPv6ShareTheChosenPort) {
  Recorder recorder;
  ASSERT_NE(recorder.port(), 0);
  // A local IPv6 port of 0 means no IPv6 listener, so the test skips.
  if (recorder.listener().localPort6() == 0) GTEST_SKIP() << "no IPv6 on this machine";
  EXPECT_EQ(recorder.listener().localPort6(), recorder.port());

  // Reads up to the CRLF terminator with tag 1 and -1 as timeout, as every untimed read here does.
  recorder.onConnect = [](StreamSocket& s) { s.readDataToData(StreamSocket::CRLFData(), -1, 1); };
  runLoopWhile([&] {
    // The client connects over IPv6 to the port chosen for IPv4.
    RawClient client(recorder.port(), /*ipv6=*/true);
    ASSERT_TRUE(client.connected());
    client.send("over six\r\n");
    while (recorder.readCount == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  ASSERT_EQ(recorder.reads.size(), 1u);
  EXPECT_EQ(recorder.reads[0].second, "over six\r\n");
}

TEST(StreamSocket, AcceptNeedsADelegateAndOnlyOnce) {
  // acceptOnPort throws NamedException for a socket with no delegate, and again for a listener
  // that is already accepting.
  StreamSocket orphan;
  EXPECT_THROW(orphan.acceptOnPort(0), NamedException);
  Recorder recorder;
  EXPECT_THROW(recorder.listener().acceptOnPort(0), NamedException);
}

TEST(StreamSocket, ListeningOnAPortInUseFailsWithGeneralError) {
  Recorder first;
  Recorder second_delegate;
  StreamSocket second(&second_delegate);
  platform::Error error;
  // A second listener on a port in use fails: it returns false, fills in error, and stays not
  // listening.
  EXPECT_FALSE(second.acceptOnAddress("localhost", first.port(), &error));
  EXPECT_EQ(error.domain(), StreamSocket::kErrorDomain);
  EXPECT_EQ(error.code(), StreamSocket::kCFSocketError);
  EXPECT_EQ(error.localizedDescription(), "General CFSocket error");
  EXPECT_FALSE(second.isListening());
}

// Two lines in one packet come out as two reads; a terminator split across
// two packets is found; with and without read-ahead.
class TerminatorReads : public ::testing::TestWithParam<bool> {};

TEST_P(TerminatorReads, LinesArriveWhole) {
  Recorder recorder(GetParam());
  // All four reads are queued up front. They complete in order, one per CRLF, with tags 1 to 4.
  recorder.onConnect = [](StreamSocket& s) {
    for (long tag = 1; tag <= 4; ++tag) s.readDataToData(StreamSocket::CRLFData(), -1, tag);
  };
  runLoopWhile([&] {
    RawClient client(recorder.port());
    // The first send holds two lines in one packet. The 30 ms pauses keep the later sends in
    // separate packets.
    client.send("GET / HTTP/1.1\r\nHost: x\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // CR and LF arrive in different packets. The "\r\n" that follows is the fourth, empty line.
    client.send("split\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    client.send("\n\r\n");
    while (recorder.readCount < 4) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  ASSERT_EQ(recorder.reads.size(), 4u);
  EXPECT_EQ(recorder.reads[0], std::make_pair(1L, std::string("GET / HTTP/1.1\r\n")));
  EXPECT_EQ(recorder.reads[1], std::make_pair(2L, std::string("Host: x\r\n")));
  EXPECT_EQ(recorder.reads[2], std::make_pair(3L, std::string("split\r\n")));
  EXPECT_EQ(recorder.reads[3], std::make_pair(4L, std::string("\r\n")));
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, TerminatorReads, ::testing::Bool());

// Each case gives a cap, the bytes sent, and whether the read completes. "0123456789\r\n" passes
// the cap of 8 with no terminator seen, which fails the read and closes the socket. "abc\r\n" is
// exactly 5 bytes, so its terminator ends at the cap of 5 and the read completes.
TEST(StreamSocket, CapWithoutTerminatorClosesWithMaxedOutError) {
  struct Case {
    long cap;
    std::string sent;
    bool completes;
  } cases[] = {
      {8, "0123456789\r\n", false},
      {5, "abc\r\n", true},  // the terminator ends exactly at the cap
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    Recorder recorder;
    // The cap goes in as maxLength between the timeout and the tag.
    recorder.onConnect = [&](StreamSocket& s) { s.readDataToData(StreamSocket::CRLFData(), -1, c.cap, 7); };
    runLoopWhile([&] {
      RawClient client(recorder.port());
      client.send(c.sent);
      while (recorder.readCount == 0 && recorder.errorCount == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    // A completed read carries the whole line, terminator included, and reports no error.
    if (c.completes) {
      ASSERT_EQ(recorder.reads.size(), 1u);
      EXPECT_EQ(recorder.reads[0].second, c.sent);
      EXPECT_TRUE(recorder.errors.empty());
    } else {
      EXPECT_TRUE(recorder.reads.empty());
      ASSERT_EQ(recorder.errors.size(), 1u);
      ASSERT_TRUE(recorder.errors[0].has_value());
      EXPECT_EQ(recorder.errors[0]->code(), StreamSocket::kReadMaxedOutError);
      EXPECT_EQ(recorder.errors[0]->localizedDescription(), "Read operation reached set maximum length");
      EXPECT_TRUE(recorder.waitForDisconnect());
    }
  }
}

TEST(StreamSocket, LengthAndReadAllReads) {
  Recorder recorder;
  recorder.onConnect = [](StreamSocket& s) {
    // The three reads are served in order from one send: up to CRLF gives "head\r\n", exactly 6
    // bytes gives "exactl", and readDataWithTimeout takes all the rest.
    s.readDataToData(StreamSocket::CRLFData(), -1, 1);
    s.readDataToLength(6, -1, 2);
    s.readDataWithTimeout(-1, 3);
  };
  runLoopWhile([&] {
    RawClient client(recorder.port());
    client.send("head\r\nexactly the rest");
    while (recorder.readCount < 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  ASSERT_EQ(recorder.reads.size(), 3u);
  EXPECT_EQ(recorder.reads[0].second, "head\r\n");
  EXPECT_EQ(recorder.reads[1].second, "exactl");
  EXPECT_EQ(recorder.reads[2].second, "y the rest");
}

TEST(StreamSocket, QueuedStepsRunOnALaterTurn) {
  Recorder recorder;
  // The 99 sentinel shows whether the tag-1 callback ever ran.
  size_t readsInsideCall = 99;
  recorder.onRead = [&](StreamSocket& s, long tag) {
    if (tag != 1) return;
    // The next line already waits in the read-ahead buffer, yet it is not
    // delivered inside the call that asks for it.
    s.readDataToData(StreamSocket::CRLFData(), -1, 2);
    // Still 1: the second read is queued but not delivered inside this callback.
    readsInsideCall = recorder.reads.size();
  };
  recorder.onConnect = [](StreamSocket& s) { s.readDataToData(StreamSocket::CRLFData(), -1, 1); };
  runLoopWhile([&] {
    RawClient client(recorder.port());
    client.send("a\r\nb\r\n");
    while (recorder.readCount < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  EXPECT_EQ(readsInsideCall, 1u);
  ASSERT_EQ(recorder.reads.size(), 2u);
  EXPECT_EQ(recorder.reads[1].second, "b\r\n");
}

TEST(StreamSocket, LargeWriteIsReportedOnceAndArrivesWhole) {
  Recorder recorder;
  std::vector<uint8_t> payload = test::randomBytes(10000, 3);
  // Tag 9 is the tag that didWriteDataWithTag must report.
  recorder.onConnect = [&](StreamSocket& s) { s.writeData(payload, 5, 9); };
  std::string received;
  runLoopWhile([&] {
    RawClient client(recorder.port());
    char buffer[4096];
    // The client reads until it has all 10000 bytes or recv reports close or error.
    while (received.size() < payload.size()) {
      ssize_t n = ::recv(client.fd(), buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<size_t>(n));
    }
  });
  // The write-done callback comes on a loop turn after the client has finished, so the loop runs
  // up to 2 more seconds for it.
  RunLoop::current().runUntil([&] { return !recorder.writes.empty(); }, 2);
  EXPECT_EQ(received, std::string(payload.begin(), payload.end()));
  // One report with tag 9, however many pieces the data went out in.
  EXPECT_EQ(recorder.writes, std::vector<long>{9});
}

TEST(StreamSocket, DisconnectAfterWritingRefusesMoreAndClosesAfterTheLastWrite) {
  Recorder recorder;
  recorder.onConnect = [](StreamSocket& s) {
    // After disconnectAfterWriting, the "more" write and the read are both refused. "bye" still
    // goes out, and then the socket closes without reading the client's line.
    s.writeData(bytes("bye"), -1, 1);
    s.disconnectAfterWriting();
    s.writeData(bytes("more"), -1, 2);
    s.readDataToData(StreamSocket::CRLFData(), -1, 3);
  };
  std::string received;
  runLoopWhile([&] {
    RawClient client(recorder.port());
    client.send("ignored\r\n");
    received = client.receiveAll();
  });
  EXPECT_TRUE(recorder.waitForDisconnect());
  EXPECT_EQ(received, "bye");
  EXPECT_EQ(recorder.writes, std::vector<long>{1});
  EXPECT_TRUE(recorder.reads.empty());
  EXPECT_TRUE(recorder.errors.empty());  // an orderly disconnect is no error
}

TEST(StreamSocket, ReadTimeoutClosesWithTimeoutError) {
  Recorder recorder;
  // A 0.05 s timeout on a line whose CRLF never comes.
  recorder.onConnect = [](StreamSocket& s) { s.readDataToData(StreamSocket::CRLFData(), 0.05, 1); };
  runLoopWhile([&] {
    RawClient client(recorder.port());
    client.send("no end of line");
    client.receiveAll();  // returns when the server closes
  });
  EXPECT_TRUE(recorder.waitForDisconnect());
  ASSERT_EQ(recorder.errors.size(), 1u);
  ASSERT_TRUE(recorder.errors[0].has_value());
  EXPECT_EQ(recorder.errors[0]->code(), StreamSocket::kReadTimeoutError);
  // The domain is compared as a literal string here.
  EXPECT_EQ(recorder.errors[0]->domain(), "StreamSocketErrorDomain");
}

TEST(StreamSocket, PeerClosingEndsTheSocketWithoutError) {
  Recorder recorder;
  recorder.onConnect = [](StreamSocket& s) { s.readDataToData(StreamSocket::CRLFData(), -1, 1); };
  runLoopWhile([&] {
    RawClient client(recorder.port());
    // Only part of a line is sent before the client goes away. The read never completes, and the
    // socket reports a nullopt error, not a failure.
    client.send("half a line");
  });
  EXPECT_TRUE(recorder.waitForDisconnect());
  ASSERT_EQ(recorder.errors.size(), 1u);
  EXPECT_FALSE(recorder.errors[0].has_value());
  EXPECT_TRUE(recorder.reads.empty());
}

TEST(StreamSocket, SocketNotKeptByTheDelegateIsClosed) {
  // Refuser overrides none of the callbacks, so it never takes ownership of the accepted socket.
  struct Refuser : StreamSocketDelegate {
  } refuser;
  StreamSocket listener(&refuser);
  ASSERT_TRUE(listener.acceptOnAddress("localhost", 0));
  std::string received = "unset";
  runLoopWhile([&] {
    RawClient client(listener.localPort());
    received = client.receiveAll();
  });
  // The client sees the connection close without any bytes.
  EXPECT_EQ(received, "");
}

}  // namespace
}  // namespace corvane
