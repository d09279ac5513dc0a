/*
 * Carries D-Bus method calls, signals and property access over sdbus-c++, converting between
 * DBusValue trees and messages. A connection has one thread that runs the bus loop: send() files a
 * call under an id and hands it to the bus, and that thread later takes the entry out, reads the
 * reply and runs the callback. The blocking call() is the same path with a waiting caller, and the
 * property and name queries are built on it. Whoever removes an entry from the pending map decides
 * what becomes of its callback, so it cannot run twice.
 */
#include "platform/dbus/dbus_connection.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <limits>
#include <thread>

#include "platform/async/completable_deferred.hpp"
#include "platform/core/errors.hpp"

namespace platform {

namespace {

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

// Keeps the D-Bus error name, so that a caller can still tell a name without an owner from a
// time-out.
DBusError fromSdbus(const sdbus::Error& error) { return DBusError(error.getName(), error.getMessage()); }

DBusError disconnected() {
  return DBusError(std::string(dbus_error_names::DISCONNECTED), "The connection was closed.");
}

// sd-bus reads 0 as "the default time-out" and UINT64_MAX as "none".
std::uint64_t microsecondsOf(DBusTimeout timeout) {
  if (!timeout) return std::numeric_limits<std::uint64_t>::max();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(*timeout).count();
  // A zero or negative time-out becomes 1 microsecond, since 0 would ask for the default wait
  // instead; 25 seconds become 25,000,000.
  return micros <= 0 ? 1 : static_cast<std::uint64_t>(micros);
}

// Turns "(is)" into "is" and "{sv}" into "sv", because structures and dictionary entries are
// opened by the signature of their contents alone. The signature must have both its brackets.
std::string withoutEnds(const std::string& signature) { return signature.substr(1, signature.size() - 2); }

// Appends one value, depth first. A container's signature is written before its contents, so an
// empty array still states its element type. An exception midway leaves the message half written;
// the callers here then let it go unsent.
void writeValue(sdbus::Message& message, const DBusValue& value) {
  using Kind = DBusValue::Kind;
  switch (value.kind()) {
    case Kind::Boolean: message << value.asBool(); break;
    case Kind::Byte: message << value.asByte(); break;
    case Kind::Int32: message << value.asInt32(); break;
    case Kind::UInt32: message << value.asUInt32(); break;
    case Kind::Int64: message << value.asInt64(); break;
    case Kind::UInt64: message << value.asUInt64(); break;
    case Kind::Double: message << value.asDouble(); break;
    case Kind::String: message << value.asString(); break;
    // Wrapped so that it goes out as type 'o'; a plain string would be sent as 's' and change the
    // message's signature.
    case Kind::ObjectPath: message << sdbus::ObjectPath(value.asString()); break;
    case Kind::Variant:
      message.openVariant(value.inner().signature());
      writeValue(message, value.inner());
      message.closeVariant();
      break;
    case Kind::Array:
      message.openContainer(value.elementSignature());
      for (const auto& item : value.items()) writeValue(message, item);
      message.closeContainer();
      break;
    case Kind::Struct:
      message.openStruct(withoutEnds(value.signature()));
      for (const auto& item : value.items()) writeValue(message, item);
      message.closeStruct();
      break;
    case Kind::DictEntry:
      message.openDictEntry(withoutEnds(value.signature()));
      for (const auto& item : value.items()) writeValue(message, item);
      message.closeDictEntry();
      break;
  }
}

template <class T>
T readBasic(sdbus::Message& message) {
  T value{};
  message >> value;
  return value;
}

std::optional<DBusValue> readValue(sdbus::Message& message);

// Reads up to the end of the container that was entered last, or of the whole body at the top
// level. An empty container gives an empty vector.
std::vector<DBusValue> readAllIn(sdbus::Message& message) {
  std::vector<DBusValue> values;
  while (auto value = readValue(message)) values.push_back(std::move(*value));
  return values;
}

// The next value at the read position, or none at the end of the current container.
std::optional<DBusValue> readValue(sdbus::Message& message) {
  std::string type;
  std::string contents;
  message.peekType(type, contents);
  if (type.empty() || type[0] == '\0') return std::nullopt;
  switch (type[0]) {
    case 'b': return DBusValue::boolean(readBasic<bool>(message));
    case 'y': return DBusValue::byte(readBasic<std::uint8_t>(message));
    case 'i': return DBusValue::int32(readBasic<std::int32_t>(message));
    case 'u': return DBusValue::uint32(readBasic<std::uint32_t>(message));
    case 'x': return DBusValue::int64(readBasic<std::int64_t>(message));
    case 't': return DBusValue::uint64(readBasic<std::uint64_t>(message));
    case 'd': return DBusValue::float64(readBasic<double>(message));
    case 's': return DBusValue::string(readBasic<std::string>(message));
    case 'o': return DBusValue::objectPath(readBasic<sdbus::ObjectPath>(message));
    case 'v': {
      message.enterVariant(contents);
      auto inner = readValue(message);
      message.exitVariant();
      if (!inner) throw DBusError(std::string(dbus_error_names::INVALID_ARGS), "An empty D-Bus variant");
      return DBusValue::variant(std::move(*inner));
    }
    case 'a': {
      message.enterContainer(contents);
      auto items = readAllIn(message);
      message.exitContainer();
      // An array of entries becomes a dictionary: for contents "{sv}" the inner part is "sv", the
      // key signature "s" and the value signature "v". One character is enough for the key because
      // D-Bus allows only basic types there. The signatures come from the message and not from the
      // entries, so an empty dictionary keeps its types.
      if (!contents.empty() && contents.front() == '{') {
        std::vector<std::pair<DBusValue, DBusValue>> entries;
        for (auto& item : items) entries.emplace_back(item.items()[0], item.items()[1]);
        const auto inner = contents.substr(1, contents.size() - 2);
        const auto keySignature = inner.substr(0, 1);
        return DBusValue::dict(keySignature, inner.substr(1), std::move(entries));
      }
      return DBusValue::array(contents, std::move(items));
    }
    case 'r': {
      message.enterStruct(contents);
      auto fields = readAllIn(message);
      message.exitStruct();
      return DBusValue::structure(std::move(fields));
    }
    case 'e': {
      message.enterDictEntry(contents);
      auto fields = readAllIn(message);
      message.exitDictEntry();
      // The array case takes fields 0 and 1 of every entry without looking, and relies on this
      // check.
      if (fields.size() != 2) throw DBusError(std::string(dbus_error_names::INVALID_ARGS), "A broken dictionary entry");
      // Carried as a two-field structure until the enclosing array rebuilds the dictionary.
      return DBusValue::structure(std::move(fields));
    }
    // Skipping the value is no option: it would stay unread, and the next peek would meet it
    // again.
    default:
      throw DBusError(std::string(dbus_error_names::INVALID_ARGS), "Unsupported D-Bus type '" + type + "'");
  }
}

std::vector<DBusValue> readBody(sdbus::Message& message) {
  try {
    return readAllIn(message);
  } catch (const sdbus::Error& error) {
    // Only the library's errors need converting; a DBusError thrown by readValue passes through as
    // it is.
    throw fromSdbus(error);
  }
}

// Builds the filter text for the bus: sender "org.a.B" and member "Changed" give
// type='signal',sender='org.a.B',member='Changed'. With all fields empty only the type is left.
std::string matchRule(const DBusSignalMatch& match) {
  std::string rule = "type='signal'";
  auto add = [&](const char* key, const std::string& value) {
    if (value.empty()) return;
    // Values go between quotes without escaping, so a quote inside one would end its field early
    // and change the rule.
    if (value.find('\'') != std::string::npos || value.find('\\') != std::string::npos) {
      throw IllegalArgumentError("A signal match cannot hold quotes or backslashes");
    }
    rule += std::string(",") + key + "='" + value + "'";
  };
  add("sender", match.sender);
  add("path", match.path);
  add("interface", match.interface);
  add("member", match.member);
  return rule;
}

}  // namespace

struct DBusSubscription::Slot {
  std::shared_ptr<void> keepAlive;  // the connection, which must outlive the match
  sdbus::Slot match;
  // Releases the match while keepAlive still holds the connection it was registered on.
  ~Slot() { match.reset(); }
};

DBusSubscription::DBusSubscription() = default;
DBusSubscription::DBusSubscription(std::unique_ptr<Slot> slot) : slot_(std::move(slot)) {}
DBusSubscription::~DBusSubscription() { cancel(); }
DBusSubscription::DBusSubscription(DBusSubscription&&) noexcept = default;
// The old subscription ends before the new one is taken over, and the source is left inactive.
// Without the self check, a self-move would cancel the subscription it should keep.
DBusSubscription& DBusSubscription::operator=(DBusSubscription&& other) noexcept {
  if (this != &other) {
    cancel();
    slot_ = std::move(other.slot_);
  }
  return *this;
}

// Releasing a match or a proxy takes sd-bus's lock, which the connection's thread holds while
// it runs a handler: so releasing one elsewhere waits for its handler to return, and one is
// never released from inside its own handler (proxies whose reply ran wait in `finished` for
// the next call on another thread).
void DBusSubscription::cancel() { slot_.reset(); }

// The state behind a connection, shared with its subscriptions. The mutex guards closed, nextId,
// pending and finished. It is not held while a callback runs or a proxy is released: a release
// waits for the running handler, and that handler may itself be waiting for the mutex in
// replyArrived.
struct DBusConnection::Impl {
  // A sent call's proxy and the library's handle on it. The handle shares the call's state with
  // the connection's thread, which frees that state inside the library when the reply has run;
  // the handle goes after the proxy, whose release waits for that thread's handler to return, so
  // the state is never freed on two threads at once.
  struct Sent {
    sdbus::PendingAsyncCall handle;
    std::unique_ptr<sdbus::IProxy> proxy;
  };
  // A call that waits for its reply. `sent` is still empty between the entry's creation in send()
  // and the return of callMethod.
  struct Pending {
    Sent sent;
    std::function<void(DBusReply)> onReply;
  };

