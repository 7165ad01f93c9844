// Form bodies, the request queue and the metered body stream.
#include <gtest/gtest.h>

#include <thread>

#include "TestServers.h"
#include "http/FormDataRequest.h"
#include "http/MeteredInputStream.h"
#include "http/NetworkQueue.h"
#include "http/Reachability.h"
#include "platform/NamedException.h"

namespace corvane {
namespace {

// Exposes the body building a running request does.
class FormProbe : public FormDataRequest {
 public:
  using FormDataRequest::FormDataRequest;
  // Runs the protected buildPostBody that a started request would run, without sending anything.
  void build() { buildPostBody(); }
  // Reads the body from its file when the request wrote it to one, and otherwise from memory.
  std::string body() const {
    if (postBodyFilePath()) return test::readFile(*postBodyFilePath());
    return std::string(postBody().begin(), postBody().end());
  }
};

TEST(FormDataRequest, UrlEncodedBodyAndEscaping) {
  FormProbe form("http://127.0.0.1/form");
  // The value comes first and the key second. The space in the value is encoded as %20, not as
  // '+'.
  form.setPostValue("x y", "b");
  form.build();
  EXPECT_EQ(form.body(), "b=x%20y");
  EXPECT_EQ(form.requestMethod(), "POST");
  EXPECT_EQ(form.requestHeaders().get("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
  // The length 7 is that of "b=x%20y".
  EXPECT_EQ(form.requestHeaders().get("Content-Length"), "7");

  FormProbe escaping("http://127.0.0.1/form");
  // Every reserved or unsafe ASCII character shown is percent-encoded, including '~'.
  EXPECT_EQ(escaping.encodeURL(":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`"),
            "%3A%2F%3F%23%5B%5D%40%21%24%20%26%27%28%29%2A%2B%2C%3B%3D%22%3C%3E%25%7B%7D%7C%5C%5E%7E%60");
  // Letters, digits and "-_." are kept as they are. The UTF-8 é is encoded byte by byte.
  EXPECT_EQ(escaping.encodeURL("a-b_c.d\xC3\xA9"), "a-b_c.d%C3%A9");
  escaping.setStringEncoding("ISO-8859-1");
  // In ISO-8859-1 the same é becomes the single byte E9. A character with no Latin-1 form makes
  // the whole result empty.
  EXPECT_EQ(escaping.encodeURL("\xC3\xA9"), "%E9");
  EXPECT_EQ(escaping.encodeURL("\xE2\x82\xAC"), "");  // the euro sign has no Latin-1 form

  FormProbe put("http://127.0.0.1/form");
  put.setRequestMethod("PUT");
  put.setPostValue("1", "a");
  put.setPostValue("2", "b");
  // Setting key "a" again replaces its value and keeps the key's first position, so the body is
  // "a=3&b=2".
  put.setPostValue("3", "a");  // replaces, keeps its place
  put.build();
  EXPECT_EQ(put.body(), "a=3&b=2");
  // A method set before build stays as it is; only the default is POST.
  EXPECT_EQ(put.requestMethod(), "PUT");
}

TEST(FormDataRequest, FilesMakeAMultipartBody) {
  test::TempDir dir;
  test::writeFile(dir.file("db.kdb"), "KDBBYTES");
  FormProbe form("http://127.0.0.1/upload");
  form.setPostValue("v", "name");
  form.setFile(dir.file("db.kdb"), "file");
  // Raw data without its own file name is sent with filename "file".
  form.setData({'x', 'y'}, "blob");
  form.build();
  EXPECT_EQ(form.requestHeaders().get("Content-Type"),
            "multipart/form-data; charset=utf-8; boundary=0xKhTmLbOuNdArY");
  // Each part opens with the boundary line. The file part carries the file's base name, and the
  // final boundary ends with "--".
  EXPECT_EQ(form.body(),
            "--0xKhTmLbOuNdArY\r\n"
            "Content-Disposition: form-data; name=\"name\"\r\n\r\nv"
            "\r\n--0xKhTmLbOuNdArY\r\n"
            "Content-Disposition: form-data; name=\"file\"; filename=\"db.kdb\"\r\n"
            "Content-Type: application/octet-stream; charset=utf-8\r\n\r\nKDBBYTES"
            "\r\n--0xKhTmLbOuNdArY\r\n"
            "Content-Disposition: form-data; name=\"blob\"; filename=\"file\"\r\n"
            "Content-Type: application/octet-stream; charset=utf-8\r\n\r\nxy"
            "\r\n--0xKhTmLbOuNdArY--\r\n");

  FormProbe missing("http://127.0.0.1/upload");
  missing.setFile(dir.file("nope.kdb"), "file");
  // build does not throw for a missing file: it records an internal-error code and a message that
  // names the path.
  missing.build();
  ASSERT_TRUE(missing.error());
  EXPECT_EQ(missing.error()->code(), kInternalErrorWhileBuildingRequestType);
  EXPECT_EQ(missing.error()->localizedDescription(), "No file exists at " + dir.file("nope.kdb"));
  FormProbe folder("http://127.0.0.1/upload");
  // A directory passed as the file also ends in an error; only its presence is checked here.
  folder.setFile(dir.path(), "file");
  folder.build();
  ASSERT_TRUE(folder.error());
}

// Counts each delegate callback so the test can check how many of each arrived.
class RecordingQueueDelegate : public NetworkQueue::Delegate {
 public:
  void requestDidFinish(HttpRequest&) override { ++finished; }
  void requestDidFail(HttpRequest&) override { ++failed; }
  void queueDidFinish(NetworkQueue&) override { ++queueFinished; }
  int finished = 0, failed = 0, queueFinished = 0;
};

// The refused connection fails the queue. The failure cancels the stalled request still waiting,
// and queueDidFinish must arrive exactly once.
TEST(NetworkQueue, AFailureCancelsTheRestAndTheQueueFinishesOnce) {
  platform::RunLoop::main();  // this thread is the main thread, where callbacks arrive
  test::StallServer stall;
  std::string stalled = "http://127.0.0.1:" + std::to_string(stall.port()) + "/slow";
  // A free port with nothing listening makes the second request fail to connect.
  std::string refused = "http://127.0.0.1:" + std::to_string(test::freePort()) + "/gone";
  auto queue = NetworkQueue::queue();
  RecordingQueueDelegate delegate;
  queue->setDelegate(&delegate);
  // A new queue starts suspended, so the added requests wait until go.
  EXPECT_TRUE(queue->isSuspended());
  auto first = HttpRequest::requestWithURL(stalled);
  auto second = HttpRequest::requestWithURL(refused);
  auto third = HttpRequest::requestWithURL(stalled);
  for (auto& r : {first, second, third}) queue->addOperation(r);
  EXPECT_EQ(queue->requestsCount(), 3);
  // Adding a null operation throws NamedException.
  EXPECT_THROW(queue->addOperation(nullptr), NamedException);
  queue->go();
  platform::RunLoop::current().runUntil([&] { return delegate.queueFinished > 0; }, 10);
  // Runs 0.2 s more so that a second queueDidFinish or any late callback would be counted.
  platform::RunLoop::current().runUntil([] { return false; }, 0.2);  // nothing more may arrive
  EXPECT_EQ(delegate.queueFinished, 1);
  // All three requests report failure and none finishes: the second by connection failure, the
  // third by cancellation.
  EXPECT_EQ(delegate.failed, 3);
  EXPECT_EQ(delegate.finished, 0);
  EXPECT_EQ(queue->requestsCount(), 0);
  ASSERT_TRUE(second->error());
  EXPECT_EQ(second->error()->code(), kConnectionFailureErrorType);
  ASSERT_TRUE(third->error());
  EXPECT_EQ(third->error()->code(), kRequestCancelledErrorType);
  // Let the request threads wind down before the server goes.
  for (auto& r : {first, second, third}) test::waitUntil([&] { return !r->inProgress(); }, 5);
}

// Reads through the metered stream are counted in a shared per-second total, and can be capped by
// a shared limit.
TEST(MeteredInputStream, CountsAndThrottlesReads) {
  MeteredInputStream::resetBandwidthAccounting();
  auto stream = MeteredInputStream::inputStreamWithData(std::vector<uint8_t>(1000, 7), nullptr);
  uint8_t buffer[4096];
  // The first read returns all 1000 bytes even though the buffer holds 4096; the next read returns
  // 0 at the end.
  EXPECT_EQ(stream->read(buffer, sizeof buffer), 1000u);
  EXPECT_EQ(stream->read(buffer, sizeof buffer), 0u);
  // The shared counter holds the 1000 bytes read within the last second.
  EXPECT_EQ(MeteredInputStream::bandwidthUsedInLastSecond(), 1000u);
  MeteredInputStream::resetBandwidthAccounting();
  MeteredInputStream::setMaxBandwidthPerSecond(300);
  auto limited = MeteredInputStream::inputStreamWithData(std::vector<uint8_t>(1000, 7), nullptr);
  // With a limit of 300 bytes per second, after the counter was reset, the first read is cut to
  // 300 bytes.
  EXPECT_EQ(limited->read(buffer, sizeof buffer), 300u);  // capped by the allowance
  // The limit is a static setting, so it is put back to 0 before later reads.
  MeteredInputStream::setMaxBandwidthPerSecond(0);
  // Opening a path that does not exist gives no stream.
  EXPECT_FALSE(MeteredInputStream::inputStreamWithFileAtPath("/nonexistent/file", nullptr));
  // Any host with a network interface reports Wi-Fi; this only must not fail.
  auto status = Reachability::reachabilityForInternetConnection().currentReachabilityStatus();
  EXPECT_TRUE(status == Reachability::kNotReachable || status == Reachability::kReachableViaWiFi);
}

}  // namespace
}  // namespace corvane
