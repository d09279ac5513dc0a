#include "platform/realtime/realtime_client.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/core/errors.hpp"
#include "platform/json/strict_parse.hpp"
#include "platform/log/system_log.hpp"

namespace platform {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace detail {

// Where a client connects; the connection core keeps it, so it lives beside the core.
struct Endpoint {
  bool tls = true;
  std::string host;
  std::string port;
  std::string hostHeader;
};

}  // namespace detail

namespace {

using detail::Endpoint;

constexpr std::size_t kMaxFrameDepth = 32;

bool isLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

Endpoint parseOrigin(const std::string& origin, bool allowPlainLoopback) {
  Endpoint endpoint;
  std::string rest;
  if (origin.rfind("https://", 0) == 0) {
    rest = origin.substr(8);
    endpoint.port = "443";
  } else if (origin.rfind("http://", 0) == 0) {
    if (!allowPlainLoopback) throw IllegalArgumentError("The realtime origin must use https");
    endpoint.tls = false;
    rest = origin.substr(7);
    endpoint.port = "80";
  } else {
    throw IllegalArgumentError("The realtime origin must use https");
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.empty() || rest.find_first_of("/?#@ ") != std::string::npos) {
    throw IllegalArgumentError("The realtime origin must be a scheme, a host and an optional port");
  }
  endpoint.hostHeader = rest;
  std::optional<std::string> portText;
  if (rest.front() == '[') {
    auto close = rest.find(']');
    if (close == std::string::npos) throw IllegalArgumentError("The realtime origin has a malformed host");
    endpoint.host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') throw IllegalArgumentError("The realtime origin has a malformed host");
      portText = rest.substr(close + 2);
    }
  } else {
    auto colon = rest.find(':');
    if (colon != std::string::npos && rest.find(':', colon + 1) != std::string::npos) {
      throw IllegalArgumentError("The realtime origin has a malformed host");
    }
    endpoint.host = rest.substr(0, colon);
    if (colon != std::string::npos) portText = rest.substr(colon + 1);
  }
  if (portText) {
    if (portText->empty() || portText->size() > 5 || portText->find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(*portText) > 65535) {
      throw IllegalArgumentError("The realtime origin has a malformed port");
    }
    endpoint.port = *portText;
  }
  if (endpoint.host.empty()) throw IllegalArgumentError("The realtime origin has no host");
  if (!endpoint.tls && !isLoopbackHost(endpoint.host)) {
    throw IllegalArgumentError("Plain realtime connections go to a loopback host only");
  }
  return endpoint;
}

std::string percentEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string frameText(const std::string& topic, const std::string& event, OrderedJson payload, const std::string& ref,
                      const std::optional<std::string>& joinRef) {
  OrderedJson frame = OrderedJson::object();
  frame["topic"] = topic;
  frame["event"] = event;
  frame["payload"] = std::move(payload);
  frame["ref"] = ref;
  frame["join_ref"] = joinRef ? OrderedJson(*joinRef) : OrderedJson(nullptr);
  return frame.dump();
}

std::optional<std::string> textField(const OrderedJson& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Made for each (rare) line: a connection's I/O thread is its own, not a pool's, and may still
// log its end while the process exits, after a static logger would be gone.
SystemLogger logger() { return SystemLogger("platform.realtime", "channels"); }

}  // namespace

namespace detail {

// The socket of one connection. Every member function runs on the I/O thread.
class RealtimeConnection {
 public:
  virtual ~RealtimeConnection() = default;
  virtual void start() = 0;
  virtual void send(std::string text) = 0;
  // Closes the socket without telling the client (it has already let the connection go).
  virtual void abort() = 0;
};

struct RealtimeCore : std::enable_shared_from_this<RealtimeCore> {
  RealtimeCore(RealtimeClientConfig configIn, Endpoint endpointIn)
      : config(std::move(configIn)),
        endpoint(std::move(endpointIn)),
        target("/realtime/v1/websocket?apikey=" + percentEncode(config.publishableKey) + "&vsn=1.0.0"),
        ownsScope(!config.scope.has_value()),
        scope(config.scope ? *config.scope : Scope::create()) {
    // Certificates given are read at once, so that unreadable ones fail here; the system's
    // roots (and the TLS library's set-up) wait for the first secure connection.
    if (config.trustedCertificatesPem) tlsContextLocked();
    work.emplace(net::make_work_guard(ioc));
    ioThread = std::thread([this] { ioc.run(); });
  }

