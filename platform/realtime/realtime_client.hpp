#pragma once
// A client of a backend platform's realtime channels: one websocket (TLS, chain and host
// verified) to origin + "/realtime/v1/websocket", private broadcast channels joined on it, a
// heartbeat on the client's clock, and the access token handed to every joined channel when
// it changes. It knows no product.
//
// One I/O thread does the socket work only: it reads frames, writes what callers queued and
// posts what arrives into the channels' streams; it never waits for a caller. The first join
// that finds no connection connects; a lost connection is not reconnected (every channel is
// then UNSUBSCRIBED and its owner decides). Nothing here logs or prints the token or the
// publishable key; warnings about dropped frames show no content.

#include <boost/describe.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/shared_stream.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/json/json.hpp"

namespace platform {

enum class RealtimeConnectionStatus { DISCONNECTED, CONNECTING, CONNECTED };
BOOST_DESCRIBE_ENUM(RealtimeConnectionStatus, DISCONNECTED, CONNECTING, CONNECTED)

enum class RealtimeChannelStatus { UNSUBSCRIBED, SUBSCRIBING, SUBSCRIBED, UNSUBSCRIBING };
BOOST_DESCRIBE_ENUM(RealtimeChannelStatus, UNSUBSCRIBED, SUBSCRIBING, SUBSCRIBED, UNSUBSCRIBING)

struct RealtimeChannelOptions {
  bool isPrivate = true;
  // The backend acknowledges our own broadcasts.
  bool broadcastAck = false;
  // We receive our own broadcasts.
  bool broadcastSelf = false;
  bool presenceEnabled = false;
  std::string presenceKey;
};

struct RealtimeClientConfig {
  // "https://host[:port]" (the backend's origin). "http://" only with allowPlainLoopback and a
  // loopback host.
  std::string origin;
  std::string publishableKey;
  // The access token a join carries (none: the join carries none); read at each join.
  std::function<std::optional<std::string>()> accessToken;
  std::chrono::milliseconds heartbeatInterval{25'000};
  // PEM certificates trusted instead of the system's roots (a test CA).
  std::optional<std::string> trustedCertificatesPem;
  // A test setting: plain ws, to a loopback host only.
  bool allowPlainLoopback = false;
  // A larger message ends the connection.
  std::size_t maxMessageBytes = 1024 * 1024;
  // Real-time limit of the TCP connect and the TLS and websocket handshakes.
  std::chrono::milliseconds connectTimeout{10'000};
  // Where the heartbeat runs; its timer clock paces it. Null: a new supervisor scope on the
  // default pool with the system clock.
  std::optional<Scope> scope;
  // Told, from the heartbeat's task, each time a heartbeat is still unanswered when the next is
  // due (the connection is then let go). May be empty.
  std::function<void()> heartbeatUnanswered;
};

namespace detail {
struct RealtimeCore;
struct RealtimeTopicJoin;
}

// One channel of a realtime client, made by RealtimeClient::channel without traffic.
class RealtimeChannel {
 public:
  // One broadcast as it arrived: its event and its payload object.
  struct Broadcast {
    std::string event;
    OrderedJson payload;
  };

  const std::string& name() const { return name_; }
  // "realtime:" + name.
  const std::string& topic() const { return topic_; }
  const RealtimeChannelOptions& options() const { return options_; }

  StateStream<RealtimeChannelStatus> status() const { return status_.asStateStream(); }

  // Sends the join (connecting first when the client has no connection) and returns at once;
  // the status follows the reply. Does nothing while subscribing or subscribed. Throws
  // IllegalStateError once the channel was removed or the client closed.
  void subscribe();

  // A hot stream of the payload objects of the broadcasts of `event` that arrive while the
  // channel is subscribed; it never ends by itself. A slow collector loses the oldest beyond
  // 65,536 pending broadcasts.
  Flow<OrderedJson> broadcasts(std::string event) const;
  // Blocks (cancellably) until `count` collectors of broadcasts() are present: what arrives
  // earlier reaches no collector that starts later.
  void awaitBroadcastCollectors(std::size_t count) const { broadcasts_.awaitSubscribers(count); }

  RealtimeChannel(std::weak_ptr<detail::RealtimeCore> core, std::string name, RealtimeChannelOptions options);

 private:
  friend struct detail::RealtimeCore;

  std::weak_ptr<detail::RealtimeCore> core_;
  std::string name_;
  std::string topic_;
  RealtimeChannelOptions options_;
  MutableStateStream<RealtimeChannelStatus> status_{RealtimeChannelStatus::UNSUBSCRIBED};
  MutableSharedStream<Broadcast> broadcasts_{0, 65'536, BufferOverflow::DropOldest};
  // Guarded by the core's mutex: the join of the topic this channel shares while subscribing
  // or subscribed, and whether the client forgot the channel.
  std::shared_ptr<detail::RealtimeTopicJoin> join_;
  bool removed_ = false;
};

class RealtimeClient {
 public:
  // Throws IllegalArgumentError for an origin that is not https (or, with allowPlainLoopback,
  // http to a loopback host).
  explicit RealtimeClient(RealtimeClientConfig config);
  ~RealtimeClient();
  RealtimeClient(const RealtimeClient&) = delete;
  RealtimeClient& operator=(const RealtimeClient&) = delete;

  // A new channel named `name` (topic "realtime:" + name); no traffic until subscribe().
  // Channels of one topic share one join on the socket: the first to subscribe sends it (with
  // its options), every one hears the topic's broadcasts, and the last removed sends the leave.
  std::shared_ptr<RealtimeChannel> channel(const std::string& name, RealtimeChannelOptions options = {});
  // Sends the leave when connected and no other channel of the topic is joined, marks the
  // channel UNSUBSCRIBED and forgets it; never waits for a reply or for the socket.
  void remove(const std::shared_ptr<RealtimeChannel>& channel);
  // The channels made and not removed, in creation order.
  std::vector<std::shared_ptr<RealtimeChannel>> channels() const;

  StateStream<RealtimeConnectionStatus> connectionStatus() const;
  // How many heartbeat replies arrived on the current connection (0 when it opens).
  StateStream<std::uint64_t> heartbeatReplies() const;

  // A new access token: every subscribed channel that holds another gets "access_token" with
  // it, a join still unanswered gets it once accepted, and later joins carry it (a provider
  // read that began before this call does not replace it).
  void setAuth(const std::string& accessToken);

  // Stops the heartbeat, closes the socket (channels UNSUBSCRIBED) and joins the I/O thread;
  // idempotent.
  void close();

 private:
  std::shared_ptr<detail::RealtimeCore> core_;
};

}  // namespace platform
