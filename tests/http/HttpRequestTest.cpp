// Requests against a real nginx started on 127.0.0.1: downloads, gzip,
// redirects, persistent connections, Basic authentication, cookies, and the
// file manager's road. Assertions read nginx's access log.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "PeerServers.h"
#include "http/ConnectionPool.h"
#include "http/CurlTransfer.h"
#include "http/GzipCodec.h"
#include "http/HttpRequest.h"
#include "http/NetworkQueue.h"

namespace corvane {
namespace {

using test::NginxServer;

// Every test shares one nginx, started once for the suite. Each test begins with an empty session
// and no pooled connections. It also records the current length of the access log, so its
// assertions read only the lines that this test caused.
class HttpRequestTest : public ::testing::Test {
 protected:
  // Runs once before any test. If nginx fails to start, server_ stays null and SetUp skips every
  // test. If it starts, the documents the tests request are written into nginx's document root.
  static void SetUpTestSuite() {
    server_ = new NginxServer();
    if (!server_->start()) {
      delete server_;
      server_ = nullptr;
      return;
    }
    std::string big;
    // Builds 20000 lines of short, repetitive text. Gzip shrinks this body to far less than half
    // its size, which the first download test relies on when it compares bytes read with the file
    // size.
    for (int i = 0; i < 20000; ++i) big += "row " + std::to_string(i * 7919 % 10007) + " of the download\n";
    test::writeFile(server_->docPath("file.bin"), big);
    test::writeFile(server_->docPath("small.txt"), "small text\n");
    test::writeFile(server_->docPath("basic/a.txt"), "basic a\n");
    test::writeFile(server_->docPath("basic/b.txt"), "basic b\n");
    // Compresses the same body that file.bin holds, so trunc.gz can be cut from a real gzip
    // stream.
    auto gz = GzipCodec::compressData(std::vector<uint8_t>(big.begin(), big.end()));
    // Writes only the first half of the compressed bytes. The result is a stream that stops
    // mid-way, which decompression must reject. The cast to long keeps the iterator arithmetic
    // signed.
    test::writeFile(server_->docPath("trunc.gz"), std::string(gz->begin(), gz->begin() + static_cast<long>(gz->size() / 2)));
  }
  // Frees the shared server after the last test and nulls the pointer, so nothing refers to it
  // afterwards.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // Clears the session's credentials and cookies and expires pooled connections before reading
  // lineCount. This ordering keeps a credential, cookie or open connection left by an earlier test
  // from changing what this test sends or how nginx logs it.
  void SetUp() override {
    if (!server_) GTEST_SKIP() << "nginx could not be started (install the packages of scripts/packages/http.txt)";
    HttpRequest::clearSession();
    HttpRequest::expirePersistentConnections();
    // The number of access-log lines before this test runs; logged() returns only the lines after
    // this one.
    before_ = server_->lineCount();
  }
  // The access-log lines this test caused, waiting for `count` of them.
  std::vector<std::string> logged(size_t count) { return server_->newLines(before_, count); }

