// How a request answers server (401) and proxy (407) challenges: which
// credentials it tries in which order, what it stores and what it forgets.
// Every step works on one AuthenticationTarget, the server's or the proxy's.
#include "http/HttpRequest.h"

#include "http/AuthenticationDialog.h"
#include "http/PlatformCredentialStore.h"

namespace corvane {

namespace {

// One process-wide lock, made on first use. attemptToApplyCredentialsAndResume holds it from the
// validity check through the lookups and the asking, so requests answering challenges at the same
// moment do this one after another and each sees what the others stored or removed.
std::recursive_mutex& credentialLookupLock() {
  static std::recursive_mutex m;
  return m;
}

}  // namespace

std::string HttpRequest::proxyKey() const {
  return "http://" + options_.proxyHost.value_or("") + ":" + std::to_string(options_.proxyPort) + "/";
}

// Proxy lookups need a non-empty proxy host. Server lookups use the current URL, which is the
// redirected one after a redirect. The realm passed may still be unset before the first challenge
// was read.
std::optional<StoredAuthentication> HttpRequest::findStoredCredentials(const AuthenticationTarget& target) const {
  std::optional<Url> key;
  if (target.isProxy()) {
    if (!options_.proxyHost || options_.proxyHost->empty()) return std::nullopt;
    key = Url::parse(proxyKey());
  } else {
    key = url_;
  }
  if (!key) return std::nullopt;
  // A status code of 0 means this attempt has not read a response yet.
  bool responseReceived = response_.statusCode != 0;
  return target.sessionStore().find(*key, responseReceived, target.realm);
}

std::optional<StoredAuthentication> HttpRequest::findSessionAuthenticationCredentials() const {
  std::lock_guard lock(lock_);
  return findStoredCredentials(server_);
}

std::optional<StoredAuthentication> HttpRequest::findSessionProxyAuthenticationCredentials() const {
  std::lock_guard lock(lock_);
  return findStoredCredentials(proxy_);
}

SharedCredentials HttpRequest::findCredentialsFor(const AuthenticationTarget& target) const {
  std::optional<std::string> user;
  std::optional<platform::SecretText> password;
  auto take = [&](const std::string& u, std::string_view p) {
    user = u;
    password.emplace(p);
  };
  // The main request's credentials are copied into a local while its lock is held, so that lock is
  // not held during the saved-credential lookup below.
  std::optional<HttpCredentials> mainCredentials;  // copied under the other request's lock
  if (mainRequest_) {
    std::lock_guard mainLock(mainRequest_->lock_);
    const AuthenticationTarget& main = target.isProxy() ? mainRequest_->proxy_ : mainRequest_->server_;
    // For the proxy, only credentials the main request actually applied count. For the server, the
    // username and password set on it count even if they were never applied.
    if (target.isProxy() && main.applied) {
      mainCredentials.emplace(HttpCredentials{main.applied->username, main.applied->password.clone(), std::nullopt});
    } else if (!target.isProxy() && main.username && main.password) {
      mainCredentials.emplace(HttpCredentials{*main.username, main.password->clone(), std::nullopt});
    }
  }
  // The server's: the URL's own user and password, then those of the request
  // a HEAD copy was made for, then the given ones, then the saved ones. The
  // proxy's: those that worked for the request a HEAD copy was made for,
  // then the given ones, then the saved ones.
  if (!target.isProxy() && url_ && url_->user() && url_->password()) {
    take(*url_->user(), *url_->password());
  } else if (mainCredentials) {
    take(mainCredentials->username, mainCredentials->password.view());
  } else if (target.username && target.password) {
    take(*target.username, target.password->view());
  } else if (url_ && (target.isProxy() ? options_.proxyHost.has_value() : options_.useKeychainPersistence)) {
    auto saved = target.isProxy() ? PlatformCredentialStore::savedCredentials(*options_.proxyHost, options_.proxyPort,
                                                                              url_->scheme(), target.realm)
                                  : PlatformCredentialStore::savedCredentials(url_->host(), url_->port(),
                                                                              url_->scheme(), target.realm);
    if (saved) take(saved->username, saved->password.view());
  }
  // If no source gave both a user and a password, the result is null.
  if (!user || !password) return nullptr;
  std::optional<std::string> accountDomain;
  // A domain is attached only when the challenge's scheme requires one; an unset domain becomes an
  // empty string, not none.
  if (target.authentication && target.authentication->requiresAccountDomain()) accountDomain = target.domain.value_or("");
  return std::make_shared<HttpCredentials>(HttpCredentials{*user, std::move(*password), accountDomain});
}

SharedCredentials HttpRequest::findCredentials() const {
  std::lock_guard lock(lock_);
  return findCredentialsFor(server_);
}

SharedCredentials HttpRequest::findProxyCredentials() const {
  std::lock_guard lock(lock_);
  return findCredentialsFor(proxy_);
}

// Requires target.authentication and url_ to be set, since both are dereferenced. The try is
// counted before the header is built, so a failed build still counts. A rejected build removes the
// credentials from the session store and sets no header. On success, target.applied records the
// credentials; the next challenge checks it to retry or forget them.
bool HttpRequest::applyCredentials(const SharedCredentials& credentials, AuthenticationTarget& target) {
  ++target.retryCount;
  auto value = target.authentication->authorizationFor(*credentials, requestMethod_, url_->requestTarget());
  if (!value) {
    target.sessionStore().remove(credentials);
    return false;
  }
  requestHeaders_.set(target.authorizationFieldName(), *value);
  if (options_.useKeychainPersistence) {
    if (target.isProxy()) {
      PlatformCredentialStore::saveCredentials(*credentials, options_.proxyHost.value_or(""), options_.proxyPort,
                                               url_->scheme(), target.realm);
    } else {
      PlatformCredentialStore::saveCredentials(*credentials, url_->host(), url_->port(), url_->scheme(), target.realm);
    }
  }
  if (options_.useSessionPersistence) {
    // Server credentials are keyed by the URL text of this attempt, and proxy credentials by
    // proxyKey.
    std::string key = target.isProxy() ? proxyKey() : urlText_;
    target.sessionStore().store(
        StoredAuthentication{credentials, key, target.authentication->scheme(), target.authentication, target.realm});
  }
  target.applied = credentials;
  return true;
}

void HttpRequest::applyAndRestart(const SharedCredentials& credentials, AuthenticationTarget& target) {
  // A failed apply ends the request rather than asking anyone else.
  if (!applyCredentials(credentials, target)) {
    failWithError(makeHttpError(kInternalErrorWhileApplyingCredentialsType,
                                target.isProxy() ? kApplyProxyCredentialsDescription : kApplyCredentialsDescription));
    return;
  }
  // The same connection record carries the next attempt (NTLM needs it).
  startRequest();
}

// Returns true when someone was asked; the request then waits for retryUsingSuppliedCredentials or
// cancelAuthentication. The delegate is chosen over the queue. The dialog needs the request to be
// owned by a shared pointer, because weak_from_this fails otherwise.
bool HttpRequest::askDelegateForCredentials(AuthenticationTarget& target) {
  const bool proxy = target.isProxy();
  bool delegateHandles = delegate_ && (proxy ? delegate_->handlesProxyAuthenticationNeeded()
                                             : delegate_->handlesAuthenticationNeeded());
  bool queueHandles = queue_ && (proxy ? queue_->handlesProxyAuthenticationNeeded()
                                       : queue_->handlesAuthenticationNeeded());
  if (!delegateHandles && !queueHandles) {
    // The user is asked last, when the request allows it and a sheet can be shown.
    const bool allowed = proxy ? options_.shouldPresentProxyAuthenticationDialog
                               : options_.shouldPresentAuthenticationDialog;
    auto self = weak_from_this().lock();
    if (!allowed || !self || !AuthenticationDialog::isAvailable()) return false;
    // Publishing first lets the one asked read the challenge's status and headers through
    // response().
    publishResponse();
    if (proxy) {
      AuthenticationDialog::presentProxyAuthenticationDialogForRequest(self);
    } else {
      AuthenticationDialog::presentAuthenticationDialogForRequest(self);
    }
    return true;
  }
  // The one asked sees the challenge's response.
  publishResponse();
  // Only flags are captured; the delegate or queue pointer is read from the request when the task
  // runs.
  notifyOnMainThread([proxy, delegateHandles](HttpRequest& r) {
    if (delegateHandles) {
      proxy ? r.delegate_->proxyAuthenticationNeededForRequest(r) : r.delegate_->authenticationNeededForRequest(r);
    } else {
      proxy ? r.queue_->proxyAuthenticationNeededForRequest(r) : r.queue_->authenticationNeededForRequest(r);
    }
  });
  return true;
}

// Safe to call from other threads only in the sense that the work is posted to the request's loop
// and done there under the lock; without a loop nothing happens. Credentials are looked up again,
// so values given through setUsername or setPassword while waiting are used.
void HttpRequest::retryUsingSuppliedCredentials() {
  auto task = [this] {
    std::lock_guard lock(lock_);
    // An answer that arrives after the request ended or was cancelled is ignored.
    if (done_ || cancelled_) return;
    AuthenticationTarget& target = this->target(authenticationNeeded_ == kProxyAuthenticationNeeded);
    SharedCredentials credentials = findCredentialsFor(target);
    if (!credentials) {
      failWithError(makeHttpError(kAuthenticationErrorType, kAuthenticationNeededDescription));
      return;
    }
    applyAndRestart(credentials, target);
  };
  if (loop_) loop_->post(task);
}

void HttpRequest::cancelAuthentication() {
  auto task = [this] {
    std::lock_guard lock(lock_);
    if (done_ || cancelled_) return;
    failWithError(makeHttpError(kAuthenticationErrorType, kAuthenticationNeededDescription));
  };
  if (loop_) loop_->post(task);
}

// Called after a 401 or 407. The first challenge creates the authentication object from the
// response headers, and later ones update it. After that, the outcome depends on the object's
// validity verdict and on whether credentials were already applied.
void HttpRequest::attemptToApplyCredentialsAndResume(AuthenticationTarget& target) {
  if (error_ || cancelled_) return;
  auto fail = [&](int code, const char* description) { failWithError(makeHttpError(code, description)); };

  if (!target.authentication) {
    target.authentication = HttpAuthentication::createFromResponse(response_.headers, target.side);
    if (!target.authentication) {
      cancelLoad();
      fail(kInternalErrorWhileApplyingCredentialsType, kAuthenticationObjectDescription);
      return;
    }
  } else {
    target.authentication->updateFromResponse(response_.headers);
  }
  target.scheme = target.authentication->scheme();
  // When the scheme needs an account domain, the realm is not replaced by the challenge's.
  if (!target.authentication->requiresAccountDomain()) target.realm = target.authentication->realm();

  std::lock_guard lookup(credentialLookupLock());
  int validity = target.authentication->validity();
  // Any verdict other than valid, bad user name or bad password ends the request at once.
  if (validity != HttpAuthentication::kValid) {
    if (validity != HttpAuthentication::kBadUserName && validity != HttpAuthentication::kBadPassword) {
      cancelLoad();
      fail(kAuthenticationErrorType, kAuthenticationNeededDescription);
      return;
    }
    // Rejected credentials leave the store before anything else is tried.
    if (target.applied) {
      // Removed here so the session lookup below cannot hand back the same rejected credentials.
      target.sessionStore().remove(target.applied);
      target.applied.reset();
    }
    if (error_ || cancelled_) return;
    if (auto record = findStoredCredentials(target)) {
      applyAndRestart(record->credentials, target);
      return;
    }
    if (askDelegateForCredentials(target)) return;
    cancelLoad();
    fail(kAuthenticationErrorType, kAuthenticationNeededDescription);
    return;
  }

  // On the valid path the current load is cancelled before any retry; each branch below either
  // restarts or fails.
  cancelLoad();
  if (target.applied) {
    // For example, the first apply makes retryCount 1 and the NTLM handshake's second challenge
    // makes it 2. A further challenge then finds 2 and fails instead of looping.
    if (target.scheme == HttpAuthentication::kNtlm && target.retryCount >= 2) {
      fail(kAuthenticationErrorType, kAuthenticationNeededDescription);
      return;
    }
    applyAndRestart(target.applied, target);
    return;
  }
  // Schemes that need no user name and password have nothing more to try here.
  if (!target.authentication->requiresUserNameAndPassword()) {
    fail(kAuthenticationErrorType, kAuthenticationNeededDescription);
    return;
  }
  // The order is: session store, then the URL, main, given and saved credentials, then asking
  // someone.
  if (auto record = findStoredCredentials(target)) {
    applyAndRestart(record->credentials, target);
    return;
  }
  if (auto credentials = findCredentialsFor(target)) {
    applyAndRestart(credentials, target);
    return;
  }
  if (askDelegateForCredentials(target)) return;
  fail(kAuthenticationErrorType, kAuthenticationNeededDescription);
}

// --- Authentication state, read under the lock ----------------------------------

int HttpRequest::authenticationRetryCount() const {
  // These getters take the lock because the targets are changed on the loop's thread while other
  // threads read them.
  std::lock_guard lock(lock_);
  return server_.retryCount;
}

int HttpRequest::proxyAuthenticationRetryCount() const {
  std::lock_guard lock(lock_);
  return proxy_.retryCount;
}

std::optional<std::string> HttpRequest::authenticationScheme() const {
  std::lock_guard lock(lock_);
  return server_.scheme;
}

std::optional<std::string> HttpRequest::authenticationRealm() const {
  std::lock_guard lock(lock_);
  return server_.realm;
}

std::optional<std::string> HttpRequest::proxyAuthenticationScheme() const {
  std::lock_guard lock(lock_);
  return proxy_.scheme;
}

std::optional<std::string> HttpRequest::proxyAuthenticationRealm() const {
  std::lock_guard lock(lock_);
  return proxy_.realm;
}

// Null until credentials are applied, and cleared again when the server rejects them.
SharedCredentials HttpRequest::requestCredentials() const {
  std::lock_guard lock(lock_);
  return server_.applied;
}

SharedCredentials HttpRequest::proxyCredentials() const {
  std::lock_guard lock(lock_);
  return proxy_.applied;
}

}  // namespace corvane
