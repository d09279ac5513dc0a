/*
 * Supplies the list of unavailability reasons, the message of a failed account request and the
 * test that sorts a device-owner decision into satisfied or refused.
 */
#include "shared/model/account_access.hpp"

namespace vorla::model {

const std::vector<AccountAccessUnavailableReason>& allAccountAccessUnavailableReasons() {
  // Written out by hand, so a new enumerator must be added here as well.
  static const std::vector<AccountAccessUnavailableReason> all{
      AccountAccessUnavailableReason::NOT_EVALUATED, AccountAccessUnavailableReason::MISSING_ACCOUNT_CONTEXT,
      AccountAccessUnavailableReason::MISSING_KEY_MATERIAL, AccountAccessUnavailableReason::INVALID_KEY_MATERIAL};
  return all;
}

AccountRpcException::AccountRpcException(std::int32_t statusCode, std::optional<std::string> reason)
    : platform::Error("Account request failed (" + std::to_string(statusCode) + ")"),
      statusCode_(statusCode),
      reason_(std::move(reason)) {}

bool isSatisfied(const DeviceOwnerDecision& decision) {
  // Both satisfied outcomes are named, so a further alternative in the variant would count as
  // refused until it is added here.
  return std::holds_alternative<device_owner::Authenticated>(decision) ||
         std::holds_alternative<device_owner::NoDeviceLock>(decision);
}

}  // namespace vorla::model
