#pragma once
// The realtime change stream of a set of spaces: one private broadcast channel per space,
// joined on behalf of the signed-in account; first `Joined` once every channel is joined, then
// a `Changed` per usable "space_changed" broadcast and an `Authority` per usable
// "authority_changed" broadcast. The stream ends by itself, without a failure, as soon as a
// channel or the connection is no longer up: the consumer catches up by listing and collects
// it again.

#include <boost/describe.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/backend/backend_client.hpp"
#include "shared/space/authority_events.hpp"

namespace vorla::space {

namespace space_change_signal {

// Every channel of the subscription is joined: from now on every usable broadcast is a signal.
struct Joined {
  bool operator==(const Joined&) const = default;
};
BOOST_DESCRIBE_STRUCT(Joined, (), ())

// A record of the space was written; `spaceId` is the consumer's spelling.
struct Changed {
  std::string spaceId;
  std::int64_t revision = 0;
  bool operator==(const Changed&) const = default;
};
BOOST_DESCRIBE_STRUCT(Changed, (), (spaceId, revision))

// The space's authority data of this kind changed (`revision` at least 1).
struct Authority {
  std::string spaceId;
  AuthorityEventKind kind = AuthorityEventKind::DEVICES;
  std::int64_t revision = 1;
  bool operator==(const Authority&) const = default;
};
BOOST_DESCRIBE_STRUCT(Authority, (), (spaceId, kind, revision))

}  // namespace space_change_signal

// Prints its member: "Joined", "Changed(spaceId=…, revision=…)" or
// "Authority(spaceId=…, kind=RUNNER_GRANTS, revision=…)".
struct SpaceChangeSignal {
  std::variant<space_change_signal::Joined, space_change_signal::Changed, space_change_signal::Authority> value;

  bool operator==(const SpaceChangeSignal&) const = default;
  std::string toText() const;
};

class SpaceChangeFeed {
 public:
  virtual ~SpaceChangeFeed() = default;
  // A cold stream: each collection joins the channels of `spaceIds` (in the given order, each
  // id once) for `accountId`, which must be the signed-in account, and removes them when it
  // ends, however it ends.
  virtual platform::Flow<SpaceChangeSignal> changes(std::string accountId, std::vector<std::string> spaceIds) const = 0;
};

class RealtimeSpaceChangeFeed final : public SpaceChangeFeed {
 public:
  static constexpr std::string_view TOPIC_PREFIX = "space:";
  static constexpr std::string_view EVENT = "space_changed";
  static constexpr std::string_view AUTHORITY_EVENT = "authority_changed";
  static constexpr std::int64_t JOIN_TIMEOUT_MS = 10000;

  // A feed over `client` with JOIN_TIMEOUT_MS, or null when the client carries no realtime
  // channels (the consumer then polls).
  static std::shared_ptr<RealtimeSpaceChangeFeed> fromClient(const std::shared_ptr<platform::BackendClient>& client);

  // Throws IllegalArgumentError when the client carries no realtime channels.
  RealtimeSpaceChangeFeed(std::shared_ptr<platform::BackendClient> client, std::int64_t joinTimeoutMs);

  platform::Flow<SpaceChangeSignal> changes(std::string accountId, std::vector<std::string> spaceIds) const override;

  const std::shared_ptr<platform::BackendClient>& client() const { return client_; }
  std::int64_t joinTimeoutMs() const { return joinTimeoutMs_; }

 private:
  std::shared_ptr<platform::BackendClient> client_;
  std::int64_t joinTimeoutMs_;
};

}  // namespace vorla::space
