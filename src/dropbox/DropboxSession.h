#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dropbox/oauth/OAuthCredentialStore.h"
#include "platform/PropertyListValue.h"
#include "platform/ProtectedValue.h"
#include "platform/SecretText.h"

namespace corvane {

// The settings key the linked account's token is saved under, and the
// notification posted when the session is unlinked (the folder
// synchronisation forgets what it knew about the account then).
inline constexpr char kDropboxSavedCredentialsKey[] = "kDropboxSavedCredentialsKey";
inline constexpr char kDropboxSessionDidUnlinkNotification[] = "DropboxSessionDidUnlink";

// The application's consumer credentials and the user's access token. The
// token is saved in the settings store under the consumer key it belongs to;
// saved credentials of another consumer key are erased when a session starts.
// In memory the token and both secrets stay enciphered; a credential store
// for signing is made for each request.
class DropboxSession {
 public:
  DropboxSession(std::string consumerKey, const platform::SecretText& consumerSecret);
  DropboxSession(const DropboxSession&) = delete;
  DropboxSession& operator=(const DropboxSession&) = delete;

  // The process's session (absent until set).
  static std::shared_ptr<DropboxSession> sharedSession();
  static void setSharedSession(std::shared_ptr<DropboxSession> session);

  // Whether an access token is held; the server is not asked.
  bool isLinked() const { return !accessToken_.empty(); }
  // Keeps the token and its secret and saves them.
  void updateAccessToken(const platform::SecretText& token, const platform::SecretText& secret);
  // Forgets the token, removes the saved credentials and posts the unlink notification.
  void unlink();

  // The saved credentials dictionary (consumer key, access token, secret), if any.
  static std::optional<platform::PropertyListValue::Dictionary> savedCredentials();
  static void saveCredentials(const platform::PropertyListValue::Dictionary& credentials);
  static void clearSavedCredentials();

  const std::string& consumerKey() const { return consumerKey_; }
  // The consumer credentials, signature method "HMAC-SHA1" and, while
  // linked, the access token: what one request is signed with.
  OAuthCredentialStore credentialStore() const;

 private:
  std::string consumerKey_;
  platform::ProtectedValue consumerSecret_;
  platform::ProtectedValue accessToken_;
  platform::ProtectedValue accessTokenSecret_;
};

}  // namespace corvane
