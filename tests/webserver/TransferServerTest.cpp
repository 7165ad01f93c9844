// The transfer server in this process, against curl and raw sockets.
#include <algorithm>
#include <atomic>
#include <map>
#include <set>

#include "WebTestSupport.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "webserver/HTTPServer.h"
#include "webserver/ListingPage.h"
#include "webserver/TransferConnection.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::RawClient;
using test::runLoopWhile;

// The listing page's title and header are built from this server name.
constexpr const char* kServerName = "Corvane Server";

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Splits at the first blank line into head and body. The status comes from characters 9 to 11 of a
// status line longer than 12 characters, so "HTTP/1.1 200 OK" gives 200. A reply with no blank
// line has an empty body and is parsed as all head.
Reply parseReply(const std::string& raw) {
  Reply reply;
  size_t end = raw.find("\r\n\r\n");
  std::string head = raw.substr(0, end);
  reply.body = end == std::string::npos ? "" : raw.substr(end + 4);
  size_t lineEnd = head.find("\r\n");
  std::string statusLine = head.substr(0, lineEnd);
  if (statusLine.size() > 12) reply.status = std::stoi(statusLine.substr(9, 3));
  // Walks each line after the status line. A repeated header name keeps only its last value.
  while (lineEnd != std::string::npos) {
    size_t next = head.find("\r\n", lineEnd + 2);
    std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      // colon + 2 skips the colon and exactly one space.
      reply.headers[name] = line.substr(colon + 2);
    }
    lineEnd = next;
  }
  return reply;
}

class TransferServerTest : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary root and a server on a port the system picks. base_ is built
  // from that port after start.
  void SetUp() override {
    server_.setDocumentRoot(root_.str());
    server_.setConnectionClass<TransferConnection>();
    server_.setName(kServerName);
    ASSERT_TRUE(server_.start());
    base_ = "http://127.0.0.1:" + std::to_string(server_.port());
  }
  void TearDown() override { server_.stop(); }

  // curl against the server; the reply with its head (-i).
  Reply curl(std::vector<std::string> args) {
    // -i puts the response head into the output so parseReply can read the status and headers.
    args.insert(args.begin(), {"curl", "-s", "-S", "-i", "--max-time", "30"});
    auto result = test::runProgram(args);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return parseReply(result.output);
  }
  // Extra options go in front of the URL.
  Reply get(const std::string& path, std::vector<std::string> extra = {}) {
    extra.push_back(base_ + path);
    return curl(extra);
  }
  fs::path file(const std::string& name) const { return root_.path() / name; }

  test::TempDir root_;
  HTTPServer server_;
  std::string base_;
};

// An empty root gives only the page frame, with an empty table body and the upload form.
TEST_F(TransferServerTest, EmptyRootListsHeaderAndFormOnly) {
  Reply reply = get("/");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body,
            "<html><head><title>Files from Corvane Server</title><style>#keepass {font-family: \"Lucida Sans "
            "Unicode\", \"Lucida Grande\", Sans-Serif;font-size: 12px;margin: 45px;width: 680px;text-align: "
            "left;border-collapse: collapse;border: 1px solid #69c;} #keepass th{padding: 12px 17px 12px "
            "17px;font-weight: normal;font-size: 14px;color: #039;border-bottom: 1px dashed #69c;} #keepass "
            "td{padding: 7px 17px 7px 17px;color: #669;}#keepass tbody tr:hover td{color: #339;background: "
            "#d0dafd;}</style></head><body><table id=\"keepass\"><thead><tr><th colspan=2>KeePass Files from Corvane "
            "Server</th></tr></thead><tbody></tbody><form action=\"\" method=\"post\" enctype=\"multipart/form-data\" "
            "name=\"form1\" id=\"form1\"><tfoot><tr><td>upload file<input type=\"file\" name=\"file\" id=\"file\" "
            "/></td><td><input type=\"submit\" name=\"button\" id=\"button\" value=\"Submit\" "
            "/></td></tr></tfoot></form></table></body></html>");
  // Only the common headers: no Content-Type, Server or Connection.
  EXPECT_EQ(reply.headers.count("content-type"), 0u);
  EXPECT_EQ(reply.headers.count("server"), 0u);
  EXPECT_EQ(reply.headers.count("connection"), 0u);
  // Accept-Ranges and Content-Length are always present, and Content-Length must match the body
  // exactly.
  EXPECT_EQ(reply.headers["accept-ranges"], "bytes");
  EXPECT_EQ(reply.headers["content-length"], std::to_string(reply.body.size()));
  // The date header has a fixed width of 29 characters and ends in " GMT".
  EXPECT_EQ(reply.headers["date"].size(), 29u);
  EXPECT_EQ(reply.headers["date"].substr(25), " GMT");
}