  // Null when nginx could not start. Shared by every test in the suite.
  static NginxServer* server_;
  size_t before_ = 0;
  // A fresh temporary folder per test. Download destinations and temporary files go here, so
  // directory listings see only this test's files.
  test::TempDir dir_;
};

// The out-of-class definition the static member needs.
NginxServer* HttpRequestTest::server_ = nullptr;

// Downloads file.bin with compression allowed, straight into a file. The file must end up
// byte-for-byte equal to the original.
TEST_F(HttpRequestTest, DownloadsGzipEncodedBodyIntoDestination) {
  std::string destination = dir_.file("out.bin");
  HttpRequest request(server_->url("/file.bin"));
  request.setDownloadDestinationPath(destination);
  request.startSynchronous();
  ASSERT_FALSE(request.error()) << request.error()->localizedDescription();
  EXPECT_EQ(request.responseStatusCode(), 200);
  EXPECT_EQ(test::readFile(destination), test::readFile(server_->docPath("file.bin")));
  // It travelled compressed and was inflated at the end.
  EXPECT_EQ(request.responseHeaders().get("Content-Encoding"), "gzip");
  // totalBytesRead counts the compressed bytes that came over the wire. Because the repetitive
  // body compresses well, that count stays below half of the inflated file's size.
  EXPECT_LT(request.totalBytesRead(), std::filesystem::file_size(destination) / 2);
  auto lines = logged(1);
  ASSERT_EQ(lines.size(), 1u);
  // The assertions assume nginx's log format begins with method, path and status, and then carries
  // the Accept-Encoding header and the user agent as quoted fields.
  EXPECT_NE(lines[0].find("GET /file.bin 200"), std::string::npos);
  EXPECT_NE(lines[0].find("\"gzip\""), std::string::npos);
  EXPECT_NE(lines[0].find("Corvane"), std::string::npos);  // user agent
}

// The same small file is fetched twice. The first time it comes gzip-encoded and responseString
// returns the inflated text. The second time compression is switched off and nginx sends the body
// as it is.
TEST_F(HttpRequestTest, InMemoryBodyIsInflatedAndDecoded) {
  HttpRequest request(server_->url("/small.txt"));
  request.startSynchronous();
  ASSERT_FALSE(request.error());
  EXPECT_EQ(request.responseHeaders().get("Content-Encoding"), "gzip");
  EXPECT_EQ(request.responseString(), "small text\n");

  HttpRequest plain(server_->url("/small.txt"));
  // With compressed responses disallowed, no Accept-Encoding header is sent. nginx then logs a
  // dash for that field, which the check on the second log line expects.
  plain.setAllowCompressedResponse(false);
  plain.startSynchronous();
  EXPECT_FALSE(plain.responseHeaders().get("Content-Encoding"));
  EXPECT_EQ(plain.responseString(), "small text\n");
  auto lines = logged(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("\"-\""), std::string::npos);  // no Accept-Encoding sent
}

// The stream arrives in full, but inflating it fails once it has been downloaded. The error must
// be a file-management error in the request's own error domain, and nothing may be left at the
// destination.
TEST_F(HttpRequestTest, TruncatedGzipDownloadFailsWithCode8) {
  std::string destination = dir_.file("trunc.out");
  HttpRequest request(server_->url("/trunc.gz"));
  request.setDownloadDestinationPath(destination);
  request.startSynchronous();
  ASSERT_TRUE(request.error());
  EXPECT_EQ(request.error()->code(), kFileManagementError);
  EXPECT_EQ(request.error()->domain(), kHttpRequestErrorDomain);
  EXPECT_TRUE(request.error()->localizedDescription().starts_with("Decompression of "))
      << request.error()->localizedDescription();
  // A failed inflation must not leave a half-written file at the destination path.
  EXPECT_FALSE(test::fileExists(destination));
}

TEST_F(HttpRequestTest, RedirectsFollowTheStatusRules) {
  // Each row gives the path, the method sent and whether a body is attached, then the method and
  // body expected on the followed request.
  struct Case {
    const char* path;
    const char* method;
    bool body;
    const char* finalMethod;
    bool finalHasBody;
  } cases[] = {
      {"/r301", "GET", false, "GET", false},   {"/r302", "GET", false, "GET", false},
      {"/r303", "GET", false, "GET", false},   {"/r307", "GET", false, "GET", false},
      {"/post302", "POST", true, "GET", false}, {"/post303", "POST", true, "GET", false},
      {"/post307", "POST", true, "POST", true},
  };
  // Grows by 2 for each case, one line for the redirect and one for its target. logged() always
  // counts from the start of the test. After the third case, for example, the followed request is
  // line index 5 of 6.
  size_t expectedLines = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HttpRequest request(server_->url(c.path));
    // The body "field=value" is 11 bytes long.
    if (c.body) request.appendPostData(std::string("field=value"));
    request.startSynchronous();
    ASSERT_FALSE(request.error()) << request.error()->localizedDescription();
    EXPECT_EQ(request.responseStatusCode(), 200);
    EXPECT_EQ(request.redirectCount(), 1);
    EXPECT_EQ(request.originalURL(), server_->url(c.path));
    EXPECT_NE(request.url(), server_->url(c.path));
    expectedLines += 2;
    auto lines = logged(expectedLines);
    ASSERT_EQ(lines.size(), expectedLines);
    // The last logged line is the request made to the redirect target.
    const std::string& second = lines[expectedLines - 1];
    EXPECT_TRUE(second.starts_with(std::string(c.finalMethod) + " ")) << second;
    // The log records the request's body length as a quoted field. A quoted 11, the length of
    // "field=value", shows that the body was sent again on the followed request.
    EXPECT_EQ(second.find("\"11\"") != std::string::npos, c.finalHasBody) << second;
  }
  // With the RFC 2616 option a 302 keeps the method and body.
  HttpRequest request(server_->url("/post302"));
  // With this option a 302 on a POST is followed as a POST with the same body. The target's log
  // line must then begin with "POST /echo".
  request.options().shouldUseRFC2616RedirectBehaviour = true;
  request.appendPostData(std::string("field=value"));
  request.startSynchronous();
  // Adds the two lines of this extra request to the running total from the loop.
  auto lines = logged(expectedLines + 2);
  ASSERT_EQ(lines.size(), expectedLines + 2);
  EXPECT_TRUE(lines.back().starts_with("POST /echo")) << lines.back();
}

// /c5 leads through five redirects to small.txt, and /c6 needs six. Five is followed; the sixth
// makes the request fail with a too-much-redirection error.
TEST_F(HttpRequestTest, FiveRedirectsAreFollowedTheSixthFails) {
  HttpRequest five(server_->url("/c5"));
  five.startSynchronous();
  ASSERT_FALSE(five.error());
  EXPECT_EQ(five.redirectCount(), 5);
  EXPECT_EQ(five.responseString(), "small text\n");

  HttpRequest six(server_->url("/c6"));
  six.startSynchronous();
  ASSERT_TRUE(six.error());
  EXPECT_EQ(six.error()->code(), kTooMuchRedirectionErrorType);
  EXPECT_EQ(six.error()->localizedDescription(), kTooManyRedirectsDescription);
  // 6 requests for the first, 6 for the second (the sixth redirect is not followed).
  EXPECT_EQ(logged(12).size(), 12u);
}

TEST_F(HttpRequestTest, PersistentConnectionsFollowTheConnectionHeaders) {
  // Returns the fourth whitespace-separated field of a log line, after method, URI and status. The
  // test treats that field as nginx's connection number.
  auto connectionOf = [](const std::string& line) {
    std::istringstream in(line);
    std::string method, uri, status, connection;
    in >> method >> uri >> status >> connection;
    return connection;
  };
  HttpRequest first(server_->url("/small.txt"));
  first.startSynchronous();
  HttpRequest second(server_->url("/small.txt"));
  second.startSynchronous();
  // connectionId is optional, so both values are checked to be present before they are compared.
  ASSERT_TRUE(first.connectionId() && second.connectionId());
  EXPECT_EQ(*first.connectionId(), *second.connectionId());
  auto lines = logged(2);
  ASSERT_EQ(lines.size(), 2u);
  // The client-side ids match, and nginx must also have seen a single connection.
  EXPECT_EQ(connectionOf(lines[0]), connectionOf(lines[1])) << "nginx saw two connections";

  // "Connection: close" is not pooled: the next request opens a new connection.
  HttpRequest closing(server_->url("/close"));
  closing.startSynchronous();
  // The response from /close asked to close the connection, so the request reports it as not
  // reusable.
  EXPECT_FALSE(closing.connectionCanBeReused());
  HttpRequest after(server_->url("/small.txt"));
  after.startSynchronous();
  lines = logged(4);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(connectionOf(lines[2]), connectionOf(lines[1]));
  EXPECT_NE(connectionOf(lines[3]), connectionOf(lines[2]));

  // Keep-Alive: timeout=15, max=100 keeps it 15 seconds; max=5 does not keep it.
  HttpRequest::expirePersistentConnections();
  // The pool was expired just before this request, so any entry afterwards belongs to this request
  // alone.
  HttpRequest kept(server_->url("/keepalive15"));
  kept.startSynchronous();
  EXPECT_TRUE(kept.connectionCanBeReused());
  // Exactly one entry is expected, the connection that /keepalive15 left in the pool.
  auto pool = ConnectionPool::shared().snapshot();
  ASSERT_EQ(pool.size(), 1u);
  // Seconds left until the pooled entry expires. It should be close to the 15 seconds the
  // Keep-Alive header named, within one second to allow for the time the request took.
  double lifetime = pool[0].expires.timeIntervalSince1970() - platform::Date::now().timeIntervalSince1970();
  EXPECT_NEAR(lifetime, 15, 1);
  HttpRequest notKept(server_->url("/keepalive5"));
  notKept.startSynchronous();
  EXPECT_FALSE(notKept.connectionCanBeReused());
  EXPECT_TRUE(ConnectionPool::shared().snapshot().empty());
}

// Credentials set on the request are sent pre-emptively. After a success they are kept in the
// session credential store as one record.
TEST_F(HttpRequestTest, BasicCredentialsArePresentedStoredAndReused) {
  HttpRequest request(server_->url("/basic/a.txt"));
  request.setUsername(NginxServer::kUser);
  request.setPassword(NginxServer::kPassword);
  request.startSynchronous();
  ASSERT_FALSE(request.error());
  EXPECT_EQ(request.responseStatusCode(), 200);
  ASSERT_EQ(HttpRequest::sessionCredentialsStore().records().size(), 1u);

  // Another path on the same server: no credentials of its own, yet it sends them.
  HttpRequest other(server_->url("/basic/b.txt"));
  // This request has no credentials of its own. The session record for the same server is applied
  // to it before any challenge, so it gets 200 at once.
  other.startSynchronous();
  EXPECT_EQ(other.responseStatusCode(), 200);
  EXPECT_EQ(other.responseString(), "basic b\n");
  auto lines = logged(2);
  ASSERT_EQ(lines.size(), 2u);  // no challenge round trip for either
  for (const auto& line : lines) {
    EXPECT_NE(line.find("200 "), std::string::npos) << line;
    // Both lines must carry the same Authorization value, showing that the stored credentials were
    // sent unchanged to the second path.
    EXPECT_NE(line.find("\"Basic YWxpY2U6d29uZGVyIGxhbmQ=\""), std::string::npos) << line;
  }
}

// The pre-emptive attempt fails with 401. The request answers the challenge once, fails again, and
// gives up with an authentication error. Credentials that never succeeded must not be stored.
TEST_F(HttpRequestTest, WrongBasicPasswordEndsWith401AndLeavesNothingStored) {
  HttpRequest request(server_->url("/basic/a.txt"));
  request.setUsername(NginxServer::kUser);
  request.setPassword("wrong");
  request.startSynchronous();
  ASSERT_TRUE(request.error());
  EXPECT_EQ(request.error()->code(), kAuthenticationErrorType);
  EXPECT_EQ(request.error()->localizedDescription(), kAuthenticationNeededDescription);
  EXPECT_EQ(request.responseStatusCode(), 401);
  // One retry after the challenge, matching the two logged requests.
  EXPECT_EQ(request.authenticationRetryCount(), 1);
  EXPECT_TRUE(HttpRequest::sessionCredentialsStore().records().empty());
  auto lines = logged(2);
  ASSERT_EQ(lines.size(), 2u);  // the pre-emptive try and the answer to the challenge
  EXPECT_NE(lines[1].find("401"), std::string::npos);
}

// The URL carries its own user and password, while setPassword gives a wrong one. The URL's
// password must win.
TEST_F(HttpRequestTest, CredentialsInTheUrlTakePrecedence) {
  std::string url = server_->url("/basic/a.txt");
  url.insert(7, std::string(NginxServer::kUser) + ":wonder%20land@");
  HttpRequest request(url);
  request.setUsername(NginxServer::kUser);
  request.setPassword("wrong");
  request.startSynchronous();
  ASSERT_FALSE(request.error()) << request.error()->localizedDescription();
  EXPECT_EQ(request.responseStatusCode(), 200);
  ASSERT_TRUE(request.requestCredentials());
  // The password taken from the URL is percent-decoded before use. The assertion requires it to
  // equal kPassword.
  EXPECT_EQ(request.requestCredentials()->password.view(), NginxServer::kPassword);
}

// /cookie answers with a Set-Cookie header. The cookie goes into the static session cookie store
// and is sent with the next request to the same server, where nginx logs it.
TEST_F(HttpRequestTest, CookiesAreStoredAndSentBack) {
  HttpRequest setting(server_->url("/cookie"));
  setting.startSynchronous();
  ASSERT_EQ(setting.responseCookies().size(), 1u);
  EXPECT_EQ(HttpRequest::sessionCookies().size(), 1u);
  HttpRequest next(server_->url("/small.txt"));
  next.startSynchronous();
  auto lines = logged(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("\"session=abc123\""), std::string::npos) << lines[1];
}

// The file manager's road: a synchronous GET into a download path, judged by
// the status code alone.
TEST_F(HttpRequestTest, RemoteOpenRoad) {
  // Each row gives the URL, the user and password to set (empty means none), and the status
  // expected. Status 0 means no HTTP response was received at all.
  struct Case {
    std::string url;
    const char* user;
    const char* password;
    int status;
  } cases[] = {
      {server_->url("/basic/a.txt"), NginxServer::kUser, NginxServer::kPassword, 200},
      {server_->url("/basic/a.txt"), NginxServer::kUser, "nope", 401},
      {server_->url("/basic/a.txt"), "", "", 401},
      {server_->url("/missing.kdb"), "", "", 404},
      {"http://127.0.0.1:" + std::to_string(test::freePort()) + "/x.kdb", "", "", 0},
  };
  // Each case uses a URL from freePort for its last row, a port where nothing listens, so that
  // connection is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " " + c.password);
    // Clears the session each time. Otherwise the credentials stored by the successful first case
    // would also authenticate the later cases that have wrong or no credentials.
    HttpRequest::clearSession();
    // Removes any download from the previous case, ignoring the error when there is none. A 200
    // case then reads only what its own request wrote.
    std::string partial = dir_.file("cache.tmp");
    std::error_code ec;
    std::filesystem::remove(partial, ec);
    auto request = HttpRequest::requestWithURL(c.url);
    request->setDownloadDestinationPath(partial);
    // *c.user is false for an empty string, so empty rows set no user or password.
    if (*c.user) request->setUsername(c.user);
    if (*c.password) request->setPassword(c.password);
    request->startSynchronous();
    EXPECT_EQ(request->responseStatusCode(), c.status);
    if (c.status == 200) {
      EXPECT_EQ(test::readFile(partial), "basic a\n");
    }
    // A refused connection gives no status and a connection-failure error.
    if (c.status == 0) {
      ASSERT_TRUE(request->error());
      EXPECT_EQ(request->error()->code(), kConnectionFailureErrorType);
    }
  }
}

