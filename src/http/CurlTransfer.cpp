/*
 * Drives one libcurl easy handle inside a multi handle from a run loop. start configures the
 * handle and points the multi's socket and timer callbacks at this transfer; libcurl then asks,
 * through watchSocket and scheduleTimer, for descriptors and time-outs on the loop, whose events
 * return through act. Header lines, body bytes and upload reads pass from the static callbacks to
 * the listener, and act reports completion once. close undoes all of it and can be called
 * repeatedly.
 */
#include "http/CurlTransfer.h"

#include <cstdlib>

namespace corvane {

using platform::RunLoop;

CurlTransfer::CurlTransfer(RunLoop& loop, Listener& listener, CURLM* multi, Options options)
    : loop_(loop), listener_(listener), multi_(multi), options_(std::move(options)) {
  platform::ensureCurlInitialised();
  // Without a record's handle the transfer owns a private multi handle, freed with it.
  if (multi_ == nullptr) {
    ownMulti_.reset(curl_multi_init());
    multi_ = ownMulti_.get();
  }
}

CurlTransfer::~CurlTransfer() { close(); }

bool CurlTransfer::configure() {
  CURL* e = easy_.get();
  curl_easy_setopt(e, CURLOPT_URL, options_.url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // libcurl writes its detailed error message here; act prefers it over the generic text for the
  // result code.
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                   options_.httpVersionOne ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // Headers of a proxy's CONNECT reply never reach headerLine, so the listener sees only the
  // server's response.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, options_.validatesSecureCertificate ? 1L : 0L);
  // 2 makes libcurl check the certificate's name against the host; 0 turns both checks off.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, options_.validatesSecureCertificate ? 2L : 0L);
  if (options_.certificateAuthorityFile) {
    curl_easy_setopt(e, CURLOPT_CAINFO, options_.certificateAuthorityFile->c_str());
  }
  // An empty proxy keeps libcurl from reading the environment itself: the
  // request has already asked the system settings.
  std::string proxy = options_.proxy ? "http://" + *options_.proxy : "";
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
  if (options_.forbidReuse) curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);

  const std::string& m = options_.method;
  // With a body, libcurl uploads it as a POST of known length through readCallback; another method
  // with a body, say PUT, keeps the upload but sends its own name.
  if (options_.bodyLength) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(*options_.bodyLength));
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &CurlTransfer::readCallback);
    curl_easy_setopt(e, CURLOPT_READDATA, this);
    if (m != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
  } else if (m == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (m == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
  }

  curl_slist* list = nullptr;
  bool hasContentType = false;
  for (const auto& [name, value] : options_.headers) {
    // libcurl writes the length of the body it sends itself.
    if (HttpHeaders::equalsIgnoringCase(name, "Content-Length")) continue;
    if (HttpHeaders::equalsIgnoringCase(name, "Content-Type")) hasContentType = true;
    // An empty value becomes "Name;", libcurl's form for sending a header with no value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = curl_slist_append(list, line.c_str());
    // On allocation failure the partial list is freed and start fails.
    if (next == nullptr) {
      curl_slist_free_all(list);
      return false;
    }
    list = next;
  }
  // No "Expect: 100-continue" pause, and no content type the request did not choose.
  for (const char* suppressed : {"Expect:", "Content-Type:"}) {
    // A name with nothing after the colon removes libcurl's own header; Content-Type is removed
    // only when a body is sent and the request set no type.
    if (std::string(suppressed) == "Content-Type:" && (hasContentType || !options_.bodyLength)) continue;
    if (curl_slist* next = curl_slist_append(list, suppressed)) list = next;
  }
  // The list must live as long as the easy handle uses it, so headerList_ owns it from here.
  headerList_.reset(list);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlTransfer::headerCallback);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlTransfer::writeCallback);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::progressCallback);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
  return true;
}

