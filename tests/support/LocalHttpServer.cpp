#include "support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace vortana::test {

LocalHttpServer::LocalHttpServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // any free port
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  // For port 0, getsockname has filled address with the port the kernel picked, which base()
  // reports.
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  stopping_ = true;
  // serve is joined first because it is the only thread that appends to connections_, so the
  // vector no longer changes while its threads are joined; stopping_ also cuts short any delay
  // still running in answer.
  thread_.join();
  for (std::thread& connection : connections_) connection.join();
  ::close(listener_);
}

std::string LocalHttpServer::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LocalHttpServer::respond(int status, std::string body, double delaySeconds) {
  const std::lock_guard lock(mutex_);
  status_ = status;
  body_ = std::move(body);
  delay_ = delaySeconds;
}

std::vector<std::string> LocalHttpServer::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

void LocalHttpServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 20 ms timeout lets the loop notice stopping_ soon after the destructor sets it, instead
    // of blocking in accept.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Each on its own thread: a slow answer holds up no other request.
    connections_.emplace_back([this, connection] {
      answer(connection);
      ::close(connection);
    });
  }
}

void LocalHttpServer::answer(int connection) {
  std::string request;
  char buffer[4096];
  // Reads only up to the blank line that ends the headers; a request body is never read. A peer
  // that is silent for 2 s, or that closes early, gets no reply.
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd readable{connection, POLLIN, 0};
    if (::poll(&readable, 1, 2000) <= 0) return;
    const ssize_t got = ::read(connection, buffer, sizeof buffer);
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  // "GET /target HTTP/1.1"
  const auto first = request.find(' ');
  // The target is the text between the first two spaces, e.g. "/us/lookup?bundleId=x" from "GET
  // /us/lookup?bundleId=x HTTP/1.1".
  const auto second = request.find(' ', first + 1);
  int status = 0;
  std::string body;
  double delay = 0;
  {
    // The answer is copied here, so a respond call made during the delay does not change this
    // reply.
    const std::lock_guard lock(mutex_);
    requests_.push_back(request.substr(first + 1, second - first - 1));
    status = status_;
    body = body_;
    delay = delay_;
  }
  // A slow server: sleeps in small steps, so that the test can end.
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(delay);
  while (std::chrono::steady_clock::now() < until && !stopping_)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string reply = "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: application/json\r\n" +
                            "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  std::size_t sent = 0;
  // send may write only part of the reply, so the loop continues until all bytes are out;
  // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
  while (sent < reply.size()) {
    const ssize_t wrote = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
}

}  // namespace vortana::test