TEST_F(HttpRequestTest, StalledDownloadTimesOutRetriesAndKeepsTheOldDestination) {
  // This server sends headers that promise 1000 bytes, sends only the 7 bytes of "partial", and
  // then stalls.
  test::StallServer stall("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial");
  std::string destination = dir_.file("keep.bin");
  test::writeFile(destination, "old content");
  HttpRequest request("http://127.0.0.1:" + std::to_string(stall.port()) + "/slow");
  request.setDownloadDestinationPath(destination);
  // After 0.4 seconds with no progress the attempt times out, and it is retried once. Two timeouts
  // plus setup should stay well under the 3-second bound checked below.
  request.setTimeOutSeconds(0.4);
  request.setNumberOfTimesToRetryOnTimeout(1);
  auto started = std::chrono::steady_clock::now();
  request.startSynchronous();
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(request.error());
  EXPECT_EQ(request.error()->code(), kRequestTimedOutErrorType);
  EXPECT_EQ(request.error()->localizedDescription(), kTimedOutDescription);
  EXPECT_EQ(request.retryCount(), 1);
  // One connection for the first attempt and one for the retry.
  EXPECT_EQ(stall.connections(), 2);
  EXPECT_LT(elapsed, 3.0);
  // Neither attempt finished, so the destination keeps its earlier content.
  EXPECT_EQ(test::readFile(destination), "old content");
  // When a temporary path was chosen, the failed download must have deleted it.
  if (request.temporaryFileDownloadPath()) {
    EXPECT_FALSE(test::fileExists(*request.temporaryFileDownloadPath()));
  }
}

