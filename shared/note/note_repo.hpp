#pragma once
// The notes of the signed-in account: the personal space and, in a family, the family space,
// read incrementally and published as one state with the account's home record; the state
// kept on the device is shown before the first read; the user's changes are written at the
// revision they saw and folded back into the state at once.
//
// `lock` guards the held records, the home, the linked revisions, the shown snapshot and every
// publication. A refresh holds it across its reads; a write holds it only to fold its record
// in, never while it reads or writes records, asks for the spaces, keeps the snapshot or links
// chats.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/async/channel.hpp"
#include "platform/async/flow.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/note/note_snapshots.hpp"
#include "shared/note/notes_state.hpp"
#include "shared/note/space_home_records.hpp"
#include "shared/note/space_note_records.hpp"

namespace vorla::encryption {
class ICryptoBox;
}

namespace vorla::account {
class IAccountRefresh;
}

namespace vorla::note {

class INoteRepo {
 public:
  virtual ~INoteRepo() = default;
  // Loading until the first read; Ready with the spaces and the notes.
  virtual platform::StateStream<NotesState> state() const = 0;
  // Returns at once; keeps the notes refreshing while `active` is true.
  virtual void follow(platform::Flow<bool> active) = 0;
  // Blocks. Whether the note stored at (spaceId, objectId) has exactly this payload and, when
  // an event is given, this event.
  virtual bool holds(const std::string& spaceId, const std::string& objectId, const NotePayload& payload,
                     const std::optional<Json>& event) = 0;
  // Each blocks and returns the note as written.
  virtual NoteRecord letGo(const NoteRecord& note) = 0;
  // The family copy as stored.
  virtual NoteRecord moveToFamily(const NoteRecord& note, const std::set<std::string>& movedChats) = 0;
  // Blocks. Reads the notes and the home once; raises the first failed read after publishing.
  virtual void refresh() = 0;
  virtual NoteRecord restore(const NoteRecord& note) = 0;
  virtual NoteRecord setPartState(const NoteRecord& note, const std::string& partId, NotePartState state) = 0;
  virtual NoteRecord setPinned(const NoteRecord& note, bool pinned) = 0;
  virtual NoteRecord track(const NoteRecord& note) = 0;
  // Blocks. Writes the note only while it is still at `revision`; false when it moved on.
  virtual bool writeIfUnchanged(const std::string& spaceId, const std::string& objectId, std::int64_t revision,
                                const NotePayload& payload, const std::optional<Json>& event) = 0;
};

class NoteRepo final : public INoteRepo {
 public:
  static constexpr std::int64_t MAX_WAIT_MS = 120000;

  // Blocks: the spaces of the ready account, none while no account is ready.
  using Spaces = std::function<std::optional<NoteSpaces>()>;
  // Blocks: records that a conversation is linked to notes.
  using LinkNotes = std::function<void(const std::string& accountId, const std::string& spaceId,
                                       const std::string& conversationId, const std::set<std::string>& noteIds)>;
  using OnFailure = std::function<void(std::exception_ptr)>;
  using IsRecordChanged = std::function<bool(std::exception_ptr)>;

  // True for an AccountRpcException whose reason is "record_changed".
  static bool recordChanged(std::exception_ptr error);

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<INoteRecords> records;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    Spaces spaces;
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    bool announced = false;
    LinkNotes linkNotes;
    OnFailure onFailure;
    std::int64_t intervalMs = 0;
    std::shared_ptr<INoteSnapshots> snapshots;
    std::shared_ptr<IHomeRecords> homes;
    IsRecordChanged isRecordChanged = recordChanged;
  };

  // Starts the load of the kept snapshot (when there are snapshots) in a child of `scope`;
  // the tasks end with the scope or this repository.
  explicit NoteRepo(Collaborators collaborators);
  ~NoteRepo() override;
  NoteRepo(const NoteRepo&) = delete;
  NoteRepo& operator=(const NoteRepo&) = delete;