TEST_F(TransferServerTest, ListingShowsEveryEntryEscaped) {
  // 2048 bytes is shown as 2.0 Kb, and an empty file as 0.0 Kb, right-aligned after five blanks.
  test::writeText(file("a.kdb"), std::string(2048, 'x'));
  test::writeText(file(".download"), "table");
  test::writeText(file("my db.kdbx"), "db");
  // A name holding markup is escaped with &lt; and &gt; in the link text and percent-encoded in
  // the href. A raw "<img" must never appear.
  test::writeText(file("<img src=x onerror=alert(1)>.kdb"), "evil");
  test::writeText(file("empty.kdb"), "");
  fs::create_directory(file("sub"));
  Reply reply = get("/");
  ASSERT_EQ(reply.status, 200);
  const std::string& page = reply.body;
  EXPECT_NE(page.find("<tr><td><a href=\"a.kdb\">a.kdb</a></td><td>(     2.0 Kb, "), std::string::npos);
  EXPECT_NE(page.find("<a href=\".download\">.download</a>"), std::string::npos);  // hidden files too
  EXPECT_NE(page.find("<a href=\"my%20db.kdbx\">my db.kdbx</a>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"sub/\">sub/</a>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"empty.kdb\">empty.kdb</a></td><td>(     0.0 Kb, "), std::string::npos);
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;.kdb</a>"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_NE(page.find("%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E.kdb"), std::string::npos);
  // The date: year-month-day, time and zone offset.
  size_t at = page.find("(     2.0 Kb, ");
  // 14 is the length of "(     2.0 Kb, ", and the date after it is 25 characters.
  std::string date = page.substr(at + 14, 25);
  // The file's write time is moved from the file clock to system_clock by subtracting the
  // difference between the two clocks' current times since their epochs. It is then formatted with
  // the same dateText the page uses.
  EXPECT_EQ(date, ListingPage::dateText(static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::seconds>(
                          fs::last_write_time(file("a.kdb")).time_since_epoch() -
                          (fs::file_time_type::clock::now().time_since_epoch() -
                           std::chrono::system_clock::now().time_since_epoch()))
                          .count())))
      << date;

  // Following the links: the blank is decoded, the folder is listed.
  EXPECT_EQ(get("/my%20db.kdbx").body, "db");
  // Written only after the first listing, so it appears only in the subfolder's listing.
  test::writeText(file("sub/inner.kdb"), "inner");
  Reply sub = get("/sub/");
  EXPECT_NE(sub.body.find("<a href=\"inner.kdb\">inner.kdb</a>"), std::string::npos);
  // A subfolder's listing contains none of the root's entries.
  EXPECT_EQ(sub.body.find("a.kdb"), std::string::npos);
  // A folder with a blank in its name is listed through its encoded link too.
  fs::create_directory(file("my folder"));
  test::writeText(file("my folder/x.kdb"), "x");
  // The folder's link is percent-encoded and ends in a slash, and following it lists its contents.
  EXPECT_NE(get("/").body.find("<a href=\"my%20folder/\">my folder/</a>"), std::string::npos);
  EXPECT_NE(get("/my%20folder/").body.find("<a href=\"x.kdb\">x.kdb</a>"), std::string::npos);
}