  // Declared before the other members and so destroyed after them, as the proxies and the thread
  // use it.
  std::unique_ptr<sdbus::IConnection> connection;
  std::mutex mutex;
  // Set by DBusConnection's destructor; from then on send() refuses new calls.
  bool closed = false;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, Pending> pending;
  std::vector<Sent> finished;
  // The connection's thread. sdbus-c++'s own (enterEventLoopAsync) lets the loop's error escape
  // the thread, which ends the process when the bus goes away (the session ending, the daemon
  // restarting); this one ends quietly then, and later calls answer DISCONNECTED.
  std::thread loop;

  void startLoop() {
    // The thread gets a bare pointer, because a share of Impl would keep Impl alive while the loop
    // runs. The join in ~Impl keeps the pointer valid.
    loop = std::thread([bus = connection.get()] {
      try {
        bus->enterEventLoop();
      } catch (const sdbus::Error&) {
      }
    });
  }

  // The proxies go first, while their connection still exists; then the loop is told to leave and
  // is joined before the connection is destroyed. The two checks cover a connect() that failed
  // before there was a connection or a thread.
  ~Impl() {
    finished.clear();
    pending.clear();
    if (connection) connection->leaveEventLoop();
    if (loop.joinable()) loop.join();
  }

  void sweep() {
    // Declared outside the locked block, so that the proxies are destroyed after the mutex is free
    // again.
    std::vector<Sent> dead;
    {
      std::lock_guard lock(mutex);
      dead.swap(finished);
    }
  }

