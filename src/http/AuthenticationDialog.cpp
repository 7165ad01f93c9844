/*
 * Shows credential prompts for HTTP requests one at a time. present builds the content on the
 * calling thread and posts it to a queue on the main thread. showNext takes queued items in order,
 * skips requests that are gone or finished, and hands one to the presenter. answer applies the
 * typed credentials or cancels, clears the showing flag and continues with the next. The presenter
 * pointer is guarded by a mutex so setPresenter and isAvailable can run on any thread; the queue
 * relies on staying on the main thread.
 */
#include "http/AuthenticationDialog.h"

#include <deque>
#include <mutex>

#include "http/HttpAuthentication.h"
#include "http/HttpRequest.h"
#include "platform/RunLoop.h"

namespace corvane {

namespace {

struct Pending {
  // Weak, so a waiting prompt does not keep its request alive.
  std::weak_ptr<HttpRequest> request;
  AuthenticationDialogContent content;
};

// The sheets waiting for their turn; touched on the main thread only.
struct DialogQueue {
  std::deque<Pending> waiting;
  bool showing = false;
};

DialogQueue& dialogQueue() {
  static DialogQueue queue;
  return queue;
}

std::mutex& presenterMutex() {
  static std::mutex m;
  return m;
}

AuthenticationDialogPresenter*& presenterStorage() {
  static AuthenticationDialogPresenter* presenter = nullptr;
  return presenter;
}

AuthenticationDialogPresenter* currentPresenter() {
  std::lock_guard lock(presenterMutex());
  return presenterStorage();
}

void showNext();

void answer(const std::weak_ptr<HttpRequest>& weak, AuthenticationDialogContent::Type type,
            std::optional<AuthenticationDialogAnswer> typed) {
  if (auto request = weak.lock()) {
    if (!typed) {
      // No answer means the user cancelled.
      request->cancelAuthentication();
    } else {
      const bool proxy = type == AuthenticationDialogContent::kProxy;
      // The request setters take plain text, so the secret is copied out here.
      const std::string password(typed->password.view());
      if (proxy) {
        request->setProxyUsername(typed->user);
        request->setProxyPassword(password);
        request->setProxyDomain(typed->domain);
      } else {
        request->setUsername(typed->user);
        request->setPassword(password);
        request->setDomain(typed->domain);
      }
      request->retryUsingSuppliedCredentials();
    }
  }
  // Cleared even when the request has gone, so the queue never stalls behind it.
  dialogQueue().showing = false;
  showNext();
}

void showNext() {
  DialogQueue& queue = dialogQueue();
  while (!queue.showing && !queue.waiting.empty()) {
    Pending next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    auto request = next.request.lock();
    if (!request || request->isFinished()) continue;
    AuthenticationDialogPresenter* presenter = currentPresenter();
    // Without a presenter nothing can answer, so each remaining request is cancelled rather than
    // left waiting.
    if (!presenter) {
      request->cancelAuthentication();
      continue;
    }
    // Set before present, so an answer delivered from inside present clears it and moves on
    // instead of stacking a second prompt.
    queue.showing = true;
    const auto type = next.content.type;
    presenter->present(next.content, [weak = next.request, type](std::optional<AuthenticationDialogAnswer> typed) {
      answer(weak, type, std::move(typed));
    });
  }
}

}  // namespace

void AuthenticationDialog::setPresenter(AuthenticationDialogPresenter* presenter) {
  std::lock_guard lock(presenterMutex());
  presenterStorage() = presenter;
}

bool AuthenticationDialog::isAvailable() { return currentPresenter() != nullptr; }

AuthenticationDialogContent AuthenticationDialog::contentFor(const HttpRequest& request,
                                                             AuthenticationDialogContent::Type type) {
  AuthenticationDialogContent content;
  content.type = type;
  const bool proxy = type == AuthenticationDialogContent::kProxy;
  content.title = proxy ? kProxyTitle : kServerTitle;
  auto url = Url::parse(request.url());
  // A proxy prompt names the configured proxy host; a server prompt names the URL's host, or ""
  // when the URL does not parse.
  content.host = proxy ? request.options().proxyHost.value_or("") : (url ? url->host() : std::string());
  content.realm = proxy ? request.proxyAuthenticationRealm() : request.authenticationRealm();
  const std::string scheme = (proxy ? request.proxyAuthenticationScheme() : request.authenticationScheme()).value_or("");
  // Only NTLM asks for a domain field.
  content.needsDomain = scheme == HttpAuthentication::kNtlm;
  // Basic sends the password readable by anyone on the way unless the
  // connection it travels on is encrypted. Proxy credentials travel on the
  // plain connection to the proxy, whatever the URL's scheme.
  const bool encrypted = !proxy && url && url->scheme() == "https";
  // Examples: Basic on an http URL, or through any proxy, gets the in-the-clear footer. Basic on
  // an https server, Digest and NTLM get the secure footer.
  content.footer = (scheme == HttpAuthentication::kBasic && !encrypted) ? kInTheClearFooter : kSecurelyFooter;
  return content;
}

void AuthenticationDialog::presentAuthenticationDialogForRequest(const std::shared_ptr<HttpRequest>& request) {
  present(request, AuthenticationDialogContent::kServer);
}

void AuthenticationDialog::presentProxyAuthenticationDialogForRequest(const std::shared_ptr<HttpRequest>& request) {
  present(request, AuthenticationDialogContent::kProxy);
}

void AuthenticationDialog::present(const std::shared_ptr<HttpRequest>& request, AuthenticationDialogContent::Type type) {
  // The content is built here, on the caller's thread, while the request is in hand; only queueing
  // and showing move to the main thread.
  Pending pending{request, contentFor(*request, type)};
  platform::RunLoop::performOnMainThread(
      [pending = std::move(pending)]() mutable {
        dialogQueue().waiting.push_back(std::move(pending));
        showNext();
      },
      false);
}

}  // namespace corvane
