// The REST client against the stand-in service (dropbox_server.py), which
// checks every signature with oauthlib and logs every call.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "RecordingDelegate.h"
#include "SubstituteServer.h"
#include "dropbox/DropboxErrors.h"
#include "dropbox/DropboxRestClient.h"
#include "dropbox/DropboxSession.h"
#include "http/HttpErrors.h"
#include "platform/UserDefaults.h"

namespace corvane::test {
namespace {

// The password has spaces and an '&', so it has to be escaped in the token call's query and in its
// signature.
constexpr char kEmail[] = "ann@example.com";
constexpr char kPassword[] = "right horse & battery";

class DropboxClientTest : public ::testing::Test {
 protected:
  // The defaults path is set before the session is made, so saved credentials are read from and
  // written to the scratch file.
  void SetUp() override {
    ASSERT_TRUE(server.running()) << "the stand-in service did not start";
    platform::UserDefaults::setStandardUserDefaultsPath(scratch.file("settings.plist"));
    server.addAccount(kEmail, kPassword);
    session = std::make_shared<DropboxSession>(SubstituteServer::kConsumerKey,
                                               platform::SecretText(SubstituteServer::kConsumerSecret));
    client = std::make_unique<DropboxRestClient>(session, server.configuration());
    client->setDelegate(&delegate);
  }
  // The client is released before the defaults path is restored, so nothing it does on teardown
  // writes to the standard defaults.
  void TearDown() override {
    client.reset();
    platform::UserDefaults::setStandardUserDefaultsPath(std::nullopt);
  }

  // Waits for the n-th callback.
  bool waitForEvents(size_t n, double seconds = 15) {
    return runMainLoopUntil([&] { return delegate.events.size() >= n; }, seconds);
  }
  // A fatal ASSERT here only returns from this helper, and the calling test then carries on;
  // clearing events afterwards lets tests index their own callbacks from 0.
  void link() {
    client->loginWithEmail(kEmail, platform::SecretText(kPassword));
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(delegate.events.at(0), "didLogin");
    delegate.events.clear();
  }

  SubstituteServer server;
  ScratchFolder scratch;
  std::shared_ptr<DropboxSession> session;
  std::unique_ptr<DropboxRestClient> client;
  RecordingDelegate delegate;
};

TEST_F(DropboxClientTest, LogInSavesTheTokenAndEveryCallIsSignedOverTls) {
  link();
  EXPECT_TRUE(session->isLinked());
  // Log-in must persist the consumer key and a non-empty access token.
  auto saved = DropboxSession::savedCredentials();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->at(kOAuthCredentialConsumerKey).string(), SubstituteServer::kConsumerKey);
  EXPECT_FALSE(saved->at(kOAuthCredentialAccessToken).string().empty());

  // A session started later finds the token and can use it.
  auto later = std::make_shared<DropboxSession>(SubstituteServer::kConsumerKey,
                                                platform::SecretText(SubstituteServer::kConsumerSecret));
  // A session built afterwards with the same consumer key is linked from the saved credentials
  // alone, with no new log-in.
  EXPECT_TRUE(later->isLinked());
  DropboxRestClient other(later, server.configuration());
  other.setDelegate(&delegate);
  // This goes through the control port, which is not logged, so the log holds exactly the token
  // call and create_folder.
  server.makeFolder("/Crypted");
  other.createFolder("/Other");
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(delegate.events.at(0), "createdFolder /Other");

  auto calls = server.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].path, "/0/token");
  // Host names in the log tell the api port from the content port.
  EXPECT_EQ(calls[0].host, "api");
  EXPECT_EQ(calls[0].query.at("email"), kEmail);
  EXPECT_EQ(calls[1].path, "/0/fileops/create_folder");
  EXPECT_EQ(calls[1].form.at("root"), "dropbox");
  for (const auto& call : calls) {
    EXPECT_TRUE(call.tls) << call.path;
    EXPECT_EQ(call.oauth, "valid") << call.path;
  }
}

