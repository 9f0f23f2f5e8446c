// Local HTTPS server for tests: a certificate made by openssl req, files
// served by openssl s_server -WWW on a free loopback port.

#include "https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

}  // namespace

// Binds a throwaway TCP socket to port 0 so the kernel picks an unused port, reads the chosen port
// back with getsockname, then closes the socket; returns 0 when socket, bind or getsockname fails,
// which start() treats as failure.
int free_loopback_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a = loopback(0);
  socklen_t n = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

// Probes by connecting and closing at once, with no data sent; a refused or failed connect gives
// false.
bool loopback_listening(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in a = loopback(port);
  bool ok = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

LocalHttpsServer::LocalHttpsServer(const std::string &host) {
  std::filesystem::create_directories(root());
  std::string names = "subjectAltName=IP:127.0.0.1";
  if (host != "127.0.0.1") names = "subjectAltName=DNS:" + host + ",IP:127.0.0.1";
  // -nodes leaves the key unencrypted so s_server can load it without a passphrase; the run is
  // bounded to 60 seconds.
  ChildResult made = run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-days", "2", "-subj", "/CN=" + host, "-addext", names, "-keyout", key(),
                                  "-out", cert()},
                                 {}, 60);
  // Failure is recorded in error_ rather than thrown, and construction continues, so callers must
  // check error() before start().
  if (!(made.exited && made.status == 0)) error_ = "openssl req failed: " + made.output;
  write_file(wgetrc(), "ca_certificate = " + cert() + "\n");
}

LocalHttpsServer::~LocalHttpsServer() { stop(); }

void LocalHttpsServer::put(const std::string &path, const std::string &content) {
  std::string file = root() + "/" + path;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  write_file(file, content);
}

bool LocalHttpsServer::start(double timeout) {
  // Stopping first means a second start() replaces the running server instead of leaving it
  // behind.
  stop();
  port_ = free_loopback_port();
  if (port_ == 0) return false;
  // With -WWW, s_server serves request paths relative to its working directory; root() is handed
  // to Process along with the file that output() later reads.
  server_ = std::make_unique<Process>(std::vector<std::string>{"openssl", "s_server", "-quiet", "-WWW", "-accept",
                                                               std::to_string(port_), "-cert", cert(), "-key", key()},
                                      std::vector<std::string>{}, dir_ / "server-output", root());
  double deadline = now_seconds() + timeout;
  while (!loopback_listening(port_)) {
    // wait(0.01) both paces the polling by 10 ms and reports a server that exited before it began
    // listening.
    if (now_seconds() > deadline || server_->wait(0.01)) return false;  // gave up, or the server ended
  }
  return true;
}

void LocalHttpsServer::stop() {
  // Does nothing when no server runs, so the destructor and start() can call it unconditionally.
  if (server_) server_->terminate();
  server_.reset();
}
