// Pieces of the client checked without a network: gzip, challenge parsing,
// the Digest and NTLM computations, proxy settings, cookies, the stores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "TestServers.h"
#include "http/AuthenticationChallenge.h"
#include "http/CookieStorage.h"
#include "http/DigestAuthentication.h"
#include "http/GzipCodec.h"
#include "http/NtlmAuthentication.h"
#include "http/PlatformCredentialStore.h"
#include "http/ProxySettings.h"
#include "http/SessionCredentialStore.h"

namespace corvane {
namespace {

// Copies the characters of a string into a byte vector.
std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The 5000 short lines compress to under a third of their size, and round-tripping them gives back
// the exact text.
TEST(GzipCodec, RoundTripAndTruncation) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  auto compressed = GzipCodec::compressData(bytesOf(text));
  ASSERT_TRUE(compressed);
  EXPECT_LT(compressed->size(), text.size() / 3);
  EXPECT_EQ((*compressed)[0], 0x1f);  // gzip framing
  EXPECT_EQ((*compressed)[1], 0x8b);
  auto back = GzipCodec::uncompressZippedData(*compressed);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back->begin(), back->end()), text);

  // Every truncation fails, with zlib's code.
  for (size_t cut : {size_t{0}, size_t{5}, compressed->size() / 2, compressed->size() - 1}) {
    // code receives zlib's status when decompression fails. The cuts are 0, 5, half the size, and
    // all but the last byte.
    int code = 0;
    // The span covers only the first cut bytes of the compressed data.
    EXPECT_FALSE(GzipCodec::uncompressZippedData(std::span(compressed->data(), cut), &code)) << cut;
    EXPECT_NE(code, 0);
  }
  std::vector<uint8_t> garbage = bytesOf("not compressed at all");
  EXPECT_FALSE(GzipCodec::uncompressZippedData(garbage));

  test::TempDir dir;
  test::writeFile(dir.file("plain"), text);
  // The file-based variants return 0 on success.
  ASSERT_EQ(GzipCodec::compressDataFromFile(dir.file("plain"), dir.file("plain.gz")), 0);
  ASSERT_EQ(GzipCodec::uncompressZippedDataFromFile(dir.file("plain.gz"), dir.file("again")), 0);
  EXPECT_EQ(test::readFile(dir.file("again")), text);
  std::string gz = test::readFile(dir.file("plain.gz"));
  // Drops the last 10 bytes. That takes the gzip trailer's 8 bytes (CRC-32 and length) and 2 more,
  // so the file-based inflation must fail.
  test::writeFile(dir.file("cut.gz"), gz.substr(0, gz.size() - 10));
  EXPECT_NE(GzipCodec::uncompressZippedDataFromFile(dir.file("cut.gz"), dir.file("cut")), 0);
  // A failed file inflation leaves no output file behind.
  EXPECT_FALSE(test::fileExists(dir.file("cut")));
}

TEST(AuthenticationChallenge, ParsesSchemesParametersAndTokens) {
  // One header value can carry several challenges; here Digest is followed by Basic after a comma.
  // A comma inside a quoted value stays part of that value.
  auto c = AuthenticationChallenge::parse(
      {"Digest realm=\"a, b\", nonce=\"n1\", qop=\"auth,auth-int\", algorithm=MD5, Basic realm=\"x\"",
       "NTLM TlRMTVNTUAACAAAA/w==", "Negotiate"});
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].scheme, "Digest");
  EXPECT_EQ(c[0].param("realm"), "a, b");
  EXPECT_EQ(c[0].param("nonce"), "n1");
  EXPECT_EQ(c[0].param("qop"), "auth,auth-int");
  EXPECT_EQ(c[0].param("algorithm"), "MD5");
  EXPECT_EQ(c[1].scheme, "Basic");
  EXPECT_EQ(c[1].param("realm"), "x");
  EXPECT_EQ(c[2].scheme, "NTLM");
  // For a scheme followed by a single token rather than parameters, the token is kept as it is in
  // token.
  EXPECT_EQ(c[2].token, "TlRMTVNTUAACAAAA/w==");
  EXPECT_EQ(c[3].scheme, "Negotiate");
  // A bare scheme has no token.
  EXPECT_FALSE(c[3].token);
  // Broken text gives what was readable, never a crash.
  for (const char* broken : {"", "   ,,, ", "Digest realm=\"unterminated", "=== ", "Basic realm="}) {
    (void)AuthenticationChallenge::parse({broken});
  }
}