// The download goes to a file of a fresh name, mode 0600, beside the
// destination (never a predictable name in a shared folder); a cancelled
// download leaves the old destination and no temporary file.
TEST_F(HttpRequestTest, DownloadFileIsPrivateBesideTheDestinationAndGoesOnCancel) {
  namespace fs = std::filesystem;
  test::StallServer stall("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial");
  std::string destination = dir_.file("keep.bin");
  test::writeFile(destination, "old content");
  auto request = HttpRequest::requestWithURL("http://127.0.0.1:" + std::to_string(stall.port()) + "/slow");
  request->setDownloadDestinationPath(destination);
  // Lists every file in the test folder except the destination. While the download runs, that
  // means only the temporary file.
  auto others = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path() != destination) found.push_back(entry.path());
    }
    return found;
  };
  // start() returns at once and the transfer runs in the background, so the test can look at the
  // folder while it is under way.
  request->start();
  // Waits until the temporary file exists and holds all 7 bytes of "partial", up to 5 seconds.
  ASSERT_TRUE(test::waitUntil([&] { return others().size() == 1 && fs::file_size(others()[0]) == 7; }, 5));
  fs::path temporary = others()[0];
  EXPECT_EQ(request->temporaryFileDownloadPath(), temporary.string());
  // Masking with perms::all keeps only the permission bits, which must be owner read and write,
  // i.e. 0600.
  EXPECT_EQ(fs::status(temporary).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The name is a dot, the destination's file name, ".tmp-", and then a varying part.
  EXPECT_TRUE(temporary.filename().string().starts_with(".keep.bin.tmp-")) << temporary;
  EXPECT_EQ(test::readFile(temporary.string()), "partial");

  // Cancelling must delete the temporary file and leave the destination untouched.
  request->cancel();
  // The cleanup is only checked after the request stops being in progress.
  ASSERT_TRUE(test::waitUntil([&] { return !request->inProgress(); }, 5));
  EXPECT_TRUE(others().empty());
  EXPECT_EQ(test::readFile(destination), "old content");
}