  ~RealtimeCore() {
    if (ioThread.joinable()) {
      work.reset();
      net::post(ioc, [this] { ioc.stop(); });
      ioThread.join();
    }
  }

  std::shared_ptr<RealtimeConnection> makeConnectionLocked();
  void subscribe(RealtimeChannel& channel);
  void remove(const std::shared_ptr<RealtimeChannel>& channel);
  void setAuth(const std::string& token);
  void close();

  // From the connection, on the I/O thread.
  void onOpen(const RealtimeConnection* from);
  void onMessage(const RealtimeConnection* from, const std::string& text, bool binary);
  void onClosed(const RealtimeConnection* from);

  // False once the beats of this connection are over. The beat holds its connection weakly: a
  // later connection may sit at the same address once the first is gone.
  bool heartbeat(const std::weak_ptr<RealtimeConnection>& on);

  // The TLS context, made on first use.
  ssl::context& tlsContextLocked() {
    if (sslContext) return *sslContext;
    ssl::context& made = sslContext.emplace(ssl::context::tls_client);
    made.set_verify_mode(ssl::verify_peer);
    if (config.trustedCertificatesPem) {
      boost::system::error_code ec;
      made.add_certificate_authority(net::buffer(*config.trustedCertificatesPem), ec);
      if (ec) {
        sslContext.reset();
        throw IllegalArgumentError("The trusted realtime certificates could not be read");
      }
    } else {
      made.set_default_verify_paths();
    }
    return made;
  }
  std::string nextRefLocked() { return std::to_string(nextRef++); }
  void sendLocked(std::string text) {
    net::post(ioc, [connection = connection, text = std::move(text)]() mutable { connection->send(std::move(text)); });
  }
  // The join of a topic, carrying the current token, which the join then holds.
  std::string joinFrameLocked(RealtimeTopicJoin& join);
  // "access_token" with the current token on `join` unless it holds that token already.
  void sendTokenLocked(RealtimeTopicJoin& join);
  // Every channel of `join` UNSUBSCRIBED and the join forgotten.
  void endJoinLocked(std::shared_ptr<RealtimeTopicJoin> join);
  // Lets the connection go: every channel UNSUBSCRIBED, the heartbeat stopped. Returns the
  // heartbeat job, which the caller cancels once the lock is released.
  std::shared_ptr<Job> disconnectLocked();
  void handleJoinFrameLocked(std::shared_ptr<RealtimeTopicJoin> join, const std::string& event,
                             const std::string& ref, const OrderedJson& payload);

  RealtimeClientConfig config;
  Endpoint endpoint;
  std::string target;
  bool ownsScope;
  Scope scope;
  // Declared before the I/O context: the context's pending handlers hold the streams. Made by
  // tlsContextLocked, under `mutex` (or in the constructor).
  std::optional<ssl::context> sslContext;
  net::io_context ioc{1};
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  std::thread ioThread;

  mutable std::mutex mutex;
  std::vector<std::shared_ptr<RealtimeChannel>> channels;
  // At most one per topic, in the order they were made; none without a connection.
  std::vector<std::shared_ptr<RealtimeTopicJoin>> joins;
  std::shared_ptr<RealtimeConnection> connection;
  std::shared_ptr<Job> heartbeatJob;
  std::optional<std::string> pendingHeartbeat;
  // The token the next join carries; what each joined channel holds is the channel's own.
  std::optional<std::string> token;
  // Counts setAuth() calls: a provider read that one began after is stale.
  std::uint64_t authGeneration = 0;
  std::uint64_t nextRef = 1;
  bool closed = false;
  MutableStateStream<RealtimeConnectionStatus> status{RealtimeConnectionStatus::DISCONNECTED};
  MutableStateStream<std::uint64_t> heartbeatReplies{0};
};

// The one join of a topic on the connection, shared by every channel of the topic that
// subscribed: it goes with the first and leaves with the last.
struct RealtimeTopicJoin {
  std::string topic;
  RealtimeChannelOptions options;
  std::string joinRef;
  bool accepted = false;
  // The token the join or the last "access_token" carried.
  std::optional<std::string> sentToken;
  // The subscribed channels, in the order they came; each is in the core's channels.
  std::vector<RealtimeChannel*> members;
};

namespace {

template <bool Tls>
class Connection final : public RealtimeConnection, public std::enable_shared_from_this<Connection<Tls>> {
 public:
  using Stream = std::conditional_t<Tls, websocket::stream<beast::ssl_stream<beast::tcp_stream>>,
                                    websocket::stream<beast::tcp_stream>>;

