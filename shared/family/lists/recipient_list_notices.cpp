// The repository's door to the notices: producers put them, the settings screens read them,
// and the start of a family is noted from its genesis and dated from the backend once.
#include "platform/core/errors.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

void RecipientListRepo::putNotices(const std::string& account, const std::vector<RecipientNotice>& notices) {
  if (notices_) notices_->put(account, notices);
}

void RecipientListRepo::note(const std::string& account, NoticeChange change, const std::string& key) {
  // Goes in as a list of one through the same put as putNotices, so one change and a batch are
  // stored the same way.
  if (notices_) notices_->put(account, {listNotice(change, key)});
}

std::vector<RecipientNotice> RecipientListRepo::notices(const std::string& account) {
  if (!notices_) return {};
  // Comes before the read so that a start recorded or dated just now is already in the list
  // returned. Only cancellation leaves it, so a backend that cannot be reached does not keep the
  // stored notices from being shown.
  noteStoredFamilyStart(account);
  return notices_->all(account);
}

void RecipientListRepo::markNoticesSeen(const std::string& account) {
  if (notices_) notices_->markAllSeen(account);
}

std::pair<std::vector<RecipientNotice>, std::int32_t> RecipientListRepo::takeNoticeToasts(const std::string& account) {
  if (!notices_) return {{}, 0};
  return notices_->takeToasts(account, RecipientNoticeStore::TOASTS_PER_FOREGROUND);
}

void RecipientListRepo::noteFamilyStart(const std::string& account, const SignedVersion& version, bool observedNow) {
  if (!notices_) return;
  const encryption::Body body = codec_.decode(version.body.view());
  // A later version, a later incarnation or a genesis without a signer account ends here quietly,
  // but a body that cannot be decoded has already thrown above.
  if (body.kind != ListKind::FAMILY || body.change != encryption::Change::GENESIS || body.incarnation != 1 ||
      !body.evidence.signerAccount) {
    return;
  }
  RecipientNotice notice = noticeFor(body, NoticeChange::FAMILY_STARTED);
  const std::string signer = model::uuidFromBytes(body.evidence.signerAccount->view());
  // The account that signed the genesis is both the one the notice is about and the one who did
  // it.
  notice.subjectAccount = signer;
  notice.signerAccount = signer;
  notice.signerKeyId = model::uuidFromBytes(body.signerKeyId.view());
  // Stored with the unknown time unless we saw it happen; the backend dates it later.
  notices_->put(account, {notice},
                observedNow ? std::nullopt : std::optional<std::int64_t>(RecipientNoticeStore::UNKNOWN_TIME));
}

void RecipientListRepo::noteStoredFamilyStart(const std::string& account) {
  if (!notices_) return;
  try {
    const std::set<ListBytes> families = store_->families(account);
    // With no family or with several there is no single start to tell, so nothing is put or dated.
    if (families.size() != 1) return;
    const ListBytes familyId = *families.begin();
    const auto key = std::make_pair(account, familyId);
    // A settled pair ends here, before the list is loaded or the backend asked. The lock covers
    // only the lookup, not the storage and backend calls below.
    if (settledMutex_.withLock([&] { return settled_.count(key) > 0; })) return;
    const std::optional<StoredList> stored = store_->latest(account, ListKind::FAMILY, familyId);
    if (!stored || stored->status != StoredListStatus::ANCHORED) return;
    // The start can be put only while the oldest stored version is the first of its chain.
    // Otherwise the step is skipped, and dating is still tried for a notice put earlier.
    if (codec_.link(stored->bodies.front()).seq == 1) noteFamilyStart(account, stored->bodies.front(), false);
    const std::string noticeId = "2:" + model::uuidFromBytes(familyId.view()) + ":1:1";
    const bool dated = notices_->dateFamilyStart(account, noticeId, [&] {
      return backend_->familyCreatedAt(account, familyId);
    });
    // An undated start stays out of settled_, so the next read of the notices tries again.
    if (!dated) return;
    settledMutex_.withLock([&] { settled_.insert(key); });
  } catch (const platform::CancellationError&) {
    // Needs its own handler ahead of the catch-all, which would otherwise swallow the cancellation
    // and let the task run on.
    throw;
  } catch (...) {
    // Tried again at the next read of the notices.
  }
}

}  // namespace vorla::family
