// A local HTTPS server for tests that fetch over the network: openssl's
// s_server (-WWW) serving the files of a temporary folder on loopback,
// with a self-signed certificate made for it and a wgetrc that trusts it.
//
//   LocalHttpsServer server;
//   ASSERT_EQ(server.error(), "");
//   server.put("vimbra-maps/current-release", "vimbra-maps-1.9\n");
//   ASSERT_TRUE(server.start()) << server.output();
//   setenv("WGETRC", server.wgetrc().c_str(), 1);
//   fetch("https://" + server.address() + "/vimbra-maps/current-release");
#pragma once

#include <memory>
#include <string>

#include "harness.h"

// A TCP port on 127.0.0.1 that nothing listens on at this moment.
int free_loopback_port();

// True when something accepts connections on 127.0.0.1:`port`.
bool loopback_listening(int port);

class LocalHttpsServer {
public:
  // Makes the certificate for `host` and for the address 127.0.0.1. Serves
  // nothing until start().
  explicit LocalHttpsServer(const std::string &host = "127.0.0.1");
  // Stops the server; the folder goes with the object.
  ~LocalHttpsServer();
  LocalHttpsServer(const LocalHttpsServer &) = delete;
  LocalHttpsServer &operator=(const LocalHttpsServer &) = delete;

  // Empty when the certificate was made, else what openssl said.
  const std::string &error() const { return error_; }
  // Certificate and key (PEM), and a wgetrc naming the certificate as the
  // one to trust (for WGETRC).
  std::string cert() const { return dir_ / "cert.pem"; }
  std::string key() const { return dir_ / "key.pem"; }
  std::string wgetrc() const { return dir_ / "wgetrc"; }
  // The folder served as the root of the server's documents.
  std::string root() const { return dir_ / "www"; }
  // Writes `content` as the document `path` (relative, folders made).
  void put(const std::string &path, const std::string &content);

  // Serves root() on 127.0.0.1 at a free port and waits up to `timeout`
  // seconds until it accepts connections; false when it does not.
  bool start(double timeout = 4);
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // What the server wrote to its output.
  std::string output() const { return read_file(dir_ / "server-output"); }
  void stop();

private:
  TempDir dir_;
  std::string error_;
  std::unique_ptr<Process> server_;
  int port_ = 0;
};
