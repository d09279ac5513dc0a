#pragma once
// The backend's space-record procedures on the local backend: an in-memory store of sealed
// records and of space-key envelopes per device, answering "record_list",
// "conversation_revisions", "record_get", "envelope_get", "conversation_open" and
// "records_by_ids" for the device of the calling session (else the one registered for the
// calling account), and the writes
// "record_put" and "conversation_delete" after "space_status", each announced as
// "space_changed" on the space's realtime topic when a realtime stand-in is given. Faults are scripted:
// page sizes, truncation, an omitted private record, a reply served for another device,
// extra keys, reordered or repeated records, a misplaced cursor, missing or surplus envelopes,
// and any rewrite of a reply; a hook after each call can change the store in between.
//
// A root deleted through "conversation_delete" is held as a pending deletion under its
// operation id and left out of every read. "conversation_undo_delete" with the same space,
// object and operation restores it at the deletion's revision (announced like a write);
// "conversation_finalize_deletes" drops the space's pending deletions a test marked expired.
//
// "epoch_commit" moves a space's epoch under its expected epoch and revision and keeps the
// committed envelopes for each recipient key's "envelope_get".

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared/family/device/family_device_access.hpp"
#include "shared/space/space_records.hpp"
#include "testing/backend/local_backend.hpp"
#include "testing/realtime/local_realtime.hpp"
#include "testing/state/saved_state.hpp"

namespace vorla::localservices {

// Records, envelopes, space statuses and readers are its saved state.
class SpaceRecordStandIn : public SavedState {
 public:
  // What one account reads with: its device's key id, personal space and family.
  struct Reader {
    std::string deviceKeyId;
    std::string personalSpaceId;
    std::optional<std::string> familyId;
  };

  struct Faults {
    // Largest number of records in a "records_by_ids" reply (cursor set when it stops early).
    std::size_t batchSize = 100;
    // "conversation_open" leaves every message out.
    bool truncateMessages = false;
    // "conversation_open" leaves the private record out.
    bool omitPrivate = false;
    // "conversation_open" names this device instead of the reader's.
    std::optional<family::ServingDevice> servedFor;
    // Every reply object carries an extra key.
    bool extraKeys = false;
    // Batch records in reverse order.
    bool reverseBatch = false;
    // The first batch record twice.
    bool repeatInBatch = false;
    // The cursor names the first record of a batch that stopped early, not the last.
    bool cursorOnFirst = false;
    // The first envelope of every batch left out.
    bool dropEnvelope = false;
    // An envelope added to every batch.
    std::optional<space::DeviceSpaceEnvelope> surplusEnvelope;
  };

  // What "space_status" answers for a space; a space without one is refused with 404.
  struct SpaceStatus {
    bool writable = true;
    std::int64_t epoch = 1;
    std::int64_t authorityRevision = 1;
    nlohmann::ordered_json recipients = nlohmann::ordered_json::array();
  };

  // A deletion waiting for its undo or its finalisation.
  struct PendingDeletion {
    std::string operationId;
    // The root as the deletion wrote it.
    space::EncryptedSpaceRecord record;
    bool expired = false;
  };

  // How "epoch_commit" answers a commit whose expected epoch and revision match: the epoch
  // moves to expected + 1 and each envelope is kept for its key id; or the runner owns the
  // space's epochs (403 "epoch_runner_owned"); or the commit is accepted without moving.
  enum class EpochCommitMode { APPLY, RUNNER_OWNED, ACCEPT_UNMOVED };

  // Registers the twelve procedures on backend; writes are announced on realtime when given
  // (it must outlive this object).
  explicit SpaceRecordStandIn(LocalBackend& backend, LocalRealtime* realtime = nullptr);
  // Its answers are written on the server's threads: the teardown takes the lock, so it is
  // ordered after the last of them (a reply read from a socket orders nothing for the tools).
  ~SpaceRecordStandIn() override;

  void spaceStatus(const std::string& spaceId, SpaceStatus status);
  // The stored record of the space and object, if any.
  std::optional<space::EncryptedSpaceRecord> stored(const std::string& spaceId, const std::string& objectId) const;
  // The stored records of the space of one kind without a parent, in the order they were first
  // stored.
  std::vector<space::EncryptedSpaceRecord> storedOfKind(const std::string& spaceId, std::int32_t kind) const;

