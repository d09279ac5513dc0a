// The notes repository, with its record stores over the space records and the snapshot it
// keeps in the local conversation cache; the repositories of the member's suggested updates
// and of the connectors' action proposals.
#include <chrono>

#include "platform/async/job.hpp"
#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/note/space_home_records.hpp"
#include "shared/note/space_note_records.hpp"
#include "shared/space/cache/cached_notes.hpp"
#include "shared/space/cache/room_conversation_cache.hpp"
#include "shared/space/space_change_feed.hpp"

namespace vorla::di::runner_wiring {

namespace {

using model::account_access::SpaceReady;

// The notes state kept as the cache's notes document of the account that is ready, or of the
// account whose setup identity is kept while the access has not been evaluated yet. Without the
// local database cache nothing is kept.
class NoteSnapshots final : public note::INoteSnapshots {
 public:
  // Upper limit on how long kept() waits for an owner; after 5000 ms it gives up and reports no
  // snapshot.
  static constexpr std::chrono::milliseconds OWNER_WAIT{5000};

  NoteSnapshots(std::shared_ptr<space::RoomConversationCache> cache, std::shared_ptr<account::IAuthRepo> auth,
                AccessStates access, platform::StateStream<chat::OwnerPtr> keptOwner)
      : cache_(std::move(cache)), auth_(std::move(auth)), access_(std::move(access)), keptOwner_(std::move(keptOwner)) {}

  // The cache call names no account; the owner is worked out on the reading side, in kept().
  void keep(const note::notes_state::Ready& ready) override {
    if (cache_) cache_->putNotes(space::CachedNotes::of(ready));
  }

  // Works in three steps: wait for an owner, confirm that the auth repository holds that same
  // account, then read that owner's notes. Failing any step gives nullopt, which a caller can't
  // tell apart from having no snapshot.
  std::optional<note::notes_state::Ready> kept() override {
    if (!cache_) return std::nullopt;
    // Either stream can supply the answer. At a start with the access not evaluated and no kept
    // owner the result is empty; it turns into an owner as soon as the kept one arrives or the
    // access becomes ready, whichever is first.
    auto owners = platform::combine(
        access_.asFlow(), keptOwner_.asFlow(),
        [](const account::AccountAccessStatePtr& access, const chat::OwnerPtr& kept) -> std::optional<SpaceReady> {
          if (!access) return std::nullopt;
          // A ready access wins over the kept owner, which may belong to an earlier state.
          if (const auto* ready = std::get_if<SpaceReady>(&*access)) return *ready;
          const auto* unavailable = std::get_if<model::account_access::Unavailable>(&*access);
          // The kept owner stands in for one reason alone, NOT_EVALUATED. Any other state or
          // reason gives no owner, so a kept identity can't bring back notes once the access has
          // been evaluated and refused. The null test comes first because `unavailable` is
          // dereferenced next.
          if (!unavailable || unavailable->reason != model::AccountAccessUnavailableReason::NOT_EVALUATED || !kept) {
            return std::nullopt;
          }
          if (const auto* keptReady = std::get_if<SpaceReady>(&*kept)) return *keptReady;
          return std::nullopt;
        });
    // The result is an optional inside an optional: the outer one is empty on timeout, the inner
    // one is the owner from the stream.
    const auto found = platform::withTimeoutOrNull(OWNER_WAIT, [&] {
      return platform::first(owners, [](const std::optional<SpaceReady>& owner) { return owner.has_value(); });
    });
    if (!found) return std::nullopt;
    // Both dereferences are covered: the line above excludes a timeout, and the predicate passed
    // to first() accepts nothing but a filled owner.
    const SpaceReady& owner = **found;
    // Guards against an owner that does not match the sign-in: with owner A and held account B, or
    // with no held account, the cache is not read at all.
    const std::optional<std::string> held = auth_->heldAccount();
    if (!held || *held != owner.accountId) return std::nullopt;
    std::optional<space::CachedNotes> notes = cache_->keptNotes(owner);
    if (!notes) return std::nullopt;
    return notes->ready();
  }