TEST(DigestAuthentication, MatchesTheRfc7616Md5Example) {
  HttpHeaders headers;
  headers.add("WWW-Authenticate",
              "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=MD5, "
              "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
              "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"");
  // Reads the WWW-Authenticate challenge from a server response and creates a Digest handler for
  // it.
  auto auth = HttpAuthentication::createFromResponse(headers, HttpAuthentication::Side::Server);
  ASSERT_TRUE(auth);
  auto* digest = dynamic_cast<DigestAuthentication*>(auth.get());
  ASSERT_NE(digest, nullptr);
  // Fixes the client nonce so the computed response is reproducible and can be compared with a
  // known value.
  digest->setClientNonceForTesting("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ");
  auto value = auth->authorizationFor(HttpCredentials{"Mufasa", platform::SecretText("Circle of Life"), std::nullopt}, "GET",
                                      "/dir/index.html");
  ASSERT_TRUE(value);
  EXPECT_NE(value->find("response=\"8ca523f5e9506fed4657c9700eebdbec\""), std::string::npos) << *value;
  // The first use of a nonce has nonce count 00000001.
  EXPECT_NE(value->find("nc=00000001"), std::string::npos);
  EXPECT_NE(value->find("opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\""), std::string::npos);
  EXPECT_EQ(auth->realm(), "http-auth@example.org");

  // A second challenge rejects the credentials, unless the nonce went stale.
  HttpHeaders stale;
  stale.add("WWW-Authenticate", "Digest realm=\"http-auth@example.org\", nonce=\"new\", qop=\"auth\", stale=true");
  // stale=true means only the nonce expired, so the credentials are still considered valid.
  auth->updateFromResponse(stale);
  EXPECT_EQ(auth->validity(), HttpAuthentication::kValid);
  HttpHeaders again;
  again.add("WWW-Authenticate", "Digest realm=\"http-auth@example.org\", nonce=\"other\", qop=\"auth\"");
  // A fresh challenge that is not marked stale means the credentials were rejected.
  auth->updateFromResponse(again);
  EXPECT_EQ(auth->validity(), HttpAuthentication::kBadPassword);
}

TEST(NtlmAuthentication, KeyMatchesTheProtocolExampleAndMessagesAreChecked) {
  // The NTOWFv2 example of the NTLM protocol documentation.
  auto key = NtlmAuthentication::ntowfv2(HttpCredentials{"User", platform::SecretText("Password"), std::string("Domain")});
  ASSERT_TRUE(key) << "MD4 unavailable (OpenSSL legacy provider missing)";
  const uint8_t expected[16] = {0x0c, 0x86, 0x8a, 0x40, 0x3b, 0xfd, 0x7a, 0x93,
                                0xa3, 0x00, 0x1e, 0xf2, 0x2e, 0xf0, 0x2e, 0x3f};
  EXPECT_TRUE(std::equal(key->begin(), key->end(), expected));

  // The negotiate message is 32 bytes long. Passed to the challenge parser, it is rejected because
  // it is not a challenge message.
  auto negotiate = NtlmAuthentication::negotiateMessage();
  EXPECT_EQ(negotiate.size(), 32u);
  EXPECT_FALSE(NtlmAuthentication::parseChallengeMessage(negotiate));  // type 1, not 2

  // A minimal challenge message: the signature with its terminating zero, then type 2 as a
  // little-endian 32-bit value, padded with zeros to 48 bytes.
  std::vector<uint8_t> challenge = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, 2, 0, 0, 0};
  challenge.resize(48, 0);
  challenge[22] = 0x80;  // target info present
  challenge[40] = 200;   // ... and far out of range
  challenge[44] = 48;
  EXPECT_FALSE(NtlmAuthentication::parseChallengeMessage(challenge));
  // Setting byte 40 back to zero makes the same message parse, so the earlier rejection came from
  // that byte alone.
  challenge[40] = 0;
  auto parsed = NtlmAuthentication::parseChallengeMessage(challenge);
  ASSERT_TRUE(parsed);
  // Every prefix shorter than 32 bytes is rejected.
  for (size_t cut = 0; cut < 32; ++cut) {
    EXPECT_FALSE(NtlmAuthentication::parseChallengeMessage(std::span(challenge.data(), cut)));
  }
}

TEST(ProxySettings, EnvironmentAndExemptions) {
  // Each row gives a no_proxy list, a host, and whether that host bypasses the proxy. Matching is
  // by domain suffix on a label boundary, with or without a leading dot. A list may hold several
  // entries separated by commas, and an entry may carry a port.
  struct Case {
    const char* noProxy;
    const char* host;
    bool bypassed;
  } cases[] = {
      {"*", "example.org", true},           {"example.org", "www.example.org", true},
      {".example.org", "example.org", true}, {"example.org", "badexample.org", false},
      {"a.com, b.com:8080", "b.com", true}, {"", "example.org", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ProxySettings::bypasses(c.host, c.noProxy), c.bypassed) << c.noProxy;

  // The environment is process-wide, so both variables are unset again below.
  setenv("http_proxy", "proxy.local:3128", 1);
  setenv("no_proxy", "internal.local", 1);
  // The proxy comes from http_proxy, which is split into host and port.
  auto proxy = ProxySettings::proxyForUrl(*Url::parse("http://example.org/x"));
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->host, "proxy.local");
  EXPECT_EQ(proxy->port, 3128);
  // A host on the no_proxy list gets no proxy.
  EXPECT_FALSE(ProxySettings::proxyForUrl(*Url::parse("http://internal.local/x")));
  unsetenv("http_proxy");
  unsetenv("no_proxy");
  // Once http_proxy is unset, no proxy is returned for any URL.
  EXPECT_FALSE(ProxySettings::proxyForUrl(*Url::parse("http://example.org/x")));
}

