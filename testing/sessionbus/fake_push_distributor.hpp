#pragma once
// A push distributor with UnifiedPush's names on a (private) session bus: it owns a name under
// "org.unifiedpush.Distributor.", answers Register as scripted (and, when accepting, sends the
// scripted endpoint to the registering connector), sends NewEndpoint, Unregistered and Message
// when a test asks, and records every call it gets. A registration may get an HTTP endpoint of its
// own on 127.0.0.1: each POST to it is delivered to the registering connector as a Message.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sdbus {
class IConnection;
class IObject;
}  // namespace sdbus

namespace httplib {
class Server;
}  // namespace httplib

namespace vorla::localservices {

struct PushRegisterAnswer {
  // "REGISTRATION_SUCCEEDED" or "REGISTRATION_FAILED".
  std::string result = "REGISTRATION_SUCCEEDED";
  std::string reason;
  // Sent to the connector right after an accepting answer.
  std::optional<std::string> endpoint = "https://push.example/endpoint-1";
  // Instead of `endpoint`: an HTTP endpoint of this registration on 127.0.0.1, whose POST bodies
  // reach the connector as Messages (the relay's way in).
  bool httpEndpoint = false;
};

struct PushDistributorCall {
  std::string method;  // "Register" or "Unregister"
  std::string serviceName;
  std::string token;
  std::string description;

  bool operator==(const PushDistributorCall&) const = default;
};

class FakePushDistributor {
 public:
  static constexpr const char* kPath = "/org/unifiedpush/Distributor";
  static constexpr const char* kInterface = "org.unifiedpush.Distributor1";

  // Connects to the bus at `address` and owns `name`. Answers are taken in order; once used
  // up, the last one repeats (an accepting one when none was given).
  FakePushDistributor(const std::string& address, std::vector<PushRegisterAnswer> answers = {},
                      std::string name = "org.unifiedpush.Distributor.fake");
  ~FakePushDistributor();
  FakePushDistributor(const FakePushDistributor&) = delete;
  FakePushDistributor& operator=(const FakePushDistributor&) = delete;

  // Calls on the connector owned by `serviceName`, no reply awaited.
  void sendNewEndpoint(const std::string& serviceName, const std::string& token, const std::string& endpoint);
  void sendUnregistered(const std::string& serviceName, const std::string& token);
  void sendMessage(const std::string& serviceName, const std::string& token, const std::vector<std::uint8_t>& message,
                   const std::string& id);

  std::vector<PushDistributorCall> calls() const;
  // Waits (at most `bound`, real time) until `count` calls were recorded.
  bool awaitCalls(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

 private:
  PushRegisterAnswer nextAnswer();
  // Opens the HTTP endpoint of a registration; none when it cannot listen.
  std::optional<std::string> openHttpEndpoint(const std::string& serviceName, const std::string& token);
  void record(PushDistributorCall call);

  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> object_;
  struct HttpEndpoint;
  std::vector<std::unique_ptr<HttpEndpoint>> endpoints_;  // guarded by mutex_
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<PushRegisterAnswer> answers_;
  PushRegisterAnswer last_;
  std::vector<PushDistributorCall> calls_;
};

}  // namespace vorla::localservices