  Connection(const std::shared_ptr<RealtimeCore>& core)
      : core_(core),
        endpoint_(core->endpoint),
        target_(core->target),
        maxMessageBytes_(core->config.maxMessageBytes),
        connectTimeout_(core->config.connectTimeout),
        resolver_(core->ioc),
        ws_(makeStream(*core)) {}

  void start() override {
    resolver_.async_resolve(endpoint_.host, endpoint_.port,
                            [self = this->shared_from_this()](beast::error_code ec, tcp::resolver::results_type results) {
                              if (ec) return self->fail(ec);
                              self->connect(results);
                            });
  }

  void send(std::string text) override {
    if (ended_) return;
    outbox_.push_back(std::move(text));
    if (open_ && !writing_) writeNext();
  }

  void abort() override {
    ended_ = true;
    beast::get_lowest_layer(ws_).close();
  }

 private:
  static Stream makeStream(RealtimeCore& core) {
    if constexpr (Tls) {
      return Stream(core.ioc, core.tlsContextLocked());
    } else {
      return Stream(core.ioc);
    }
  }

  void connect(const tcp::resolver::results_type& results) {
    auto& lowest = beast::get_lowest_layer(ws_);
    lowest.expires_after(connectTimeout_);
    lowest.async_connect(results, [self = this->shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
      if (ec) return self->fail(ec);
      if constexpr (Tls) {
        self->tlsHandshake();
      } else {
        self->websocketHandshake();
      }
    });
  }

  void tlsHandshake() {
    if constexpr (Tls) {
      auto& tls = ws_.next_layer();
      boost::system::error_code parsed;
      net::ip::make_address(endpoint_.host, parsed);
      // Server names are sent for host names only, never for addresses.
      if (parsed && !SSL_set_tlsext_host_name(tls.native_handle(), endpoint_.host.c_str())) {
        return fail(beast::error_code(static_cast<int>(::ERR_get_error()), net::error::get_ssl_category()));
      }
      tls.set_verify_callback(ssl::host_name_verification(endpoint_.host));
      tls.async_handshake(ssl::stream_base::client, [self = this->shared_from_this()](beast::error_code ec) {
        if (ec) return self->fail(ec);
        self->websocketHandshake();
      });
    }
  }

  void websocketHandshake() {
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = connectTimeout_;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    ws_.read_message_max(maxMessageBytes_);
    ws_.text(true);
    ws_.async_handshake(endpoint_.hostHeader, target_, [self = this->shared_from_this()](beast::error_code ec) {
      if (ec) return self->fail(ec);
      self->open_ = true;
      if (auto core = self->core_.lock()) core->onOpen(self.get());
      self->readNext();
      if (!self->outbox_.empty() && !self->writing_) self->writeNext();
    });
  }

  void readNext() {
    if (ended_) return;
    ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->fail(ec);
      bool binary = self->ws_.got_binary();
      std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      if (self->ended_) return;
      if (auto core = self->core_.lock()) core->onMessage(self.get(), text, binary);
      self->readNext();
    });
  }

  void writeNext() {
    writing_ = true;
    ws_.async_write(net::buffer(outbox_.front()), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      self->writing_ = false;
      if (ec) return self->fail(ec);
      self->outbox_.pop_front();
      if (!self->outbox_.empty() && !self->ended_) self->writeNext();
    });
  }

  void fail(const beast::error_code& ec) {
    if (ended_) return;
    ended_ = true;
    // The error names the failing step, never the address (it holds the publishable key).
    logger().notice("Realtime connection ended: " + ec.message());
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    if (auto core = core_.lock()) core->onClosed(this);
  }

  std::weak_ptr<RealtimeCore> core_;
  Endpoint endpoint_;
  std::string target_;
  std::size_t maxMessageBytes_;
  std::chrono::milliseconds connectTimeout_;
  tcp::resolver resolver_;
  Stream ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
  bool open_ = false;
  bool writing_ = false;
  bool ended_ = false;
};

}  // namespace

std::shared_ptr<RealtimeConnection> RealtimeCore::makeConnectionLocked() {
  std::shared_ptr<RealtimeConnection> made;
  if (endpoint.tls) {
    made = std::make_shared<Connection<true>>(shared_from_this());
  } else {
    made = std::make_shared<Connection<false>>(shared_from_this());
  }
  net::post(ioc, [made] { made->start(); });
  return made;
}

