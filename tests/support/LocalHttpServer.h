// A small HTTP server on 127.0.0.1 for tests of the code that asks web
// services: it answers every request with the status and body it was last
// given (after an optional delay, to run a client into its timeout) and
// remembers the request targets. No outside network is involved.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vortana::test {

class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // "http://127.0.0.1:PORT"
  std::string base() const;
  void respond(int status, std::string body, double delaySeconds = 0);
  // The targets asked for so far ("/us/lookup?bundleId=…"), in order.
  std::vector<std::string> requests() const;

 private:
  void serve();
  void answer(int connection);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  int status_ = 200;
  std::string body_;
  double delay_ = 0;
  std::vector<std::string> requests_;
  std::thread thread_;
  std::vector<std::thread> connections_;  // touched by the serving thread only
};

}  // namespace vortana::test