TEST_F(TransferServerTest, PathsResolveInsideTheRootOnly) {
  test::writeText(file("index.html"), "root index");
  test::writeText(file("a.kdb"), "0123456789");
  fs::create_directory(file("sub"));
  test::writeText(file("sub/index.html"), "sub index");
  test::writeText(file("empty.kdb"), "");

  struct Case {
    std::string path;
    int status;
    std::string body;  // "*listing" for a listing page
  } cases[] = {
      {"/a.kdb", 200, "0123456789"},
      {"/sub/../a.kdb", 200, "0123456789"},
      {"/", 200, "*listing"},                  // never the root's index.html
      {"/sub/", 200, "sub index"},             // a subfolder's index.html is served
      {"/nothing-here.kdb", 200, "*listing"},  // an empty listing, not 404
      {"/empty.kdb", 404, ""},                 // empty resources are not found
      {"/../etc/passwd", 404, ""},
      {"/%2e%2e/%2e%2e/%2e%2e/etc/passwd", 404, ""},
      {"/sub/%2e%2e%2f%2e%2e%2fetc/passwd", 404, ""},
      {"/..", 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // --path-as-is stops curl from collapsing "..", so the server receives the raw path. The
    // root's index.html is never served, a missing file gets an empty listing, and any path that
    // escapes the root, even when percent-encoded, is 404.
    Reply reply = get(c.path, {"--path-as-is"});
    EXPECT_EQ(reply.status, c.status);
    // "*listing" only checks that the body starts like a listing page.
    if (c.body == "*listing") {
      EXPECT_EQ(reply.body.rfind("<html><head><title>Files from Corvane Server</title>", 0), 0u);
    } else {
      EXPECT_EQ(reply.body, c.body);
    }
  }
  // The listing for a missing name has no file rows.
  Reply missing = get("/nothing-here.kdb");
  EXPECT_EQ(missing.body.find("<tr><td><a"), std::string::npos);
}

// Each case sends one Range header against a 10-byte file. "-3" is a suffix (the last three bytes,
// 7 to 9), and "4-" runs to the end. Overlapping ranges, a range past the end, and a unit other
// than bytes all fall back to the whole file with status 200.
TEST_F(TransferServerTest, ByteRanges) {
  test::writeText(file("ten.kdb"), "0123456789");
  struct Case {
    std::string range;
    int status;
    std::string contentRange;
    std::string body;
  } cases[] = {
      {"bytes=0-0", 206, "bytes 0-0/10", "0"},
      {"bytes=-3", 206, "bytes 7-9/10", "789"},
      {"bytes=4-", 206, "bytes 4-9/10", "456789"},
      {"bytes=0-5,3-8", 200, "", "0123456789"},  // overlapping: ignored
      {"bytes=5-20", 200, "", "0123456789"},     // past the end: ignored
      {"items=0-1", 200, "", "0123456789"},      // another unit: ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    Reply reply = get("/ten.kdb", {"-H", "Range: " + c.range});
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(reply.headers["content-length"], std::to_string(c.body.size()));
    if (!c.contentRange.empty()) {
      EXPECT_EQ(reply.headers["content-range"], c.contentRange);
    }
  }

  // -r asks for two ranges at once, which the server answers as multipart/byteranges.
  Reply multi = get("/ten.kdb", {"-r", "0-1,5-6"});
  EXPECT_EQ(multi.status, 206);
  std::string type = multi.headers["content-type"];
  ASSERT_EQ(type.rfind("multipart/byteranges; boundary=", 0), 0u);
  // 31 is the length of "multipart/byteranges; boundary=". The boundary after it is 36 characters.
  std::string boundary = type.substr(31);
  EXPECT_EQ(boundary.size(), 36u);
  // Each part is CRLF, "--" plus the boundary, its Content-Range, a blank line and the bytes. The
  // body closes with the boundary followed by "--" and a CRLF.
  EXPECT_EQ(multi.body, "\r\n--" + boundary + "\r\nContent-Range: bytes 0-1/10\r\n\r\n01" + "\r\n--" + boundary +
                            "\r\nContent-Range: bytes 5-6/10\r\n\r\n56" + "\r\n--" + boundary + "--\r\n");
  EXPECT_EQ(multi.headers["content-length"], std::to_string(multi.body.size()));
}

TEST_F(TransferServerTest, HeadMatchesGetAndTheConnectionServesOn) {
  test::writeText(file("a.kdb"), "0123456789");
  // Two transfers in one curl run share the connection: num_connects is 0 the second time.
  auto result = test::runProgram({"curl", "-s", "-S", "-I", "-w", "[%{num_connects}]", base_ + "/a.kdb", "--next", "-s",
                                  "-w", "[%{num_connects}]", base_ + "/a.kdb"});
  ASSERT_EQ(result.exitCode, 0);
  Reply head = parseReply(result.output);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["content-length"], "10");
  EXPECT_NE(result.output.find("\r\n\r\n[1]0123456789[0]"), std::string::npos) << result.output;
}

