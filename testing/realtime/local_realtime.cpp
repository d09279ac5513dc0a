#include "testing/realtime/local_realtime.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <stdexcept>
#include <future>
#include <thread>

#include "testing/loopback/tls_material.hpp"

namespace vorla::localservices {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using Json = nlohmann::ordered_json;

namespace {

// A value that is not a string reads as empty, just like a missing one: a frame with the number 5
// as its "ref" is answered with a null ref.
std::string textOf(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json refOrNull(const std::string& ref) { return ref.empty() ? Json(nullptr) : Json(ref); }

std::string frameText(const std::string& topic, const std::string& event, Json payload, const std::string& ref,
                      const std::string& joinRef) {
  Json frame = Json::object();
  frame["topic"] = topic;
  frame["event"] = event;
  frame["payload"] = std::move(payload);
  frame["ref"] = refOrNull(ref);
  frame["join_ref"] = refOrNull(joinRef);
  return frame.dump();
}

// Returns the first match as it stands, without percent-decoding. For "/p?a=1&b", "a" gives "1",
// "b" gives an empty string and "c" gives none, so a caller can tell an empty value from a missing
// one.
std::optional<std::string> queryValue(std::string_view target, std::string_view name) {
  auto question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  auto query = target.substr(question + 1);
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    auto equals = pair.find('=');
    if (pair.substr(0, equals) == name) {
      return std::string(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    }
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  return std::nullopt;
}

}  // namespace

// Runs on the server's I/O thread only, except where a member says otherwise.
class SessionBase {
 public:
  virtual ~SessionBase() = default;
  virtual void send(std::string message, bool binary) = 0;
  virtual void drop() = 0;

  std::uint64_t id = 0;
  // Topic -> the join reference of its one join (answered or not; a later join of the topic
  // replaces it), until a leave that names that reference.
  std::map<std::string, std::string> joins;
};

struct LocalRealtime::Impl {
  explicit Impl(Options optionsIn) : options(std::move(optionsIn)) {
    authority = makeCertificate(nullptr, true, "Local realtime test authority");
    // The authority has to exist first, as the leaf is made from it. A client that trusts
    // authorityPem() can then check the leaf that the TLS context presents.
    leaf = makeCertificate(&authority, false, "127.0.0.1");
    SSL_CTX_use_certificate(sslContext.native_handle(), leaf.cert.get());
    SSL_CTX_use_PrivateKey(sslContext.native_handle(), leaf.key.get());
    acceptor.open(tcp::v4());
    acceptor.set_option(net::socket_base::reuse_address(true));
    beast::error_code ec;
    acceptor.bind(tcp::endpoint(net::ip::make_address("127.0.0.1"), options.port), ec);
    // Listening is tried only after a successful bind, so the one check below reports the failure
    // of either step.
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port) +
                               (options.port == 0 ? "" : " (the port is in use)"));
  }

  void accept();
  template <bool Tls>
  void startSession(tcp::socket socket);
  // Handles one complete message: records it, then acts on heartbeats, joins and leaves.
  void onFrame(SessionBase& session, std::string message, bool binary);
  void onEnd(SessionBase& session);
  void record(Frame frame) {
    std::lock_guard lock(mutex);
    // With keepFrames off nothing is stored, so awaitFrame finds no frame and waits out its bound.
    if (!options.keepFrames) return;
    frames.push_back(std::move(frame));
    changed.notify_all();
  }
  // Runs `fn` on the I/O thread and waits until it has run; nothing once stopped.
  void run(std::function<void()> fn) {
    if (ioc.stopped()) return;
    std::promise<void> done;
    auto future = done.get_future();
    net::post(ioc, [&] {
      fn();
      done.set_value();
    });
    // A stopped context never runs it (and only destroys it with the context).
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
      if (ioc.stopped()) return;
  }
  void reply(SessionBase& session, const std::string& topic, const std::string& ref, const std::string& joinRef,
             JoinReply reply);

  Options options;
  KeyCert authority;
  KeyCert leaf;
  // Declared before the I/O context, and the context before the acceptor and the sessions. Members
  // are destroyed in reverse, so sockets and queued handlers go before what they depend on.
  ssl::context sslContext{ssl::context::tls_server};
  net::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  std::thread thread;

