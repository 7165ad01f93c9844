/*
 * Keeps the application's consumer key and sealed consumer secret, plus the access token pair once
 * the client is linked. The constructor restores a token pair saved in user defaults, but only
 * when it was saved under the same consumer key. updateAccessToken seals and persists a new pair,
 * and unlink wipes it and posts a notification. credentialStore turns the current state into the
 * map that requests are signed with. A process-wide shared session is read and replaced under a
 * mutex.
 */
#include "dropbox/DropboxSession.h"

#include <mutex>

#include "dropbox/oauth/OAuthSignatureParameter.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace corvane {

namespace {

using platform::PropertyListValue;
using platform::UserDefaults;

// Function-local statics are created on first use, which avoids depending on static initialization
// order.
std::mutex& sharedMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<DropboxSession>& sharedStorage() {
  static std::shared_ptr<DropboxSession> session;
  return session;
}

// Returns no value when the key is missing or its value is not a string.
std::optional<std::string> textEntry(const PropertyListValue::Dictionary& d, const char* key) {
  auto it = d.find(key);
  if (it == d.end() || !it->second.isString()) return std::nullopt;
  return it->second.string();
}

}  // namespace

DropboxSession::DropboxSession(std::string consumerKey, const platform::SecretText& consumerSecret)
    : consumerKey_(std::move(consumerKey)), consumerSecret_(platform::ProtectedValue::seal(consumerSecret)) {
  auto saved = savedCredentials();
  if (!saved) return;
  // An absent key also compares unequal, so credentials saved without a consumer key are discarded
  // too.
  if (textEntry(*saved, kOAuthCredentialConsumerKey) != consumerKey_) {
    // They belong to another application key and cannot sign for this one.
    clearSavedCredentials();
    return;
  }
  auto token = textEntry(*saved, kOAuthCredentialAccessToken);
  auto secret = textEntry(*saved, kOAuthCredentialAccessTokenSecret);
  // The token must be non-empty and the secret present, though the secret may be empty; otherwise
  // the session stays unlinked.
  if (token && !token->empty() && secret) {
    accessToken_ = platform::ProtectedValue::seal(*token);
    accessTokenSecret_ = platform::ProtectedValue::seal(*secret);
  }
}

std::shared_ptr<DropboxSession> DropboxSession::sharedSession() {
  std::lock_guard lock(sharedMutex());
  // Returns a copy of the pointer, so a caller keeps its session alive even if another thread
  // replaces it.
  return sharedStorage();
}

void DropboxSession::setSharedSession(std::shared_ptr<DropboxSession> session) {
  std::lock_guard lock(sharedMutex());
  sharedStorage() = std::move(session);
}

// The consumer key is saved with the pair so the constructor can tell whether the pair belongs to
// this application.
void DropboxSession::updateAccessToken(const platform::SecretText& token, const platform::SecretText& secret) {
  accessToken_ = platform::ProtectedValue::seal(token);
  accessTokenSecret_ = platform::ProtectedValue::seal(secret);
  PropertyListValue::Dictionary credentials;
  credentials[kOAuthCredentialConsumerKey] = consumerKey_;
  credentials[kOAuthCredentialAccessToken] = std::string(token.view());
  credentials[kOAuthCredentialAccessTokenSecret] = std::string(secret.view());
  saveCredentials(credentials);
}

void DropboxSession::unlink() {
  accessToken_ = platform::ProtectedValue();
  accessTokenSecret_ = platform::ProtectedValue();
  clearSavedCredentials();
  platform::NotificationCenter::defaultCenter().postNotificationName(kDropboxSessionDidUnlinkNotification, this);
}

std::optional<PropertyListValue::Dictionary> DropboxSession::savedCredentials() {
  return UserDefaults::standardUserDefaults().dictionaryForKey(kDropboxSavedCredentialsKey);
}

void DropboxSession::saveCredentials(const PropertyListValue::Dictionary& credentials) {
  auto& defaults = UserDefaults::standardUserDefaults();
  defaults.setDictionary(kDropboxSavedCredentialsKey, credentials);
  // Saved at once rather than waiting for a later flush.
  defaults.synchronize();
}

void DropboxSession::clearSavedCredentials() {
  auto& defaults = UserDefaults::standardUserDefaults();
  defaults.removeObjectForKey(kDropboxSavedCredentialsKey);
  defaults.synchronize();
}

OAuthCredentialStore DropboxSession::credentialStore() const {
  OAuthCredentialStore::Credentials credentials;
  credentials[kOAuthCredentialConsumerKey] = consumerKey_;
  credentials[kOAuthCredentialConsumerSecret] = std::string(consumerSecret_.revealText().view());
  // Every request is signed with HMAC-SHA1.
  credentials[kOAuthSignatureMethod] = kOAuthSignatureMethodHMACSHA1;
  // An unlinked session yields consumer credentials only.
  if (isLinked()) {
    credentials[kOAuthCredentialAccessToken] = std::string(accessToken_.revealText().view());
    credentials[kOAuthCredentialAccessTokenSecret] = std::string(accessTokenSecret_.revealText().view());
  }
  return OAuthCredentialStore(std::move(credentials));
}

}  // namespace corvane
