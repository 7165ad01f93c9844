/*
 * Builds the Dropbox configuration from environment variables and the settings store, and keeps
 * one process-wide copy behind a mutex. current() reads afresh on each call. shared() and
 * setShared() lock the mutex before touching the stored copy, which is first filled from current()
 * the first time either of them runs. shared() returns a copy, so a later setShared does not
 * change one already taken.
 */
#include "dropbox/DropboxConfiguration.h"

#include <cstdlib>
#include <mutex>

#include "platform/UserDefaults.h"

namespace corvane {

namespace {

std::optional<std::string> setting(const char* environment, const char* key) {
  // The environment variable wins when set and non-empty; an empty variable or an empty stored
  // string counts as unset.
  if (const char* value = std::getenv(environment); value && *value) return std::string(value);
  auto stored = platform::UserDefaults::standardUserDefaults().stringForKey(key);
  if (stored && !stored->empty()) return stored;
  return std::nullopt;
}

std::mutex& sharedMutex() {
  static std::mutex m;
  return m;
}

DropboxConfiguration& sharedStorage() {
  // Initialised once, on first use, and always reached under the mutex.
  static DropboxConfiguration configuration = DropboxConfiguration::current();
  return configuration;
}

}  // namespace

DropboxConfiguration DropboxConfiguration::current() {
  DropboxConfiguration c;
  if (auto v = setting(kDropboxAPIHostEnvironment, kDropboxAPIHostKey)) c.apiHost = *v;
  if (auto v = setting(kDropboxContentHostEnvironment, kDropboxContentHostKey)) c.contentHost = *v;
  if (auto v = setting(kDropboxConsumerKeyEnvironment, kDropboxConsumerKeyKey)) c.consumerKey = *v;
  if (auto v = setting(kDropboxConsumerSecretEnvironment, kDropboxConsumerSecretKey)) c.consumerSecret = *v;
  c.caFile = setting(kDropboxCAFileEnvironment, kDropboxCAFileKey);
  return c;
}

DropboxConfiguration DropboxConfiguration::shared() {
  std::lock_guard lock(sharedMutex());
  return sharedStorage();
}

void DropboxConfiguration::setShared(DropboxConfiguration configuration) {
  std::lock_guard lock(sharedMutex());
  sharedStorage() = std::move(configuration);
}

}  // namespace corvane
