/*
 * Stands in for a push distributor: bus calls come in on one event loop thread, get recorded and
 * are answered from a script, and messages go out as calls on the connector's own bus name. An
 * accepted registration may open a small HTTP server, whose POST handler turns each body into such
 * a call. The handlers, the HTTP servers and the test share one connection, while the mutex guards
 * the recorded calls, the script and the list of servers.
 */
#include "testing/sessionbus/fake_push_distributor.hpp"

#include <httplib.h>
#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <functional>
#include <thread>
#include <tuple>
#include <utility>

namespace vorla::localservices {

namespace {
constexpr const char* kConnectorPath = "/org/unifiedpush/Connector";
constexpr const char* kConnectorInterface = "org.unifiedpush.Connector1";
}  // namespace

// One registration's HTTP endpoint: a server on 127.0.0.1 with its own thread.
struct FakePushDistributor::HttpEndpoint {
  httplib::Server server;
  std::thread thread;
  // The server has to stop first, or the join would wait for a thread that is still listening.
  // When binding failed no thread was started, hence the check.
  ~HttpEndpoint() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
};

FakePushDistributor::FakePushDistributor(const std::string& address, std::vector<PushRegisterAnswer> answers,
                                         std::string name)
    : connection_(sdbus::createSessionBusConnectionWithAddress(address)), answers_(answers.begin(), answers.end()) {
  connection_->requestName(name);
  object_ = sdbus::createObject(*connection_, kPath);
  // Runs on the stand-in's own thread, as every handler here does.
  object_->registerMethod("Register")
      .onInterface(kInterface)
      .implementedAs([this](const std::string& serviceName, const std::string& token, const std::string& description) {
        // Recorded before the answer is chosen, so awaitCalls can return while the caller still
        // waits for its reply.
        record({"Register", serviceName, token, description});
        PushRegisterAnswer answer = nextAnswer();
        if (answer.result == "REGISTRATION_SUCCEEDED") {
          // A server of its own takes precedence over the scripted address; with neither, no
          // NewEndpoint is sent.
          const auto endpoint = answer.httpEndpoint ? openHttpEndpoint(serviceName, token) : answer.endpoint;
          // Sent from inside the handler, so NewEndpoint leaves on the connection ahead of the
          // reply to Register.
          if (endpoint) sendNewEndpoint(serviceName, token, *endpoint);
        }
        return std::make_tuple(answer.result, answer.reason);
      });
  object_->registerMethod("Unregister").onInterface(kInterface).implementedAs([this](const std::string& token) {
    // The call carries a token alone, so the other fields stay empty, and a test comparing whole
    // records has to leave them empty too. No Unregistered follows by itself.
    record({"Unregister", "", token, ""});
  });
  object_->finishRegistration();
  connection_->enterEventLoopAsync();
}

FakePushDistributor::~FakePushDistributor() {
  {
    std::lock_guard lock(mutex_);
    // Destroying the servers joins their threads with the mutex held. That cannot block, because
    // their POST handler sends through the bus without taking this mutex.
    endpoints_.clear();  // no POST reaches the connection any more
  }
  connection_->leaveEventLoop();
}

std::optional<std::string> FakePushDistributor::openHttpEndpoint(const std::string& serviceName,
                                                                 const std::string& token) {
  auto endpoint = std::make_unique<HttpEndpoint>();
  // The hash turns any token into plain digits for the path. Two equal paths would not clash, as
  // each registration has its own port.
  const std::string path = "/push/" + std::to_string(std::hash<std::string>{}(token));
  // Atomic because the HTTP server may run handlers on several threads, and shared because the
  // handler has to be copyable. The first message is "message-1".
  auto counter = std::make_shared<std::atomic<unsigned>>(0);
  endpoint->server.Post(path, [this, serviceName, token, counter](const httplib::Request& request,
                                                                  httplib::Response& response) {
    sendMessage(serviceName, token, std::vector<std::uint8_t>(request.body.begin(), request.body.end()),
                "message-" + std::to_string(++*counter));
    response.status = 201;
  });
  const int port = endpoint->server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return std::nullopt;
  // The thread gets a plain pointer because the owning one is moved into endpoints_ below; the
  // object itself stays where it is.
  HttpEndpoint* server = endpoint.get();
  // The bound socket listens already: a POST made at once waits until the thread accepts it.
  endpoint->thread = std::thread([server] { server->server.listen_after_bind(); });
  std::lock_guard lock(mutex_);
  endpoints_.push_back(std::move(endpoint));
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

PushRegisterAnswer FakePushDistributor::nextAnswer() {
  std::lock_guard lock(mutex_);
  if (!answers_.empty()) {
    // Remembered for when the script runs out: with a refusal and then an acceptance scripted, the
    // third call and those after it are accepted too.
    last_ = answers_.front();
    answers_.pop_front();
  }
  return last_;
}

void FakePushDistributor::record(PushDistributorCall call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
  changed_.notify_all();
}

void FakePushDistributor::sendNewEndpoint(const std::string& serviceName, const std::string& token,
                                          const std::string& endpoint) {
  // No reply is awaited, which matters when this runs inside Register: the connector may itself be
  // blocked there, waiting for the distributor's answer.
  auto proxy = sdbus::createProxy(*connection_, serviceName, kConnectorPath);
  proxy->callMethod("NewEndpoint").onInterface(kConnectorInterface).withArguments(token, endpoint).dontExpectReply();
}

void FakePushDistributor::sendUnregistered(const std::string& serviceName, const std::string& token) {
  auto proxy = sdbus::createProxy(*connection_, serviceName, kConnectorPath);
  proxy->callMethod("Unregistered").onInterface(kConnectorInterface).withArguments(token).dontExpectReply();
}

// Called by tests and by the HTTP servers' threads alike; the bytes are passed on as they came,
// without being decoded.
void FakePushDistributor::sendMessage(const std::string& serviceName, const std::string& token,
                                      const std::vector<std::uint8_t>& message, const std::string& id) {
  auto proxy = sdbus::createProxy(*connection_, serviceName, kConnectorPath);
  proxy->callMethod("Message").onInterface(kConnectorInterface).withArguments(token, message, id).dontExpectReply();
}

std::vector<PushDistributorCall> FakePushDistributor::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

bool FakePushDistributor::awaitCalls(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  // The count covers Register and Unregister calls together, from the start of the distributor's
  // life.
  return changed_.wait_for(lock, bound, [&] { return calls_.size() >= count; });
}

}  // namespace vorla::localservices
