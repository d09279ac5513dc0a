/*
 * Listens on a loopback port the system picks and has one thread accept a single client and run
 * the behaviour on its socket. The destructor joins that thread, so it waits until the behaviour
 * returns.
 */
#include "testing/runner/raw_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorla::localservices {

RawServer::RawServer(std::function<void(int)> behaviour) : behaviour_(std::move(behaviour)) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(fd_, 4);
  socklen_t length = sizeof addr;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
  // The bind asked for port 0, so the real number is known only now.
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] {
    int client = ::accept(fd_, nullptr, nullptr);
    if (client >= 0) behaviour_(client);
  });
}

RawServer::~RawServer() {
  ::shutdown(fd_, SHUT_RDWR);
  ::close(fd_);
  if (thread_.joinable()) thread_.join();
}

}  // namespace vorla::localservices
