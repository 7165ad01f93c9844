/*
 * Declares the queue, the two interfaces it reports to, and its bookkeeping. Requests enter a
 * deque of Waiting entries and move to running_, which shares ownership of each one while it runs.
 * They leave when the request calls back through the HttpRequestQueue overrides. Delegate hears
 * about each request and about the queue as a whole; ProgressDelegate receives bytes done divided
 * by bytes expected.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "http/HttpRequest.h"

namespace corvane {

// Runs requests, at most four at once, each on a thread of its own, and adds
// up their progress. A new queue is suspended until go(). Used from the main
// thread, where all its callbacks arrive.
class NetworkQueue : public HttpRequestQueue {
 public:
  static constexpr int kMaxConcurrentOperationCount = 4;
  // The name and reason of the exception addOperation throws when it is given an empty pointer.
  static constexpr const char* kInvalidRequestName = "AttemptToAddInvalidRequest";
  static constexpr const char* kInvalidRequestReason =
      "Attempted to add an object that was not an HttpRequest to a NetworkQueue";

  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void requestDidStart(HttpRequest&) {}
    virtual void requestDidFinish(HttpRequest&) {}
    virtual void requestDidFail(HttpRequest&) {}
    virtual void queueDidFinish(NetworkQueue&) {}
    virtual bool handlesAuthenticationNeeded() const { return false; }
    virtual void authenticationNeededForRequest(HttpRequest&) {}
    virtual bool handlesProxyAuthenticationNeeded() const { return false; }
    virtual void proxyAuthenticationNeededForRequest(HttpRequest&) {}
  };
  // Called only when the total is above zero, with the bytes so far divided by that total.
  class ProgressDelegate {
   public:
    virtual ~ProgressDelegate() = default;
    virtual void setProgress(double fraction) = 0;
  };

  static std::unique_ptr<NetworkQueue> queue() { return std::make_unique<NetworkQueue>(); }
  NetworkQueue() = default;
  ~NetworkQueue() override;

  // Throws NamedException "AttemptToAddInvalidRequest" for a missing request.
  void addOperation(const std::shared_ptr<HttpRequest>& request);
  // Lifts the suspension. Without accurate progress it first adds requestsCount_ to both totals,
  // so requests added after go() are missing from those totals.
  void go();
  void cancelAllOperations();
  void setSuspended(bool suspended);
  bool isSuspended() const { return suspended_; }

  // The queue keeps a raw pointer and never deletes it, so the delegate must outlive the queue or
  // be replaced with nullptr first.
  void setDelegate(Delegate* d) { delegate_ = d; }
  void setUploadProgressDelegate(ProgressDelegate* d) { uploadProgressDelegate_ = d; }
  void setDownloadProgressDelegate(ProgressDelegate* d) { downloadProgressDelegate_ = d; }
  bool showAccurateProgress() const { return showAccurateProgress_; }
  // addOperation copies this into each request, so a change affects only requests added
  // afterwards. go() and the progress callbacks also read it.
  void setShowAccurateProgress(bool v) { showAccurateProgress_ = v; }
  bool shouldCancelAllRequestsOnFailure() const { return shouldCancelAllRequestsOnFailure_; }
  void setShouldCancelAllRequestsOnFailure(bool v) { shouldCancelAllRequestsOnFailure_ = v; }
  // Includes HEAD copies, and drops by one as each running request ends.
  int requestsCount() const { return requestsCount_; }
  uint64_t bytesUploadedSoFar() const { return bytesUploadedSoFar_; }
  uint64_t totalBytesToUpload() const { return totalBytesToUpload_; }
  uint64_t bytesDownloadedSoFar() const { return bytesDownloadedSoFar_; }
  uint64_t totalBytesToDownload() const { return totalBytesToDownload_; }
  // Whether the network-activity indicator would show.
  bool networkActivity() const { return requestsCount_ > 0 && !suspended_; }

  // HttpRequestQueue
  void requestDidStart(HttpRequest& request) override;
  void requestDidFinish(HttpRequest& request) override;
  void requestDidFail(HttpRequest& request) override;
  bool handlesAuthenticationNeeded() const override { return delegate_ && delegate_->handlesAuthenticationNeeded(); }
  // Dereferences delegate_ without a check, so it may only follow a true
  // handlesAuthenticationNeeded().
  void authenticationNeededForRequest(HttpRequest& r) override { delegate_->authenticationNeededForRequest(r); }
  bool handlesProxyAuthenticationNeeded() const override {
    return delegate_ && delegate_->handlesProxyAuthenticationNeeded();
  }
  void proxyAuthenticationNeededForRequest(HttpRequest& r) override { delegate_->proxyAuthenticationNeededForRequest(r); }
  void incrementDownloadSizeBy(int64_t bytes) override;
  void incrementBytesDownloadedBy(uint64_t bytes) override;
  void incrementUploadSizeBy(int64_t bytes) override;
  void incrementBytesUploadedBy(uint64_t bytes) override;

 private:
  void startWaiting();
  void requestEnded(HttpRequest& request);
  static void report(ProgressDelegate* delegate, uint64_t soFar, uint64_t total);

  Delegate* delegate_ = nullptr;
  ProgressDelegate* uploadProgressDelegate_ = nullptr;
  ProgressDelegate* downloadProgressDelegate_ = nullptr;
  bool showAccurateProgress_ = false;
  bool shouldCancelAllRequestsOnFailure_ = true;
  // A new queue starts suspended, and nothing runs before go() or setSuspended(false).
  bool suspended_ = true;
  // True only while cancelAllOperations runs. It holds back queueDidFinish and the cancellation
  // that a failure would otherwise trigger.
  bool cancelling_ = false;
  int requestsCount_ = 0;
  uint64_t bytesUploadedSoFar_ = 0, totalBytesToUpload_ = 0;
  uint64_t bytesDownloadedSoFar_ = 0, totalBytesToDownload_ = 0;
  struct Waiting {
    std::shared_ptr<HttpRequest> request;
    std::shared_ptr<HttpRequest> dependency;  // runs first (a HEAD copy)
  };
  // A deque, so that HEAD copies can go to the front.
  std::deque<Waiting> waiting_;
  // Shared ownership keeps each request alive until requestEnded erases it.
  std::vector<std::shared_ptr<HttpRequest>> running_;
};

}  // namespace corvane