bool CurlTransfer::start() {
  if (multi_ == nullptr) return false;
  easy_.reset(curl_easy_init());
  if (!easy_ || !configure()) return false;
  // The multi's callbacks now reach this transfer; close sets their data to null, which the static
  // callbacks treat as nothing to do.
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlTransfer::socketCallback);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlTransfer::timerCallback);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  // added_ is set only once the handle is in the multi, so close removes only what was added.
  if (curl_multi_add_handle(multi_, easy_.get()) != CURLM_OK) return false;
  added_ = true;
  return true;
}

void CurlTransfer::close() {
  // Once closed, the multi handle may belong to a connection record that is
  // gone or serves another transfer: it is not touched again.
  if (closed_) return;
  closed_ = true;
  if (added_) {
    added_ = false;
    curl_multi_remove_handle(multi_, easy_.get());
  }
  if (multi_ != nullptr) {
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, nullptr);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, nullptr);
  }
  // Sources libcurl did not remove itself are unregistered here, so no loop event calls into a
  // closed transfer.
  for (const auto& [socket, source] : sources_) loop_.removeFileDescriptor(source);
  sources_.clear();
  if (timer_) loop_.cancelTimer(*timer_);
  timer_.reset();
  easy_.reset();
}

bool CurlTransfer::reusedConnection() const {
  long connects = 0;
  if (!easy_ || curl_easy_getinfo(easy_.get(), CURLINFO_NUM_CONNECTS, &connects) != CURLE_OK) return false;
  // CURLINFO_NUM_CONNECTS counts connections this exchange had to open; none means an existing one
  // carried it.
  return connects == 0;
}

long CurlTransfer::osErrno() const {
  long value = 0;
  if (easy_) curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &value);
  return value;
}

int CurlTransfer::socketCallback(CURL*, curl_socket_t socket, int what, void* userp, void*) {
  // A null data pointer means the transfer has closed; the call is ignored.
  if (auto* self = static_cast<CurlTransfer*>(userp)) self->watchSocket(socket, what);
  return 0;
}

void CurlTransfer::watchSocket(curl_socket_t socket, int what) {
  auto it = sources_.find(socket);
  if (what == CURL_POLL_REMOVE) {
    if (it != sources_.end()) {
      loop_.removeFileDescriptor(it->second);
      sources_.erase(it);
    }
    return;
  }
  uint32_t interest = 0;
  if (what & CURL_POLL_IN) interest |= RunLoop::kRead;
  if (what & CURL_POLL_OUT) interest |= RunLoop::kWrite;
  // A watched socket only changes interest, e.g. from read to read and write.
  if (it != sources_.end()) {
    loop_.setInterest(it->second, interest);
    return;
  }
  sources_[socket] = loop_.addFileDescriptor(socket, interest, [this, socket](uint32_t events) {
    // Loop events turn back into libcurl's select bits: readable plus error gives CURL_CSELECT_IN
    // | CURL_CSELECT_ERR.
    int mask = 0;
    if (events & RunLoop::kReadable) mask |= CURL_CSELECT_IN;
    if (events & RunLoop::kWritable) mask |= CURL_CSELECT_OUT;
    if (events & RunLoop::kError) mask |= CURL_CSELECT_ERR;
    act(socket, mask);
  });
}

int CurlTransfer::timerCallback(CURLM*, long timeoutMs, void* userp) {
  if (auto* self = static_cast<CurlTransfer*>(userp)) self->scheduleTimer(timeoutMs);
  return 0;
}

void CurlTransfer::scheduleTimer(long timeoutMs) {
  if (timer_) loop_.cancelTimer(*timer_);
  timer_.reset();
  // A negative time-out means libcurl wants no timer.
  if (timeoutMs < 0) return;
  // Milliseconds become seconds for the loop: 250 ms gives 0.25.
  timer_ = loop_.addTimer(static_cast<double>(timeoutMs) / 1000.0, false, [this] {
    // The fired timer's id is dropped first, so a scheduleTimer reached from act does not cancel a
    // timer that has already run.
    timer_.reset();
    act(CURL_SOCKET_TIMEOUT, 0);
  });
}