// A redirect's own body never reaches the destination: when the request
// then fails, the destination keeps what it had.
TEST_F(HttpRequestTest, RedirectBodyNeverReplacesTheDestination) {
  namespace fs = std::filesystem;
  test::StallServer dead;  // accepts, never answers: its port is closed below
  int deadPort = dead.port();
  // A 302 whose 11-byte body "moved away\n" arrives before the redirect is followed to the dead
  // port.
  test::StallServer redirect("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(deadPort) +
                             "/gone\r\nContent-Length: 11\r\n\r\nmoved away\n");
  std::string destination = dir_.file("keep.bin");
  test::writeFile(destination, "old content");
  HttpRequest request("http://127.0.0.1:" + std::to_string(redirect.port()) + "/start");
  request.setDownloadDestinationPath(destination);
  // The followed request never gets an answer, so it fails after half a second.
  request.setTimeOutSeconds(0.5);
  request.startSynchronous();
  ASSERT_TRUE(request.error());
  // The redirect was followed before the failure, so the redirect's body could have reached the
  // download.
  EXPECT_EQ(request.redirectCount(), 1);
  EXPECT_EQ(test::readFile(destination), "old content");
  // Counts every entry in the folder. Only the destination may remain, with no temporary file from
  // either hop.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path())) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file left";
}