  // Guards the fields from frames to open, which callers' threads and the I/O thread both use. The
  // fields after them need no lock because only the I/O thread touches them.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<Frame> frames;
  std::map<std::string, JoinReply> joinReplies;
  bool answerHeartbeats = true;
  std::size_t accepted = 0;
  std::size_t open = 0;

  // I/O thread only.
  std::uint64_t nextSession = 1;
  std::map<std::uint64_t, std::shared_ptr<SessionBase>> sessions;
  struct PendingJoin {
    std::uint64_t session;
    std::string topic;
    std::string ref;
    std::string joinRef;
  };
  // Joins whose scripted reply is Never, kept with the references that a later answerPendingJoins
  // needs.
  std::vector<PendingJoin> pendingJoins;
};

namespace {

// One connection. Each pending operation holds a shared pointer to the session, so it outlives its
// removal from the server's map until its last handler has run. The Tls parameter changes only the
// stream type and the extra handshake.
template <bool Tls>
class Session final : public SessionBase, public std::enable_shared_from_this<Session<Tls>> {
 public:
  using Stream = std::conditional_t<Tls, websocket::stream<beast::ssl_stream<beast::tcp_stream>>,
                                    websocket::stream<beast::tcp_stream>>;

  Session(LocalRealtime::Impl& server, tcp::socket socket) : server_(server), ws_(makeStream(server, std::move(socket))) {}

  // Separate from the constructor because shared_from_this needs a shared pointer that already
  // owns the object.
  void start() {
    if constexpr (Tls) {
      ws_.next_layer().async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
        if (ec) return self->end();
        self->readRequest();
      });
    } else {
      readRequest();
    }
  }

  // Messages queued before the upgrade is complete wait in the outbox, and the accept handler
  // starts them. Beast allows one pending write per stream, so a running write picks up the next
  // message itself.
  void send(std::string message, bool binary) override {
    if (ended_) return;
    outbox_.push_back({std::move(message), binary});
    if (open_ && !writing_) writeNext();
  }

  // Closes the socket without a websocket close frame, so the client sees a broken connection.
  void drop() override {
    if (ended_) return;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    end();
  }

 private:
  static Stream makeStream(LocalRealtime::Impl& server, tcp::socket socket) {
    if constexpr (Tls) {
      return Stream(beast::tcp_stream(std::move(socket)), server.sslContext);
    } else {
      return Stream(beast::tcp_stream(std::move(socket)));
    }
  }

