// The pure parts of the server: header values, request heads, paths, upload names.
#include <fcntl.h>

#include "WebTestSupport.h"
#include "webserver/DocumentRoot.h"
#include "webserver/HTTPAuthenticationRequest.h"
#include "webserver/HTTPRequestMessage.h"
#include "webserver/HTTPUtils.h"
#include "webserver/ListingPage.h"
#include "webserver/MultipartUpload.h"

namespace corvane {
namespace {

// Ranges are checked against a 10-byte resource and expected as start and length: "bytes=-3" is
// the last three bytes, {7, 3}, as is "bytes=7-"; a range past the end, overlapping another,
// reversed, malformed or overflowing 64 bits rejects the whole header instead of being clamped.
TEST(HTTPUtils, RangeHeaders) {
  using R = std::vector<ByteRange>;
  struct Case {
    const char* header;
    std::optional<R> ranges;
  } cases[] = {
      {"bytes=0-0", R{{0, 1}}},
      {"bytes=-3", R{{7, 3}}},
      {"bytes=7-", R{{7, 3}}},
      {"BYTES = 4", R{{4, 1}}},  // a single index, unit in any case, blanks around
      {"bytes=0-1, 5-6", R{{0, 2}, {5, 2}}},
      {"bytes=5-6,0-1", R{{5, 2}, {0, 2}}},  // order kept
      {"bytes=0-5,3-8", std::nullopt},      // overlap
      {"bytes=0-9,9", std::nullopt},
      {"bytes=5-20", std::nullopt},          // last byte beyond the end
      {"bytes=10-", std::nullopt},
      {"bytes=-11", std::nullopt},
      {"bytes=-0", std::nullopt},
      {"bytes=3-2", std::nullopt},
      {"bytes=-", std::nullopt},
      {"bytes=x-2", std::nullopt},
      {"bytes=1-2-3", std::nullopt},
      {"bytes=", std::nullopt},
      {"bytes=0-1,", std::nullopt},
      {"items=0-1", std::nullopt},
      {"bytes 0-1", std::nullopt},
      {"bytes=0-18446744073709551615", std::nullopt},
      {"bytes=99999999999999999999-", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(HTTPUtils::parseRangeRequest(c.header, 10), c.ranges);
  }
}

// Leading blanks are skipped and trailing text is ignored, while a minus sign, empty or
// non-numeric text, or a value one above UINT64_MAX gives nullopt.
TEST(HTTPUtils, DecimalNumbersAsTheCLibraryReadsThem) {
  struct Case {
    const char* text;
    std::optional<uint64_t> value;
  } cases[] = {
      {"42", 42}, {"  42", 42}, {"42abc", 42}, {"0", 0}, {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt}, {"-5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(HTTPUtils::parseUnsignedDecimal(c.text), c.value) << c.text;
}

TEST(HTTPUtils, DatesEscapesAndNumbers) {
  EXPECT_EQ(HTTPUtils::dateAsString(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(HTTPUtils::dateAsString(1765552471), "Fri, 12 Dec 2025 15:14:31 GMT");
  // Malformed escapes, %zz and the truncated %4, are kept as written.
  EXPECT_EQ(HTTPUtils::percentDecode("a%20b%2Fc%zz%4"), "a b/c%zz%4");
  EXPECT_EQ(HTTPUtils::percentEncode("my db:<1>.kdb"), "my%20db%3A%3C1%3E.kdb");
  EXPECT_EQ(HTTPUtils::htmlEscape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
  // Sizes are shown in units of 1024 bytes with one decimal, padded to eight characters: 1536 /
  // 1024 = 1.5, and 123456789 / 1024 = 120563.27, rounded to 120563.3.
  EXPECT_EQ(ListingPage::sizeText(0), "     0.0");
  EXPECT_EQ(ListingPage::sizeText(1536), "     1.5");
  EXPECT_EQ(ListingPage::sizeText(123456789), "120563.3");
  std::string uuid = HTTPUtils::newUUIDString();
  EXPECT_EQ(uuid.size(), 36u);
  EXPECT_EQ(uuid.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
}

TEST(HTTPRequestMessage, BuildsUpLineByLine) {
  auto line = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
  HTTPRequestMessage request;
  // Lines are fed one per call; false means the line is rejected.
  EXPECT_TRUE(request.appendBytes(line("\r\n")));  // a stray empty line first is skipped
  EXPECT_TRUE(request.appendBytes(line("GET http://host:8/a%20b?x=1 HTTP/1.1\r\n")));
  EXPECT_TRUE(request.appendBytes(line("Range:  bytes=0-1 \r\n")));
  EXPECT_TRUE(request.appendBytes(line("X-A: 1\r\n")));
  EXPECT_TRUE(request.appendBytes(line("x-a: 2\r\n")));
  EXPECT_FALSE(request.isHeaderComplete());
  EXPECT_TRUE(request.appendBytes(line("\r\n")));
  EXPECT_TRUE(request.isHeaderComplete());
  EXPECT_EQ(request.method(), "GET");
  // An absolute-form target is reduced to its path and query, and percent escapes stay encoded.
  EXPECT_EQ(request.url(), "/a%20b?x=1");
  EXPECT_EQ(request.version(), "HTTP/1.1");
  // Field names match in any case, the value loses surrounding blanks, and repeated fields are
  // joined with ", " in arrival order.
  EXPECT_EQ(request.headerField("range"), "bytes=0-1");
  EXPECT_EQ(request.headerField("X-A"), "1, 2");
  EXPECT_EQ(request.headerField("Missing"), std::nullopt);
  // Once the blank line has ended the head, further lines are refused.
  EXPECT_FALSE(request.appendBytes(line("More: 1\r\n")));

  using namespace std::string_literals;
  // Rejected request lines: too few or too many words, a NUL byte, a '(' in the method, a bare LF
  // ending, and the target "relative".
  for (const std::string& bad : {"GET\r\n"s, "GET / HTTP/1.1 extra\r\n"s, "GET /\0x HTTP/1.1\r\n"s,
                                 "G(T / HTTP/1.1\r\n"s, "GET / HTTP/1.1\n"s, "GET relative HTTP/1.1\r\n"s}) {
    HTTPRequestMessage r;
    EXPECT_FALSE(r.appendBytes(line(bad))) << bad;
  }
  HTTPRequestMessage folded;
  EXPECT_TRUE(folded.appendBytes(line("GET / HTTP/1.1\r\n")));
  // A header line starting with a blank (a folded continuation) and one with no colon are both
  // refused.
  EXPECT_FALSE(folded.appendBytes(line(" continued\r\n")));
  EXPECT_FALSE(folded.appendBytes(line("No colon\r\n")));
}

TEST(DocumentRoot, RequestPathsStayInside) {
  DocumentRoot root("/srv/docs/");
  EXPECT_EQ(root.path(), "/srv/docs");
  struct Case {
    const char* uri;
    std::optional<std::string> file;
    std::optional<std::string> folder;
  } cases[] = {
      {"/", std::nullopt, "/srv/docs"},
      {"/a.kdb", "/srv/docs/a.kdb", "/srv/docs/a.kdb"},
      {"//a.kdb", "/srv/docs/a.kdb", "/srv/docs/a.kdb"},
      {"/my%20db.kdb?x=1#y", "/srv/docs/my db.kdb", "/srv/docs/my db.kdb"},
      {"/sub/", "/srv/docs/sub/index.html", "/srv/docs/sub"},
      {"/sub/../a.kdb", "/srv/docs/a.kdb", "/srv/docs/a.kdb"},
      {"/..", std::nullopt, std::nullopt},
      {"/../docs2/x", std::nullopt, std::nullopt},
      {"/%2e%2e/etc/passwd", std::nullopt, std::nullopt},
      {"/sub/%2e%2e%2f%2e%2e%2fetc", std::nullopt, std::nullopt},
      {"/a%00b", std::nullopt, std::nullopt},
      {"/c:x", std::nullopt, "/srv/docs/c:x"},
  };
  // The two lookups differ: "/" has no file but is the root folder, "/sub/" gives sub/index.html
  // as file but sub as folder, and "/c:x" has only a folder path; both strip query and fragment,
  // decode escapes, merge doubled slashes and resolve "..", giving nullopt when the result leaves
  // the root, even through encoded %2e%2e or %2f, or holds a NUL.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(root.filePathForURI(c.uri), c.file);
    EXPECT_EQ(root.folderPathForURI(c.uri), c.folder);
  }
  EXPECT_TRUE(root.contains("/srv/docs"));
  EXPECT_TRUE(root.contains("/srv/docs/x"));
  // contains compares whole components: "/srv/docs2" shares the text prefix of the root but lies
  // outside it.
  EXPECT_FALSE(root.contains("/srv/docs2"));
  EXPECT_FALSE(DocumentRoot().filePathForURI("/a").has_value());
}

TEST(MultipartUpload, FileNamesFromContentDisposition) {
  struct Case {
    const char* line;
    const char* name;
  } cases[] = {
      {"Content-Disposition: form-data; name=\"file\"; filename=\"db.kdb\"", "db.kdb"},
      {"Content-Disposition: form-data; name=\"file\"; filename=\"C:\\Users\\me\\db.kdb\"", "db.kdb"},
      {"Content-Disposition: form-data; name=\"file\"; filename=\"a/b/db.kdb\"", "db.kdb"},
      {"Content-Disposition: form-data; name=\"file\"; filename=\"\"", ""},
      {"Content-Disposition: form-data; name=\"file\"; filename=bare.kdb; x=1", "bare.kdb"},
      {"Content-Disposition: form-data; name=\"file\"; filename=\"unterminated", "unterminated"},
      {"Content-Disposition: form-data; name=\"file\"", ""},
  };
  // Only the last component after either '/' or '\' is kept; an unquoted name ends at ';', an
  // unterminated quote runs to the end of the line, and an empty or absent filename gives "".
  for (const auto& c : cases) EXPECT_EQ(MultipartUpload::fileNameFromContentDisposition(c.line), c.name) << c.line;
  EXPECT_FALSE(MultipartUpload::isAcceptableFileName(".download"));
  EXPECT_FALSE(MultipartUpload::isAcceptableFileName(".."));
  EXPECT_FALSE(MultipartUpload::isAcceptableFileName(""));
  EXPECT_TRUE(MultipartUpload::isAcceptableFileName("db.kdb"));
}

// The block-wise backward search finds what a byte-by-byte walk finds,
// also across block boundaries.
TEST(MultipartUpload, BackwardSearchMatchesANaiveWalk) {
  test::TempDir dir;
  std::vector<uint8_t> data = test::randomBytes(300000, 1);
  const std::vector<uint8_t> pattern{'\r', '\n', '-', '-', 'B'};
  // Copies of the pattern sit at 65534, 65535 and 65536, on and around a multiple of 65536, at
  // 131070, and at 299995 where the copy ends flush with the 300000-byte file; random bytes may
  // hold more, which the naive walk counts too.
  for (size_t at : {0ul, 17ul, 65534ul, 65535ul, 65536ul, 131070ul, 299995ul})
    std::copy(pattern.begin(), pattern.end(), data.begin() + static_cast<long>(at));
  test::writeBytes(dir.path() / "f", data);
  platform::FileDescriptor fd(::open((dir.path() / "f").c_str(), O_RDONLY));
  auto naive = [&](uint64_t maxStart) -> std::optional<uint64_t> {
    // Starting from maxStart + 1 with a post-decrement test visits maxStart down to 0 inclusive,
    // so it returns the highest start not above maxStart.
    for (uint64_t o = maxStart + 1; o-- > 0;)
      if (std::equal(pattern.begin(), pattern.end(), data.begin() + static_cast<long>(o))) return o;
    return std::nullopt;
  };
  // Each bound is tried at and just below a planted copy, e.g. 299994 must pass over the copy at
  // 299995.
  for (uint64_t maxStart : {299995ul, 299994ul, 200000ul, 131070ul, 131069ul, 65536ul, 65535ul, 100ul, 16ul, 0ul}) {
    SCOPED_TRACE(maxStart);
    EXPECT_EQ(MultipartUpload::findLastOccurrence(fd.get(), pattern, maxStart), naive(maxStart));
  }
}

TEST(MultipartUpload, ChunkBoundariesDoNotMatter) {
  // A body split at every position of its head: the stored bytes never change.
  test::TempDir dir;
  // The data holds a CRLF followed by "--" that is not the boundary, which must be stored as
  // ordinary content.
  const std::string data = "line one\r\n--not the boundary\r\nend";
  const std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f.kdb\"\r\n\r\n" + data +
                           "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"button\"\r\n\r\nSubmit\r\n--XyZ--\r\n";
  // 72 is the length of the first part's head, the 7-byte "--XyZ\r\n" plus 65 bytes of header line
  // and blank line, so the cut moves through every byte from the start of the file data to the end
  // of the body.
  for (size_t split = 72; split < body.size(); ++split) {
    MultipartUpload upload(dir.str());
    auto bytes = [&](size_t from, size_t to) {
      return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()) + from, to - from);
    };
    upload.processPostDataChunk(bytes(0, split));
    upload.processPostDataChunk(bytes(split, body.size()));
    ASSERT_EQ(upload.complete(), "f.kdb") << split;
    ASSERT_EQ(test::readText(dir.path() / "f.kdb"), data) << split;
  }
}

TEST(HTTPAuthenticationRequest, BasicAndDigestParameters) {
  // Scheme matching ignores case, and blanks around the credentials are trimmed.
  HTTPAuthenticationRequest basic("basic  dXNlcjpwdw== ");
  EXPECT_TRUE(basic.isBasic());
  EXPECT_EQ(basic.base64Credentials(), "dXNlcjpwdw==");

  HTTPAuthenticationRequest digest(
      "Digest cnonce=\"cn\", username=\"me\", realm=\"r@h\", nonce=\"N1\", uri=\"/a\", qop=auth, nc=00000001, "
      "response=\"abc\"");
  EXPECT_TRUE(digest.isDigest());
  EXPECT_EQ(digest.username(), "me");
  EXPECT_EQ(digest.nonce(), "N1");  // not the tail of "cnonce"
  EXPECT_EQ(digest.cnonce(), "cn");
  EXPECT_EQ(digest.uri(), "/a");
  EXPECT_EQ(digest.qop(), "auth");
  EXPECT_EQ(digest.nc(), "00000001");
  EXPECT_EQ(digest.response(), "abc");
  // qop is read both bare and quoted.
  HTTPAuthenticationRequest quotedQop("Digest username=\"me\", qop=\"auth\"");
  EXPECT_EQ(quotedQop.qop(), "auth");
  HTTPAuthenticationRequest neither("Bearer x");
  EXPECT_FALSE(neither.isBasic() || neither.isDigest());
}

}  // namespace
}  // namespace corvane
