/*
 * Builds an account's access-change history from the stored notices and announces new ones as
 * toasts. `load` gathers labels and names first, then words each notice through `AccessChangeText`
 * and files it under the account, the family, or both for a conflict. Because of that double
 * filing, `all` drops repeated ids before it sorts, and `unseenCount` counts over the merged
 * result. `showToasts` takes its own batch of notices from the repository.
 */
#include "shared/sharedviewmodel/settings/access_changes.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

#include "shared/model/presentation/timestamps.hpp"

namespace vorla::sharedviewmodel {

using family::NoticeChange;

std::string AccessChangeItem::timeLabel() const { return model::formatRelativeTimestampNow(observedAtMs); }

std::vector<AccessChangeItem> AccessChanges::all() const {
  std::optional<std::int64_t> earliestFamily;
  for (const auto& item : family) {
    if (!item.startsFamily) earliestFamily = std::min(earliestFamily.value_or(item.observedAtMs), item.observedAtMs);
  }
  std::vector<AccessChangeItem> merged;
  std::set<std::string> ids;
  for (const auto* list : {&account, &family}) {
    for (const auto& item : *list) {
      if (ids.insert(item.id).second) merged.push_back(item);
    }
  }
  const auto sortTime = [&](const AccessChangeItem& item) {
    // A family start sorts just below the oldest other family item, whatever its own time. With
    // family items at 500 and 300 and a start observed at 900, the start sorts as 299. The test
    // for the minimum keeps the subtraction from overflowing.
    if (item.startsFamily && earliestFamily) {
      const std::int64_t below =
          *earliestFamily == std::numeric_limits<std::int64_t>::min() ? *earliestFamily : *earliestFamily - 1;
      return std::min(item.observedAtMs, below);
    }
    return item.observedAtMs;
  };
  // Stable, so items with equal times keep the merge order, account before family.
  std::stable_sort(merged.begin(), merged.end(),
                   [&](const AccessChangeItem& a, const AccessChangeItem& b) { return sortTime(a) > sortTime(b); });
  return merged;
}

int AccessChanges::unseenCount() const {
  const auto items = all();
  return static_cast<int>(std::count_if(items.begin(), items.end(), [](const auto& item) { return item.unseen; }));
}

AccessChangesSource::AccessChangesSource(std::shared_ptr<family::IRecipientListRepo> lists,
                                         std::shared_ptr<family::IOwnDeviceLabels> labels,
                                         std::shared_ptr<family::IMemberNames> names, ShowToast toast)
    : lists_(std::move(lists)), labels_(std::move(labels)), names_(std::move(names)), toast_(std::move(toast)) {
  // Calling an empty std::function would throw, so a missing callback is replaced here.
  if (!toast_) toast_ = sharedToasts();
}

AccessChangesSource::ShowToast AccessChangesSource::sharedToasts() {
  return [](const std::string& message) { model::ToastManager::shared().showToast(message, std::string(TOAST_ICON)); };
}

AccessChanges AccessChangesSource::load(const std::string& accountId) const {
  const auto notices = lists_->notices(accountId);
  if (notices.empty()) return {};
  const auto devices = labels_->provenOwnDevices(accountId);
  AccessChangeText::Labels labels;
  for (const auto& [keyId, device] : devices) labels.emplace(keyId, device.label);

  AccessChangeText::Names names;
  // Starting with the own account skips its lookup, since the wording says "you" for it. Each
  // other account is asked for once, even when it has no name.
  std::set<std::string> asked{accountId};
  const auto nameOf = [&](const std::optional<std::string>& account) {
    if (!account || !asked.insert(*account).second) return;
    if (auto name = names_->name(*account)) names.emplace(*account, std::move(*name));
  };
  for (const auto& notice : notices) {
    nameOf(notice.subjectAccount);
    nameOf(notice.signerAccount);
  }

  AccessChanges changes;
  for (const auto& notice : notices) {
    auto text = AccessChangeText::render(notice, accountId, labels, names);
    if (!text) continue;
    const bool warning =
        notice.change == NoticeChange::CONFLICT_PERSONAL || notice.change == NoticeChange::CONFLICT_FAMILY;
    AccessChangeItem item{notice.id,
                          std::move(*text),
                          !notice.seen,
                          warning,
                          AccessChangeText::kind(notice.change),
                          notice.observedAtMs,
                          notice.change == NoticeChange::FAMILY_STARTED,
                          AccessChangeText::deviceFormFactor(notice, accountId, devices)};
    const bool isFamily = AccessChangeText::isFamilyNotice(notice, accountId);
    // The first push copies and the second moves, so this order must stay: a conflict goes into
    // both lists.
    if (warning || !isFamily) changes.account.push_back(item);
    if (warning || isFamily) changes.family.push_back(std::move(item));
  }
  return changes;
}

void AccessChangesSource::markSeen(const std::string& accountId) const { lists_->markNoticesSeen(accountId); }

void AccessChangesSource::showToasts(const std::string& accountId) const {
  const auto [shown, further] = lists_->takeNoticeToasts(accountId);
  if (shown.empty()) return;
  const auto ownLabels = labels_->provenOwnLabels(accountId);
  AccessChangeText::Labels labels;
  for (const auto& [keyId, label] : ownLabels) labels.emplace(keyId, label);
  for (const auto& notice : shown) {
    // No names are passed, so other members appear as "A family member". A notice without a
    // sentence is skipped and not added to `further`.
    if (auto text = AccessChangeText::render(notice, accountId, labels, {})) {
      toast_(*text);
    }
  }
  // With `further` at 4 the last toast reads "and 4 more access changes"; at 0 there is none.
  if (further == 1) {
    toast_("and 1 more access change");
  } else if (further >= 2) {
    toast_("and " + std::to_string(further) + " more access changes");
  }
}

}  // namespace vorla::sharedviewmodel