void CurlTransfer::act(curl_socket_t socket, int events) {
  // After close or detach, loop events reach neither libcurl nor the listener.
  if (!added_ || detached_.load()) return;
  int running = 0;
  curl_multi_socket_action(multi_, socket, events, &running);
  // Once completion was reported, or the transfer was closed during the action, the multi is not
  // read again.
  if (finished_ || !added_) return;
  CURLMsg* message;
  int left = 0;
  while ((message = curl_multi_info_read(multi_, &left)) != nullptr) {
    // Only completion of this transfer's own easy handle counts; other messages are skipped.
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) {
      finished_ = true;
      CURLcode result = message->data.result;
      // The listener may close this transfer: nothing touches it afterwards.
      listener_.transferFinished(*this, result, errorBuffer_[0] ? std::string(errorBuffer_) : curl_easy_strerror(result));
      return;
    }
  }
}

size_t CurlTransfer::headerCallback(char* data, size_t size, size_t count, void* userp) {
  auto* self = static_cast<CurlTransfer*>(userp);
  self->headerLine(std::string(data, size * count));
  return size * count;
}

void CurlTransfer::headerLine(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.starts_with("HTTP/")) {
    // Each status line starts a fresh set of fields, so an interim 1xx response's fields do not
    // mix into the final one.
    headers_.clear();
    statusLine_ = line;
    auto space = line.find(' ');
    httpVersion_ = line.substr(0, space);
    // "HTTP/1.1 404 Not Found" gives version "HTTP/1.1" and code 404; with no space the code is 0.
    statusCode_ = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
    return;
  }
  if (line.empty()) {
    // Interim 1xx responses are followed by the real one.
    if (statusCode_ >= 200 || statusCode_ < 100) {
      // A header block without a status line has code 0 and is reported too.
      listener_.transferReceivedResponse(*this, statusCode_, statusLine_, httpVersion_, headers_);
    }
    return;
  }
  if (line[0] == ' ' || line[0] == '\t') {
    // A folded continuation of the previous field.
    if (!headers_.empty()) {
      // The fields are rebuilt with the continuation joined to the last value by one space: "X: a"
      // then "  b" gives "a b".
      auto fields = headers_.fields();
      headers_.clear();
      fields.back().second += " " + line.substr(line.find_first_not_of(" \t"));
      for (const auto& f : fields) headers_.add(f.first, f.second);
    }
    return;
  }
  auto colon = line.find(':');
  if (colon == std::string::npos) return;
  std::string value = line.substr(colon + 1);
  auto first = value.find_first_not_of(" \t");
  // The value loses leading and trailing blanks; the name is kept as sent.
  value = first == std::string::npos ? "" : value.substr(first);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  headers_.add(line.substr(0, colon), value);
}

size_t CurlTransfer::writeCallback(char* data, size_t size, size_t count, void* userp) {
  auto* self = static_cast<CurlTransfer*>(userp);
  size_t length = size * count;
  // Returning 0 instead of the length makes libcurl abort the transfer with a write error.
  return self->listener_.transferReceivedData(*self, reinterpret_cast<const uint8_t*>(data), length) ? length : 0;
}

size_t CurlTransfer::readCallback(char* data, size_t size, size_t count, void* userp) {
  auto* self = static_cast<CurlTransfer*>(userp);
  // The listener's count goes back as is; 0 tells libcurl the body is complete.
  return self->listener_.transferReadBody(*self, reinterpret_cast<uint8_t*>(data), size * count);
}

int CurlTransfer::progressCallback(void* userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  // Only the upload count is kept; returning 0 lets the transfer go on.
  static_cast<CurlTransfer*>(userp)->bytesSent_ = static_cast<uint64_t>(ulnow);
  return 0;
}

}  // namespace corvane