  platform::StateStream<NotesState> state() const override { return stateStream_.asStateStream(); }
  void follow(platform::Flow<bool> active) override;
  bool holds(const std::string& spaceId, const std::string& objectId, const NotePayload& payload,
             const std::optional<Json>& event) override;
  NoteRecord letGo(const NoteRecord& note) override;
  NoteRecord moveToFamily(const NoteRecord& note, const std::set<std::string>& movedChats) override;
  void refresh() override;
  NoteRecord restore(const NoteRecord& note) override;
  NoteRecord setPartState(const NoteRecord& note, const std::string& partId, NotePartState state) override;
  NoteRecord setPinned(const NoteRecord& note, bool pinned) override;
  NoteRecord track(const NoteRecord& note) override;
  bool writeIfUnchanged(const std::string& spaceId, const std::string& objectId, std::int64_t revision,
                        const NotePayload& payload, const std::optional<Json>& event) override;

  // Refreshes on the account refresh's repository step: foreground returns and joined feeds.
  void followRefreshes(account::IAccountRefresh& accountRefresh);

  // The object id of a personal note's copy in a family space, the same on every device.
  static std::string familyCopyId(encryption::ICryptoBox& crypto, const std::string& noteId,
                                  const std::string& familySpaceId);

  // A space change was announced: the refresh loop, when it waits for one, reads again. Holds
  // at most one pending signal; never waits.
  platform::Channel<bool> wake{platform::kConflated};

 private:
  using Records = std::map<std::string, NoteRecord>;
  using SpaceRecords = std::map<std::string, Records>;
  struct HeldHome {
    std::string accountId;
    std::optional<std::pair<std::string, std::int64_t>> key;
    std::optional<HomeRecord> home;
  };

  void watch();
  // False on a failure (reported unless it is a cancellation of a task still running).
  bool attempt();
  std::optional<notes_state::Ready> loadKept();
  void showKept(const std::optional<notes_state::Ready>& snapshot);
  void forgetUnlessKept();
  Records readChanges(const NoteSpaces& spaces, const std::string& spaceId, const Records& held);
  std::optional<HomeRecord> readHome(const NoteSpaces& spaces);
  NotesState readState(const NoteSpaces& spaces, const SpaceRecords& prior, const SpaceRecords& changes,
                       const std::optional<HomeRecord>& home, bool failed) const;
  void keep(const notes_state::Ready& ready);
  void link(const NoteSpaces& spaces, const std::vector<NoteRecord>& notes);
  std::map<std::string, std::string> moved(const NoteSpaces& spaces, const std::vector<NoteRecord>& notes) const;

  // Every record of every space in display order: pinned first, greater weight first, then
  // space and object id.
  static std::vector<NoteRecord> ordered(const SpaceRecords& records);
  // With the lock held: publishes the state and notes what a Ready of it shows.
  void publish(NotesState state);
  NoteSpaces readySpaces() const;
  NoteRecord rewrite(const NoteRecord& note, const std::function<NotePayload(NotePayload)>& change);
  void store(const NoteRecord& record);

  std::shared_ptr<INoteRecords> records_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  Spaces spaces_;
  bool announced_;
  LinkNotes linkNotes_;
  OnFailure onFailure_;
  std::int64_t intervalMs_;
  std::shared_ptr<INoteSnapshots> snapshots_;
  std::shared_ptr<IHomeRecords> homes_;
  IsRecordChanged isRecordChanged_;

  platform::MutableStateStream<NotesState> stateStream_{notes_state::Loading{}};
  platform::Mutex lock_;
  // Guarded by lock_.
  std::optional<std::pair<std::string, SpaceRecords>> held_;
  std::optional<HeldHome> heldHome_;
  std::set<std::tuple<std::string, std::string, std::int64_t>> linked_;
  std::optional<std::string> shownKeptAccount_;
  // The spaces and home of the published state while it is a Ready, so that a local update
  // need not copy the notes it replaces.
  std::optional<std::pair<NoteSpaces, std::optional<HomeRecord>>> shownReady_;
  // A read happened or the snapshot was offered: it is never shown (again).
  bool keptSettled_ = false;

  std::optional<platform::Deferred<std::optional<notes_state::Ready>>> keptLoad_;
  std::mutex followMutex_;
  std::shared_ptr<platform::Job> following_;
  platform::Scope tasks_;
};

}  // namespace vorla::note
