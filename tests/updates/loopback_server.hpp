#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: each path answers as told,
// including with a redirect, a body cut short, or not at all. Given a certificate, it speaks
// HTTPS instead.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmor::testing {

struct Route {
  int status = 200;
  std::string body;
  std::string location;       // a redirect's target
  bool never_answer = false;  // reads the request and stays silent
  bool truncate = false;      // announces the whole body, sends half, closes
};

// PEM files of the server's certificate chain and its key.
struct TlsIdentity {
  std::string certificate;
  std::string key;
};

class LoopbackServer {
 public:
  explicit LoopbackServer(std::optional<TlsIdentity> tls = std::nullopt) {
    if (tls) {
      tls_ = SSL_CTX_new(TLS_server_method());
      if (!tls_ || SSL_CTX_use_certificate_chain_file(tls_, tls->certificate.c_str()) != 1 ||
          SSL_CTX_use_PrivateKey_file(tls_, tls->key.c_str(), SSL_FILETYPE_PEM) != 1) {
        std::abort();  // a test fixture that cannot serve is no test
      }
      // SSL_write reaches a socket the client closed as a plain write would: no SIGPIPE.
      std::signal(SIGPIPE, SIG_IGN);
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    for (auto [fd, ssl] : held_) {
      if (ssl) SSL_free(ssl);
      ::close(fd);
    }
    if (tls_) SSL_CTX_free(tls_);
  }

  std::string url(const std::string& path) const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
  }
  void route(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
  }
  // The paths asked for, in order.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      answer(fd);
    }
  }

  void answer(int fd) {
    SSL* ssl = nullptr;
    if (tls_) {
      ssl = SSL_new(tls_);
      SSL_set_fd(ssl, fd);
      // A client that refuses the certificate ends the connection here.
      if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        ::close(fd);
        return;
      }
    }
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n =
          ssl ? SSL_read(ssl, buffer, sizeof(buffer)) : ::recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    Route route;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(path);
      auto it = routes_.find(path);
      route = it == routes_.end() ? Route{.status = 404} : it->second;
    }
    if (route.never_answer) {
      held_.emplace_back(fd, ssl);  // kept open and silent until the server ends
      return;
    }
    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " X\r\n";
    if (!route.location.empty()) head += "Location: " + route.location + "\r\n";
    head +=
        "Content-Length: " + std::to_string(route.body.size()) + "\r\nConnection: close\r\n\r\n";
    std::string body = route.truncate ? route.body.substr(0, route.body.size() / 2) : route.body;
    send_all(fd, ssl, head + body);
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    ::close(fd);
  }

  static void send_all(int fd, SSL* ssl, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      ssize_t n = ssl ? SSL_write(ssl, data.data() + sent, static_cast<int>(data.size() - sent))
                      : ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
  std::vector<std::pair<int, SSL*>> held_;
  SSL_CTX* tls_ = nullptr;
  std::thread thread_;
};

}  // namespace velmor::testing