TEST_F(DropboxClientTest, FailedLogInsCarryTheServiceMessageAndLeaveTheSessionUnlinked) {
  // Each case gives the expected error domain and code and the service message, if any. A cut
  // connection is reported in the HTTP domain, not the Dropbox one, and a 200 answer without a
  // token counts as a malformed answer.
  struct Case {
    const char* name;
    const char* password;
    const char* fault;  // on the next token call, or nullptr
    std::string domain;
    int code;
    const char* message;  // the "error" entry, or nullptr
  } cases[] = {
      {"wrong password", "wrong", nullptr, kDropboxErrorDomain, 401, "Unauthorized"},
      {"field errors", kPassword, R"({"status": 400, "body": {"error": {"email": "Not a valid address"}}})",
       kDropboxErrorDomain, 400, "Not a valid address"},
      {"no token in the answer", kPassword, R"({"status": 200, "body": {"secret": "s"}})", kDropboxErrorDomain,
       kDropboxErrorMalformedAnswer, nullptr},
      {"connection cut", kPassword, R"({"cut_after": 3})", kHttpRequestErrorDomain, kConnectionFailureErrorType,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate.events.clear();
    delegate.error.reset();
    // A fault is set only for the cases that need one; the wrong-password case relies on the
    // service's own 401.
    if (c.fault) server.fault("GET", "/0/token", c.fault);
    client->loginWithEmail(kEmail, platform::SecretText(c.password));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(delegate.events[0], "loginFailed " + std::to_string(c.code));
    ASSERT_TRUE(delegate.error);
    EXPECT_EQ(delegate.error->domain(), c.domain);
    auto message = DropboxRequest::serviceMessage(*delegate.error);
    EXPECT_EQ(message.value_or("(none)"), c.message ? c.message : "(none)");
    EXPECT_FALSE(session->isLinked());
    // A failed log-in must leave no saved credentials behind.
    EXPECT_FALSE(DropboxSession::savedCredentials());
  }
}

// Credentials saved under another consumer key are not used: the new session stays unlinked and
// erases them.
TEST_F(DropboxClientTest, SavedCredentialsOfAnotherConsumerKeyAreErased) {
  platform::PropertyListValue::Dictionary foreign{{kOAuthCredentialConsumerKey, "someotherkey000"},
                                                  {kOAuthCredentialAccessToken, "t"},
                                                  {kOAuthCredentialAccessTokenSecret, "s"}};
  DropboxSession::saveCredentials(foreign);
  DropboxSession fresh(SubstituteServer::kConsumerKey, platform::SecretText(SubstituteServer::kConsumerSecret));
  EXPECT_FALSE(fresh.isLinked());
  EXPECT_FALSE(DropboxSession::savedCredentials());
}

TEST_F(DropboxClientTest, FolderListingThenUnchangedFolderThenChangedFolder) {
  link();
  // Writing the same file twice bumps it to revision 2, and the second content, "AAAA2", gives a
  // size of 5.
  server.write("/Crypted/a.kdb", "AAAA");
  server.write("/Crypted/a.kdb", "AAAA2");
  server.write("/Crypted/sub/b.kdb", "B");
  client->loadMetadata("/crypted");  // paths are case-insensitive at the service
  ASSERT_TRUE(waitForEvents(1));
  // The listing reports the stored spelling, /Crypted, though the request used /crypted.
  ASSERT_EQ(delegate.events[0], "loadedMetadata /Crypted");
  // Copied because later callbacks overwrite delegate.metadata.
  const DropboxMetadata listing = *delegate.metadata;
  EXPECT_TRUE(listing.isDirectory());
  ASSERT_TRUE(listing.contents());
  ASSERT_EQ(listing.contents()->size(), 2u);
  // In the listing the file comes before the sub folder.
  const DropboxMetadata& file = listing.contents()->at(0);
  EXPECT_EQ(file.path(), "/Crypted/a.kdb");
  EXPECT_EQ(file.revision(), 2);
  EXPECT_EQ(file.totalBytes(), 5);
  EXPECT_TRUE(file.lastModifiedDate());
  EXPECT_TRUE(listing.contents()->at(1).isDirectory());
  EXPECT_FALSE(listing.hash().empty());

  // Sending the listing's hash back for an unchanged folder gives metadataUnchanged and no
  // listing.
  client->loadMetadata("/Crypted", listing.hash());
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(delegate.events[1], "metadataUnchanged /Crypted");

  server.write("/Crypted/c.kdbx", "C");
  // After a new file is added, the same old hash yields a full listing with three entries; the
  // last logged call shows the hash was sent in the query.
  client->loadMetadata("/Crypted", listing.hash());
  ASSERT_TRUE(waitForEvents(3));
  EXPECT_EQ(delegate.events[2], "loadedMetadata /Crypted");
  EXPECT_EQ(delegate.metadata->contents()->size(), 3u);
  EXPECT_EQ(server.calls().back().query.at("hash"), listing.hash());
}

TEST_F(DropboxClientTest, MetadataAnswersThatDescribeNoItemFail) {
  link();
  server.makeFolder("/Crypted");
  struct Case {
    const char* name;
    const char* fault;
    int code;
  } cases[] = {
      {"malformed JSON", R"({"malformed": true})", kDropboxErrorMalformedAnswer},
      {"an array", R"({"status": 200, "body": ["/Crypted"]})", kDropboxErrorMalformedAnswer},
      {"an object without a path", R"({"status": 200, "body": {"is_dir": true, "contents": []}})",
       kDropboxErrorMalformedAnswer},
      {"not found", R"({"status": 404, "body": {"error": "Path not found"}})", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate.events.clear();
    server.fault("GET", "/metadata/", c.fault);
    client->loadMetadata("/Crypted");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(delegate.events[0], "loadMetadataFailed " + std::to_string(c.code));
  }
}

TEST_F(DropboxClientTest, DownloadReplacesTheDestinationOnlyWhenComplete) {
  link();
  // The 300000-byte body is large enough that a cut after 1000 bytes leaves the download
  // unfinished.
  const std::string content(300000, 'x');
  server.write("/Crypted/a.kdb", content);
  const std::string destination = scratch.file("docs/a.kdb");
  std::filesystem::create_directories(scratch.file("docs"));

  struct Case {
    const char* name;
    const char* fault;
    const char* event;
  } failures[] = {
      {"connection cut after some bytes", R"({"cut_after": 1000})", "loadFileFailed 1"},
      {"not found", R"({"status": 404, "body": {"error": "File not found"}})", "loadFileFailed 404"},
      {"server failure", R"({"status": 500})", "loadFileFailed 500"},
  };
  // Each failure starts from an "old copy" at the destination. Afterwards that copy must be
  // unchanged, and the folder must hold only a.kdb, so no partial file is left beside it.
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    writeFile(destination, "old copy");
    delegate.events.clear();
    server.fault("GET", "/files/", c.fault);
    client->loadFile("/Crypted/a.kdb", destination);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(delegate.events[0], c.event);
    EXPECT_EQ(readFile(destination), "old copy");
    EXPECT_EQ(folderNames(scratch.file("docs")), std::vector<std::string>{"a.kdb"});
  }

  delegate.events.clear();
  client->loadFile("/Crypted/a.kdb", destination);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(delegate.events[0], "loadedFile " + destination);
  EXPECT_EQ(readFile(destination), content);
  // A successful download also leaves just a.kdb in the folder, with no temporary sibling.
  EXPECT_EQ(folderNames(scratch.file("docs")), std::vector<std::string>{"a.kdb"});
  struct stat info {};
  ASSERT_EQ(stat(destination.c_str(), &info), 0);
  // Masking with 0777 keeps only the permission bits; the downloaded file must be readable and
  // writable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_FALSE(delegate.progress.empty());
  // The last progress report is exactly 1.0, and file bodies come from the content host.
  EXPECT_DOUBLE_EQ(delegate.progress.back(), 1.0);
  EXPECT_EQ(server.calls().back().host, "content");
}

TEST_F(DropboxClientTest, ReleasingTheClientCancelsWithoutCallbacksOrTemporaryFiles) {
  link();
  server.write("/Crypted/a.kdb", std::string(100000, 'a'));
  const std::string docs = scratch.file("docs");
  std::filesystem::create_directories(docs);
  const std::string tmp = scratch.file("tmp");
  std::filesystem::create_directories(tmp);
  // Temporary files made during the transfers would appear in this scratch folder; setenv
  // overwrites any existing TMPDIR.
  setenv("TMPDIR", tmp.c_str(), 1);
  writeFile(docs + "/b.kdb", std::string(200000, 'b'));

  // Both transfers are held for 1.5 s, so they are still running when the client is released.
  server.fault("GET", "/files/", R"({"delay": 1.5})");
  server.fault("POST", "/files/", R"({"delay": 1.5})");
  client->loadFile("/Crypted/a.kdb", docs + "/a.kdb");
  client->uploadFile("b.kdb", "/Crypted", docs + "/b.kdb");
  // Waits until three calls are logged: the log-in and both transfers.
  runMainLoopUntil([&] { return server.calls().size() >= 3; }, 10);
  client.reset();
  // Runs the loop longer than the delay, so any late callback or leftover file would show up.
  runMainLoopFor(2.5);
  unsetenv("TMPDIR");
  EXPECT_TRUE(delegate.events.empty());
  // The destination of the cancelled download must not exist, and the upload's temporary folder
  // must be empty.
  EXPECT_EQ(folderNames(docs), std::vector<std::string>{"b.kdb"});
  EXPECT_TRUE(folderNames(tmp).empty());
}

TEST_F(DropboxClientTest, UploadSendsTheSignedFormAndReportsTheNewRevision) {
  link();
  // The ';' in the name comes out as '-' in the stored file name, a-b.kdb.
  const std::string source = scratch.file("a;b.kdb");
  writeFile(source, "first version");
  client->uploadFile("a;b.kdb", "/Crypted/", source);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(delegate.events[0], "uploadedFile " + source);
  ASSERT_TRUE(delegate.uploadAnswer);
  EXPECT_EQ(delegate.uploadAnswer->revision(), 1);
  auto stored = server.file("/Crypted/a-b.kdb");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->first, "first version");

  writeFile(source, "second version");
  client->uploadFile("a;b.kdb", "/", source);
  // Issued while the previous upload still uses the same source, so it fails at once with 1002,
  // which arrives before that upload's success.
  client->uploadFile("c.kdb", "/Crypted", source);  // the same source is busy
  ASSERT_TRUE(waitForEvents(3));
  EXPECT_EQ(delegate.events[1], "uploadFileFailed 1002");
  EXPECT_EQ(delegate.events[2], "uploadedFile " + source);
  EXPECT_EQ(server.file("/a-b.kdb")->first, "second version");

  auto calls = server.calls();
  // Three calls: the log-in and two uploads, so the refused upload sent nothing.
  ASSERT_EQ(calls.size(), 3u);
  // The trailing slash of "/Crypted/" is dropped from the upload path, while "/" stays as
  // "/0/files/dropbox/".
  EXPECT_EQ(calls[1].path, "/0/files/dropbox/Crypted");
  EXPECT_EQ(calls[1].uploadFilename, "a-b.kdb");
  EXPECT_EQ(calls[1].oauth, "valid");
  EXPECT_EQ(calls[1].host, "content");
  EXPECT_EQ(calls[2].path, "/0/files/dropbox/");
  EXPECT_EQ(calls[2].oauth, "valid");
}

