#pragma once

#include <map>
#include <optional>
#include <string>

namespace corvane {

// How a request behaves: the settings its owner chooses before it starts.
// The request reads them while it runs and never changes them.
struct HttpRequestOptions {
  // Body.
  bool shouldStreamPostDataFromDisk = false;  // appended body bytes go to a file
  bool shouldCompressRequestBody = false;     // gzip the body ("Content-Encoding: gzip")
  // Response.
  bool allowCompressedResponse = true;  // "Accept-Encoding: gzip"
  std::string defaultResponseEncoding = "ISO-8859-1";
  // Time-outs and retries; timeOutSeconds 0 waits for ever.
  double timeOutSeconds = 10;
  int numberOfTimesToRetryOnTimeout = 0;
  // Redirects: 301, 302 and 303 turn into a GET unless shouldUseRFC2616RedirectBehaviour.
  bool shouldRedirect = true;
  bool shouldUseRFC2616RedirectBehaviour = false;
  // Connections.
  bool useHTTPVersionOne = false;
  bool shouldAttemptPersistentConnection = true;
  double persistentConnectionTimeoutSeconds = 60;
  // Proxy: none set asks the system settings; an automatic-configuration
  // script URL (PACurl) is refused, as scripts are not evaluated.
  std::optional<std::string> proxyHost;
  int proxyPort = 0;
  std::optional<std::string> PACurl;
  // Credentials and cookies: where they are looked up and kept.
  bool shouldPresentCredentialsBeforeChallenge = true;
  bool useSessionPersistence = true;
  bool useKeychainPersistence = false;
  bool useCookiePersistence = true;
  bool shouldPresentAuthenticationDialog = false;
  bool shouldPresentProxyAuthenticationDialog = true;
  // Off: a 401 answer is an ordinary response, not a challenge (a service
  // whose 401 explains itself in its body and asks for nothing).
  bool answersServerChallenges = true;
  // TLS: certificates are checked against the system's authorities, or
  // against those in certificateAuthorityFile (PEM) when it is set.
  bool validatesSecureCertificate = true;
  std::optional<std::string> certificateAuthorityFile;
  // Download into a file: the destination is replaced only when the whole
  // response arrived; the temporary file is kept for a later resume when
  // allowResumeForFileDownloads.
  std::optional<std::string> downloadDestinationPath;
  std::optional<std::string> temporaryFileDownloadPath;
  bool allowResumeForFileDownloads = false;
  // Progress reported to the queue in bytes (else in whole requests).
  bool showAccurateProgress = true;
  bool shouldResetProgressIndicators = true;
  // The owner's own notes, carried along untouched.
  std::map<std::string, std::string> userInfo;
};

}  // namespace corvane