TEST(Cookies, DomainPathAndReplacement) {
  auto url = *Url::parse("http://www.example.org/app/page");
  // A Domain with a leading dot also matches the bare domain. The Path restricts matching to /app
  // and below.
  auto c = HttpCookie::fromSetCookie("id=1; Path=/app; Domain=.example.org", url);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->matches(*Url::parse("http://example.org/app/x")));
  EXPECT_FALSE(c->matches(*Url::parse("http://example.org/other")));
  // A cookie is rejected when its Domain does not cover the host that set it, or when it has no
  // "=".
  EXPECT_FALSE(HttpCookie::fromSetCookie("id=1; Domain=evil.com", url));
  EXPECT_FALSE(HttpCookie::fromSetCookie("novalue", url));
  CookieStorage storage;
  storage.add(*c);
  // The same name, domain and path, written without the leading dot, counts as the same cookie. It
  // replaces the stored one instead of adding a second.
  storage.add(*HttpCookie::fromSetCookie("id=2; Path=/app; Domain=example.org", url));
  ASSERT_EQ(storage.all().size(), 1u);
  EXPECT_EQ(storage.all()[0].value, "2");
}

TEST(SessionCredentialStore, IdentityReplacementAndLookupOrder) {
  SessionCredentialStore store;
  // Records are told apart by the shared_ptr's identity: b holds equal values to a but is a
  // separate object.
  auto a = std::make_shared<const HttpCredentials>(HttpCredentials{"u", platform::SecretText("p"), std::nullopt});
  auto b = std::make_shared<const HttpCredentials>(HttpCredentials{"u", platform::SecretText("p"), std::nullopt});  // equal, not the same
  store.store({a, "http://h:80/one", "Basic", nullptr, std::string("r1")});
  store.store({b, "http://h:80/two", "Basic", nullptr, std::nullopt});
  // Storing a again replaces its earlier record. The store keeps two records, and a's record, now
  // with the URL /three, is at index 1.
  store.store({a, "http://h:80/three", "Basic", nullptr, std::string("r1")});
  ASSERT_EQ(store.records().size(), 2u);
  EXPECT_EQ(store.records()[1].url, "http://h:80/three");
  // The exact URL first, then any record for the same server.
  EXPECT_EQ(store.find(*Url::parse("http://h:80/two"), false, std::nullopt)->credentials, b);
  // With no exact match, a record for the same scheme, host and port is used; port 80 is the
  // default for http. The earlier record, b's, is returned.
  EXPECT_EQ(store.find(*Url::parse("http://h/elsewhere"), false, std::nullopt)->credentials, b);
  // A different scheme is a different server.
  EXPECT_FALSE(store.find(*Url::parse("https://h/two"), false, std::nullopt));
  // After a response, a record's realm must be the request's.
  EXPECT_EQ(store.find(*Url::parse("http://h/three"), true, std::string("r2"))->credentials, b);
  // Removes the record holding b, leaving only a's record with realm r1.
  store.remove(b);
  EXPECT_FALSE(store.find(*Url::parse("http://h/three"), true, std::string("r2")));
  EXPECT_EQ(store.find(*Url::parse("http://h/three"), true, std::string("r1"))->credentials, a);
}

TEST(PlatformCredentialStore, PersistsPrivatelyPerProtectionSpace) {
  test::TempDir dir;
  // Points the store at a temporary file in a subfolder that does not exist yet.
  PlatformCredentialStore::setStorePath(dir.file("sub/credentials"));
  EXPECT_FALSE(PlatformCredentialStore::savedCredentials("h", 80, "http", std::nullopt));
  // The username and password contain a tab, a percent sign and a newline, which must survive
  // saving and reading back unchanged.
  ASSERT_TRUE(PlatformCredentialStore::saveCredentials({"u\tx", platform::SecretText("p%1\n"), std::string("D")}, "h", 80, "http",
                                                       std::string("realm")));
  ASSERT_TRUE(PlatformCredentialStore::saveCredentials({"v", platform::SecretText("q"), std::nullopt}, "h", 443, "https", std::nullopt));
  auto saved = PlatformCredentialStore::savedCredentials("h", 80, "http", std::string("realm"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->username, "u\tx");
  EXPECT_EQ(saved->password.view(), "p%1\n");
  EXPECT_EQ(saved->domain, "D");
  // The realm is part of the key, so asking with no realm does not find the entry saved with one.
  EXPECT_FALSE(PlatformCredentialStore::savedCredentials("h", 80, "http", std::nullopt));
  struct stat st {};
  ASSERT_EQ(stat(dir.file("sub/credentials").c_str(), &st), 0);
  // The saved file must be readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(PlatformCredentialStore::removeCredentials("h", 80, "http", std::string("realm")));
  EXPECT_FALSE(PlatformCredentialStore::savedCredentials("h", 80, "http", std::string("realm")));
  // Removing one entry leaves the one saved for a different port and scheme in place.
  EXPECT_TRUE(PlatformCredentialStore::savedCredentials("h", 443, "https", std::nullopt));
  PlatformCredentialStore::setStorePath("");
}

}  // namespace
}  // namespace corvane
