/*
 * Downloads one URL, parsing its arguments with its own small loop. It writes into OUT.tmp and
 * renames that over OUT only on status 200 with no request error. Any other outcome deletes the
 * partial file, prints the error description when there is one, and exits with 1. The status code
 * is printed first in every case.
 */
#include "cli/FetchCommand.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "http/HttpRequest.h"

namespace corvane::cli {

namespace {

constexpr int kStatusOk = 200;
constexpr const char* kPartialSuffix = ".tmp";

}  // namespace

int FetchCommand::run(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::string user, password, domain;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Each of the three options takes the next word. Any other word starting with "--" is refused,
    // while "-x" or "-" counts as positional.
    std::string* option = a == "--user" ? &user : a == "--password" ? &password : a == "--domain" ? &domain : nullptr;
    if (option) {
      if (i + 1 >= args.size()) {
        std::cerr << "fetch: " << a << " needs a value\nusage: corvane-cli " << usage() << "\n";
        return kExitUsage;
      }
      *option = args[++i];
    } else if (a.starts_with("--")) {
      std::cerr << "fetch: unknown option " << a << "\nusage: corvane-cli " << usage() << "\n";
      return kExitUsage;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) {
    std::cerr << "usage: corvane-cli " << usage() << "\n";
    return kExitUsage;
  }
  const std::string& out = positional[1];
  const std::string partial = out + kPartialSuffix;

  HttpRequest request(positional[0]);
  request.setDownloadDestinationPath(partial);
  // As the remote open does: only what is given is set.
  if (!user.empty()) request.setUsername(user);
  if (!password.empty()) request.setPassword(password);
  if (!domain.empty()) request.setDomain(domain);
  request.startSynchronous();

  int status = request.responseStatusCode();
  std::cout << status << "\n";
  std::error_code ec;
  if (status == kStatusOk && !request.error()) {
    std::filesystem::rename(partial, out, ec);
    if (ec) {
      std::cerr << "fetch: cannot move " << partial << " to " << out << ": " << ec.message() << "\n";
      return kExitFailure;
    }
    return kExitOk;
  }
  // A failure to remove the partial file is ignored; ec only keeps remove from throwing.
  std::filesystem::remove(partial, ec);
  if (auto error = request.error()) std::cerr << "fetch: " << error->localizedDescription() << "\n";
  return kExitFailure;
}

}  // namespace corvane::cli
