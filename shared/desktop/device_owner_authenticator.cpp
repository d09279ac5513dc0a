/*
 * Puts one polkit action to two uses: a silent check that tells whether the owner would have to
 * prove anything, and an interactive check that shows the prompt. Both build their call with
 * checkAuthorization, read the answer with readResult and share one lazily opened bus connection.
 * Failures lean to the strict side: the silent check then reports a lock and the prompt reports
 * Failed, so an error is never taken for an authenticated owner.
 */
#include "shared/desktop/device_owner_authenticator.hpp"

#include <chrono>

#include "platform/core/errors.hpp"
#include "platform/dbus/dbus_connection.hpp"

namespace vorla::desktop {

namespace {

using platform::DBusError;
using platform::DBusValue;

constexpr const char* kAuthority = "org.freedesktop.PolicyKit1";
constexpr const char* kAuthorityPath = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char* kAuthorityInterface = "org.freedesktop.PolicyKit1.Authority";
constexpr const char* kCancelledError = "org.freedesktop.PolicyKit1.Error.Cancelled";
constexpr std::uint32_t kNoInteraction = 0;
constexpr std::uint32_t kAllowUserInteraction = 1;
// Bounds the silent check, since hasDeviceLock blocks its caller until the reply arrives.
constexpr auto kLockTestLimit = std::chrono::milliseconds(5'000);

// The arguments must keep the order of the method's signature, (sa{sv})sa{ss}us: subject, action,
// details, flags, cancellation id.
platform::DBusMethodCall checkAuthorization(const std::string& busName, const std::string& actionId,
                                            const std::vector<std::pair<std::string, std::string>>& details,
                                            std::uint32_t flags) {
  // The subject is this connection: polkit asks the bus which process and user stand behind
  // it, so nobody can ask in another's name.
  auto subject = DBusValue::structure(
      {DBusValue::string("system-bus-name"), DBusValue::variantDict({{"name", DBusValue::string(busName)}})});
  // No cancellation id: a prompt is never withdrawn, it stays until the person answers it.
  return {kAuthority,
          kAuthorityPath,
          kAuthorityInterface,
          "CheckAuthorization",
          {std::move(subject), DBusValue::string(actionId), DBusValue::stringDict(details), DBusValue::uint32(flags),
           DBusValue::string("")}};
}

// Both flags false means a plain refusal or an open challenge, which the prompt reports as Failed.
struct AuthorizationResult {
  bool authorized = false;
  bool dismissed = false;
};

// (bba{ss}): authorized, challenge, details.
AuthorizationResult readResult(const std::vector<DBusValue>& reply) {
  // The at() calls throw on a reply with too few fields, and both callers turn that exception into
  // their own failure answer. A missing "polkit.dismissed" entry is no error and leaves dismissed
  // false.
  const auto& fields = reply.at(0).items();
  AuthorizationResult result;
  result.authorized = fields.at(0).asBool();
  if (const auto* dismissed = fields.at(2).find("polkit.dismissed")) {
    result.dismissed = dismissed->asString() == "true";
  }
  return result;
}

model::DeviceOwnerDecision promptResultOf(const platform::DBusReply& reply) {
  // getOrThrow raises the error that a failed call carries. Exceptions are turned into a decision
  // here, so that the completion still gets an outcome.
  try {
    const auto result = readResult(reply.getOrThrow());
    if (result.authorized) return model::device_owner::Authenticated{};
    if (result.dismissed) return model::device_owner::Cancelled{};
    return model::device_owner::Failed{};
  } catch (const DBusError& error) {
    if (error.name() == kCancelledError) return model::device_owner::Cancelled{};
    return model::device_owner::Failed{};
  } catch (const std::exception&) {
    return model::device_owner::Failed{};
  }
}

}  // namespace

DeviceOwnerAuthenticator::DeviceOwnerAuthenticator(std::string actionId) : actionId_(std::move(actionId)) {}

DeviceOwnerAuthenticator::~DeviceOwnerAuthenticator() = default;

std::shared_ptr<platform::DBusConnection> DeviceOwnerAuthenticator::connection() {
  // The lock is held while connecting, so two first callers cannot open two connections. If
  // connecting throws, connection_ stays empty and the next call tries again.
  std::lock_guard lock(mutex_);
  if (!connection_) connection_ = platform::DBusConnection::system();
  return connection_;
}

bool DeviceOwnerAuthenticator::hasDeviceLock() {
  try {
    auto bus = connection();
    const auto reply = bus->call(checkAuthorization(bus->uniqueName(), actionId_, {}, kNoInteraction), kLockTestLimit);
    return !readResult(reply).authorized;
  } catch (const platform::CancellationError&) {
    // A cancelled caller has to see its cancellation, not the answer true that the next handler
    // gives for other failures.
    throw;
  } catch (const std::exception&) {
    return true;  // no bus, no authority, an error or an unreadable reply: the prompt decides
  }
}

void DeviceOwnerAuthenticator::authenticate(const std::string& reason,
                                            std::function<void(model::DeviceOwnerDecision)> completion) {
  const auto sentence = MacDeviceOwnerPrompt::shared().reasonSentence(reason);
  try {
    auto bus = connection();
    // The person may take their time: no time-out on the bus.
    bus->callAsync(checkAuthorization(bus->uniqueName(), actionId_, {{"reason", sentence}}, kAllowUserInteraction),
                   std::nullopt, [completion](platform::DBusReply reply) { completion(promptResultOf(reply)); });
  } catch (const std::exception&) {
    completion(model::device_owner::Failed{});
  }
}

}  // namespace vorla::desktop