 private:
  // Null when makeNoteSnapshots was given no cache or one of another type; keep() and kept() both
  // test for it.
  std::shared_ptr<space::RoomConversationCache> cache_;
  std::shared_ptr<account::IAuthRepo> auth_;
  AccessStates access_;
  platform::StateStream<chat::OwnerPtr> keptOwner_;
};

// Unusable records go to the error reporting beside every other failure.
std::function<void(const platform::IllegalStateError&)> unusableReporter(
    std::function<void(std::exception_ptr)> reporter) {
  return [reporter = std::move(reporter)](const platform::IllegalStateError& unusable) {
    // make_exception_ptr stores a copy of the error, so the reporter may hold on to it after the
    // referenced object is gone.
    reporter(std::make_exception_ptr(unusable));
  };
}

}  // namespace

std::shared_ptr<note::INoteSnapshots> makeNoteSnapshots(std::shared_ptr<space::IConversationCache> cache,
                                                        std::shared_ptr<account::IAuthRepo> auth,
                                                        AccessStates access,
                                                        platform::StateStream<chat::OwnerPtr> keptOwner) {
  // The cast gives null for a null cache and for any implementation other than
  // RoomConversationCache. NoteSnapshots accepts that null, so callers get a working object that
  // keeps nothing.
  return std::make_shared<NoteSnapshots>(std::dynamic_pointer_cast<space::RoomConversationCache>(std::move(cache)),
                                         std::move(auth), std::move(access), std::move(keptOwner));
}

// Gives the repositories their view of the account's spaces at the time of the call. With
// `shownConversations` false, as the suggested updates and action proposals pass it, the
// conversations map stays empty.
std::optional<note::NoteSpaces> readyNoteSpaces(chat::ConversationListRepo& list, const AccessStates& access,
                                                bool shownConversations) {
  // Signed out, locked or not evaluated yet: no account, so the repositories let go of what
  // they hold. The list refuses its session access then too; a refusal that raced a change of
  // the access counts the same.
  if (!readyAccountId(access)) return std::nullopt;
  // Declared outside the try block because the code after it reads the session.
  space::ConversationHistoryAccess session;
  try {
    session = list.sessionAccess();
  } catch (...) {
    // Cancellation has to travel on, and an error while the account is still ready is a real
    // failure, so both are rethrown. If the access was ready at the first check but locked by the
    // time the list refused, the second readyAccountId is empty and the result is nullopt.
    if (platform::isCurrentJobCancelled() || readyAccountId(access)) throw;
    return std::nullopt;
  }
  note::NoteSpaces spaces{session.accountId, session.personalSpaceId, session.familyId, {}};
  if (!shownConversations) return spaces;
  if (std::optional<space::WatchedSpace> watched = list.watchedSpaces()) {
    for (const auto& [spaceId, shown] : watched->shown) {
      // operator[] creates the entry even when a space shows nothing. With s1 showing c1 and c2
      // and s2 showing none, the map becomes s1 with {c1, c2} and s2 with an empty set; the
      // revisions are left out.
      std::set<std::string>& conversations = spaces.conversations[spaceId];
      for (const auto& [conversationId, revisions] : shown) conversations.insert(conversationId);
    }
  }
  return spaces;
}

std::shared_ptr<note::NoteRepo> makeNoteRepo(Container& c) {
  auto list = c.get<chat::ConversationListRepo>();
  auto metadata = c.get<space::ConversationMetadataStore>();
  // Copied and not moved further down, because both the home records and `onFailure` report
  // through it.
  auto reporter = captureException(c.get<::lumar::IErrorReportingService>());
  // One reader serves both the note records and the home records.
  auto reader = c.get<space::SpaceRecordReader>();
  auto records = std::make_shared<note::SpaceNoteRecords>(reader, c.get<space::SpaceRecordWriter>());
  auto crypto = c.get<encryption::ICryptoBox>();
  AccessStates access = accessStates(c);
  // The account's spaces with the conversations the list shows in each.
  auto spaces = [list, access] { return readyNoteSpaces(*list, access, true); };
  platform::Scope scope = childScope(c);
  // The feed built here is compared with null and then dropped; what the repository learns is
  // whether the backend client can supply a realtime feed.
  const bool announced = space::RealtimeSpaceChangeFeed::fromClient(c.get<platform::BackendClient>()) != nullptr;
  // The metadata store takes a vector; since it is filled from a set, the ids arrive sorted and
  // without duplicates.
  auto linkNotes = [metadata](const std::string& accountId, const std::string& spaceId,
                              const std::string& conversationId, const std::set<std::string>& noteIds) {
    metadata->linkNotes(accountId, spaceId, conversationId, std::vector<std::string>(noteIds.begin(), noteIds.end()));
  };
  // The kept owner is the one the conversation list follows, not a second lookup of it.
  auto snapshots = makeNoteSnapshots(c.get<space::IConversationCache>(), c.get<account::IAuthRepo>(), access,
                                     list->keptOwners());
  auto homes = std::make_shared<note::SpaceHomeRecords>(reader, unusableReporter(reporter));
  // `intervalMs` is given in milliseconds, so 30000 is half a minute. `reporter` and `scope` are
  // passed as copies, the other objects are moved in.
  auto repo = std::make_shared<note::NoteRepo>(note::NoteRepo::Collaborators{.records = std::move(records),
                                                                             .crypto = std::move(crypto),
                                                                             .spaces = std::move(spaces),
                                                                             .scope = scope,
                                                                             .announced = announced,
                                                                             .linkNotes = std::move(linkNotes),
                                                                             .onFailure = reporter,
                                                                             .intervalMs = 30000,
                                                                             .snapshots = std::move(snapshots),
                                                                             .homes = std::move(homes)});
  repo->followRefreshes(*c.get<account::IAccountRefresh>());
  return repo;
}

std::shared_ptr<note::SuggestedUpdateRepo> makeSuggestedUpdateRepo(Container& c) {
  auto reporter = captureException(c.get<::lumar::IErrorReportingService>());
  auto list = c.get<chat::ConversationListRepo>();
  auto records = std::make_shared<note::SpaceSuggestedUpdateRecords>(c.get<space::SpaceRecordReader>(),
                                                                     c.get<space::SpaceRecordWriter>());
  auto notes = c.get<note::INoteRepo>();
  auto crypto = c.get<encryption::ICryptoBox>();
  // The init-capture fetches the access stream once, while its value is read at every call.
  // Passing false leaves out the conversations.
  auto spaces = [list, access = accessStates(c)] { return readyNoteSpaces(*list, access, false); };
  auto repo = std::make_shared<note::SuggestedUpdateRepo>(
      note::SuggestedUpdateRepo::Collaborators{.records = std::move(records),
                                               .notes = std::move(notes),
                                               .crypto = std::move(crypto),
                                               .spaces = std::move(spaces),
                                               .scope = childScope(c),
                                               .onFailure = reporter});
  repo->followRefreshes(*c.get<account::IAccountRefresh>());
  return repo;
}

// The proposal records are given a reader and no writer: a decision goes out through `command` to
// the runner instead of being written as a space record here.
std::shared_ptr<note::ActionProposalRepo> makeActionProposalRepo(Container& c) {
  auto reporter = captureException(c.get<::lumar::IErrorReportingService>());
  auto list = c.get<chat::ConversationListRepo>();
  auto records =
      std::make_shared<note::SpaceActionProposalRecords>(c.get<space::SpaceRecordReader>(), unusableReporter(reporter));
  // The runner client is looked up at each decision.
  auto command = [container = &c](const std::string& proposalId, std::int64_t expectedRevision,
                                  runner::RunnerProposalDecision decision) {
    // The expected revision is forwarded as the caller gave it, and the runner client's result is
    // returned unchanged.
    return container->get<runner::RunnerClient>()->actionProposal(proposalId, expectedRevision, decision);
  };
  auto spaces = [list, access = accessStates(c)] { return readyNoteSpaces(*list, access, false); };
  // The reporter is used twice, wrapped for unusable records and plain for the repository's other
  // failures, so both kinds reach the same error reporting service.
  auto repo = std::make_shared<note::ActionProposalRepo>(std::move(records), std::move(command), std::move(spaces),
                                                         childScope(c), reporter);
  repo->followRefreshes(*c.get<account::IAccountRefresh>());
  return repo;
}

}  // namespace vorla::di::runner_wiring