  void reader(const std::string& accountId, Reader reader);
  // The reader registered for the account, if any.
  std::optional<Reader> readerOf(const std::string& accountId) const;
  // The reader of one signed-in device of the account, the one of its session: the calls of
  // that session read with it, any other call of the account with the account's reader.
  void sessionReader(const std::string& accountId, const std::string& sessionId, Reader reader);
  // The session's reader if it has one, else the account's.
  std::optional<Reader> readerOf(const std::string& accountId, const std::string& sessionId) const;
  // Every reader of the account reads the family's space from now on (nothing without a reader).
  void joinFamily(const std::string& accountId, const std::string& familyId);
  // No reader of the account reads a family's space any more.
  void leaveFamily(const std::string& accountId);
  // The space's authority data of `kind` ("membership", say) changed: with `moves`, a space with
  // a status goes on to its next authority revision; then "authority_changed" with the kind and
  // that revision (at least 1) goes out on the space's realtime topic.
  void authorityChanged(const std::string& spaceId, const std::string& kind, bool moves);
  void put(const space::EncryptedSpaceRecord& record);
  // A write the host makes itself (the runner's records), checked and announced as
  // "record_put" is: the record, sealed for revision expectedRevision + 1, is stored when the
  // stored one is at expectedRevision (0: none yet). Its revision, or none when the revisions
  // differ.
  std::optional<std::int64_t> putAt(const space::EncryptedSpaceRecord& record, std::int64_t expectedRevision);
  // A record the host moves into this space from another (a conversation moved to the family),
  // at the revision its record goes on from there: stored and announced when the space has no
  // record of that id; its revision, or none.
  std::optional<std::int64_t> putMoved(const space::EncryptedSpaceRecord& record);
  // Takes a record out as the host does (a conversation it moved elsewhere), announced as a
  // write is; nothing for a record it does not have.
  void remove(const std::string& spaceId, const std::string& objectId);
  // Several writes and removals the host makes as one step (a conversation moved from one space
  // to another): while a batch is open the saved state waits, so that it holds all of the step
  // or none of it. The host opens one, makes its writes and removals, then lets it go.
  class Batch {
   public:
    explicit Batch(SpaceRecordStandIn& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    SpaceRecordStandIn& store_;
  };
  void putEnvelope(const space::DeviceSpaceEnvelope& envelope);
  // What "space_status" answers for the space, if anything.
  std::optional<SpaceStatus> statusOf(const std::string& spaceId) const;
  // The space's envelopes for one key, by ascending epoch.
  std::vector<space::DeviceSpaceEnvelope> envelopesFor(const std::string& spaceId, const std::string& keyId) const;

  // The deletions not undone or finalised yet, in the order they were made.
  std::vector<PendingDeletion> pendingDeletions() const;
  // Marks the deletion of that operation as expired, so that the next finalisation of its
  // space drops it; false when no such deletion is pending.
  bool expire(const std::string& operationId);


  nlohmann::ordered_json saveState() const override;
  void loadState(const nlohmann::ordered_json& state) override;

  void setFaults(Faults faults);
  void setEpochCommitMode(EpochCommitMode mode);
  // The "p_operation_id" of every epoch commit applied, in order.
  std::vector<std::string> epochOperations() const;
  // Changes the JSON reply of one procedure before it is sent.
  void rewrite(const std::string& procedure, std::function<void(nlohmann::ordered_json&)> edit);
  // Runs after every call of the procedure, once its reply is made.
  void afterCall(const std::string& procedure, std::function<void()> hook);

  // The parameters each call of a procedure carried, in order.
  std::vector<nlohmann::ordered_json> calls(const std::string& procedure) const;

 private:
  using Json = nlohmann::ordered_json;

  Reply answer(const std::string& procedure, const BackendCall& call,
               const std::function<Json(const Reader&, const std::string&, const Json&)>& handle);
  Json recordList(const Json& p) const;
  Json conversationRevisions(const Json& p) const;
  Json recordGet(const Json& p) const;
  Json envelopeGet(const Reader& reader, const Json& p) const;
  Json conversationOpen(const Reader& reader, const std::string& accountId, const Json& p) const;
  Json recordsByIds(const Reader& reader, const Json& p) const;
  Json spaceStatusOf(const Json& p) const;
  // "epoch_commit": 409 "epoch_changed" unless the expected epoch and revision are the space's.
  Json epochCommit(const Json& p);
  // "record_put" and "conversation_delete": the expected revisions checked, the record stored
  // at the next revision and its announcement queued.
  Json write(const std::string& accountId, const Json& p, bool deletion);
  Json undoDelete(const Json& p);
  Json finalizeDeletes(const Json& p);
  Json envelopesFor(const Reader& reader, const std::vector<space::EncryptedSpaceRecord>& records) const;
  std::optional<space::EncryptedSpaceRecord> find(const std::string& spaceId, const std::string& objectId) const;

  // A refusal with the backend's status and {"message": message}.
  struct Refusal {
    int status;
    std::string message;
  };
  // The broadcast a write queued, sent once the store's lock is released: (space, revision).
  struct Announcement {
    std::string spaceId;
    std::int64_t revision;
  };
  // Broadcasts a queued write once the store's lock is released.
  void announce(const std::optional<Announcement>& announcement);

  LocalRealtime* realtime_;
  mutable std::mutex mutex_;
  // Batches open now; `saveState` waits until none is.
  int openBatches_ = 0;
  mutable std::condition_variable batchesClosed_;
  std::map<std::string, SpaceStatus> statuses_;
  std::optional<Announcement> announcement_;
  std::map<std::string, Reader> readers_;
  std::map<std::pair<std::string, std::string>, Reader> sessionReaders_;  // by account, session
  std::vector<space::EncryptedSpaceRecord> records_;
  std::vector<PendingDeletion> pending_;
  std::map<std::tuple<std::string, std::int64_t, std::string>, space::DeviceSpaceEnvelope> envelopes_;
  Faults faults_;
  EpochCommitMode epochMode_ = EpochCommitMode::APPLY;
  std::vector<std::string> epochOperations_;
  std::map<std::string, std::function<void(Json&)>> rewrites_;
  std::map<std::string, std::function<void()>> hooks_;
  std::map<std::string, std::vector<Json>> calls_;
};

}  // namespace vorla::localservices