std::string RealtimeCore::joinFrameLocked(RealtimeTopicJoin& join) {
  const auto& options = join.options;
  OrderedJson payload = OrderedJson::object();
  payload["config"] = {{"broadcast", {{"ack", options.broadcastAck}, {"self", options.broadcastSelf}}},
                       {"presence", {{"enabled", options.presenceEnabled}, {"key", options.presenceKey}}},
                       {"private", options.isPrivate}};
  if (token) payload["access_token"] = *token;
  join.sentToken = token;
  return frameText(join.topic, "phx_join", std::move(payload), join.joinRef, join.joinRef);
}

void RealtimeCore::sendTokenLocked(RealtimeTopicJoin& join) {
  if (!token || join.sentToken == token) return;
  join.sentToken = token;
  sendLocked(frameText(join.topic, "access_token", OrderedJson{{"access_token", *token}}, nextRefLocked(),
                       join.joinRef));
}

void RealtimeCore::endJoinLocked(std::shared_ptr<RealtimeTopicJoin> join) {
  std::erase(joins, join);
  for (auto* member : join->members) {
    member->join_.reset();
    member->status_.set(RealtimeChannelStatus::UNSUBSCRIBED);
  }
  join->members.clear();
}

void RealtimeCore::subscribe(RealtimeChannel& channel) {
  // Read outside the lock: the provider may take locks of its own. What it read is stale when
  // a setAuth() began meanwhile, which then holds the newer token.
  std::uint64_t readAt;
  {
    std::lock_guard lock(mutex);
    readAt = authGeneration;
  }
  std::optional<std::string> fresh = config.accessToken ? config.accessToken() : std::nullopt;
  std::lock_guard lock(mutex);
  if (closed) throw IllegalStateError("The realtime client was closed");
  if (channel.removed_) throw IllegalStateError("The realtime channel was removed");
  auto current = channel.status_.value();
  if (current == RealtimeChannelStatus::SUBSCRIBING || current == RealtimeChannelStatus::SUBSCRIBED) return;
  if (fresh && readAt == authGeneration) token = fresh;
  auto existing = std::find_if(joins.begin(), joins.end(), [&](const auto& join) { return join->topic == channel.topic(); });
  if (existing != joins.end()) {
    // The topic is joined (or joining) already: this channel shares that join.
    auto& join = *existing;
    join->members.push_back(&channel);
    channel.join_ = join;
    channel.status_.set(join->accepted ? RealtimeChannelStatus::SUBSCRIBED : RealtimeChannelStatus::SUBSCRIBING);
    return;
  }
  auto join = std::make_shared<RealtimeTopicJoin>();
  join->topic = channel.topic();
  join->options = channel.options();
  join->joinRef = nextRefLocked();
  join->members.push_back(&channel);
  joins.push_back(join);
  channel.join_ = join;
  channel.status_.set(RealtimeChannelStatus::SUBSCRIBING);
  if (!connection) {
    status.set(RealtimeConnectionStatus::CONNECTING);
    connection = makeConnectionLocked();
  } else if (status.value() == RealtimeConnectionStatus::CONNECTED) {
    sendLocked(joinFrameLocked(*join));
  }
}

void RealtimeCore::remove(const std::shared_ptr<RealtimeChannel>& channel) {
  std::lock_guard lock(mutex);
  if (channel->removed_) return;
  channel->removed_ = true;
  std::erase(channels, channel);
  if (auto join = std::exchange(channel->join_, nullptr)) {
    std::erase(join->members, channel.get());
    // The last channel of the topic leaves.
    if (join->members.empty()) {
      std::erase(joins, join);
      if (connection && status.value() == RealtimeConnectionStatus::CONNECTED) {
        sendLocked(frameText(join->topic, "phx_leave", OrderedJson::object(), nextRefLocked(), join->joinRef));
      }
    }
  }
  channel->status_.set(RealtimeChannelStatus::UNSUBSCRIBED);
}

void RealtimeCore::setAuth(const std::string& fresh) {
  std::lock_guard lock(mutex);
  ++authGeneration;
  token = fresh;
  if (!connection || status.value() != RealtimeConnectionStatus::CONNECTED) return;
  // Each join is compared with what it holds: one may already have joined with this token
  // while another still holds an older one. A join still unanswered gets it once accepted.
  for (const auto& join : joins) {
    if (join->accepted) sendTokenLocked(*join);
  }
}

