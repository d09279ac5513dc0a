#pragma once
// Authority events: the backend announced a change of an account's devices, membership, access
// requests, signed lists, family runner, runner grants or invitations. The space watcher
// publishes them into the process's one hub; repositories that must refresh collect them.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "platform/async/flow.hpp"
#include "platform/async/shared_stream.hpp"

namespace vorla::space {

enum class AuthorityEventKind { DEVICES, MEMBERSHIP, ACCESS_REQUESTS, LISTS, RUNNER, RUNNER_GRANTS, INVITATIONS };
BOOST_DESCRIBE_ENUM(AuthorityEventKind, DEVICES, MEMBERSHIP, ACCESS_REQUESTS, LISTS, RUNNER, RUNNER_GRANTS,
                    INVITATIONS)

// The wire name ("devices", "access_requests", ...).
std::string_view wireValue(AuthorityEventKind kind);
// Exact, case-sensitive match of a wire name; absent for any other text.
std::optional<AuthorityEventKind> fromWireValue(std::string_view wire);

namespace authority_event {

// The change feed joined (or joined again) its channels: consumers treat it as a change of
// every kind.
struct Joined {
  std::string accountId;
  bool operator==(const Joined&) const = default;
};
BOOST_DESCRIBE_STRUCT(Joined, (), (accountId))

struct Changed {
  std::string accountId;
  std::string spaceId;
  AuthorityEventKind kind = AuthorityEventKind::DEVICES;
  std::int64_t revision = 0;
  bool operator==(const Changed&) const = default;
};
BOOST_DESCRIBE_STRUCT(Changed, (), (accountId, spaceId, kind, revision))

}  // namespace authority_event

// Prints its member: "Joined(accountId=…)" or "Changed(accountId=…, spaceId=…, kind=LISTS, revision=…)".
struct AuthorityEvent {
  std::variant<authority_event::Joined, authority_event::Changed> value;

  const std::string& accountId() const;
  bool operator==(const AuthorityEvent&) const = default;
  std::string toText() const;
};

// The read side of the hub.
class IAuthorityEvents {
 public:
  virtual ~IAuthorityEvents() = default;
  // A hot stream without replay: a collector sees the events published after it started.
  virtual platform::Flow<AuthorityEvent> events() const = 0;
};

class AuthorityEventHub final : public IAuthorityEvents {
 public:
  // `capacity`: events buffered for each collector beyond what it has taken; on overflow the
  // oldest is dropped. The wiring passes 64.
  explicit AuthorityEventHub(std::size_t capacity);

  platform::Flow<AuthorityEvent> events() const override;
  // Never waits, never fails; always true with this overflow policy.
  bool publish(const AuthorityEvent& event);
  // Blocks (cancellably) until `count` collectors are present: what is published earlier is
  // not seen by a collector that starts later.
  void awaitSubscribers(std::size_t count) const;

 private:
  platform::MutableSharedStream<AuthorityEvent> stream_;
};

// A value-less refresh signal.
struct Refresh {
  bool operator==(const Refresh&) const = default;
};
BOOST_DESCRIBE_STRUCT(Refresh, (), ())

// One signal per event of `accountId` that is a Joined, or a Changed of one of `kinds`.
platform::Flow<Refresh> refreshes(const IAuthorityEvents& source, std::string accountId,
                                  std::set<AuthorityEventKind> kinds);

}  // namespace vorla::space