  void readRequest() {
    // Reads from the layer under the websocket, which is the TLS stream or the plain TCP stream,
    // since the upgrade is still ordinary HTTP.
    http::async_read(ws_.next_layer(), buffer_, request_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->end();
      self->checkRequest();
    });
  }

  void checkRequest() {
    std::string_view target(request_.target().data(), request_.target().size());
    bool pathOk = target.substr(0, target.find('?')) == "/realtime/v1/websocket";
    bool keyOk = queryValue(target, "apikey") == server_.options.publishableKey;
    bool versionOk = queryValue(target, "vsn") == std::string("1.0.0");
    // The key decides the status first: a wrong key on a wrong path gives 401, while a right key
    // with a wrong path, a wrong version or no upgrade header gives 404.
    if (!websocket::is_upgrade(request_) || !pathOk || !keyOk || !versionOk) {
      auto response = std::make_shared<http::response<http::string_body>>(
          keyOk ? http::status::not_found : http::status::unauthorized, request_.version());
      response->set(http::field::content_type, "application/json");
      response->body() = keyOk ? R"({"message":"Not found"})" : R"({"message":"Invalid API key"})";
      response->prepare_payload();
      // The handler holds the response because the write refers to it until it completes. The
      // session then ends without ever counting as open.
      http::async_write(ws_.next_layer(), *response,
                        [self = this->shared_from_this(), response](beast::error_code, std::size_t) { self->end(); });
      return;
    }
    // 64 MiB, above Beast's default of 16 MiB. A larger message fails the read and ends the
    // session.
    ws_.read_message_max(64 * 1024 * 1024);
    // The request was already consumed by readRequest, so it is passed in; the plain overload
    // would wait for a second one.
    ws_.async_accept(request_, [self = this->shared_from_this()](beast::error_code ec) {
      if (ec) return self->end();
      self->open_ = true;
      {
        std::lock_guard lock(self->server_.mutex);
        // Counted only after the upgrade, so a refused request or a failed handshake changes
        // neither number.
        ++self->server_.accepted;
        ++self->server_.open;
        self->server_.changed.notify_all();
      }
      self->readNext();
      if (!self->outbox_.empty() && !self->writing_) self->writeNext();
    });
  }

  // One read at a time: the next starts only after onFrame returns, so frames of a session are
  // handled in the order they arrive.
  void readNext() {
    ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->end();
      std::string message = beast::buffers_to_string(self->buffer_.data());
      // Without this the next message would be appended to the one just handled.
      self->buffer_.consume(self->buffer_.size());
      self->server_.onFrame(*self, std::move(message), self->ws_.got_binary());
      if (!self->ended_) self->readNext();
    });
  }

  void writeNext() {
    writing_ = true;
    ws_.binary(outbox_.front().second);
    // The front entry stays in the queue until the write completes, because the buffer points into
    // its string. Adding to the back of a deque does not move existing elements.
    ws_.async_write(net::buffer(outbox_.front().first), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      self->writing_ = false;
      if (ec) return self->end();
      self->outbox_.pop_front();
      if (!self->outbox_.empty() && !self->ended_) self->writeNext();
    });
  }

  void end() {
    // A read and a write can both fail on the same broken connection, and drop ends the session
    // too. The flag lets the open count go down just once.
    if (ended_) return;
    ended_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    if (open_) {
      std::lock_guard lock(server_.mutex);
      --server_.open;
      server_.changed.notify_all();
    }
    // Comes last, because it removes the server's own reference to this session; the handler or
    // the copy made by dropConnections keeps it alive until the call returns.
    server_.onEnd(*this);
  }

  LocalRealtime::Impl& server_;
  Stream ws_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  std::deque<std::pair<std::string, bool>> outbox_;
  bool open_ = false;
  bool writing_ = false;
  bool ended_ = false;
};

}  // namespace

void LocalRealtime::Impl::accept() {
  // Each accepted socket starts the next accept, so an error here ends the chain.
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) return;
    if (options.transport == Transport::Tls) {
      startSession<true>(std::move(socket));
    } else {
      startSession<false>(std::move(socket));
    }
    accept();
  });
}

template <bool Tls>
void LocalRealtime::Impl::startSession(tcp::socket socket) {
  auto session = std::make_shared<Session<Tls>>(*this, std::move(socket));
  session->id = nextSession++;
  // This entry keeps the session registered until onEnd. It exists before the handshake, so sends
  // to all sessions also queue for one that is still connecting.
  sessions[session->id] = session;
  session->start();
}

void LocalRealtime::Impl::onEnd(SessionBase& session) {
  // A held-back join goes with its session, so nothing is left to answer for a closed connection.
  std::erase_if(pendingJoins, [&](const PendingJoin& join) { return join.session == session.id; });
  sessions.erase(session.id);
}

void LocalRealtime::Impl::reply(SessionBase& session, const std::string& topic, const std::string& ref,
                                const std::string& joinRef, JoinReply answer) {
  // Anything but Ok is written as an error. The request's own ref and join_ref go back with it so
  // that the client can match the reply.
  Json payload = answer == JoinReply::Ok
                     ? Json{{"status", "ok"}, {"response", Json::object()}}
                     : Json{{"status", "error"}, {"response", {{"reason", "join refused"}}}};
  session.send(frameText(topic, "phx_reply", std::move(payload), ref, joinRef), false);
}

