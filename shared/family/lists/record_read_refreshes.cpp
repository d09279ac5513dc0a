/*
 * Refreshes an account's views for records fetched at a given mark, unless a refresh begun after
 * that fetch has already finished. Callers for one account queue on its lock, so those who waited
 * can use the result of the one before.
 */
#include "shared/family/lists/record_read_refreshes.hpp"

#include "platform/core/errors.hpp"
#include "shared/encryption/protocol/list_errors.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/lists/recipient_list_backend.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::family {

std::optional<std::int64_t> RecordReadRefreshes::beginRecordRefresh(const std::string& account,
                                                                    std::int64_t fetchedAt) {
  return mutex_.withLock([&]() -> std::optional<std::int64_t> {
    auto done = completed_.find(account);
    // For records fetched at mark 4, a finished refresh with mark 5 suffices, while one with mark
    // 4 does not.
    if (done != completed_.end() && done->second > fetchedAt) return std::nullopt;
    return ++fetchMark_;
  });
}

void RecordReadRefreshes::complete(const std::string& account, std::int64_t mark) {
  mutex_.withLock([&] { completed_[account] = mark; });
}

void RecordReadRefreshes::refreshForRecords(const std::string& account, std::int64_t fetchedAt) {
  const std::shared_ptr<platform::Mutex> accountLock = mutex_.withLock([&] {
    auto& slot = accountLocks_[account];
    if (!slot) slot = std::make_shared<platform::Mutex>();
    return slot;
  });
  accountLock->withLock([&] {
    const std::optional<std::int64_t> mark = beginRecordRefresh(account, fetchedAt);
    if (!mark) return;
    try {
      // A fresh cache: views of an enclosing operation must not stand in for a refresh.
      withSharedListViews([&] { views_(account); });
    } catch (const platform::CancellationError&) {
      // Leaves no mark, so the next caller refreshes again. The other failures caught here count
      // as finished, whether swallowed or rethrown.
      throw;
    } catch (const encryption::RecipientListException&) {
    } catch (const ListConflictException&) {
    } catch (const ListProtocolException&) {
    } catch (const model::AccountRpcException&) {
    } catch (const std::exception&) {
      complete(account, *mark);
      throw;
    }
    complete(account, *mark);
  });
}

}  // namespace vorla::family