// A body streamed from disk waits in a 0600 file in the program's data
// folder, which is gone once the request ended.
TEST_F(HttpRequestTest, StreamedBodyWaitsInThePrivateDataFolderUntilTheEnd) {
  namespace fs = std::filesystem;
  // Saves the current XDG_DATA_HOME so it can be restored at the end of the test.
  const char* previous = std::getenv("XDG_DATA_HOME");
  std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  ::setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
  HttpRequest request(server_->url("/small.txt"));
  // With streaming from disk on, appendPostData writes the body to a file at once. That is why
  // postBodyFilePath can be checked before the request starts.
  request.setShouldStreamPostDataFromDisk(true);
  request.appendPostData("field=value");
  ASSERT_TRUE(request.postBodyFilePath());
  fs::path body = *request.postBodyFilePath();
  // The body file sits in a corvane folder inside the XDG_DATA_HOME set above.
  EXPECT_EQ(body.parent_path(), fs::path(dir_.file("data/corvane")));
  EXPECT_EQ(fs::status(body).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(test::readFile(body.string()), "field=value");
  request.startSynchronous();
  // The body file is removed once the synchronous request has returned.
  EXPECT_FALSE(fs::exists(body));
  auto lines = logged(1);
  ASSERT_EQ(lines.size(), 1u);
  // nginx logs the method sent, POST, even though the target is a static file.
  EXPECT_TRUE(lines[0].starts_with("POST /small.txt")) << lines[0];
  if (saved) {
    ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

// The stall server never answers, so startSynchronous blocks until the other thread cancels 200 ms
// later. The lambda captures the shared_ptr by value, which keeps the request alive for the
// thread.
TEST_F(HttpRequestTest, CancelFromAnotherThreadFailsWithCode4) {
  test::StallServer stall;
  auto request = HttpRequest::requestWithURL("http://127.0.0.1:" + std::to_string(stall.port()) + "/slow");
  std::thread canceller([request] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    request->cancel();
  });
  request->startSynchronous();
  canceller.join();
  ASSERT_TRUE(request->error());
  EXPECT_EQ(request->error()->code(), kRequestCancelledErrorType);
  EXPECT_TRUE(request->isCancelled());
}

// A cancel from another thread hands the transfer to its loop to be closed
// there and detaches it first: the request may be freed before the loop turns,
// so the transfer passes no event on until it is closed. Here the server
// hangs up meanwhile; an attached transfer reports that, a detached one not.
TEST_F(HttpRequestTest, DetachedTransferPassesNoEventOn) {
  // Counts every callback the transfer makes. A count above zero means at least one event was
  // passed on.
  struct Listener : CurlTransfer::Listener {
    void transferReceivedResponse(CurlTransfer&, int, const std::string&, const std::string&,
                                  const HttpHeaders&) override {
      ++calls;
    }
    // ++calls is at least 1 here, so the comparison is always true and the data is accepted.
    bool transferReceivedData(CurlTransfer&, const uint8_t*, size_t) override { return ++calls > 0; }
    // The comma expression counts the call and then returns 0, so no body bytes are ever supplied.
    size_t transferReadBody(CurlTransfer&, uint8_t*, size_t) override { return ++calls, 0; }
    void transferFinished(CurlTransfer&, CURLcode, const std::string&) override { ++calls; }
    int calls = 0;
  };
  platform::RunLoop& loop = platform::RunLoop::current();
  // The same scenario runs twice, first attached and then detached, and each run must get the
  // opposite outcome.
  for (bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "detached" : "attached");
    Listener listener;
    // Held in a unique_ptr so the server can be destroyed while the transfer is still open.
    auto stall = std::make_unique<test::StallServer>();
    CurlTransfer::Options options;
    options.url = "http://127.0.0.1:" + std::to_string(stall->port()) + "/slow";
    CurlTransfer transfer(loop, listener, nullptr, options);
    ASSERT_TRUE(transfer.start());
    // Turns the loop until the server has accepted the connection, for at most 5 seconds.
    loop.runUntil([&] { return stall->connections() > 0; }, 5);
    ASSERT_EQ(stall->connections(), 1);
    if (detached) transfer.detach();
    stall.reset();  // the server hangs up
    // An attached transfer may take up to 5 seconds to report the hang-up. A detached one is only
    // watched for half a second, since no event is expected.
    loop.runUntil([&] { return listener.calls > 0; }, detached ? 0.5 : 5);
    EXPECT_EQ(listener.calls > 0, !detached);
    // Each transfer is closed explicitly in both runs.
    transfer.close();
  }
}

// Keeps the last progress fraction reported and counts how many times the queue finished.
class ProgressRecorder : public NetworkQueue::ProgressDelegate, public NetworkQueue::Delegate {
 public:
  void setProgress(double fraction) override { last = fraction; }
  void queueDidFinish(NetworkQueue&) override { ++queueFinished; }
  double last = 0;
  int queueFinished = 0;
};

// With accurate progress on, the queue adds a HEAD request ahead of each GET to learn the sizes
// first. The requests count is therefore 4 for 2 downloads.
TEST_F(HttpRequestTest, QueueWithAccurateProgressAsksForSizesFirst) {
  platform::RunLoop::main();  // this thread is the main thread, where callbacks arrive
  auto queue = NetworkQueue::queue();
  ProgressRecorder recorder;
  queue->setDelegate(&recorder);
  queue->setDownloadProgressDelegate(&recorder);
  queue->setShowAccurateProgress(true);
  std::vector<std::shared_ptr<HttpRequest>> requests;
  for (const char* path : {"/file.bin", "/small.txt"}) {
    auto request = HttpRequest::requestWithURL(server_->url(path));
    // Without compression, the sizes from HEAD and the bytes downloaded both equal the file sizes
    // on disk, and the totals below compare against those.
    request->setAllowCompressedResponse(false);
    queue->addOperation(request);
    requests.push_back(request);
  }
  EXPECT_EQ(queue->requestsCount(), 4);  // with their HEAD copies
  queue->go();
  // Callbacks arrive on this thread, so this loop has to turn for the queue to finish. It is
  // bounded at 10 seconds.
  platform::RunLoop::current().runUntil([&] { return recorder.queueFinished > 0; }, 10);
  ASSERT_EQ(recorder.queueFinished, 1);
  uint64_t total = std::filesystem::file_size(server_->docPath("file.bin")) +
                   std::filesystem::file_size(server_->docPath("small.txt"));
  EXPECT_EQ(queue->totalBytesToDownload(), total);
  EXPECT_EQ(queue->bytesDownloadedSoFar(), total);
  EXPECT_DOUBLE_EQ(recorder.last, 1.0);
  auto lines = logged(4);
  ASSERT_EQ(lines.size(), 4u);
  for (const char* path : {"/file.bin", "/small.txt"}) {
    // For each path, finds its HEAD line and its GET line, and requires the HEAD to be logged
    // first.
    auto head = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.starts_with(std::string("HEAD ") + path); });
    auto get = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.starts_with(std::string("GET ") + path); });
    ASSERT_TRUE(head != lines.end() && get != lines.end());
    EXPECT_LT(head - lines.begin(), get - lines.begin()) << path;
  }
  // Waits for the requests to finish before the test ends and they are destroyed.
  for (auto& r : requests) test::waitUntil([&] { return !r->inProgress(); }, 5);
}