void LocalRealtime::Impl::onFrame(SessionBase& session, std::string message, bool binary) {
  Frame frame{session.id, binary, std::move(message), nullptr};
  // Parsing without exceptions gives a discarded value for malformed text, which becomes null.
  // Such a frame, like a binary one, is still recorded but gets no answer.
  if (!binary) frame.json = Json::parse(frame.text, nullptr, false);
  if (frame.json.is_discarded()) frame.json = nullptr;
  Json json = frame.json;
  // Recorded before it is handled, so awaitFrame can return while the answer is still being made.
  // A broadcast called after that still finds the join, because its posted function runs only
  // after this handler.
  record(std::move(frame));
  if (!json.is_object()) return;
  auto topic = textOf(json, "topic");
  auto event = textOf(json, "event");
  auto ref = textOf(json, "ref");
  auto joinRef = textOf(json, "join_ref");
  const Json payload = json.contains("payload") ? json["payload"] : Json();

  if (event == "heartbeat" && topic == "phoenix") {
    bool answer;
    {
      std::lock_guard lock(mutex);
      answer = answerHeartbeats;
    }
    if (answer) {
      session.send(frameText("phoenix", "phx_reply", Json{{"status", "ok"}, {"response", Json::object()}}, ref, ""),
                   false);
    }
  } else if (event == "phx_join") {
    // The join counts from here, before it is answered, so broadcasts reach a topic whose reply is
    // held back.
    session.joins[topic] = joinRef;
    JoinReply answer;
    {
      std::lock_guard lock(mutex);
      auto it = joinReplies.find(topic);
      answer = it == joinReplies.end() ? JoinReply::Ok : it->second;
    }
    // The token check overrides the scripted reply: a missing or unaccepted token turns even Never
    // into an immediate error.
    if (options.acceptsToken) {
      auto token = textOf(payload, "access_token");
      if (token.empty() || !options.acceptsToken(token)) answer = JoinReply::Error;
    }
    if (answer == JoinReply::Never) {
      pendingJoins.push_back({session.id, topic, ref, joinRef});
    } else {
      reply(session, topic, ref, joinRef, answer);
    }
  } else if (event == "phx_leave") {
    // A leave ends only the join it names: one of an earlier join of the topic leaves a later
    // join in place.
    auto joined = session.joins.find(topic);
    // If the topic was joined with reference "1" and again with "5", a leave naming "1" finds "5"
    // stored here and changes nothing.
    if (joined != session.joins.end() && joined->second == joinRef) session.joins.erase(joined);
    std::erase_if(pendingJoins, [&](const PendingJoin& join) {
      return join.session == session.id && join.topic == topic && join.joinRef == joinRef;
    });
    // Answered Ok even when no join matched.
    reply(session, topic, ref, joinRef, JoinReply::Ok);
  }
}

std::string LocalRealtime::Frame::topic() const { return textOf(json, "topic"); }
std::string LocalRealtime::Frame::event() const { return textOf(json, "event"); }
nlohmann::ordered_json LocalRealtime::Frame::payloadAt(const std::string& key) const {
  // Null stands for a missing key as well as for a payload that is missing or not an object.
  if (!json.is_object() || !json.contains("payload") || !json["payload"].is_object()) return nullptr;
  const auto& payload = json["payload"];
  return payload.contains(key) ? payload[key] : Json(nullptr);
}

LocalRealtime::LocalRealtime() : LocalRealtime(Options{}) {}

LocalRealtime::LocalRealtime(Options options) : impl_(std::make_shared<Impl>(std::move(options))) {
  // With port 0 the system picks a free port, so the real number has to be read back from the
  // acceptor.
  port_ = impl_->acceptor.local_endpoint().port();
  // Has to come before the thread starts: an I/O context with no pending work returns from run at
  // once.
  impl_->accept();
  impl_->thread = std::thread([impl = impl_.get()] { impl->ioc.run(); });
}

LocalRealtime::~LocalRealtime() { stop(); }

