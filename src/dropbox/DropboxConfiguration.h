#pragma once

#include <optional>
#include <string>

namespace corvane {

// Settings keys (and the environment variables that override them) naming
// the service Corvane talks to, so that it can use a compatible self-hosted
// server. Without either, the built-in placeholders apply, which name no
// real host: a build meant for the public service supplies its own.
inline constexpr char kDropboxAPIHostKey[] = "dropbox_api_host";
inline constexpr char kDropboxContentHostKey[] = "dropbox_content_host";
inline constexpr char kDropboxConsumerKeyKey[] = "dropbox_consumer_key";
inline constexpr char kDropboxConsumerSecretKey[] = "dropbox_consumer_secret";
inline constexpr char kDropboxCAFileKey[] = "dropbox_ca_file";
inline constexpr char kDropboxAPIHostEnvironment[] = "CORVANE_DROPBOX_API_HOST";
inline constexpr char kDropboxContentHostEnvironment[] = "CORVANE_DROPBOX_CONTENT_HOST";
inline constexpr char kDropboxConsumerKeyEnvironment[] = "CORVANE_DROPBOX_CONSUMER_KEY";
inline constexpr char kDropboxConsumerSecretEnvironment[] = "CORVANE_DROPBOX_CONSUMER_SECRET";
inline constexpr char kDropboxCAFileEnvironment[] = "CORVANE_DROPBOX_CA_FILE";

inline constexpr char kDropboxDefaultAPIHost[] = "api.dropbox-service.invalid";
inline constexpr char kDropboxDefaultContentHost[] = "content.dropbox-service.invalid";
inline constexpr char kDropboxDefaultConsumerKey[] = "corvaneplacehld";
inline constexpr char kDropboxDefaultConsumerSecret[] = "placeholder0sec";

// Where the client connects and with which application credentials.
struct DropboxConfiguration {
  std::string apiHost = kDropboxDefaultAPIHost;          // host, or host:port
  std::string contentHost = kDropboxDefaultContentHost;  // host, or host:port
  std::string consumerKey = kDropboxDefaultConsumerKey;
  std::string consumerSecret = kDropboxDefaultConsumerSecret;
  // Certificate authorities to trust instead of the system's, when set.
  std::optional<std::string> caFile;

  // Each value from the environment, else the settings store, else the default.
  static DropboxConfiguration current();
  // The configuration every client uses; set by the application at start-up
  // (from current()) and by tests.
  static DropboxConfiguration shared();
  static void setShared(DropboxConfiguration configuration);
};

}  // namespace corvane
