/*
 * Works out which family a state shows, prints a state as text, reads family status from the
 * server and reduces a stream of states to plain membership. Both over() factories wrap a client
 * in one read function, and access() and status() go through it. access() turns the reply into a
 * checked value or throws, while status() hands the reply on untouched. membership() lets through
 * only states whose status was read, so restored or blank states do not reach its followers.
 */
#include "shared/family/family_state.hpp"

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "platform/async/operators.hpp"
#include "platform/json/readers.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

const FamilyMembers FamilyMembers::NONE{};

std::optional<std::string> FamilyState::shownFamily() const {
  // With no familyId and members listed for family A, the answer is A until the status is read;
  // after that it is none, because the status read outranks the member list.
  if (familyId) return familyId;
  if (!statusRead) return members.familyId;
  return std::nullopt;
}

std::string FamilyState::toText() const {
  std::string out = "FamilyState(accountId=";
  platform::appendText(out, accountId);
  out += ", familyId=";
  platform::appendText(out, familyId);
  out += ", held=";
  platform::appendText(out, held);
  out += ", request=";
  platform::appendText(out, request);
  out += ", statusRead=";
  platform::appendText(out, statusRead);
  out += ", members=";
  platform::appendText(out, members);
  out += ", names=";
  platform::appendText(out, names);
  out += ", pendingRequests=";
  platform::appendText(out, pendingRequests);
  out += ", membersFailure=";
  if (membersFailure) {
    out += platform::shortTypeName(membersFailure);
    if (auto message = platform::messageOf(membersFailure)) out += ": " + *message;
  } else {
    out += "null";
  }
  out += ')';
  return out;
}

FamilyStatusReads FamilyStatusReads::over(std::shared_ptr<IFamilySetupBackend> backend) {
  // The lambda owns a share of the backend, which keeps it alive as long as a copy of the read
  // function exists.
  return FamilyStatusReads([backend](const std::string& accountId, FamilySetupOperation operation) {
    return backend->call(accountId, operation);
  });
}

FamilyStatusReads FamilyStatusReads::over(std::shared_ptr<services::IAccountRpc> rpc) {
  return FamilyStatusReads([rpc](const std::string& accountId, FamilySetupOperation operation) {
    return rpc->call(accountId, family::rpc(operation), platform::OrderedJson::object());
  });
}

FamilyAccessStatus FamilyStatusReads::access(const std::string& accountId) const {
  const platform::OrderedJson reply = read_(accountId, FamilySetupOperation::FAMILY_ACCESS_STATUS);
  platform::json_detail::requireObject(reply);
  FamilyAccessStatus status;
  // An absent "family_id" and a null one both mean that the account has no family.
  if (auto it = reply.find("family_id"); it != reply.end() && !it->is_null()) {
    if (!it->is_string()) throw platform::IllegalStateError(std::string(kUnexpectedFamilyAccessResponse));
    const std::string text = it->get<std::string>();
    if (!model::isInCanonicalForm(text)) throw platform::IllegalStateError(std::string(kUnexpectedPinResponse));
    status.familyId = text;
  }
  status.held = requireReplyBoolean(reply, "held");
  if (status.held && !status.familyId) throw platform::IllegalStateError(std::string(kUnexpectedPinResponse));
  if (auto it = reply.find("request"); it != reply.end() && !it->is_null()) {
    platform::json_detail::requireObject(*it);
    status.request = readFamilyAccessRequest(*it);
  }
  return status;
}

platform::OrderedJson FamilyStatusReads::status(const std::string& accountId) const {
  return read_(accountId, FamilySetupOperation::FAMILY_STATUS);
}

platform::Flow<FamilyMembership> membership(platform::Flow<FamilyState> states) {
  // The filter has to come first, since the mapping below dereferences accountId without a test.
  auto read = platform::filter(std::move(states),
                               [](const FamilyState& state) { return state.statusRead && state.accountId.has_value(); });
  auto mapped = platform::map(std::move(read), [](const FamilyState& state) {
    return FamilyMembership{*state.accountId, state.familyId, state.held};
  });
  // Repeats are dropped after the mapping, so a change of names or members alone emits nothing.
  return platform::distinct(std::move(mapped));
}

}  // namespace vorla::family
