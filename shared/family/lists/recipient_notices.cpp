/*
 * Builds notices with repeatable ids and keeps each account's notices as one JSON text in the
 * secure storage. A change reads the whole record, edits the copy in memory and writes it all
 * back, so these steps have to share one hold of the account's lock. Neither read() nor write()
 * takes that lock; their callers do. Ageing and the cap are applied only in write(), so an
 * operation that finds nothing to change leaves old entries where they are.
 */
#include "shared/family/lists/recipient_notices.hpp"

#include <algorithm>

#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "platform/json/strict_parse.hpp"
#include "platform/time/clock.hpp"
#include "shared/family/lists/stored_values.hpp"
#include "shared/model/codec/value_codecs.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

using platform::OrderedJson;

// The sort is stable because put() gives a whole batch one time: notices with equal times keep the
// order they were given in.
void newestFirst(std::vector<RecipientNotice>& notices) {
  std::stable_sort(notices.begin(), notices.end(),
                   [](const RecipientNotice& a, const RecipientNotice& b) { return a.observedAtMs > b.observedAtMs; });
}

template <class T>
OrderedJson orNull(const std::optional<T>& value) {
  // An absent value becomes an explicit null, so each entry has the same keys whatever is set.
  return value ? OrderedJson(*value) : OrderedJson();
}

// These keys are the stored format and read() looks up the same names, so a key must change in
// both places. The change is stored by name, which leaves the order of the enum free to change.
OrderedJson entryJson(const RecipientNotice& notice) {
  OrderedJson entry = OrderedJson::object();
  entry["id"] = notice.id;
  entry["change"] = wireName(notice.change);
  entry["list_kind"] = orNull(notice.listKind);
  entry["list_id"] = orNull(notice.listId);
  entry["incarnation"] = orNull(notice.incarnation);
  entry["seq"] = orNull(notice.seq);
  entry["subject_account"] = orNull(notice.subjectAccount);
  entry["subject_key_id"] = orNull(notice.subjectKeyId);
  entry["signer_account"] = orNull(notice.signerAccount);
  entry["signer_key_id"] = orNull(notice.signerKeyId);
  entry["inviter_account"] = orNull(notice.inviterAccount);
  entry["signed_with_recovery"] = notice.signedWithRecovery;
  entry["agent_spaces"] = orNull(notice.agentSpaces);
  entry["observed_at_ms"] = notice.observedAtMs;
  entry["seen"] = notice.seen;
  entry["toasted"] = notice.toasted;
  return entry;
}

std::optional<std::int32_t> narrowed(const std::optional<std::int64_t>& value) {
  if (!value) return std::nullopt;
  // Keeps the low 32 bits and does not fail on a larger number: 4294967297 becomes 1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*value)));
}

}  // namespace

std::string wireName(NoticeChange change) { return model::codec::LowerCaseEnumCodec<NoticeChange>::wireName(change); }

std::optional<NoticeChange> noticeChangeOf(std::string_view name) {
  return model::codec::LowerCaseEnumCodec<NoticeChange>::fromWireName(name);
}

bool RecipientNotice::logOnlyFor(const std::string& accountId) const {
  if (change == NoticeChange::FAMILY_STARTED) return true;
  // A recovery change without a subject account counts as another account's, so it too is only
  // logged.
  return change == NoticeChange::RECOVERY_SET && (!subjectAccount || *subjectAccount != accountId);
}

RecipientNotice noticeFor(const encryption::Body& version, NoticeChange change) {
  const std::string listId = model::uuidFromBytes(version.listId.view());
  RecipientNotice notice;
  // The id rests on the version's place in its list, so meeting the same version again gives the
  // same id and put() skips it. The change is not part of it: a second notice for one version is
  // dropped even if it names another change.
  notice.id = std::to_string(encryption::code(version.kind)) + ":" + listId + ":" + std::to_string(version.incarnation) +
              ":" + std::to_string(version.seq);
  notice.change = change;
  notice.listKind = encryption::code(version.kind);
  notice.listId = listId;
  notice.incarnation = static_cast<std::int64_t>(version.incarnation);
  notice.seq = static_cast<std::int64_t>(version.seq);
  return notice;
}

