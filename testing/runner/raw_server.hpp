#pragma once
// A raw TCP listener on 127.0.0.1 for faults no HTTP server makes: it accepts one connection
// and hands its socket to `behaviour` (answer garbage, reset, stay silent, ...).

#include <functional>
#include <string>
#include <thread>

namespace vorla::localservices {

class RawServer {
 public:
  explicit RawServer(std::function<void(int)> behaviour);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  // "https://127.0.0.1:<port>/host".
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/host"; }

 private:
  std::function<void(int)> behaviour_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace vorla::localservices