void LocalRealtime::stop() {
  // Ends the loop without closing the sessions, so the open count stays as it was. Later calls
  // that go through run do nothing, and a second stop finds no thread to join.
  impl_->ioc.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string LocalRealtime::origin() const {
  return std::string(impl_->options.transport == Transport::Tls ? "https" : "http") + "://127.0.0.1:" +
         std::to_string(port_);
}

std::string LocalRealtime::authorityPem() const { return impl_->authority.certPem(); }

void LocalRealtime::setJoinReply(const std::string& topic, JoinReply reply) {
  std::lock_guard lock(impl_->mutex);
  // Applies to later joins of the topic. Joins already held back wait for answerPendingJoins.
  impl_->joinReplies[topic] = reply;
}

void LocalRealtime::answerPendingJoins(const std::string& topic, JoinReply reply) {
  impl_->run([&] {
    std::vector<Impl::PendingJoin> answered;
    std::erase_if(impl_->pendingJoins, [&](const Impl::PendingJoin& join) {
      if (join.topic != topic) return false;
      // Taken off the list before replying, so each held join is answered at most once.
      answered.push_back(join);
      return true;
    });
    for (const auto& join : answered) {
      auto it = impl_->sessions.find(join.session);
      if (it != impl_->sessions.end()) impl_->reply(*it->second, join.topic, join.ref, join.joinRef, reply);
    }
  });
}

void LocalRealtime::setAnswerHeartbeats(bool answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->answerHeartbeats = answer;
}

void LocalRealtime::broadcast(const std::string& topic, const std::string& event, const nlohmann::ordered_json& payload) {
  broadcastRepeated(topic, event, payload, 1);
}

void LocalRealtime::broadcastRepeated(const std::string& topic, const std::string& event,
                                      const nlohmann::ordered_json& payload, std::size_t count) {
  impl_->run([&] {
    for (auto& [id, session] : impl_->sessions) {
      auto joined = session->joins.find(topic);
      if (joined == session->joins.end()) continue;
      // Built per session because each carries the join reference that session used for the topic.
      auto message = frameText(topic, "broadcast", Json{{"type", "broadcast"}, {"event", event}, {"payload", payload}},
                               "", joined->second);
      // The copies are queued in one go on the I/O thread, so no other frame gets between them. A
      // count of 0 sends nothing.
      for (std::size_t i = 0; i < count; ++i) session->send(message, false);
    }
  });
}

void LocalRealtime::sendText(const std::string& message) {
  impl_->run([&] {
    // Goes to every session, joined or not, exactly as given, so malformed text can be sent as
    // well.
    for (auto& [id, session] : impl_->sessions) session->send(message, false);
  });
}

void LocalRealtime::sendBinary(const std::string& bytes) {
  impl_->run([&] {
    for (auto& [id, session] : impl_->sessions) session->send(bytes, true);
  });
}

void LocalRealtime::closeTopic(const std::string& topic) {
  impl_->run([&] {
    for (auto& [id, session] : impl_->sessions) {
      auto joined = session->joins.find(topic);
      if (joined == session->joins.end()) continue;
      // Copied first, since erasing the entry destroys the string that the frame still needs, both
      // as ref and as join_ref.
      auto joinRef = joined->second;
      session->joins.erase(joined);
      session->send(frameText(topic, "phx_close", Json::object(), joinRef, joinRef), false);
    }
  });
}

void LocalRealtime::dropConnections() {
  impl_->run([&] {
    // A copy, because drop leads to onEnd, which erases from the original map and would break a
    // loop over it.
    auto sessions = impl_->sessions;
    for (auto& [id, session] : sessions) session->drop();
  });
}

std::vector<LocalRealtime::Frame> LocalRealtime::frames() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->frames;
}

std::optional<LocalRealtime::Frame> LocalRealtime::awaitFrame(const std::function<bool(const Frame&)>& pred,
                                                              std::chrono::milliseconds bound) const {
  std::unique_lock lock(impl_->mutex);
  std::optional<Frame> found;
  // The search covers the frames already kept, from the oldest on, so an earlier match returns at
  // once and the same predicate finds the same frame again. The predicate runs with the mutex held
  // and must not call members that lock it, such as frames().
  impl_->changed.wait_for(lock, bound, [&] {
    for (const auto& frame : impl_->frames) {
      if (pred(frame)) {
        found = frame;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::size_t LocalRealtime::connectionsAccepted() const {
  std::lock_guard lock(impl_->mutex);
  // Counts completed upgrades and never goes down; openConnections gives the present number.
  return impl_->accepted;
}

std::size_t LocalRealtime::openConnections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open;
}

bool LocalRealtime::awaitOpenConnections(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(impl_->mutex);
  // Waits for exactly this number: with two connections open, a wait for 1 lasts until one of them
  // ends or the bound passes.
  return impl_->changed.wait_for(lock, bound, [&] { return impl_->open == count; });
}

}  // namespace vorla::localservices
