#pragma once
// The shared space watcher: while the app is in the foreground and the account's spaces are
// ready, follows the realtime change feed of the spaces the conversation list shows (or polls
// without one), lists the conversation revisions of the spaces that changed and tells the chat
// and conversation-list services what moved. The device's own writes are remembered so that
// their echo is not taken for a change made elsewhere.

#include <boost/describe.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/shared_cell.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/ordered_map.hpp"
#include "shared/space/authority_events.hpp"
#include "shared/space/own_writes.hpp"
#include "shared/space/space_change_feed.hpp"

namespace vorla::space {

// One remembered own write; `sequence` is the number handed out when it was noted (1 first).
struct NotedWrite {
  std::int64_t sequence = 0;
  std::string accountId;
  OwnWrite write;

  bool operator==(const NotedWrite&) const = default;
};
BOOST_DESCRIBE_STRUCT(NotedWrite, (), (sequence, accountId, write))

// The own-write memory: the last sequence handed out (never decreasing) and at most
// MAX_WRITES writes, oldest first.
struct OwnWrites {
  static constexpr std::size_t MAX_WRITES = 64;
  std::int64_t sequence = 0;
  std::vector<NotedWrite> writes;

  bool operator==(const OwnWrites&) const = default;
};
BOOST_DESCRIBE_STRUCT(OwnWrites, (), (sequence, writes))

// One feed subscription: the account and the spaces it follows.
struct SubscribedSpaces {
  std::string accountId;
  std::set<std::string> spaceIds;

  bool operator==(const SubscribedSpaces&) const = default;
};
BOOST_DESCRIBE_STRUCT(SubscribedSpaces, (), (accountId, spaceIds))

// Ends a feed subscription after a failed listing pass; its cause is the pass's failure and its
// message that failure's text form. Never reported.
class ListingFailed : public platform::Error {
 public:
  explicit ListingFailed(std::exception_ptr failure);
};

class SharedSpaceWatcher {
 public:
  static constexpr std::int64_t INTERVAL_MS = 3000;
  static constexpr std::int64_t MAX_BACKOFF_MS = 30000;

  // Conversation id to revisions, of one space or merged over several.
  using Revisions = platform::OrderedMap<std::string, ConversationRevisions>;
  // Space id to the revisions of its conversations.
  using Listing = platform::OrderedMap<std::string, Revisions>;
  using Target = std::function<std::optional<WatchedSpace>()>;
  using Directory = std::function<Revisions(const std::string& accountId, const std::string& spaceId)>;
  using ConversationChanged = std::function<void(const std::string& conversationId, std::int64_t root)>;
  using SpaceChanged = std::function<void(const Listing& listing)>;
  using OnFailure = std::function<void(std::exception_ptr)>;
  using OnAuthority = std::function<void(const AuthorityEvent&)>;
  using OnCommit = std::function<void(const std::string& accountId, const std::string& spaceId)>;
  // Space ids, or absent for every watched space.
  using Only = std::optional<std::set<std::string>>;

  // Everything it is built from, by name; the watcher stores them and starts nothing.
  struct Collaborators {
    Target target;
    Directory directory;
    ConversationChanged onConversationChanged;
    SpaceChanged onSpaceChanged;
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    // Null: the watcher polls.
    std::shared_ptr<const SpaceChangeFeed> feed;
    OnFailure onFailure;
    OnAuthority onAuthority;
    OnCommit onCommit;
    std::int64_t intervalMs = INTERVAL_MS;
    std::int64_t maxBackoffMs = MAX_BACKOFF_MS;
  };

  explicit SharedSpaceWatcher(Collaborators collaborators);
  SharedSpaceWatcher(const SharedSpaceWatcher&) = delete;
  SharedSpaceWatcher& operator=(const SharedSpaceWatcher&) = delete;

  // Replaces the earlier following (cancelled, and joined by the new task before it starts any
  // work) by a task in the scope that follows `active`: while true, polls or follows the feed.
  // Returns at once.
  void follow(platform::Flow<bool> active);

  // Remembers an own write; callable from any thread.
  void noteOwnWrite(const std::string& accountId, const OwnWrite& write);

  // One listing pass over the watched spaces (`only`: the spaces to list; the others reuse the
  // revisions known from the last pass). Blocks; throws the pass's failure.
  void listAndRefresh(const WatchedSpace& watched, const Only& only);
  // Calls back the listeners for a pass whose views differ; throws the first failure.
  void refresh(const Revisions& current, const Revisions& previous, const Listing& listing);
  // `revisions` with the writes of `spaceId` applied, oldest first.
  static Revisions applyOwnWrites(const Revisions& revisions, const std::vector<NotedWrite>& writes,
                                  const std::string& spaceId);

  // One guarded pass: the pass's failure, or null. The task's own cancellation propagates.
  std::exception_ptr tick(const Only& only);

  OwnWrites ownWrites() const { return *notedWrites_.load(); }
  const std::shared_ptr<const SpaceChangeFeed>& feed() const { return feed_; }
  std::int64_t intervalMs() const { return intervalMs_; }
  std::int64_t maxBackoffMs() const { return maxBackoffMs_; }
  std::optional<std::pair<std::string, Listing>> lastListing() const;

 private:
  class Backoff;
  // onConversationChanged for each (conversation, root) of `advanced`, then onSpaceChanged;
  // throws the first failure of the former after the latter.
  void callBack(const std::vector<std::pair<std::string_view, std::int64_t>>& advanced, const Listing& listing);
  void followActive(const platform::Flow<bool>& active);
  void poll();
  void subscribe(const SubscribedSpaces& spaces);
  std::exception_ptr followFeed(const SubscribedSpaces& spaces);
  platform::Flow<std::optional<SubscribedSpaces>> subscriptions() const;

  Target target_;
  Directory directory_;
  ConversationChanged onConversationChanged_;
  SpaceChanged onSpaceChanged_;
  platform::Scope scope_;
  std::shared_ptr<const SpaceChangeFeed> feed_;
  OnFailure onFailure_;
  OnAuthority onAuthority_;
  OnCommit onCommit_;
  std::int64_t intervalMs_;
  std::int64_t maxBackoffMs_;

  std::mutex followMutex_;
  std::shared_ptr<platform::Job> followJob_;
  // Written only by the pass (passes never overlap); the lock serves readers elsewhere. Shared,
  // so that a pass reads the known revisions without copying them.
  mutable std::mutex listingMutex_;
  std::optional<std::pair<std::string, std::shared_ptr<const Listing>>> lastListing_;
  platform::SharedCell<const OwnWrites> notedWrites_;
};

}  // namespace vorla::space
