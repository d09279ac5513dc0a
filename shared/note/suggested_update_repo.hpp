#pragma once
// The suggested updates of the signed-in account's personal space: read incrementally, the
// open ones published sorted by object id, and applied or dismissed by the member. Applying
// writes the preview into the family note while the note is still at the suggestion's base
// revision (or finds it already there); a note that moved on gets the suggestion's change as a
// shared change in the family space instead, at an id every device derives alike. Either way
// the suggestion is then written back APPLIED; dismissing writes it back DISMISSED.
//
// `lock` guards the held records and every publication; a refresh holds it across its listing
// and reads, never a note, shared-change or suggestion write. The spaces a refresh started
// with are kept atomically before the lock is taken, so `onCommit` reads them without it.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/channel.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/shared_cell.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/note/note_repo.hpp"
#include "shared/note/notes_state.hpp"
#include "shared/note/shared_change_codec.hpp"
#include "shared/note/suggested_update_codec.hpp"

namespace vorla::encryption {
class ICryptoBox;
}

namespace vorla::space {
class SpaceRecordReader;
class SpaceRecordWriter;
}  // namespace vorla::space

namespace vorla::account {
class IAccountRefresh;
}

namespace vorla::note {

class ISuggestedUpdateRecords {
 public:
  virtual ~ISuggestedUpdateRecords() = default;
  // Blocks. Writes the shared change as a new record (expected revision 0).
  virtual void createSharedChange(const std::string& accountId, const std::string& spaceId,
                                  const std::string& objectId, const SharedChangePayload& payload) = 0;
  // Blocks. The suggestions of objectIds that exist and could be read, in that order.
  virtual std::vector<SuggestedUpdateRecord> read(const std::string& accountId, const std::string& spaceId,
                                                  const std::vector<std::string>& objectIds) = 0;
  // Blocks. Object id to revision of every suggestion of the space.
  virtual std::map<std::string, std::int64_t> revisions(const std::string& accountId, const std::string& spaceId) = 0;
  // Blocks. Writes the suggestion at expectedRevision + 1.
  virtual void write(const std::string& accountId, const std::string& spaceId, const std::string& objectId,
                     std::int64_t expectedRevision, const SuggestedUpdatePayload& payload) = 0;
};

// Over the space records. A record the reader cannot fetch, open, verify or decode is left out
// and reported by the reader.
class SpaceSuggestedUpdateRecords final : public ISuggestedUpdateRecords {
 public:
  static constexpr int MAX_PAGES = 50;

  SpaceSuggestedUpdateRecords(std::shared_ptr<space::SpaceRecordReader> reader,
                              std::shared_ptr<space::SpaceRecordWriter> writer);

  void createSharedChange(const std::string& accountId, const std::string& spaceId, const std::string& objectId,
                          const SharedChangePayload& payload) override;
  std::vector<SuggestedUpdateRecord> read(const std::string& accountId, const std::string& spaceId,
                                          const std::vector<std::string>& objectIds) override;
  // IllegalStateError "Too many suggested updates" when a 51st page would be needed.
  std::map<std::string, std::int64_t> revisions(const std::string& accountId, const std::string& spaceId) override;
  void write(const std::string& accountId, const std::string& spaceId, const std::string& objectId,
             std::int64_t expectedRevision, const SuggestedUpdatePayload& payload) override;

 private:
  std::shared_ptr<space::SpaceRecordReader> reader_;
  std::shared_ptr<space::SpaceRecordWriter> writer_;
};

class ISuggestedUpdateRepo {
 public:
  virtual ~ISuggestedUpdateRepo() = default;
  // No account and nothing open until a refresh read an account.
  virtual platform::StateStream<SuggestedUpdates> state() const = 0;
  // Each blocks and raises what stopped it; the state is unchanged then.
  virtual SuggestionApplied apply(const SuggestedUpdateRecord& update) = 0;
  virtual void dismiss(const SuggestedUpdateRecord& update) = 0;
  virtual void refresh() = 0;
};

class SuggestedUpdateRepo final : public ISuggestedUpdateRepo {
 public:
  // Blocks: the spaces of the ready account, none while no account is ready.
  using Spaces = std::function<std::optional<NoteSpaces>()>;
  using OnFailure = std::function<void(std::exception_ptr)>;
  using IsRecordChanged = std::function<bool(std::exception_ptr)>;

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<ISuggestedUpdateRecords> records;
    std::shared_ptr<INoteRepo> notes;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    Spaces spaces;
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    OnFailure onFailure;
    IsRecordChanged isRecordChanged = NoteRepo::recordChanged;
  };

