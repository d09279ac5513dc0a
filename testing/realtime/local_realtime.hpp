#pragma once
// The backend platform's realtime websocket on 127.0.0.1 (ephemeral port; wss with an
// in-memory certificate issued by a test authority, or plain ws): the channel protocol
// ({"topic","event","payload","ref","join_ref"} frames, "phx_join", "phx_leave", "heartbeat",
// "access_token", "phx_reply", "phx_close", "broadcast"). The handshake must carry the
// publishable key as "apikey"; a join must carry a token the backend stand-in accepts.
//
// Tests script it: per topic a join is answered "ok", "error" or never; heartbeats are
// answered or not; broadcasts, malformed, binary or oversize frames and "phx_close" are sent
// on demand; sockets are dropped. Every frame a client sends is recorded.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorla::localservices {

class LocalRealtime {
 public:
  enum class Transport { Plain, Tls };
  enum class JoinReply { Ok, Error, Never };

  struct Options {
    Transport transport = Transport::Plain;
    std::string publishableKey = "local-publishable-key";
    // The backend stand-in's token check (LocalBackend::accessTokenCheck()); null accepts any
    // token, none included.
    std::function<bool(const std::string& accessToken)> acceptsToken;
    // The port on 127.0.0.1; 0 picks a free one. A port in use throws std::runtime_error.
    std::uint16_t port = 0;
    // Off: frames are not recorded (a long-running server keeps none).
    bool keepFrames = true;
  };

  // One frame a client sent.
  struct Frame {
    std::uint64_t connection = 0;
    bool binary = false;
    std::string text;
    // The parsed frame; null when the text is not JSON.
    nlohmann::ordered_json json;

    std::string topic() const;
    std::string event() const;
    // The payload's member `key`, null when absent.
    nlohmann::ordered_json payloadAt(const std::string& key) const;
  };

  LocalRealtime();
  explicit LocalRealtime(Options options);
  ~LocalRealtime();
  LocalRealtime(const LocalRealtime&) = delete;
  // Stops serving: every socket is dropped; later broadcasts go nowhere. The destructor does it too.
  void stop();
  LocalRealtime& operator=(const LocalRealtime&) = delete;

  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>", the backend origin form.
  std::string origin() const;
  std::uint16_t port() const { return port_; }
  // The test authority that issued the served certificate (PEM), for the client to trust.
  std::string authorityPem() const;

  // How later joins of `topic` are answered (Ok unless set).
  void setJoinReply(const std::string& topic, JoinReply reply);
  // Answers the joins of `topic` left unanswered so far.
  void answerPendingJoins(const std::string& topic, JoinReply reply);
  void setAnswerHeartbeats(bool answer);

  // Sends a broadcast of `event` to every connection that asked to join `topic` and has not
  // left, answered or not ("early" when not yet answered).
  void broadcast(const std::string& topic, const std::string& event, const nlohmann::ordered_json& payload);
  // The same broadcast `count` times, in one step (benchmarks).
  void broadcastRepeated(const std::string& topic, const std::string& event, const nlohmann::ordered_json& payload,
                         std::size_t count);
  // Any text (malformed frames, oversize messages) or a binary message to every connection.
  void sendText(const std::string& text);
  void sendBinary(const std::string& bytes);
  // "phx_close" on `topic` to every connection that joined it.
  void closeTopic(const std::string& topic);
  // Closes every socket at once, without a closing handshake.
  void dropConnections();

  std::vector<Frame> frames() const;
  // Waits (real time, at most `bound`) for a recorded frame satisfying `pred`.
  std::optional<Frame> awaitFrame(const std::function<bool(const Frame&)>& pred,
                                  std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
  // Websocket connections accepted so far.
  std::size_t connectionsAccepted() const;
  // Connections open now; waits (at most `bound`) until exactly `count` are.
  std::size_t openConnections() const;
  bool awaitOpenConnections(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace vorla::localservices
