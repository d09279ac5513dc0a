/*
 * Calls one of two session RPC procedures and turns either reply into an optional name.
 * `fetchName` and `saveName` differ only in the procedure and the body they send; both pass the
 * reply through `readReply`, so a saved name comes back checked and normalized just like a fetched
 * one. Nothing is cached here: each call goes to the backend.
 */
#include "shared/services/account_profile_service.hpp"

#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "shared/model/preferred_name.hpp"

namespace vorla::services {

AccountProfileService::AccountProfileService(std::shared_ptr<IAppRpc> rpc) : rpc_(std::move(rpc)) {}

std::optional<std::string> AccountProfileService::readReply(const platform::OrderedJson& reply) {
  if (!reply.is_object()) throw platform::IllegalArgumentError("The profile reply is not a JSON object");
  auto it = reply.find("preferred_name");
  // A missing key is a failure, while an explicit null below means the user has no name. This test
  // must precede any use of `it`.
  if (it == reply.end()) throw platform::IllegalStateError("Invalid profile response");
  if (it->is_object() || it->is_array())
    throw platform::IllegalArgumentError("The profile reply's preferred_name is not a JSON primitive");
  if (it->is_null()) return std::nullopt;
  return model::PreferredName::normalize(platform::primitiveContent(*it));
}

std::optional<std::string> AccountProfileService::fetchName(const std::string& accountId) {
  return readReply(rpc_->call(rpc_binding::Session{}, "account_profile_get",
                              platform::OrderedJson{{"expected_account_id", accountId}}));
}

std::optional<std::string> AccountProfileService::saveName(const std::string& accountId,
                                                           const std::optional<std::string>& name) {
  // Clearing sends "preferred_name" as an explicit null and does not drop the key. Both arms are
  // wrapped in OrderedJson because the conditional needs one common type.
  platform::OrderedJson body{{"expected_account_id", accountId},
                             {"preferred_name", name ? platform::OrderedJson(*name) : platform::OrderedJson(nullptr)}};
  return readReply(rpc_->call(rpc_binding::Session{}, "account_profile_set_name", body));
}

}  // namespace vorla::services