// corvane-cli fetch: the remote-open road from the command line.
TEST_F(HttpRequestTest, FetchCommandPrintsTheStatusAndReplacesOutOnlyOn200) {
  // The path of the command-line tool is built from the CORVANE_BINARY_DIR build definition.
  std::string tool = std::string(CORVANE_BINARY_DIR) + "/src/cli/corvane-cli";
  ASSERT_TRUE(test::fileExists(tool)) << "corvane-cli is built with the tests";
  std::string out = dir_.file("fetched.txt");
  // The cases share one OUT file and run in order. The 401 and 404 rows expect the content that
  // the first row's 200 wrote, because OUT is only replaced on 200.
  struct Case {
    std::string path;
    std::string options;
    const char* status;
    int exitCode;
    const char* content;  // of OUT afterwards
  } cases[] = {
      {"/basic/a.txt", "--user alice --password 'wonder land'", "200", 0, "basic a\n"},
      {"/basic/b.txt", "--user alice --password wrong", "401", 1, "basic a\n"},
      {"/missing.kdb", "", "404", 1, "basic a\n"},
      {"/small.txt", "--domain CORP", "200", 0, "small text\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string printed = dir_.file("printed");
    // The URL and OUT are quoted for the shell, stdout goes to the printed file, and stderr is
    // discarded.
    std::string command = tool + " fetch '" + server_->url(c.path) + "' '" + out + "' " + c.options + " > " + printed +
                          " 2>/dev/null";
    int rc = std::system(command.c_str());
    // WEXITSTATUS takes the exit code out of the wait status that system() returns.
    EXPECT_EQ(WEXITSTATUS(rc), c.exitCode);
    EXPECT_EQ(test::readFile(printed), std::string(c.status) + "\n");
    EXPECT_EQ(test::readFile(out), c.content);
    // No temporary file may be left beside OUT, neither after a success nor after a failure.
    EXPECT_FALSE(test::fileExists(out + ".tmp"));
  }
}

TEST_F(HttpRequestTest, UnknownAuthorityIsRefusedUnlessGivenOrValidationIsOff) {
  // secureUrl serves a certificate from the test's own authority. Without that authority,
  // validation refuses the connection before any HTTP exchange, so no status code is recorded.
  HttpRequest checked(server_->secureUrl("/small.txt"));
  checked.startSynchronous();
  ASSERT_TRUE(checked.error());
  EXPECT_EQ(checked.error()->code(), kConnectionFailureErrorType);
  EXPECT_NE(checked.error()->localizedDescription().find(
                ": SSL problem (possibily a bad/expired/self-signed certificate)"),
            std::string::npos)
      << checked.error()->localizedDescription();
  ASSERT_TRUE(checked.error()->underlyingError());
  EXPECT_EQ(checked.responseStatusCode(), 0);

  HttpRequest unchecked(server_->secureUrl("/small.txt"));
  // With validation off, the same server is accepted.
  unchecked.setValidatesSecureCertificate(false);
  unchecked.startSynchronous();
  ASSERT_FALSE(unchecked.error()) << unchecked.error()->localizedDescription();
  EXPECT_EQ(unchecked.responseString(), "small text\n");

  // Validation stays on, against the test's own certificate authority.
  HttpRequest trusted(server_->secureUrl("/small.txt"));
  // Trusts only the given authority file, so validation can succeed while it stays on.
  trusted.setCertificateAuthorityFile(server_->caFile());
  trusted.startSynchronous();
  ASSERT_FALSE(trusted.error()) << trusted.error()->localizedDescription();
  EXPECT_EQ(trusted.responseString(), "small text\n");

  // The authority vouches for 127.0.0.1 only: another name for the same
  // server is refused.
  std::string byName = server_->secureUrl("/small.txt");
  byName.replace(byName.find("127.0.0.1"), 9, "localhost");
  HttpRequest wrongName(byName);
  wrongName.setCertificateAuthorityFile(server_->caFile());
  wrongName.startSynchronous();
  ASSERT_TRUE(wrongName.error());
  EXPECT_EQ(wrongName.error()->code(), kConnectionFailureErrorType);
  EXPECT_NE(wrongName.error()->localizedDescription().find("SSL problem"), std::string::npos)
      << wrongName.error()->localizedDescription();

  auto lines = logged(2);  // only the unchecked and the trusted request reached nginx
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("GET /small.txt 200")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("GET /small.txt 200")) << lines[1];
}