RecipientNotice listNotice(NoticeChange change, const std::string& key) {
  RecipientNotice notice;
  // The key has to be the same for the same event, or a repeat is stored as a new notice. The list
  // fields stay empty.
  notice.id = wireName(change) + ":" + key;
  notice.change = change;
  return notice;
}

RecipientNoticeStore::RecipientNoticeStore(std::shared_ptr<lumar::ISecureStorage> storage, NowMs nowMs)
    : storage_(std::move(storage)), nowMs_(std::move(nowMs)) {
  // Whatever clock is used must count in milliseconds, since write() subtracts RETENTION_MS from
  // it.
  if (!nowMs_) {
    nowMs_ = [] { return platform::systemWallClock().now().time_since_epoch().count(); };
  }
}

std::string RecipientNoticeStore::key(const std::string& accountId) const {
  // The result names both the record and its lock. Two spellings of one id would give the account
  // two records that do not exclude each other.
  if (model::canonicalUuid(accountId) != accountId) throw platform::IllegalArgumentError();
  return "recipient-notices." + accountId;
}

template <class F>
auto RecipientNoticeStore::locked(const std::string& key, F&& block) -> decltype(block()) {
  return locks_.withLock(key, std::forward<F>(block));
}

std::vector<RecipientNotice> RecipientNoticeStore::read(const std::string& key) {
  std::optional<std::string> text = storage_->retrieveString(key);
  if (!text) return {};
  const OrderedJson record = platform::parseStrict(*text);
  platform::json_detail::requireObject(record);
  auto format = record.find("format");
  // Another format fails and is not read as an empty record, because the next change would then
  // write over what is stored.
  if (format == record.end() || !format->is_number_integer() || format->get<std::int64_t>() != FORMAT) {
    throw platform::IllegalStateError();
  }
  std::vector<RecipientNotice> notices;
  const OrderedJson& entries = stored::array(record, "entries");
  for (const OrderedJson& entry : entries) {
    platform::json_detail::requireObject(entry);
    std::optional<std::string> changeName = platform::readOptionalField<std::string>(entry, "change");
    std::optional<NoticeChange> change = changeName ? noticeChangeOf(*changeName) : std::nullopt;
    // An entry whose change is missing or unknown is passed over, while one without an id fails
    // the whole read. Passed-over entries are gone after the next write, which rebuilds the record
    // from what was returned here.
    if (!change) continue;
    RecipientNotice notice;
    std::optional<std::string> id = platform::readOptionalField<std::string>(entry, "id");
    if (!id) throw platform::NullValueError();
    notice.id = std::move(*id);
    notice.change = *change;
    notice.listKind = narrowed(platform::readOptionalField<std::int64_t>(entry, "list_kind"));
    notice.listId = platform::readOptionalField<std::string>(entry, "list_id");
    notice.incarnation = platform::readOptionalField<std::int64_t>(entry, "incarnation");
    notice.seq = platform::readOptionalField<std::int64_t>(entry, "seq");
    notice.subjectAccount = platform::readOptionalField<std::string>(entry, "subject_account");
    notice.subjectKeyId = platform::readOptionalField<std::string>(entry, "subject_key_id");
    notice.signerAccount = platform::readOptionalField<std::string>(entry, "signer_account");
    notice.signerKeyId = platform::readOptionalField<std::string>(entry, "signer_key_id");
    notice.inviterAccount = platform::readOptionalField<std::string>(entry, "inviter_account");
    // This flag and `toasted` fall back to false where an entry lacks them. The time and `seen`
    // are read without a default.
    notice.signedWithRecovery = platform::readFieldOr<bool>(entry, "signed_with_recovery", false);
    notice.agentSpaces = narrowed(platform::readOptionalField<std::int64_t>(entry, "agent_spaces"));
    notice.observedAtMs = platform::readField<std::int64_t>(entry, "observed_at_ms");
    notice.seen = platform::readField<bool>(entry, "seen");
    notice.toasted = platform::readFieldOr<bool>(entry, "toasted", false);
    notices.push_back(std::move(notice));
  }
  newestFirst(notices);
  return notices;
}

