// serve: the history in a browser, from an HTTP server on this machine until stopped.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <thread>

#include "cli/commands.h"
#include "web/file_source.h"
#include "web/server.h"

namespace cli {

int RunServe(const ServeOptions& options) {
  std::string reason;
  const auto listen = web::ParseListen(options.listen, reason);
  if (!listen) UsageFail("--listen: " + reason);
  web::ServerSettings settings;
  settings.listen = *listen;
  if (!options.tokenFile.empty()) {
    const auto token = web::ReadTokenFile(options.tokenFile, reason);
    if (!token) Fail(reason);
    settings.token = *token;
  }
  if (!listen->loopback && settings.token.empty())
    UsageFail("--listen " + options.listen +
              ": not a loopback address, so anyone who reaches it could read the history; serving there needs "
              "--token-file FILE with an access token");

  web::CFileSource files;
  if (options.files.empty()) UsageFail("name the data files to serve");
  if (!files.Load(options.files, options.date, reason)) Fail(reason);
  web::CHistorySource& source = files;

  // SIGINT and SIGTERM end the server from a thread of their own; the server's threads
  // inherit the blocked mask and never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  web::CServer server(source, settings);
  if (!server.Bind(reason)) Fail(reason);
  std::printf("Serving the history at %s (read-only; Ctrl+C stops)\n", server.Url().c_str());
  std::fflush(stdout);
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
  });
  const bool ran = server.Run();
  // Ended by a signal, or the server failed: wake the stopper either way.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  if (!ran) Fail("the server stopped: it could not go on listening");
  return 0;
}

}  // namespace cli
