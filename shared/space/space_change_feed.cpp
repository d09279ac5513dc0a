/*
 * Turns the realtime broadcasts of several spaces into one cold stream of signals. Calling changes
 * only captures its arguments; each collection runs runSubscription, which checks the account,
 * opens the channels, starts listeners, joins, and then waits until a channel or the connection
 * drops. The listeners pass payloads through changedSignal and authoritySignal, which discard what
 * they cannot use. Two deferreds order the start: gate lets broadcasts in after the joins,
 * joinedSent holds them back until Joined is out. At the end the listeners are stopped before the
 * channels are removed.
 */
#include "shared/space/space_change_feed.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "platform/json/readers.hpp"
#include "platform/text/case_and_normalization.hpp"

namespace vorla::space {

namespace {

using platform::OrderedJson;
using platform::RealtimeChannel;
using platform::RealtimeChannelStatus;
using platform::RealtimeConnectionStatus;

// Signals waiting for the consumer; `Joined` waits for room like any other.
constexpr std::size_t kSignalBuffer = 64;

// The pointer refers into payload and is valid only as long as it is; null means the key is
// absent, while a JSON null yields a non-null pointer.
const OrderedJson* member(const OrderedJson& payload, const char* key) {
  auto it = payload.find(key);
  return it == payload.end() ? nullptr : &*it;
}

// A JSON number that is an integer in the signed 64-bit range ("5", 5.0 and 2^63 are not).
std::optional<std::int64_t> revisionOf(const OrderedJson& payload) {
  const auto* revision = member(payload, "revision");
  if (revision == nullptr) return std::nullopt;
  try {
    return platform::readIntegerOnly<std::int64_t>(*revision);
  } catch (const platform::JsonError&) {
    // An unusable number drops this one broadcast; an exception escaping here would end the
    // listener's collection.
    return std::nullopt;
  }
}

std::optional<SpaceChangeSignal> changedSignal(const std::string& spaceId, const std::string& loweredId,
                                               const OrderedJson& payload) {
  const auto* announced = member(payload, "space_id");
  if (announced == nullptr || !announced->is_string()) return std::nullopt;
  // Ids match without regard to case, but the signal carries the caller's spelling: for spaceId
  // "AB", an announced "Ab" gives Changed with "AB". SharedSpaceWatcher looks ids up exactly, so
  // the announced spelling could miss.
  if (platform::toLowerCase(announced->get<std::string>()) != loweredId) return std::nullopt;
  auto revision = revisionOf(payload);
  if (!revision) return std::nullopt;
  return SpaceChangeSignal{space_change_signal::Changed{spaceId, *revision}};
}

// The backend names no space in these: the channel says which space it is.
std::optional<SpaceChangeSignal> authoritySignal(const std::string& spaceId, const OrderedJson& payload) {
  const auto* kindText = member(payload, "kind");
  if (kindText == nullptr || !kindText->is_string()) return std::nullopt;
  auto kind = fromWireValue(kindText->get<std::string>());
  if (!kind) return std::nullopt;
  auto revision = revisionOf(payload);
  // Revisions below 1 are dropped here, whereas changedSignal accepts 0 and negative ones.
  if (!revision || *revision < 1) return std::nullopt;
  return SpaceChangeSignal{space_change_signal::Authority{spaceId, *kind, *revision}};
}

// Keeps the first occurrence and the order: b, a, b becomes b, a. A repeated id would get a second
// pair of listeners.
std::vector<std::string> eachOnce(const std::vector<std::string>& ids) {
  std::vector<std::string> unique;
  std::set<std::string> seen;
  for (const auto& id : ids) {
    if (seen.insert(id).second) unique.push_back(id);
  }
  return unique;
}

using Space = std::pair<std::string, std::shared_ptr<RealtimeChannel>>;

// One collection of the stream.
void runSubscription(platform::BackendClient& client, std::int64_t joinTimeoutMs, const std::string& accountId,
                     const std::vector<std::string>& spaceIds, platform::ProducerScope<SpaceChangeSignal>& out) {
  auto user = client.currentUserOrNull();
  // Checked at each collection, before any channel is opened, since the signed-in account can
  // change after the stream was created.
  if (!user || user->id != accountId) {
    throw platform::IllegalStateError("Space changes are joined only for the signed-in account");
  }
  auto& realtime = *client.realtime();
  std::vector<Space> spaces;
  std::vector<std::shared_ptr<platform::Job>> listeners;
  // The gate opens once every channel is joined, before `Joined` goes out: a broadcast the
  // consumer could have caused after seeing `Joined` is never dropped. What passes the gate
  // waits for `Joined` to have gone out, which stays the first signal.
  platform::CompletableDeferred<void> gate;
  platform::CompletableDeferred<void> joinedSent;

  // Runs on every way out once a channel may exist, and cannot be cancelled. Removal only
  // queues the leave, so it never waits on a socket that is gone.
  auto cleanUp = [&] {
    platform::withNonCancellable([&] {
      // Listeners are cancelled and joined first: they hold a reference to out and collect from
      // the channels, so none may still run when the channels go.
      for (const auto& listener : listeners) {
        listener->cancel("Space change subscription ended");
        listener->joinNonCancellable();
      }
      for (const auto& space : spaces) {
        try {
          realtime.remove(space.second);
        } catch (const std::exception&) {
          // A channel that cannot be removed is gone with its client.
        }
      }
    });
  };

  try {
    platform::RealtimeChannelOptions options;
    options.isPrivate = true;
    options.broadcastAck = false;
    options.broadcastSelf = false;
    options.presenceEnabled = false;
    options.presenceKey = "";
    for (const auto& id : spaceIds) {
      // The topic uses the lowercase id, "space:ab" for "AB", while the pair keeps the caller's
      // spelling for the signals.
      spaces.emplace_back(id, realtime.channel(std::string(RealtimeSpaceChangeFeed::TOPIC_PREFIX) +
                                                   platform::toLowerCase(id),
                                               options));
    }

    // Each channel gets two listeners, one per event; awaitBroadcastCollectors(2) below counts on
    // that, so a further listener needs a higher number there.
    for (const auto& [id, channel] : spaces) {
      auto lowered = platform::toLowerCase(id);
      listeners.push_back(out.launch([&out, gate, joinedSent, channel = channel, id = id, lowered] {
        channel->broadcasts(std::string(RealtimeSpaceChangeFeed::EVENT)).collect([&](const OrderedJson& payload) {
          // Dropping early broadcasts loses nothing for a consumer that lists every space on
          // Joined, as SharedSpaceWatcher does.
          if (!gate.isCompleted()) return;
          if (auto signal = changedSignal(id, lowered, payload)) {
            joinedSent.await();
            out.send(*signal);
          }
        });
      }));
      listeners.push_back(out.launch([&out, gate, joinedSent, channel = channel, id = id] {
        channel->broadcasts(std::string(RealtimeSpaceChangeFeed::AUTHORITY_EVENT))
            .collect([&](const OrderedJson& payload) {
              if (!gate.isCompleted()) return;
              if (auto signal = authoritySignal(id, payload)) {
                joinedSent.await();
                out.send(*signal);
              }
            });
      }));
    }
    // The listeners are collecting before any join goes out.
    for (const auto& space : spaces) space.second->awaitBroadcastCollectors(2);

    // All joins are requested before the first wait, so joinTimeoutMs limits them together, not
    // one by one.
    for (const auto& space : spaces) space.second->subscribe();
    auto joined = platform::withTimeoutOrNull(std::chrono::milliseconds(joinTimeoutMs), [&] {
      for (const auto& space : spaces) {
        space.second->status().waitUntil([](RealtimeChannelStatus s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
      }
    });
    if (!joined) throw platform::IllegalStateError("Space change topics were not joined");

    gate.complete();
    out.send(SpaceChangeSignal{space_change_signal::Joined{}});
    joinedSent.complete();

    std::vector<platform::Flow<bool>> upStates;
    for (const auto& space : spaces) {
      upStates.push_back(platform::map(space.second->status().asFlow(),
                                       [](RealtimeChannelStatus s) { return s == RealtimeChannelStatus::SUBSCRIBED; }));
    }
    upStates.push_back(platform::map(realtime.connectionStatus().asFlow(), [](RealtimeConnectionStatus s) {
      return s == RealtimeConnectionStatus::CONNECTED;
    }));
    // Holds the subscription open. Two spaces give three flags, the last for the connection; the
    // first combination with a false in it, such as true, false, true, ends the wait and so the
    // stream, without an exception.
    platform::collectWhile(platform::combine(std::move(upStates)), [](const std::vector<bool>& up) {
      return std::all_of(up.begin(), up.end(), [](bool b) { return b; });
    });
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
}

}  // namespace

std::string SpaceChangeSignal::toText() const { return platform::toText(value); }

std::shared_ptr<RealtimeSpaceChangeFeed> RealtimeSpaceChangeFeed::fromClient(
    const std::shared_ptr<platform::BackendClient>& client) {
  // Tests the condition on which the constructor throws, so a client without realtime is answered
  // here with null.
  if (!client || !client->realtime()) return nullptr;
  return std::make_shared<RealtimeSpaceChangeFeed>(client, JOIN_TIMEOUT_MS);
}

RealtimeSpaceChangeFeed::RealtimeSpaceChangeFeed(std::shared_ptr<platform::BackendClient> client,
                                                 std::int64_t joinTimeoutMs)
    : client_(std::move(client)), joinTimeoutMs_(joinTimeoutMs) {
  if (!client_ || !client_->realtime()) {
    throw platform::IllegalArgumentError("The space change feed needs a backend client with realtime channels");
  }
}

platform::Flow<SpaceChangeSignal> RealtimeSpaceChangeFeed::changes(std::string accountId,
                                                                   std::vector<std::string> spaceIds) const {
  // Local copies let the stream hold the client itself rather than this, so it does not depend on
  // the feed object staying alive.
  auto client = client_;
  auto joinTimeoutMs = joinTimeoutMs_;
  return platform::channelFlow<SpaceChangeSignal>(
      [client, joinTimeoutMs, accountId = std::move(accountId),
       spaceIds = eachOnce(spaceIds)](platform::ProducerScope<SpaceChangeSignal>& out) {
        runSubscription(*client, joinTimeoutMs, accountId, spaceIds, out);
      },
      kSignalBuffer);
}

}  // namespace vorla::space
