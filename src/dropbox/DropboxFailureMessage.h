#pragma once

#include <string>

#include "platform/Error.h"

namespace corvane {

inline constexpr char kDropboxConnectionErrorMessage[] = "There was an error connecting to Dropbox.";

// What a failed log-in or account creation tells the user: the connection
// message for a network failure, else the service's own explanation (its
// "error" entry, or the first of them), else the fallback.
std::string dropboxFailureMessage(const platform::Error& error, const std::string& fallback);

}  // namespace corvane
