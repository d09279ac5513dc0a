#pragma once
// A connection to the system message bus ($DBUS_SYSTEM_BUS_ADDRESS when set, so tests can
// use a private daemon) with its own event-loop thread. Method calls either wait in the
// calling task (cancellably: cancelling the caller abandons the call and drops its late reply)
// or answer once through a callback on the connection's thread. Signal subscriptions last as
// long as their handle.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/result.hpp"
#include "platform/dbus/dbus_value.hpp"

namespace platform {

struct DBusMethodCall {
  std::string destination;  // a bus name
  std::string path;         // an object path
  std::string interface;
  std::string member;
  std::vector<DBusValue> arguments;
};

// How long the bus waits for a reply before it answers with NO_REPLY; none waits for ever
// (a reply that waits on a person, say).
using DBusTimeout = std::optional<std::chrono::milliseconds>;
inline constexpr std::chrono::milliseconds kDefaultDBusTimeout{25'000};

struct DBusSignal {
  std::string sender;  // the unique name of the sending connection
  std::string path;
  std::string interface;
  std::string member;
  std::vector<DBusValue> arguments;
};

// Which signals a subscription hears; an empty field matches anything.
struct DBusSignalMatch {
  std::string sender;
  std::string path;
  std::string interface;
  std::string member;
};

using DBusReply = Result<std::vector<DBusValue>>;

// Ends its subscription when destroyed or cancelled: once cancel() has returned, its handler
// is not running and never runs again. Never end a subscription from inside its own handler
// (the connection's thread).
class DBusSubscription {
 public:
  DBusSubscription();
  ~DBusSubscription();
  DBusSubscription(DBusSubscription&&) noexcept;
  DBusSubscription& operator=(DBusSubscription&&) noexcept;

  void cancel();
  bool isActive() const { return slot_ != nullptr; }

 private:
  friend class DBusConnection;
  struct Slot;
  explicit DBusSubscription(std::unique_ptr<Slot> slot);
  std::unique_ptr<Slot> slot_;
};

class DBusConnection {
 public:
  // Connects to the system bus and starts the connection's thread; DBusError when there is
  // no bus to connect to.
  static std::shared_ptr<DBusConnection> system();
  // The same on the user's session bus ($DBUS_SESSION_BUS_ADDRESS, as sd-bus finds it).
  static std::shared_ptr<DBusConnection> session();

  // Stops the connection's thread. Calls still waiting for a reply get DISCONNECTED (a
  // callback of callAsync runs then, on the destroying thread). Never destroy a connection
  // from its own thread (inside a callback or a signal handler).
  ~DBusConnection();
  DBusConnection(const DBusConnection&) = delete;
  DBusConnection& operator=(const DBusConnection&) = delete;

  // This connection's unique name on the bus (":1.42").
  std::string uniqueName() const;

  // Calls a method and waits for its reply's values. An error reply, a broken connection or
  // the bus's time-out is a DBusError; cancelling the caller abandons the call
  // (CancellationError) and its reply, when it comes, is dropped.
  std::vector<DBusValue> call(const DBusMethodCall& call, DBusTimeout timeout = kDefaultDBusTimeout);

  // Sends a call and returns at once; `onReply` runs exactly once, on the connection's thread,
  // with the reply's values or its DBusError (or on the destroying thread with DISCONNECTED
  // when the connection goes first). DBusError here, and no callback, when the call cannot be
  // sent at all.
  void callAsync(const DBusMethodCall& call, DBusTimeout timeout, std::function<void(DBusReply)> onReply);

  // Delivers every matching signal to `onSignal` on the connection's thread, until the handle
  // ends. The handler must not block and must not call this connection's blocking methods.
  DBusSubscription subscribe(const DBusSignalMatch& match, std::function<void(const DBusSignal&)> onSignal);

  // Sends a signal from `path` to whoever listens (no destination). DBusError when it cannot
  // be sent.
  void emitSignal(const std::string& path, const std::string& interface, const std::string& member,
                  const std::vector<DBusValue>& arguments);

  // org.freedesktop.DBus.Properties: one property (its variant unwrapped) and setting one.
  DBusValue getProperty(const std::string& destination, const std::string& path, const std::string& interface,
                        const std::string& name, DBusTimeout timeout = kDefaultDBusTimeout);
  void setProperty(const std::string& destination, const std::string& path, const std::string& interface,
                   const std::string& name, DBusValue value, DBusTimeout timeout = kDefaultDBusTimeout);

  // Whether a connection owns `name` now (org.freedesktop.DBus.NameHasOwner).
  bool nameHasOwner(const std::string& name, DBusTimeout timeout = kDefaultDBusTimeout);
  // The unique name of the connection that owns `name` (org.freedesktop.DBus.GetNameOwner), so
  // that signals can be taken from that sender only; NAME_HAS_NO_OWNER when nobody does.
  std::string nameOwner(const std::string& name, DBusTimeout timeout = kDefaultDBusTimeout);

 private:
  struct Impl;
  explicit DBusConnection(std::shared_ptr<Impl> impl);
  static std::shared_ptr<DBusConnection> connect(bool session);
  std::shared_ptr<Impl> impl_;  // shared with the subscriptions, which need the bus to end
};

}  // namespace platform