TEST_F(TransferServerTest, ErrorAnswers) {
  // HTTP/1.0 is refused with 505 and an empty body. PUT and DELETE get 405 and create nothing.
  Reply old = get("/", {"--http1.0"});
  EXPECT_EQ(old.status, 505);
  EXPECT_EQ(old.headers["content-length"], "0");
  Reply put = get("/x.kdb", {"-X", "PUT", "-d", "data"});
  EXPECT_EQ(put.status, 405);
  Reply del = get("/x.kdb", {"-X", "DELETE"});
  EXPECT_EQ(del.status, 405);
  EXPECT_FALSE(fs::exists(file("x.kdb")));
}

TEST_F(TransferServerTest, ConnectionFateAfterErrors) {
  // Raw requests show which error answers keep the connection open.
  std::optional<std::string> first, second, afterPut, noLength, emptyPost;
  bool putClosed = false, noLengthClosed = false;
  runLoopWhile([&] {
    RawClient keepsOpen(server_.port());
    // The 505 for HTTP/1.0 leaves the connection open, so the HTTP/1.1 request on the same socket
    // is still served.
    keepsOpen.send("GET / HTTP/1.0\r\n\r\n");
    first = keepsOpen.receiveResponse();
    keepsOpen.send("GET / HTTP/1.1\r\n\r\n");
    second = keepsOpen.receiveResponse();

    // A PUT is answered with 405 and then the connection is closed.
    RawClient put(server_.port());
    put.send("PUT / HTTP/1.1\r\n\r\n");
    afterPut = put.receiveResponse();
    putClosed = put.peerClosed();

    // A POST without Content-Length gets 400 and a close. With Content-Length 0 it is answered
    // with 200.
    RawClient post(server_.port());
    post.send("POST / HTTP/1.1\r\n\r\n");
    noLength = post.receiveResponse();
    noLengthClosed = post.peerClosed();

    RawClient empty(server_.port());
    empty.send("POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    emptyPost = empty.receiveResponse();
  });
  ASSERT_TRUE(emptyPost);
  EXPECT_EQ(emptyPost->rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  ASSERT_TRUE(first && second && afterPut && noLength);
  EXPECT_EQ(first->rfind("HTTP/1.1 505 HTTP Version Not Supported\r\n", 0), 0u);
  EXPECT_EQ(second->rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(afterPut->rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0u);
  EXPECT_TRUE(putClosed);
  EXPECT_EQ(noLength->rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u);
  EXPECT_TRUE(noLengthClosed);
}

// The request line plus 99 headers is 100 lines and is answered, while 101 lines closes without an
// answer. A request line is the path length plus 16 bytes ("GET /", " HTTP/1.1" and CRLF). So the
// 8190-byte line is answered and the 8191-byte one is cut off. A malformed line is answered with
// 400.
TEST_F(TransferServerTest, RequestLimitsCloseWithoutAnswer) {
  struct Case {
    std::string name;
    std::string request;
    bool answered;
  } cases[] = {
      {"100 lines", "GET / HTTP/1.1\r\n" + [] { std::string h; for (int i = 0; i < 99; ++i) h += "X-" + std::to_string(i) + ": y\r\n"; return h; }() + "\r\n", true},
      {"101 lines", "GET / HTTP/1.1\r\n" + [] { std::string h; for (int i = 0; i < 100; ++i) h += "X-" + std::to_string(i) + ": y\r\n"; return h; }() + "\r\n", false},
      {"8190-byte line", "GET /" + std::string(8190 - 16, 'a') + " HTTP/1.1\r\n\r\n", true},
      {"8191-byte line", "GET /" + std::string(8191 - 16, 'a') + " HTTP/1.1\r\n\r\n", false},
      {"malformed", "GET\r\n\r\n", true},  // answered 400
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string received;
    runLoopWhile([&] {
      RawClient client(server_.port());
      client.send(c.request);
      if (c.answered) {
        received = client.receiveResponse(true).value_or("");
      } else {
        // receiveAll comes back empty when the server closes without sending anything.
        received = client.receiveAll();
      }
    });
    if (c.answered) {
      EXPECT_EQ(received.rfind("HTTP/1.1 ", 0), 0u);
    } else {
      EXPECT_EQ(received, "");
    }
  }
}

// All 100 clients fetch the same 1 MiB file at the same time.
TEST_F(TransferServerTest, HundredClientsAtOnce) {
  constexpr int kClients = 100;
  auto data = test::randomBytes(1 << 20, 42);
  test::writeBytes(file("shared.kdb"), data);
  std::string expected(data.begin(), data.end());
  std::atomic<int> correct{0};
  runLoopWhile([&] {
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<RawClient>(server_.port()));
    // Every client is connected and accepted before the first one asks.
    for (int i = 0; i < 2000 && server_.numberOfHTTPConnections() < kClients; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Each client sends and reads on its own thread, so all the requests overlap.
    std::vector<std::thread> threads;
    for (auto& client : clients) {
      threads.emplace_back([&, c = client.get()] {
        c->send("GET /shared.kdb HTTP/1.1\r\nHost: x\r\n\r\n");
        auto reply = c->receiveResponse();
        // Counts a reply only if it is 200 OK and ends with the exact file bytes.
        if (reply && reply->rfind("HTTP/1.1 200 OK\r\n", 0) == 0 && reply->size() >= expected.size() &&
            reply->compare(reply->size() - expected.size(), expected.size(), expected) == 0)
          ++correct;
      });
    }
    for (auto& t : threads) t.join();
  });
  EXPECT_EQ(correct, kClients);
}

TEST_F(TransferServerTest, ClientLeavingMidDownloadLeavesTheServerServing) {
  // An 8 MiB file, so each download is still in progress when its client reads 1000 bytes and
  // leaves.
  test::writeBytes(file("large.kdbx"), test::randomBytes(8 << 20, 8));
  test::writeText(file("small.kdb"), "still here");
  runLoopWhile([&] {
    for (int i = 0; i < 3; ++i) {
      RawClient client(server_.port());
      client.send("GET /large.kdbx HTTP/1.1\r\n\r\n");
      char buffer[1000];
      ::recv(client.fd(), buffer, sizeof buffer, 0);
      // Closing with unread bytes resets the connection: the server's next
      // send fails with EPIPE or ECONNRESET, which must not raise SIGPIPE.
    }
    // Waits up to about a second for the server to release all three connections.
    for (int i = 0; i < 200 && server_.numberOfHTTPConnections() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  EXPECT_EQ(server_.numberOfHTTPConnections(), 0u);
  // The server still serves new requests afterwards.
  EXPECT_EQ(get("/small.kdb").body, "still here");
}

// ---- Uploads ----

class UploadTest : public TransferServerTest {
 protected:
  void SetUp() override {
    TransferServerTest::SetUp();
    // Counts each kNewFileUploadedNotification posted while the test runs.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kNewFileUploadedNotification, nullptr, [this](const platform::Notification&) { ++uploads_; });
  }
  // The observer is removed before the server stops.
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    TransferServerTest::TearDown();
  }
  // Posts a file with the form's two fields, as the browser does.
  Reply upload(const fs::path& local, const std::string& filename, const std::string& path = "/") {
    // -F builds a multipart/form-data POST. The filename given overrides the local file's name.
    return get(path, {"-F", "file=@" + local.string() + ";filename=" + filename, "-F", "button=Submit"});
  }
  // Temporary upload files are named with the prefix ".upload-" in the root. Any that remain are
  // leftovers.
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_.path()))
      if (entry.path().filename().string().rfind(".upload-", 0) == 0) names.push_back(entry.path().filename());
    return names;
  }

  test::TempDir local_;
  int uploads_ = 0;
};

TEST_F(UploadTest, StoresTheFileExactly) {
  struct Case {
    std::string filename;
    size_t size;
    std::string stored;
  } cases[] = {
      {"small.kdb", 10, "small.kdb"},
      {"big.kdbx", 200000, "big.kdbx"},             // many body chunks
      {"C:\\Users\\me\\Desktop\\win.kdb", 100, "win.kdb"},  // a full Windows path
      {"empty.kdb", 0, "empty.kdb"},
      {"../../escape.kdb", 5, "escape.kdb"},  // cut to its last element: stays in the root
  };
  int expectedUploads = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    // The seed is the size, so each case stores different bytes. The empty case stores nothing.
    auto data = test::randomBytes(c.size, static_cast<uint32_t>(c.size));
    fs::path local = local_.path() / "payload";
    test::writeBytes(local, data);
    // The filename is quoted so that curl sends backslashes and slashes unchanged. The stored name
    // is the name's last element: "win.kdb" from the Windows path and "escape.kdb" from
    // "../../escape.kdb".
    Reply reply = upload(local, "\"" + c.filename + "\"");
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find(">" + c.stored + "</a>"), std::string::npos);  // the listing shows it
    EXPECT_EQ(test::readBytes(file(c.stored)), data);
    // Each stored upload posts exactly one notification.
    EXPECT_EQ(uploads_, ++expectedUploads);
  }
  // Nothing lands outside the root, and no temporary file remains.
  EXPECT_FALSE(fs::exists(root_.path().parent_path() / "escape.kdb"));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(UploadTest, ReplacesAnExistingFileAndAnswersWithThePostedFolder) {
  fs::create_directory(file("sub"));
  test::writeText(file("sub/inner.kdb"), "inner");
  test::writeText(file("db.kdb"), "old contents");
  fs::path local = local_.path() / "db.kdb";
  test::writeText(local, "new contents");
  // Posted to /sub/, the file is still stored in the root, replacing the old one.
  Reply reply = upload(local, "db.kdb", "/sub/");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(test::readText(file("db.kdb")), "new contents");  // stored in the root
  EXPECT_FALSE(fs::exists(file("sub/db.kdb")));
  // The answer is the listing of the folder that was posted to.
  EXPECT_NE(reply.body.find(">inner.kdb</a>"), std::string::npos);  // the subfolder's listing
}

TEST_F(UploadTest, OnlyTheFilePartIsKept) {
  // No "button" part: only the closing delimiter follows the data.
  auto data = test::randomBytes(70000, 9);
  fs::path local = local_.path() / "only.kdb";
  test::writeBytes(local, data);
  // Without a filename, curl sends the local name "only.kdb", and no "button" part follows.
  Reply reply = get("/", {"-F", "file=@" + local.string()});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(test::readBytes(file("only.kdb")), data);
}

TEST_F(UploadTest, RefusedUploadsWriteNothing) {
  // Uploads named ".download" or with an empty filename are refused. Both are still answered with
  // 200 and the listing page, write nothing, and post no notification.
  test::writeText(file(".download"), "the program's own table");
  fs::path local = local_.path() / "payload";
  test::writeText(local, "attack");
  struct Case {
    std::string name;
    std::vector<std::string> form;
  } cases[] = {
      {"hidden name", {"-F", "file=@" + local.string() + ";filename=.download", "-F", "button=Submit"}},
      {"no file chosen", {"-F", "file=@" + local.string() + ";filename=", "-F", "button=Submit"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply = get("/", c.form);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.rfind("<html>", 0), 0u);
  }
  // The hidden file keeps its contents.
  EXPECT_EQ(test::readText(file(".download")), "the program's own table");
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(uploads_, 0);
}

TEST_F(UploadTest, BrokenOffOrMalformedUploadsLeaveNothingBehind) {
  test::writeText(file("db.kdb"), "precious");
  const std::string boundary = "----corvaneboundary";
  // The head of a file part named db.kdb, shared by the first scenario.
  std::string head = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"db.kdb\"\r\n"
                     "Content-Type: application/octet-stream\r\n\r\n";
  // 1: the client goes away halfway through the body.
  runLoopWhile([&] {
    RawClient client(server_.port());
    // Content-Length claims 1,000,000 bytes, but only the part head and 100,000 bytes are ever
    // sent.
    client.send("POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                "\r\nContent-Length: 1000000\r\n\r\n" + head + std::string(100000, 'z'));
    // Wait until the server has begun to store it, then break off.
    for (int i = 0; i < 500 && leftovers().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  // The dead connection is released, and its temporary file with it.
  platform::RunLoop::current().runUntil(
      [&] { return server_.numberOfHTTPConnections() == 0 && leftovers().empty(); }, 5);
  // The existing db.kdb keeps its contents.
  EXPECT_EQ(server_.numberOfHTTPConnections(), 0u);
  EXPECT_EQ(test::readText(file("db.kdb")), "precious");
  EXPECT_TRUE(leftovers().empty());

  // 2: the part headers do not fit in the first body chunk.
  std::string padded = "--" + boundary +
                       "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"db.kdb\"\r\nX-Pad: " +
                       std::string(40000, 'p') + "\r\n\r\nnew data\r\n--" + boundary + "--\r\n";
  // 3: the stored name is taken by a folder, so the file cannot be moved there.
  fs::create_directory(file("taken"));
  // "taken" is a non-empty folder, so a file named "taken" cannot replace it.
  test::writeText(file("taken/keep"), "x");
  std::string intoFolder = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"taken\"\r\n\r\nnew data\r\n--" +
                           boundary + "--\r\n";
  // Both bodies are complete requests. Each is answered with 200 and the listing page, and neither
  // stores anything.
  for (const std::string& body : {padded, intoFolder}) {
    std::optional<std::string> answer;
    runLoopWhile([&] {
      RawClient client(server_.port());
      client.send("POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                  "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
      answer = client.receiveResponse();
    });
    ASSERT_TRUE(answer);
    Reply reply = parseReply(*answer);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.rfind("<html>", 0), 0u);
  }
  // No upload changed a file, the folder survives, and no temporary file or notification is left.
  EXPECT_EQ(test::readText(file("db.kdb")), "precious");
  EXPECT_TRUE(fs::is_directory(file("taken")));
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(uploads_, 0);
}
}  // namespace
}  // namespace corvane