  // The refresh loop runs in a child of `scope` until the scope ends or this is destroyed.
  explicit SuggestedUpdateRepo(Collaborators collaborators);
  ~SuggestedUpdateRepo() override;
  SuggestedUpdateRepo(const SuggestedUpdateRepo&) = delete;
  SuggestedUpdateRepo& operator=(const SuggestedUpdateRepo&) = delete;

  platform::StateStream<SuggestedUpdates> state() const override { return stateStream_.asStateStream(); }
  // IllegalArgumentError "No account is ready", "Suggested update is not in this account's
  // personal space", "No family to apply the change to", "Suggested update is for another
  // family"; IllegalStateError "Suggested update holds content this build does not read",
  // "Suggested update is not open", "Suggested update is no longer open".
  SuggestionApplied apply(const SuggestedUpdateRecord& update) override;
  // The errors of apply that do not concern the family or an open state.
  void dismiss(const SuggestedUpdateRecord& update) override;
  void refresh() override;

  // Refreshes on the account refresh's repository step: foreground returns and joined feeds.
  void followRefreshes(account::IAccountRefresh& refresh);
  // A change signal of a watched space: signals a refresh unless it is another space of the
  // account the last refresh read. Never waits, never raises.
  void onCommit(const std::string& accountId, const std::string& spaceId);

  // The id of the shared change that applying `suggestionId` to that family posts.
  static std::string sharedChangeId(encryption::ICryptoBox& crypto, const std::string& suggestionId,
                                    const std::string& familySpaceId);

 private:
  using Records = std::map<std::string, SuggestedUpdateRecord>;

  // A signalled refresh: ordinary failures go to onFailure.
  void attempt();
  // With the lock held.
  void publish(const std::string& accountId, Records records);
  // With the lock taken here: publishes the held records of the account with `change` made.
  void publishHeld(const std::string& accountId, const std::function<void(Records&)>& change);
  NoteSpaces requireOwn(const SuggestedUpdateRecord& update);
  void requireOpen(const NoteSpaces& spaces, const SuggestedUpdateRecord& update);
  std::optional<SuggestedUpdateRecord> readOne(const NoteSpaces& spaces, const std::string& objectId);
  void shareChange(const std::string& accountId, const std::string& familySpaceId,
                   const SuggestedUpdateRecord& update);
  void mark(const NoteSpaces& spaces, const SuggestedUpdateRecord& update, SuggestedUpdateState state);
  SuggestedUpdateRecord write(const NoteSpaces& spaces, const SuggestedUpdateRecord& update,
                              SuggestedUpdateState state);
  // An ordinary failure that isRecordChanged accepts; a cancellation propagates.
  bool changedMeanwhile(const std::exception_ptr& failure) const;

  std::shared_ptr<ISuggestedUpdateRecords> records_;
  std::shared_ptr<INoteRepo> notes_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  Spaces spaces_;
  OnFailure onFailure_;
  IsRecordChanged isRecordChanged_;

  platform::MutableStateStream<SuggestedUpdates> stateStream_{SuggestedUpdates{}};
  platform::Mutex lock_;
  // Guarded by lock_: every record last read for one account, whatever its state.
  std::optional<std::pair<std::string, Records>> held_;
  platform::SharedCell<const NoteSpaces> loaded_;
  platform::Channel<bool> wake_{platform::kConflated};
  platform::Scope tasks_;
};

}  // namespace vorla::note
