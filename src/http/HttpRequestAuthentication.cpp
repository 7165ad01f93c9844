// How a request answers server (401) and proxy (407) challenges: which
// credentials it tries in which order, what it stores and what it forgets.
#include "http/HttpRequest.h"

#include "http/PlatformCredentialStore.h"

namespace corvane {

namespace {

std::recursive_mutex& credentialLookupLock() {
  static std::recursive_mutex m;
  return m;
}

std::string proxyKey(const std::optional<std::string>& host, int port) {
  return "http://" + host.value_or("") + ":" + std::to_string(port) + "/";
}

}  // namespace

std::optional<StoredAuthentication> HttpRequest::findSessionAuthenticationCredentials() const {
  if (!url_) return std::nullopt;
  return SessionCredentialStore::servers().find(*url_, responseStatusCode_ != 0, authenticationRealm_);
}

std::optional<StoredAuthentication> HttpRequest::findSessionProxyAuthenticationCredentials() const {
  if (!proxyHost_ || proxyHost_->empty()) return std::nullopt;
  auto key = Url::parse(proxyKey(proxyHost_, proxyPort_));
  if (!key) return std::nullopt;
  return SessionCredentialStore::proxies().find(*key, responseStatusCode_ != 0, proxyAuthenticationRealm_);
}

SharedCredentials HttpRequest::findCredentials() const {
  std::optional<std::string> user, pass;
  if (url_ && url_->user() && url_->password()) {
    user = url_->user();
    pass = url_->password();
  } else if (mainRequest_ && mainRequest_->username_ && mainRequest_->password_) {
    user = mainRequest_->username_;
    pass = mainRequest_->password_;
  } else if (username_ && password_) {
    user = username_;
    pass = password_;
  } else if (useKeychainPersistence_ && url_) {
    if (auto saved = PlatformCredentialStore::savedCredentials(url_->host(), url_->port(), url_->scheme(),
                                                               authenticationRealm_)) {
      user = saved->username;
      pass = saved->password;
    }
  }
  if (!user || !pass) return nullptr;
  std::optional<std::string> accountDomain;
  if (requestAuthentication_ && requestAuthentication_->requiresAccountDomain()) accountDomain = domain_.value_or("");
  return std::make_shared<HttpCredentials>(HttpCredentials{*user, *pass, accountDomain});
}

SharedCredentials HttpRequest::findProxyCredentials() const {
  std::optional<std::string> user, pass;
  if (mainRequest_ && mainRequest_->proxyCredentials_) {
    user = mainRequest_->proxyCredentials_->username;
    pass = mainRequest_->proxyCredentials_->password;
  } else if (proxyUsername_ && proxyPassword_) {
    user = proxyUsername_;
    pass = proxyPassword_;
  } else if (url_ && proxyHost_) {
    if (auto saved = PlatformCredentialStore::savedCredentials(*proxyHost_, proxyPort_, url_->scheme(),
                                                               proxyAuthenticationRealm_)) {
      user = saved->username;
      pass = saved->password;
    }
  }
  if (!user || !pass) return nullptr;
  std::optional<std::string> accountDomain;
  if (proxyAuthentication_ && proxyAuthentication_->requiresAccountDomain()) accountDomain = proxyDomain_.value_or("");
  return std::make_shared<HttpCredentials>(HttpCredentials{*user, *pass, accountDomain});
}

bool HttpRequest::applyCredentials(const SharedCredentials& credentials, bool proxy) {
  auto& authentication = proxy ? proxyAuthentication_ : requestAuthentication_;
  auto& store = proxy ? SessionCredentialStore::proxies() : SessionCredentialStore::servers();
  (proxy ? proxyAuthenticationRetryCount_ : authenticationRetryCount_)++;
  auto value = authentication->authorizationFor(*credentials, requestMethod_, url_->requestTarget());
  if (!value) {
    store.remove(credentials);
    return false;
  }
  requestHeaders_.set(HttpAuthentication::authorizationFieldName(proxy ? HttpAuthentication::Side::Proxy
                                                                       : HttpAuthentication::Side::Server),
                      *value);
  auto realm = proxy ? proxyAuthenticationRealm_ : authenticationRealm_;
  if (useKeychainPersistence_) {
    if (proxy) {
      PlatformCredentialStore::saveCredentials(*credentials, proxyHost_.value_or(""), proxyPort_, url_->scheme(), realm);
    } else {
      PlatformCredentialStore::saveCredentials(*credentials, url_->host(), url_->port(), url_->scheme(), realm);
    }
  }
  if (useSessionPersistence_) {
    std::string key = proxy ? proxyKey(proxyHost_, proxyPort_) : urlText_;
    store.store(StoredAuthentication{credentials, key, authentication->scheme(), authentication, realm});
  }
  (proxy ? proxyCredentials_ : requestCredentials_) = credentials;
  return true;
}

void HttpRequest::restartAfterAuthentication() {
  // The same connection record carries the next attempt (NTLM needs it).
  startRequest();
}

bool HttpRequest::askDelegateForCredentials(bool proxy) {
  bool delegateHandles = delegate_ && (proxy ? delegate_->handlesProxyAuthenticationNeeded()
                                             : delegate_->handlesAuthenticationNeeded());
  bool queueHandles = queue_ && (proxy ? queue_->handlesProxyAuthenticationNeeded()
                                       : queue_->handlesAuthenticationNeeded());
  if (!delegateHandles && !queueHandles) return false;
  // The login dialog is not available here, so a request never shows it.
  notifyOnMainThread([proxy, delegateHandles](HttpRequest& r) {
    if (delegateHandles) {
      proxy ? r.delegate_->proxyAuthenticationNeededForRequest(r) : r.delegate_->authenticationNeededForRequest(r);
    } else {
      proxy ? r.queue_->proxyAuthenticationNeededForRequest(r) : r.queue_->authenticationNeededForRequest(r);
    }
  });
  return true;
}

void HttpRequest::retryUsingSuppliedCredentials() {
  auto task = [this] {
    std::lock_guard lock(cancelledLock_);
    if (done_ || cancelled_) return;
    bool proxy = authenticationNeeded_ == kProxyAuthenticationNeeded;
    SharedCredentials credentials = proxy ? findProxyCredentials() : findCredentials();
    if (!credentials) {
      failWithError(makeHttpError(kAuthenticationErrorType, kAuthenticationNeededDescription));
      return;
    }
    if (!applyCredentials(credentials, proxy)) {
      failWithError(makeHttpError(kInternalErrorWhileApplyingCredentialsType,
                                  proxy ? kApplyProxyCredentialsDescription : kApplyCredentialsDescription));
      return;
    }
    restartAfterAuthentication();
  };
  if (loop_) loop_->post(task);
}

void HttpRequest::cancelAuthentication() {
  auto task = [this] {
    std::lock_guard lock(cancelledLock_);
    if (done_ || cancelled_) return;
    failWithError(makeHttpError(kAuthenticationErrorType, kAuthenticationNeededDescription));
  };
  if (loop_) loop_->post(task);
}

void HttpRequest::attemptToApplyCredentialsAndResume(bool proxy) {
  if (error_ || cancelled_) return;
  const auto side = proxy ? HttpAuthentication::Side::Proxy : HttpAuthentication::Side::Server;
  auto& authentication = proxy ? proxyAuthentication_ : requestAuthentication_;
  auto& scheme = proxy ? proxyAuthenticationScheme_ : authenticationScheme_;
  auto& realm = proxy ? proxyAuthenticationRealm_ : authenticationRealm_;
  auto& applied = proxy ? proxyCredentials_ : requestCredentials_;
  int& retries = proxy ? proxyAuthenticationRetryCount_ : authenticationRetryCount_;
  auto& store = proxy ? SessionCredentialStore::proxies() : SessionCredentialStore::servers();
  const char* applyFailure = proxy ? kApplyProxyCredentialsDescription : kApplyCredentialsDescription;
  auto findStored = [&] {
    return proxy ? findSessionProxyAuthenticationCredentials() : findSessionAuthenticationCredentials();
  };
  auto fail = [&](int code, const char* description) { failWithError(makeHttpError(code, description)); };
  auto applyAndRestart = [&](const SharedCredentials& credentials) {
    if (!applyCredentials(credentials, proxy)) {
      fail(kInternalErrorWhileApplyingCredentialsType, applyFailure);
      return;
    }
    restartAfterAuthentication();
  };

  if (!authentication) {
    authentication = HttpAuthentication::createFromResponse(responseHeaders_, side);
    if (!authentication) {
      cancelLoad();
      fail(kInternalErrorWhileApplyingCredentialsType, kAuthenticationObjectDescription);
      return;
    }
  } else {
    authentication->updateFromResponse(responseHeaders_);
  }
  scheme = authentication->scheme();
  if (!authentication->requiresAccountDomain()) realm = authentication->realm();

  std::lock_guard lookup(credentialLookupLock());
  int validity = authentication->validity();
  if (validity != HttpAuthentication::kValid) {
    if (validity != HttpAuthentication::kBadUserName && validity != HttpAuthentication::kBadPassword) {
      cancelLoad();
      fail(kAuthenticationErrorType, kAuthenticationNeededDescription);
      return;
    }
    // Rejected credentials leave the store before anything else is tried.
    if (applied) {
      store.remove(applied);
      applied.reset();
    }
    if (error_ || cancelled_) return;
    if (auto record = findStored()) {
      applyAndRestart(record->credentials);
      return;
    }
    if (askDelegateForCredentials(proxy)) return;
    cancelLoad();
    fail(kAuthenticationErrorType, kAuthenticationNeededDescription);
    return;
  }

  cancelLoad();
  if (applied) {
    if (scheme == HttpAuthentication::kNtlm && retries >= 2) {
      fail(kAuthenticationErrorType, kAuthenticationNeededDescription);
      return;
    }
    applyAndRestart(applied);
    return;
  }
  if (!authentication->requiresUserNameAndPassword()) {
    fail(kAuthenticationErrorType, kAuthenticationNeededDescription);
    return;
  }
  if (auto record = findStored()) {
    applyAndRestart(record->credentials);
    return;
  }
  if (auto credentials = proxy ? findProxyCredentials() : findCredentials()) {
    applyAndRestart(credentials);
    return;
  }
  if (askDelegateForCredentials(proxy)) return;
  fail(kAuthenticationErrorType, kAuthenticationNeededDescription);
}

}  // namespace corvane