  // Runs on the connection's thread.
  void replyArrived(std::uint64_t id, sdbus::MethodReply& reply, const sdbus::Error* error) {
    std::function<void(DBusReply)> onReply;
    {
      std::lock_guard lock(mutex);
      auto it = pending.find(id);
      // The call was abandoned, or the connection's destructor has taken it: the reply is dropped.
      if (it == pending.end()) return;
      onReply = std::move(it->second.onReply);
      // Without a proxy here, send() has not stored it yet; it will find the entry gone and put
      // the proxy into `finished` itself.
      if (it->second.sent.proxy) finished.push_back(std::move(it->second.sent));
      pending.erase(it);
    }
    DBusReply result = DBusReply::failure(std::make_exception_ptr(disconnected()));
    if (error != nullptr) {
      result = DBusReply::failure(std::make_exception_ptr(fromSdbus(*error)));
    } else {
      // A reply that cannot be read becomes a failure, so the callback still runs and a waiting
      // caller is woken.
      try {
        result = DBusReply::success(readBody(reply));
      } catch (...) {
        result = DBusReply::failure(std::current_exception());
      }
    }
    try {
      onReply(std::move(result));
    } catch (...) {
      // A callback's failure has nowhere to go on this thread.
    }
  }

  // Files the callback, sends the call and returns the id that abandon() takes. When it throws,
  // the callback has been dropped and does not run.
  std::uint64_t send(const DBusMethodCall& call, DBusTimeout timeout, std::function<void(DBusReply)> onReply) {
    sweep();
    std::uint64_t id = 0;
    {
      std::lock_guard lock(mutex);
      if (closed) throw disconnected();
      id = nextId++;
      // Filed before the message goes out: the reply can arrive on the loop's thread before
      // callMethod returns, and must find its entry.
      pending.emplace(id, Pending{{}, std::move(onReply)});
    }
    Sent sent;
    try {
      sent.proxy = sdbus::createProxy(*connection, call.destination, call.path);
      auto method = sent.proxy->createMethodCall(call.interface, call.member);
      for (const auto& argument : call.arguments) writeValue(method, argument);
      sent.handle = sent.proxy->callMethod(
          method, [this, id](sdbus::MethodReply& reply, const sdbus::Error* error) { replyArrived(id, reply, error); },
          microsecondsOf(timeout));
    } catch (const sdbus::Error& error) {
      forget(id);
      throw fromSdbus(error);
    } catch (...) {
      forget(id);
      throw;
    }
    // Letting the proxy go here would cancel the call, so it moves into the entry as long as that
    // still waits.
    std::lock_guard lock(mutex);
    auto it = pending.find(id);
    if (it != pending.end()) {
      it->second.sent = std::move(sent);
    } else {
      finished.push_back(std::move(sent));  // the reply was quicker
    }
    return id;
  }

