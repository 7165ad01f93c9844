/*
 * Compresses to gzip and inflates zlib or gzip data, either between memory buffers or between
 * files. Both forms build a ZStream, which owns zlib's init and end calls. They hand pump a source
 * callback that fills an input chunk and flags the end of input, and a sink that takes each chunk
 * of output. pump turns zlib's statuses into one result, which is Z_OK only once inflate reached
 * the stream end or deflate finished. The file form also deletes its destination after any
 * failure.
 */
#include "http/GzipCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "platform/CHandles.h"

namespace corvane {

namespace {

constexpr size_t kChunk = 16384;
constexpr int kInflateAutoDetectWindowBits = 47;  // 15 + 32: zlib or gzip header
constexpr int kDeflateGzipWindowBits = 31;        // 15 + 16: gzip framing
// This is the memory level passed to deflateInit2.
constexpr int kMemoryLevel = 8;

// An open z_stream for one direction, ended when it goes away.
class ZStream {
 public:
  // The Z_NULL allocators make zlib use its own. The init status is stored rather than thrown, so
  // pump can return it.
  explicit ZStream(bool inflating) : inflating_(inflating) {
    stream_.zalloc = Z_NULL;
    stream_.zfree = Z_NULL;
    stream_.opaque = Z_NULL;
    status_ = inflating ? inflateInit2(&stream_, kInflateAutoDetectWindowBits)
                        : deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kDeflateGzipWindowBits,
                                       kMemoryLevel, Z_DEFAULT_STRATEGY);
  }
  ~ZStream() {
    // Only a stream whose init succeeded is ended.
    if (status_ == Z_OK) inflating_ ? inflateEnd(&stream_) : deflateEnd(&stream_);
  }
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;

  bool ready() const { return status_ == Z_OK; }
  int initStatus() const { return status_; }
  z_stream& get() { return stream_; }

 private:
  bool inflating_;
  z_stream stream_{};
  int status_;
};

using File = platform::UniqueFile;

// Pulls input through the stream and hands each produced chunk to the sink.
// Returns Z_OK once the stream ended (inflate) or was finished (deflate).
int pump(ZStream& z, bool inflating, const std::function<size_t(uint8_t*, size_t, bool&)>& source,
         const std::function<bool(const uint8_t*, size_t)>& sink) {
  // An init failure is returned as the run's status before any input is read.
  if (!z.ready()) return z.initStatus();
  z_stream& s = z.get();
  uint8_t in[kChunk];
  uint8_t out[kChunk];
  bool endOfInput = false;
  int status = Z_OK;
  do {
    size_t got = source(in, sizeof in, endOfInput);
    s.next_in = in;
    s.avail_in = static_cast<uInt>(got);
    // Deflate gets Z_FINISH once the last input is in, so it writes the gzip trailer. Inflate
    // always runs with Z_NO_FLUSH and detects the end by itself.
    int flush = endOfInput ? Z_FINISH : Z_NO_FLUSH;
    do {
      s.next_out = out;
      s.avail_out = sizeof out;
      status = inflating ? inflate(&s, Z_NO_FLUSH) : deflate(&s, flush);
      if (status == Z_STREAM_ERROR || status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR) {
        // Z_NEED_DICT becomes Z_DATA_ERROR, since no dictionary is ever supplied.
        return status == Z_NEED_DICT ? Z_DATA_ERROR : status;
      }
      size_t produced = sizeof out - s.avail_out;
      // A sink that refuses output, such as a short fwrite, ends the run with Z_ERRNO.
      if (produced > 0 && !sink(out, produced)) return Z_ERRNO;
      if (status == Z_STREAM_END) break;
      // Z_BUF_ERROR with no input left only means inflate needs the next chunk, so it is not a
      // failure.
      if (inflating && status == Z_BUF_ERROR && s.avail_in == 0) break;
    } while (s.avail_out == 0 || s.avail_in > 0);
    // Input after the end of the compressed stream is ignored: the run succeeds as soon as
    // Z_STREAM_END appears.
    if (status == Z_STREAM_END) return Z_OK;
  } while (!endOfInput);
  // Input ran out before the compressed stream ended.
  return inflating ? Z_BUF_ERROR : (status == Z_STREAM_END ? Z_OK : status);
}

int run(bool inflating, std::span<const uint8_t> data, std::vector<uint8_t>& result) {
  ZStream z(inflating);
  size_t offset = 0;
  return pump(
      z, inflating,
      [&](uint8_t* buffer, size_t capacity, bool& end) {
        // 40000 bytes arrive in chunks of 16384, 16384 and 7232, with end set on the third; empty
        // data gives one call of 0 bytes with end already true.
        size_t n = std::min(capacity, data.size() - offset);
        std::copy_n(data.data() + offset, n, buffer);
        offset += n;
        end = offset == data.size();
        return n;
      },
      [&](const uint8_t* bytes, size_t n) {
        result.insert(result.end(), bytes, bytes + n);
        return true;
      });
}

int runFiles(bool inflating, const std::string& sourcePath, const std::string& destinationPath) {
  File in(std::fopen(sourcePath.c_str(), "rb"));
  if (!in) return Z_ERRNO;
  int status;
  {
    File out(std::fopen(destinationPath.c_str(), "wb"));
    if (!out) return Z_ERRNO;
    ZStream z(inflating);
    bool readFailed = false;
    status = pump(
        z, inflating,
        [&](uint8_t* buffer, size_t capacity, bool& end) {
          size_t n = std::fread(buffer, 1, capacity, in.get());
          if (std::ferror(in.get())) readFailed = true;
          // A read shorter than the chunk is taken as the end of input; a read error is told apart
          // by readFailed.
          end = n < capacity;
          return n;
        },
        [&](const uint8_t* bytes, size_t n) { return std::fwrite(bytes, 1, n, out.get()) == n; });
    // A read error overrides zlib's status, because the input seen may have been cut short.
    if (readFailed) status = Z_ERRNO;
    // The inner scope closes out before std::remove below deletes a failed destination.
    if (std::fflush(out.get()) != 0 && status == Z_OK) status = Z_ERRNO;
  }
  // Any failure deletes the destination, so callers never see a partial output file.
  if (status != Z_OK) std::remove(destinationPath.c_str());
  return status;
}

}  // namespace

std::optional<std::vector<uint8_t>> GzipCodec::compressData(std::span<const uint8_t> data) {
  std::vector<uint8_t> result;
  // The status is dropped here: the caller gets either the bytes or nothing.
  if (run(false, data, result) != Z_OK) return std::nullopt;
  return result;
}

std::optional<std::vector<uint8_t>> GzipCodec::uncompressZippedData(std::span<const uint8_t> data, int* failureCode) {
  std::vector<uint8_t> result;
  int status = run(true, data, result);
  // failureCode is written on success too, as Z_OK (0).
  if (failureCode) *failureCode = status;
  if (status != Z_OK) return std::nullopt;
  return result;
}

int GzipCodec::compressDataFromFile(const std::string& sourcePath, const std::string& destinationPath) {
  return runFiles(false, sourcePath, destinationPath);
}

int GzipCodec::uncompressZippedDataFromFile(const std::string& sourcePath, const std::string& destinationPath) {
  return runFiles(true, sourcePath, destinationPath);
}

}  // namespace corvane