// A delegate that answers the challenge: supplies credentials on the main
// thread and asks the request to retry.
class AnsweringDelegate : public HttpRequestDelegate {
 public:
  // Tells the request that this delegate answers authentication challenges itself.
  bool handlesAuthenticationNeeded() const override { return true; }
  // Records the call and whether it ran on the main thread, then supplies the correct credentials
  // and asks for a retry.
  void authenticationNeededForRequest(HttpRequest& request) override {
    ++asked;
    onMainThread = platform::RunLoop::isMainThread();
    request.setUsername(NginxServer::kUser);
    request.setPassword(NginxServer::kPassword);
    request.retryUsingSuppliedCredentials();
  }
  void requestStarted(HttpRequest&) override { ++started; }
  void requestFinished(HttpRequest&) override { ++finished; }
  void requestFailed(HttpRequest&) override { ++failed; }
  // Counters for each callback, checked after the run loop stops.
  int asked = 0, started = 0, finished = 0, failed = 0;
  bool onMainThread = false;
};

// No credentials are set, so the first attempt gets a 401 and the delegate is asked once. The
// retry with the supplied credentials then succeeds.
TEST_F(HttpRequestTest, DelegateSuppliesCredentialsWhenAsked) {
  platform::RunLoop::main();
  AnsweringDelegate delegate;
  auto request = HttpRequest::requestWithURL(server_->url("/basic/a.txt"));
  request->setDelegate(&delegate);
  request->start();  // on a thread of its own; callbacks come to this (main) thread
  // Turns the main loop until the request reports success or failure, for at most 10 seconds.
  platform::RunLoop::current().runUntil([&] { return delegate.finished + delegate.failed > 0; }, 10);
  EXPECT_EQ(delegate.asked, 1);
  EXPECT_TRUE(delegate.onMainThread);
  EXPECT_EQ(delegate.finished, 1);
  EXPECT_EQ(delegate.failed, 0);
  EXPECT_EQ(delegate.started, 2);  // the first attempt and the retry
  EXPECT_EQ(request->responseStatusCode(), 200);
  auto lines = logged(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" 401 "), std::string::npos);
  EXPECT_NE(lines[1].find(" 200 "), std::string::npos);
  // Waits for the background work to end before the request and delegate go out of scope.
  test::waitUntil([&] { return !request->inProgress(); }, 5);
}

// The temporary file already holds the first 1000 bytes of file.bin. With resume allowed, the
// request asks for the rest only, gets 206, and appends it. The counts check this: 1000 bytes
// already there and the full size minus 1000 read.
TEST_F(HttpRequestTest, ResumedDownloadAsksForTheRestOnly) {
  std::string full = test::readFile(server_->docPath("file.bin"));
  std::string partial = dir_.file("partial.download");
  test::writeFile(partial, full.substr(0, 1000));
  std::string destination = dir_.file("resumed.bin");
  HttpRequest request(server_->url("/file.bin"));
  request.setAllowCompressedResponse(false);  // nginx serves ranges of plain bodies
  request.setDownloadDestinationPath(destination);
  request.setTemporaryFileDownloadPath(partial);
  request.setAllowResumeForFileDownloads(true);
  request.startSynchronous();
  ASSERT_FALSE(request.error()) << request.error()->localizedDescription();
  EXPECT_EQ(request.responseStatusCode(), 206);
  EXPECT_EQ(request.partialDownloadSize(), 1000u);
  EXPECT_EQ(request.totalBytesRead(), full.size() - 1000);
  EXPECT_EQ(test::readFile(destination), full);
  auto lines = logged(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("GET /file.bin 206")) << lines[0];
}

// A string that is not a URL fails before anything is sent, with the unable-to-create-request
// error and its description.
TEST_F(HttpRequestTest, BadUrlFailsWithCode5) {
  HttpRequest request("not a url");
  request.startSynchronous();
  ASSERT_TRUE(request.error());
  EXPECT_EQ(request.error()->code(), kUnableToCreateRequestErrorType);
  EXPECT_EQ(request.error()->localizedDescription(), kBadUrlDescription);
}

}  // namespace
}  // namespace corvane
