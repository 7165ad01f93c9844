/*
 * Moves requests from a waiting deque into a running list. They start in order while the queue is
 * not suspended and fewer than four run; an entry whose HEAD dependency has not finished is
 * skipped. Each request's end comes back through requestDidFinish or requestDidFail, which remove
 * it from running_, count it down, tell the delegate and then start more. Progress sums the bytes
 * the requests report or, without accurate progress, one unit per request.
 */
#include "http/NetworkQueue.h"

#include <algorithm>

#include "platform/NamedException.h"

namespace corvane {

NetworkQueue::~NetworkQueue() {
  // Clearing the queue pointer before cancel() means the request no longer names this queue while
  // the queue is being destroyed.
  for (auto& r : running_) {
    r->setQueue(nullptr);
    r->cancel();
  }
  for (auto& w : waiting_) w.request->setQueue(nullptr);
}

void NetworkQueue::addOperation(const std::shared_ptr<HttpRequest>& request) {
  if (!request) throw NamedException(kInvalidRequestName, kInvalidRequestReason);
  ++requestsCount_;
  request->setShowAccurateProgress(showAccurateProgress_);
  request->setQueue(this);
  std::shared_ptr<HttpRequest> dependency;
  // The HEAD copy is made only while the queue is still suspended, so it goes to the front before
  // anything starts. It adds to requestsCount_ like any other request.
  if (showAccurateProgress_ && suspended_ && request->requestMethod() == "GET") {
    // A HEAD copy runs first, at high priority, so that the size is known
    // before the download starts.
    dependency = request->HEADRequest();
    dependency->setQueue(this);
    ++requestsCount_;
    waiting_.push_front({dependency, nullptr});
  } else if (!showAccurateProgress_ && uploadProgressDelegate_) {
    totalBytesToUpload_ += request->postLength();
  }
  waiting_.push_back({request, dependency});
  startWaiting();
}

void NetworkQueue::go() {
  // Example: three requests give both totals 3, and each finish adds 1, so progress reads 1/3,
  // 2/3, then 1.
  if (!showAccurateProgress_) {
    // Each request counts as one unit.
    totalBytesToUpload_ += static_cast<uint64_t>(requestsCount_);
    totalBytesToDownload_ += static_cast<uint64_t>(requestsCount_);
  }
  setSuspended(false);
}

void NetworkQueue::setSuspended(bool suspended) {
  suspended_ = suspended;
  startWaiting();
}

void NetworkQueue::startWaiting() {
  auto it = waiting_.begin();
  // An entry with an unfinished dependency stays where it is, and later entries may start ahead of
  // it.
  while (!suspended_ && it != waiting_.end() && static_cast<int>(running_.size()) < kMaxConcurrentOperationCount) {
    if (it->dependency && !it->dependency->isFinished()) {
      ++it;
      continue;
    }
    auto request = it->request;
    it = waiting_.erase(it);
    running_.push_back(request);
    request->start();
  }
}

void NetworkQueue::cancelAllOperations() {
  cancelling_ = true;
  bytesUploadedSoFar_ = totalBytesToUpload_ = bytesDownloadedSoFar_ = totalBytesToDownload_ = 0;
  // The deque is moved out first, so any call back into the queue during the loop finds waiting_
  // empty.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& w : waiting) {
    // Never started: it ends here, failing as cancelled.
    running_.push_back(w.request);
    w.request->cancel();
  }
  // Iterates a copy, because requestEnded erases entries from running_, which would invalidate the
  // loop.
  auto running = running_;
  for (auto& r : running) r->cancel();
  cancelling_ = false;
}

void NetworkQueue::requestDidStart(HttpRequest& request) {
  if (delegate_) delegate_->requestDidStart(request);
}

void NetworkQueue::requestEnded(HttpRequest& request) {
  auto it = std::find_if(running_.begin(), running_.end(), [&](const auto& r) { return r.get() == &request; });
  if (it == running_.end()) return;  // already counted
  auto keep = *it;
  running_.erase(it);
  --requestsCount_;
}

void NetworkQueue::requestDidFinish(HttpRequest& request) {
  auto before = requestsCount_;
  requestEnded(request);
  // An unchanged count means the request was not running here, so a repeated report of the same
  // end does nothing.
  if (before == requestsCount_) return;
  if (!showAccurateProgress_) {
    incrementBytesDownloadedBy(1);
    incrementBytesUploadedBy(1);
  }
  if (delegate_) delegate_->requestDidFinish(request);
  // Not sent while cancelAllOperations is running.
  if (requestsCount_ == 0 && !cancelling_ && delegate_) delegate_->queueDidFinish(*this);
  startWaiting();
}

void NetworkQueue::requestDidFail(HttpRequest& request) {
  auto before = requestsCount_;
  requestEnded(request);
  if (before == requestsCount_) return;
  if (delegate_) delegate_->requestDidFail(request);
  if (cancelling_) return;  // the cancelling call reports the end
  if (shouldCancelAllRequestsOnFailure_) cancelAllOperations();
  // The count is checked again here, since the cancellation above may already have brought it to
  // zero.
  if (requestsCount_ == 0 && delegate_) delegate_->queueDidFinish(*this);
  startWaiting();
}

void NetworkQueue::report(ProgressDelegate* delegate, uint64_t soFar, uint64_t total) {
  if (delegate && total > 0) delegate->setProgress(static_cast<double>(soFar) / static_cast<double>(total));
}

void NetworkQueue::incrementDownloadSizeBy(int64_t bytes) {
  // A negative size can shrink the total but never below zero. A total of 100 with -150 becomes 0,
  // and report() then stays silent.
  totalBytesToDownload_ = static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(totalBytesToDownload_) + bytes));
  report(downloadProgressDelegate_, bytesDownloadedSoFar_, totalBytesToDownload_);
}

void NetworkQueue::incrementBytesDownloadedBy(uint64_t bytes) {
  bytesDownloadedSoFar_ += bytes;
  report(downloadProgressDelegate_, bytesDownloadedSoFar_, totalBytesToDownload_);
}

void NetworkQueue::incrementUploadSizeBy(int64_t bytes) {
  totalBytesToUpload_ = static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(totalBytesToUpload_) + bytes));
  report(uploadProgressDelegate_, bytesUploadedSoFar_, totalBytesToUpload_);
}

void NetworkQueue::incrementBytesUploadedBy(uint64_t bytes) {
  bytesUploadedSoFar_ += bytes;
  report(uploadProgressDelegate_, bytesUploadedSoFar_, totalBytesToUpload_);
}

}  // namespace corvane