void RecipientNoticeStore::write(const std::string& key, std::vector<RecipientNotice> notices) {
  // With the clock at 2592001000 the cutoff is 1000: a notice observed at 1000 stays and one at
  // 999 goes.
  const std::int64_t cutoff = nowMs_() - RETENTION_MS;
  std::vector<RecipientNotice> starts;
  std::vector<RecipientNotice> others;
  for (RecipientNotice& notice : notices) {
    // Family starts skip the age check. An undated one has time 0 and would otherwise be dropped
    // before it could be dated.
    if (notice.change == NoticeChange::FAMILY_STARTED) {
      starts.push_back(std::move(notice));
    } else if (notice.observedAtMs >= cutoff) {
      others.push_back(std::move(notice));
    }
  }
  newestFirst(others);
  // Five starts leave room for 195 others. The sizes are unsigned, so without the guard 230 starts
  // would wrap to a huge room; with it the room is 0 and all 230 starts are kept.
  const std::size_t room = starts.size() >= MAX_ENTRIES ? 0 : MAX_ENTRIES - starts.size();
  // Cuts the oldest, which is why the others are sorted first.
  if (others.size() > room) others.resize(room);
  std::vector<RecipientNotice> kept = std::move(starts);
  kept.insert(kept.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
  newestFirst(kept);
  OrderedJson record = OrderedJson::object();
  record["format"] = FORMAT;
  record["entries"] = OrderedJson::array();
  for (const RecipientNotice& notice : kept) record["entries"].push_back(entryJson(notice));
  storage_->storeString(key, record.dump());
}

// Reads without the lock and without ageing, so a notice past its 30 days still shows until the
// next write.
std::vector<RecipientNotice> RecipientNoticeStore::all(const std::string& accountId) { return read(key(accountId)); }

void RecipientNoticeStore::put(const std::string& accountId, const std::vector<RecipientNotice>& notices,
                               std::optional<std::int64_t> observedAtMs) {
  if (notices.empty()) return;
  const std::string recordKey = key(accountId);
  locked(recordKey, [&] {
    // Read once for the whole batch. A passed UNKNOWN_TIME suits family starts only, since write()
    // ages out other notices that carry it.
    const std::int64_t observed = observedAtMs ? *observedAtMs : nowMs_();
    std::vector<RecipientNotice> stored = read(recordKey);
    std::vector<std::string> ids;
    for (const RecipientNotice& notice : stored) ids.push_back(notice.id);
    std::vector<RecipientNotice> fresh;
    for (const RecipientNotice& notice : notices) {
      // New ids join the list as they are taken, so a repeat within the batch is skipped as well
      // and the first one wins.
      if (std::find(ids.begin(), ids.end(), notice.id) != ids.end()) continue;
      ids.push_back(notice.id);
      RecipientNotice copy = notice;
      const bool logOnly = notice.logOnlyFor(accountId);
      copy.observedAtMs = observed;
      // Notices for the log arrive already seen and toasted, so takeToasts() passes them over.
      // Flags the caller has set are kept.
      copy.seen = notice.seen || logOnly;
      copy.toasted = notice.toasted || logOnly;
      fresh.push_back(std::move(copy));
    }
    if (fresh.empty()) return;
    stored.insert(stored.end(), fresh.begin(), fresh.end());
    write(recordKey, std::move(stored));
  });
}

// True means the start has a date, whether set now or found already set. False means there is no
// such start or its time could not be learned.
bool RecipientNoticeStore::dateFamilyStart(const std::string& accountId, const std::string& noticeId,
                                           const std::function<std::optional<std::int64_t>()>& startedAtMs) {
  const std::string recordKey = key(accountId);
  auto find = [&](const std::vector<RecipientNotice>& notices) -> const RecipientNotice* {
    for (const RecipientNotice& notice : notices) {
      if (notice.id == noticeId && notice.change == NoticeChange::FAMILY_STARTED) return &notice;
    }
    return nullptr;
  };
  {
    // This first look, without the lock, only decides whether the question is worth asking. Its
    // copy is not written back.
    const std::vector<RecipientNotice> notices = read(recordKey);
    const RecipientNotice* start = find(notices);
    if (start == nullptr) return false;
    if (start->observedAtMs != UNKNOWN_TIME) return true;
  }
  // Asking the backend can take long: never while other writers of the account wait.
  const std::optional<std::int64_t> started = startedAtMs();
  // A time of 0 would read as still unknown, so anything below 1 is refused.
  if (!started || *started < 1) return false;
  return locked(recordKey, [&] {
    // Read again under the lock, since the start may have been dropped or dated during the call.
    // Writing the first copy back would undo what others stored meanwhile, and a date already set
    // is kept.
    std::vector<RecipientNotice> notices = read(recordKey);
    const RecipientNotice* start = find(notices);
    if (start == nullptr) return false;
    if (start->observedAtMs != UNKNOWN_TIME) return true;
    for (RecipientNotice& notice : notices) {
      if (notice.id == noticeId) notice.observedAtMs = *started;
    }
    write(recordKey, std::move(notices));
    return true;
  });
}

void RecipientNoticeStore::dropFamilyStart(const std::string& accountId, const std::string& listId) {
  const std::string recordKey = key(accountId);
  locked(recordKey, [&] {
    std::vector<RecipientNotice> notices = read(recordKey);
    const std::size_t removed = std::erase_if(notices, [&](const RecipientNotice& notice) {
      // `listId` is optional and an empty one equals no string, so a start without a list id is
      // left alone.
      return notice.change == NoticeChange::FAMILY_STARTED && notice.listId == listId;
    });
    if (removed > 0) write(recordKey, std::move(notices));
  });
}

void RecipientNoticeStore::markAllSeen(const std::string& accountId) {
  const std::string recordKey = key(accountId);
  locked(recordKey, [&] {
    std::vector<RecipientNotice> notices = read(recordKey);
    // Saves a write when nothing is unseen, which is also the case for an empty record.
    if (std::none_of(notices.begin(), notices.end(), [](const RecipientNotice& n) { return !n.seen; })) return;
    for (RecipientNotice& notice : notices) {
      notice.seen = true;
      notice.toasted = true;
    }
    write(recordKey, std::move(notices));
  });
}

std::pair<std::vector<RecipientNotice>, std::int32_t> RecipientNoticeStore::takeToasts(const std::string& accountId,
                                                                                       std::int32_t limit) {
  const std::string recordKey = key(accountId);
  return locked(recordKey, [&]() -> std::pair<std::vector<RecipientNotice>, std::int32_t> {
    std::vector<RecipientNotice> notices = read(recordKey);
    std::vector<RecipientNotice> pending;
    for (const RecipientNotice& notice : notices) {
      // Copied before the flags below are set, so the returned notices still say they were not
      // toasted.
      if (!notice.seen && !notice.toasted) pending.push_back(notice);
    }
    if (pending.empty()) return {{}, 0};
    // The record is newest first, but toasts go out oldest first, so the limit cuts off the
    // newest.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const RecipientNotice& a, const RecipientNotice& b) { return a.observedAtMs < b.observedAtMs; });
    for (RecipientNotice& notice : notices) {
      // Marks those beyond the limit too: they are only counted in the result and do not come up
      // in a later call. The write comes before the return, so a failed write hands out no toasts.
      if (!notice.seen && !notice.toasted) notice.toasted = true;
    }
    write(recordKey, std::move(notices));
    const std::size_t shown = limit <= 0 ? 0 : std::min(pending.size(), static_cast<std::size_t>(limit));
    // Five pending with a limit of 3 give 3 notices and 2 further, and a limit of 0 or below gives
    // none and 5 further. A limit of 10 makes this -5, which is raised to 0 on return.
    const std::int64_t further = static_cast<std::int64_t>(pending.size()) - std::max<std::int64_t>(limit, 0);
    pending.resize(shown);
    return {std::move(pending), static_cast<std::int32_t>(std::max<std::int64_t>(0, further))};
  });
}

// The stored ids go with the record, so put() will accept the same notices again afterwards.
void RecipientNoticeStore::forget(const std::string& accountId) { storage_->deleteItem(key(accountId)); }

}  // namespace vorla::family
