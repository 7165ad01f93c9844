/*
 * Runs the document server. It checks the port and the documents folder, turns SIGINT and SIGTERM
 * into readable events on a signalfd, and starts the HTTP server with transfer connections on the
 * folder. It then prints one URL per local interface address and runs the loop until a stop signal
 * arrives, after which it stops the server.
 */
#include "cli/ServeCommand.h"

#include <signal.h>
#include <sys/signalfd.h>

#include <filesystem>
#include <iostream>

#include "cli/Arguments.h"
#include "platform/FileDescriptor.h"
#include "platform/FileLocations.h"
#include "platform/RunLoop.h"
#include "webserver/HTTPServer.h"
#include "webserver/LocalhostAddresses.h"
#include "webserver/TransferConnection.h"

namespace corvane::cli {
namespace {

constexpr const char* kBonjourType = "_http._tcp.";
constexpr const char* kServerName = "Corvane Server";

std::optional<uint16_t> parsePort(const std::string& text) {
  // The text must be one to five digits with no sign or spaces, so stoul cannot throw; values such
  // as "70000" pass this test and are rejected by the range check below.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  unsigned long value = std::stoul(text);
  if (value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace

int ServeCommand::run(const std::vector<std::string>& args) {
  Arguments arguments(args, {}, {"--port", "--documents"});
  if (!arguments.ok() || !arguments.positional().empty()) {
    std::cerr << "corvane-cli: " << (arguments.ok() ? "unexpected argument" : arguments.error()) << "\n"
              << "usage: corvane-cli " << usage() << "\n";
    return kExitUsage;
  }
  // Without --port, 0 is passed to the server; the URLs printed later use server.port() as the
  // server reports it after start.
  uint16_t port = 0;
  if (auto text = arguments.value("--port")) {
    auto parsed = parsePort(*text);
    if (!parsed) {
      std::cerr << "corvane-cli: --port wants a number from 0 to 65535\n";
      return kExitUsage;
    }
    port = *parsed;
  }
  std::string documents = arguments.value("--documents").value_or(platform::FileLocations::documentsDirectory());
  std::error_code ec;
  // Creates the folder if it is missing; an error here is ignored because the is_directory test
  // below decides.
  std::filesystem::create_directories(documents, ec);
  if (!std::filesystem::is_directory(documents, ec)) {
    std::cerr << "corvane-cli: " << documents << " is not a folder\n";
    return kExitFailure;
  }

  // Ctrl-C and SIGTERM arrive as readable bytes on the run loop, so the server
  // stops between two events rather than inside one.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The signals must be blocked before signalfd is set up; otherwise they would still take their
  // default action and end the process instead of becoming readable.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  platform::FileDescriptor signals(signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!signals) {
    std::cerr << "corvane-cli: cannot watch for signals\n";
    return kExitFailure;
  }

  platform::RunLoop& loop = platform::RunLoop::current();
  HTTPServer server;
  server.setType(kBonjourType);
  server.setName(kServerName);
  server.setConnectionClass<TransferConnection>();
  server.setDocumentRoot(documents);
  server.setPort(port);
  platform::Error error;
  if (!server.start(&error)) {
    std::cerr << "Error starting web server: " << error.localizedDescription();
    auto reason = error.userInfo().find("reason");
    if (reason != error.userInfo().end()) std::cerr << " (" << reason->second << ")";
    std::cerr << "\n";
    return kExitFailure;
  }

  std::cout << "Serving " << server.documentRoot().path() << "\n";
  for (const auto& [interface, address] : LocalhostAddresses::interfaceAddresses()) {
    std::cout << "  http://" << address << ":" << server.port() << "/  (" << interface << ")\n";
  }
  std::cout << "Press Ctrl-C to stop." << std::endl;

  auto source = loop.addFileDescriptor(signals.get(), platform::RunLoop::kRead, [&](uint32_t) {
    signalfd_siginfo info{};
    // Drains every pending siginfo record; because the descriptor is nonblocking, the loop ends
    // when none is left.
    while (::read(signals.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    loop.stop();
  });
  loop.run();
  // After run() returns, the signal source is removed first and the server is stopped after it.
  loop.removeFileDescriptor(source);
  server.stop();
  std::cout << "Stopped." << std::endl;
  return kExitOk;
}

}  // namespace corvane::cli