  // For calls whose sending failed. Their entry holds no proxy yet, so erasing it under the mutex
  // releases none.
  void forget(std::uint64_t id) {
    std::lock_guard lock(mutex);
    pending.erase(id);
  }

  // Drops a call that still waits: its proxy goes here, on the caller's thread, and with it the
  // call, so the reply never reaches the callback.
  void abandon(std::uint64_t id) {
    // Outlives the locked block for the same reason as the list in sweep(). A call that was
    // already answered has no entry left, and nothing happens.
    Sent sent;
    {
      std::lock_guard lock(mutex);
      auto it = pending.find(id);
      if (it == pending.end()) return;
      sent = std::move(it->second.sent);
      pending.erase(it);
    }
  }
};

DBusConnection::DBusConnection(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::shared_ptr<DBusConnection> DBusConnection::system() { return connect(false); }

std::shared_ptr<DBusConnection> DBusConnection::session() { return connect(true); }

std::shared_ptr<DBusConnection> DBusConnection::connect(bool session) {
  auto impl = std::make_shared<Impl>();
  try {
    impl->connection = session ? sdbus::createSessionBusConnection() : sdbus::createSystemBusConnection();
    impl->startLoop();
  } catch (const sdbus::Error& error) {
    throw fromSdbus(error);
  }
  // The constructor is private, which make_shared could not reach.
  return std::shared_ptr<DBusConnection>(new DBusConnection(std::move(impl)));
}

// A signal has no reply, so this does not wait for one, and having no listeners is not an error.
void DBusConnection::emitSignal(const std::string& path, const std::string& interface, const std::string& member,
                                const std::vector<DBusValue>& arguments) {
  try {
    // An object of its own, never registered: it only names the signal's path.
    auto object = sdbus::createObject(*impl_->connection, path);
    auto signal = object->createSignal(interface, member);
    for (const auto& argument : arguments) writeValue(signal, argument);
    object->emitSignal(signal);
  } catch (const sdbus::Error& error) {
    throw fromSdbus(error);
  }
}

DBusConnection::~DBusConnection() {
  std::map<std::uint64_t, Impl::Pending> pending;
  {
    // Taking the whole map in one step settles who answers: a reply that arrives later finds no
    // entry, so these callbacks run on this thread alone.
    std::lock_guard lock(impl_->mutex);
    impl_->closed = true;
    pending.swap(impl_->pending);
  }
  // Proxy before handle, the order that Sent keeps too. This loop finishes before the first
  // callback runs, so by then no handler of these calls is still running.
  for (auto& [id, call] : pending) {
    call.sent.proxy.reset();
    call.sent.handle = {};
  }
  for (auto& [id, call] : pending) {
    try {
      call.onReply(DBusReply::failure(std::make_exception_ptr(disconnected())));
    } catch (...) {
    }
  }
  // Releases the proxies of answered calls, which also waits for a callback still running on the
  // loop's thread. The loop itself ends with Impl, which open subscriptions still hold.
  impl_->sweep();
}

std::string DBusConnection::uniqueName() const { return impl_->connection->getUniqueName(); }

// The reply is delivered by the connection's thread, so a call made on that thread would wait for
// itself.
std::vector<DBusValue> DBusConnection::call(const DBusMethodCall& call, DBusTimeout timeout) {
  CompletableDeferred<std::vector<DBusValue>> answer;
  const auto id = impl_->send(call, timeout, [answer](DBusReply reply) mutable {
    if (reply.isSuccess()) {
      answer.complete(std::move(reply).getOrThrow());
    } else {
      answer.completeExceptionally(reply.exceptionOrNull());
    }
  });
  try {
    return answer.await();
  } catch (...) {
    // After a cancellation this drops the waiting entry and its proxy; after an error reply the
    // entry is already gone and this does nothing.
    impl_->abandon(id);
    throw;
  }
}

void DBusConnection::callAsync(const DBusMethodCall& call, DBusTimeout timeout,
                               std::function<void(DBusReply)> onReply) {
  (void)impl_->send(call, timeout, std::move(onReply));
}

DBusSubscription DBusConnection::subscribe(const DBusSignalMatch& match,
                                           std::function<void(const DBusSignal&)> onSignal) {
  impl_->sweep();
  auto slot = std::make_unique<DBusSubscription::Slot>();
  slot->keepAlive = impl_;
  try {
    slot->match = impl_->connection->addMatch(matchRule(match), [onSignal = std::move(onSignal)](sdbus::Message& message) {
      try {
        // The body is read in full before the handler runs, so one unsupported value drops the
        // whole signal and the handler never sees part of it.
        DBusSignal signal{message.getSender(), message.getPath(), message.getInterfaceName(), message.getMemberName(),
                          readBody(message)};
        onSignal(signal);
      } catch (...) {
        // A signal that cannot be read, or a handler that failed: nothing to tell on this thread.
      }
    });
  } catch (const sdbus::Error& error) {
    // Only the library's errors are converted; a quote or backslash in the match reaches the
    // caller as IllegalArgumentError.
    throw fromSdbus(error);
  }
  return DBusSubscription(std::move(slot));
}

DBusValue DBusConnection::getProperty(const std::string& destination, const std::string& path,
                                      const std::string& interface, const std::string& name, DBusTimeout timeout) {
  auto reply = call({destination, path, kPropertiesInterface, "Get", {DBusValue::string(interface), DBusValue::string(name)}},
                    timeout);
  // front() on an empty vector is undefined, so a reply without values has to become an error
  // first.
  if (reply.empty()) throw DBusError(std::string(dbus_error_names::INVALID_ARGS), "An empty property reply");
  return reply.front().unwrapped();
}

// The Set method takes its value as a variant, so the value is wrapped here and callers pass it
// bare. The reply is awaited although it is not used, so that a refusal by the service reaches the
// caller as DBusError.
void DBusConnection::setProperty(const std::string& destination, const std::string& path, const std::string& interface,
                                 const std::string& name, DBusValue value, DBusTimeout timeout) {
  call({destination, path, kPropertiesInterface, "Set",
        {DBusValue::string(interface), DBusValue::string(name), DBusValue::variant(std::move(value))}},
       timeout);
}

// The bus itself answers this one. Its bus name and its interface are the same text, which is why
// kBusName is passed twice.
bool DBusConnection::nameHasOwner(const std::string& name, DBusTimeout timeout) {
  auto reply = call({kBusName, kBusPath, kBusName, "NameHasOwner", {DBusValue::string(name)}}, timeout);
  if (reply.empty()) throw DBusError(std::string(dbus_error_names::INVALID_ARGS), "An empty NameHasOwner reply");
  return reply.front().asBool();
}

std::string DBusConnection::nameOwner(const std::string& name, DBusTimeout timeout) {
  auto reply = call({kBusName, kBusPath, kBusName, "GetNameOwner", {DBusValue::string(name)}}, timeout);
  // A name that nobody owns comes back as an error reply and has already left through call(); this
  // covers only a reply without values.
  if (reply.empty()) throw DBusError(std::string(dbus_error_names::INVALID_ARGS), "An empty GetNameOwner reply");
  return reply.front().asString();
}

}  // namespace platform