std::shared_ptr<Job> RealtimeCore::disconnectLocked() {
  connection.reset();
  pendingHeartbeat.reset();
  // Channels first: whoever sees the connection down sees its channels down too.
  joins.clear();
  for (const auto& channel : channels) {
    channel->join_.reset();
    channel->status_.set(RealtimeChannelStatus::UNSUBSCRIBED);
  }
  status.set(RealtimeConnectionStatus::DISCONNECTED);
  return std::exchange(heartbeatJob, nullptr);
}

void RealtimeCore::close() {
  std::shared_ptr<RealtimeConnection> ending;
  std::shared_ptr<Job> heartbeat;
  {
    std::lock_guard lock(mutex);
    if (closed) return;
    closed = true;
    ending = connection;
    heartbeat = disconnectLocked();
    for (const auto& channel : channels) channel->removed_ = true;
    channels.clear();
  }
  if (heartbeat) {
    heartbeat->cancel("The realtime client was closed");
    heartbeat->joinNonCancellable();
  }
  if (ownsScope) {
    scope.cancel("The realtime client was closed");
    scope.job()->joinNonCancellable();
  }
  if (ending) net::post(ioc, [ending] { ending->abort(); });
  work.reset();
  // Runs after the abort (handlers run in order): nothing waits on a socket.
  net::post(ioc, [this] { ioc.stop(); });
  if (ioThread.joinable()) ioThread.join();
}

void RealtimeCore::onOpen(const RealtimeConnection* from) {
  std::lock_guard lock(mutex);
  if (connection.get() != from) return;
  status.set(RealtimeConnectionStatus::CONNECTED);
  heartbeatReplies.set(0);
  for (const auto& join : joins) sendLocked(joinFrameLocked(*join));
  std::weak_ptr<RealtimeCore> weak = shared_from_this();
  heartbeatJob = scope.launch([weak, from = std::weak_ptr<RealtimeConnection>(connection)] {
    if (auto core = weak.lock()) {
      auto interval = core->config.heartbeatInterval;
      core.reset();
      for (;;) {
        delay(interval);
        auto live = weak.lock();
        if (!live || !live->heartbeat(from)) return;
      }
    }
  });
}

// One beat: a heartbeat still unanswered when the next is due means the connection is lost.
bool RealtimeCore::heartbeat(const std::weak_ptr<RealtimeConnection>& on) {
  std::shared_ptr<RealtimeConnection> lost;
  {
    std::lock_guard lock(mutex);
    // Same owner, not same address: an expired reference never matches a newer connection.
    if (!connection || on.owner_before(connection) || connection.owner_before(on)) return false;
    if (pendingHeartbeat) {
      lost = connection;
      // The job returned is this beat's own, which ends by returning false.
      disconnectLocked();
    } else {
      pendingHeartbeat = nextRefLocked();
      sendLocked(frameText("phoenix", "heartbeat", OrderedJson::object(), *pendingHeartbeat, std::nullopt));
    }
  }
  if (lost) {
    logger().notice("Realtime connection lost: a heartbeat was not answered");
    net::post(ioc, [lost] { lost->abort(); });
    if (config.heartbeatUnanswered) config.heartbeatUnanswered();
    return false;
  }
  return true;
}

void RealtimeCore::onClosed(const RealtimeConnection* from) {
  std::shared_ptr<Job> heartbeat;
  {
    std::lock_guard lock(mutex);
    if (connection.get() != from) return;
    heartbeat = disconnectLocked();
  }
  if (heartbeat) heartbeat->cancel("The realtime connection has ended");
}

void RealtimeCore::onMessage(const RealtimeConnection* from, const std::string& text, bool binary) {
  if (binary) {
    logger().notice("Dropped a binary realtime frame");
    return;
  }
  OrderedJson frame;
  try {
    frame = parseStrict(text, StrictParseOptions{kMaxFrameDepth});
  } catch (const JsonError&) {
    logger().notice("Dropped a realtime frame that is not a readable JSON object");
    return;
  }
  if (!frame.is_object()) {
    logger().notice("Dropped a realtime frame that is not a readable JSON object");
    return;
  }
  auto topic = textField(frame, "topic").value_or("");
  auto event = textField(frame, "event").value_or("");
  auto ref = textField(frame, "ref").value_or("");
  auto joinRef = textField(frame, "join_ref");
  auto payloadIt = frame.find("payload");
  const OrderedJson payload = payloadIt == frame.end() ? OrderedJson() : *payloadIt;

  std::lock_guard lock(mutex);
  if (connection.get() != from) return;
  if (topic == "phoenix") {
    if (event == "phx_reply" && pendingHeartbeat && ref == *pendingHeartbeat) {
      pendingHeartbeat.reset();
      heartbeatReplies.update([](std::uint64_t n) { return n + 1; });
    }
    return;
  }
  auto join = std::find_if(joins.begin(), joins.end(), [&](const auto& each) { return each->topic == topic; });
  if (join == joins.end()) return;
  // A frame of an earlier join of this topic (one that left) is not the current join's.
  if (joinRef && *joinRef != (*join)->joinRef) return;
  if (!joinRef && event == "phx_reply" && ref != (*join)->joinRef) return;
  handleJoinFrameLocked(*join, event, ref, payload);
}