TEST_F(DropboxClientTest, UploadsThatCannotReadTheirSourceSendNothing) {
  link();
  const std::string tmp = scratch.file("tmp");
  std::filesystem::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  struct Case {
    const char* name;
    std::string source;
    int code;
  } cases[] = {
      {"missing", scratch.file("missing.kdb"), kDropboxErrorSourceMissing},
      {"a folder", tmp, kDropboxErrorSourceMissing},
      // Opens, but reading its first byte fails.
      {"unreadable", "/proc/self/mem", kDropboxErrorPrepareBody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate.events.clear();
    client->uploadFile("a.kdb", "/Crypted", c.source);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(delegate.events[0], "uploadFileFailed " + std::to_string(c.code));
    // Each failure carries the source path in its user info.
    EXPECT_EQ(delegate.error->userInfo().at(kDropboxUserInfoSourcePath), c.source);
  }
  unsetenv("TMPDIR");
  // No temporary file survives a failed upload, and only the log-in reached the service.
  EXPECT_TRUE(folderNames(tmp).empty());
  EXPECT_EQ(server.calls().size(), 1u);  // the log-in only
}

TEST_F(DropboxClientTest, FileOperationsReportThePathsAsRequested) {
  link();
  server.write("/Crypted/a.kdb", "A");
  client->createFolder("/Fresh");
  ASSERT_TRUE(waitForEvents(1));
  // The service treats paths without regard to case, so "/fresh" clashes with "/Fresh" and gets a
  // 403.
  client->createFolder("/fresh");
  ASSERT_TRUE(waitForEvents(2));
  client->moveFrom("/Crypted/a.kdb", "/Crypted/b.kdb");
  ASSERT_TRUE(waitForEvents(3));
  client->deletePath("/Crypted/b.kdb");
  ASSERT_TRUE(waitForEvents(4));
  // The second delete finds nothing and fails with 404; the error's user info carries the
  // service's "error" text and the path.
  client->deletePath("/Crypted/b.kdb");
  ASSERT_TRUE(waitForEvents(5));
  // Success events report the paths exactly as the client was asked for them.
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"createdFolder /Fresh", "createFolderFailed 403",
                                                        "movedPath /Crypted/a.kdb /Crypted/b.kdb",
                                                        "deletedPath /Crypted/b.kdb", "deletePathFailed 404"}));
  EXPECT_EQ(delegate.error->userInfo().at("error"), "Path not found");
  EXPECT_EQ(delegate.error->userInfo().at("path"), "/Crypted/b.kdb");
  EXPECT_FALSE(server.file("/Crypted/b.kdb"));
}

TEST_F(DropboxClientTest, ItemPathsAreEscapedExceptTheirSeparators) {
  link();
  // The name holds '&', '?', space, a literal "%20", '=', '+', ';' and a non-ASCII letter.
  const std::string name = "/Crypted/a&b?c d%20=+;é.kdb";
  server.write(name, "odd");
  client->loadFile(name, scratch.file("odd.kdb"));
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(delegate.events[0], "loadedFile " + scratch.file("odd.kdb"));
  EXPECT_EQ(readFile(scratch.file("odd.kdb")), "odd");
  const LoggedCall call = server.calls().back();
  EXPECT_EQ(call.path, "/0/files/dropbox" + name);
  // Every character except '/' is percent-encoded: the literal '%' becomes %25 and the non-ASCII
  // letter its UTF-8 bytes. The decoded path must still equal the name, and the signature must
  // still check.
  EXPECT_EQ(call.rawPath, "/0/files/dropbox/Crypted/a%26b%3Fc%20d%2520%3D%2B%3B%C3%A9.kdb");
  EXPECT_EQ(call.oauth, "valid");
}

}  // namespace
}  // namespace corvane::test