void RealtimeCore::handleJoinFrameLocked(std::shared_ptr<RealtimeTopicJoin> join, const std::string& event,
                                         const std::string& ref, const OrderedJson& payload) {
  if (event == "phx_reply") {
    if (ref != join->joinRef || join->accepted) return;
    bool ok = payload.is_object() && textField(payload, "status") == std::optional<std::string>("ok");
    if (!ok) return endJoinLocked(join);
    join->accepted = true;
    for (auto* member : join->members) member->status_.set(RealtimeChannelStatus::SUBSCRIBED);
    // The token changed while the join was on its way.
    sendTokenLocked(*join);
  } else if (event == "phx_close" || event == "phx_error") {
    endJoinLocked(join);
  } else if (event == "broadcast") {
    // Broadcasts reach the channels only once their join was accepted.
    if (!join->accepted) return;
    auto inner = payload.is_object() ? payload.find("payload") : payload.end();
    auto name = payload.is_object() ? textField(payload, "event") : std::nullopt;
    if (!name || inner == payload.end() || !inner->is_object()) {
      logger().notice("Dropped a realtime broadcast whose payload is not a JSON object");
      return;
    }
    for (auto* member : join->members) member->broadcasts_.tryEmit(RealtimeChannel::Broadcast{*name, *inner});
  }
}

}  // namespace detail

RealtimeChannel::RealtimeChannel(std::weak_ptr<detail::RealtimeCore> core, std::string name,
                                 RealtimeChannelOptions options)
    : core_(std::move(core)), name_(std::move(name)), topic_("realtime:" + name_), options_(std::move(options)) {}

void RealtimeChannel::subscribe() {
  auto core = core_.lock();
  if (!core) throw IllegalStateError("The realtime client was closed");
  core->subscribe(*this);
}

Flow<OrderedJson> RealtimeChannel::broadcasts(std::string event) const {
  auto all = broadcasts_.asFlow();
  return Flow<OrderedJson>([all = std::move(all), event = std::move(event)](const Flow<OrderedJson>::Emit& emit) {
    all.collect([&](const Broadcast& broadcast) {
      if (broadcast.event == event) emit(broadcast.payload);
    });
  });
}

RealtimeClient::RealtimeClient(RealtimeClientConfig config) {
  auto endpoint = parseOrigin(config.origin, config.allowPlainLoopback);
  if (config.heartbeatInterval <= std::chrono::milliseconds::zero()) {
    throw IllegalArgumentError("The realtime heartbeat interval must be positive");
  }
  core_ = std::make_shared<detail::RealtimeCore>(std::move(config), std::move(endpoint));
}

RealtimeClient::~RealtimeClient() { close(); }

std::shared_ptr<RealtimeChannel> RealtimeClient::channel(const std::string& name, RealtimeChannelOptions options) {
  auto made = std::make_shared<RealtimeChannel>(core_, name, std::move(options));
  std::lock_guard lock(core_->mutex);
  if (core_->closed) throw IllegalStateError("The realtime client was closed");
  core_->channels.push_back(made);
  return made;
}

void RealtimeClient::remove(const std::shared_ptr<RealtimeChannel>& channel) {
  if (!channel) throw IllegalArgumentError("No realtime channel to remove");
  core_->remove(channel);
}

std::vector<std::shared_ptr<RealtimeChannel>> RealtimeClient::channels() const {
  std::lock_guard lock(core_->mutex);
  return core_->channels;
}

StateStream<RealtimeConnectionStatus> RealtimeClient::connectionStatus() const {
  return core_->status.asStateStream();
}

StateStream<std::uint64_t> RealtimeClient::heartbeatReplies() const { return core_->heartbeatReplies.asStateStream(); }

void RealtimeClient::setAuth(const std::string& accessToken) { core_->setAuth(accessToken); }

void RealtimeClient::close() { core_->close(); }

}  // namespace platform
