/*
 * Keeps the last published invitations state as JSON text in secure storage, one entry per
 * account, so it can be shown again without asking the server. The write side turns a visible
 * state into a format 1 record and deletes the entry for a hidden one; the read side rebuilds the
 * state, or gives none if the text is not exactly what it expects. Row states travel as the names
 * from nameOf, which invitationRowStateOf maps back, so the two must agree.
 */
#include "shared/family/invitations/invitations_state.hpp"

#include <boost/container_hash/hash.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "platform/core/errors.hpp"
#include "platform/json/json.hpp"
#include "platform/json/readers.hpp"

namespace vorla::family {

namespace {

using Json = platform::OrderedJson;

// The states a stored name can be read back to. One missing here would still be written, but its
// row would then make the whole stored state unreadable.
constexpr InvitationRowState ROW_STATES[] = {InvitationRowState::INVITED, InvitationRowState::ACCEPTED_ADDING,
                                             InvitationRowState::COULD_NOT_VERIFY, InvitationRowState::EXPIRED};

// A missing key throws, which read turns into no state.
std::string textOf(const Json& object, const char* key) { return platform::primitiveContent(object.at(key)); }

bool booleanOf(const Json& object, const char* key) {
  // Compares the text in lower case, so "True" passes as well. The unsigned char parameter matters
  // because tolower is undefined for negative values.
  std::string text = textOf(object, key);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  if (text == "true") return true;
  if (text == "false") return false;
  throw platform::IllegalStateError("not a boolean");
}

std::int32_t int32Of(const Json& value) {
  const std::string text = platform::primitiveContent(value);
  std::size_t used = 0;
  const long long number = std::stoll(text, &used);
  // stoll stops quietly at the first character that is no digit: for "1.5" it uses 1 of 3
  // characters, and the length test rejects that. Numbers too large even for long long make stoll
  // itself throw.
  if (used != text.size() || number < INT32_MIN || number > INT32_MAX) throw platform::NumberFormatError(text);
  return static_cast<std::int32_t>(number);
}

// All or nothing: a single bad row discards the whole state. Failures leave either as none or as
// an exception, and read treats both alike.
std::optional<InvitationsState> decode(const std::string& text, const std::string& accountId,
                                       const std::string& familyId) {
  const Json root = Json::parse(text);
  if (!root.is_object()) return std::nullopt;
  if (int32Of(root.at("format")) != 1) return std::nullopt;
  // An entry left from an earlier family of the same account is not shown for the current one.
  if (textOf(root, "family_id") != familyId) return std::nullopt;
  // Visibility is not stored, because write keeps entries only for visible states.
  InvitationsState state{accountId, familyId, true, booleanOf(root, "can_invite"), booleanOf(root, "paused"), {}};
  const Json& rows = root.at("invitations");
  if (!rows.is_array()) return std::nullopt;
  for (const Json& row : rows) {
    if (!row.is_object()) return std::nullopt;
    state.rows.push_back(InvitationRow{textOf(row, "invitation_id"), textOf(row, "email"),
                                       invitationRowStateOf(textOf(row, "state")), textOf(row, "expires_at"),
                                       booleanOf(row, "can_share_again"), booleanOf(row, "emailed")});
  }
  return state;
}

}  // namespace

InvitationRowState invitationRowStateOf(std::string_view name) {
  for (const auto state : ROW_STATES) {
    if (nameOf(state) == name) return state;
  }
  throw platform::IllegalArgumentError("Invalid enum value name: " + std::string(name));
}

// These names are also the stored form, so renaming one makes existing entries that contain it
// unreadable.
std::string_view nameOf(InvitationRowState state) {
  switch (state) {
    case InvitationRowState::INVITED: return "INVITED";
    case InvitationRowState::ACCEPTED_ADDING: return "ACCEPTED_ADDING";
    case InvitationRowState::COULD_NOT_VERIFY: return "COULD_NOT_VERIFY";
    case InvitationRowState::EXPIRED: return "EXPIRED";
  }
  return "";
}

// Row order counts: the same rows in another order generally hash differently.
std::size_t hashOf(const InvitationsState& state) {
  std::size_t seed = 0;
  boost::hash_combine(seed, state.accountId);
  boost::hash_combine(seed, state.familyId);
  boost::hash_combine(seed, state.visible);
  boost::hash_combine(seed, state.canInvite);
  boost::hash_combine(seed, state.paused);
  for (const auto& row : state.rows) {
    boost::hash_combine(seed, row.invitationId);
    boost::hash_combine(seed, row.email);
    boost::hash_combine(seed, static_cast<int>(row.state));
    boost::hash_combine(seed, row.expiresAt);
    boost::hash_combine(seed, row.canShareAgain);
    boost::hash_combine(seed, row.emailed);
  }
  return seed;
}

std::optional<InvitationsState> InvitationsStateStore::read(const std::string& accountId, const std::string& familyId) {
  // Outside the try block, so a storage failure reaches the caller, while a damaged record merely
  // yields none.
  const std::optional<std::string> text = storage_->retrieveString(KEY_PREFIX + accountId);
  if (!text) return std::nullopt;
  try {
    return decode(*text, accountId, familyId);
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception&) {
    // Whatever is wrong with the record, there is no state to show from it.
    return std::nullopt;
  }
}

void InvitationsStateStore::write(const InvitationsState& state) {
  if (!state.accountId) return;
  const std::string key = KEY_PREFIX + *state.accountId;
  // Leaving a family or hiding the list removes the old entry, so a later read cannot bring it
  // back.
  if (!state.familyId || !state.visible) {
    storage_->deleteItem(key);
    return;
  }
  // Starts as an explicit array so that a state without rows is written as [] and not as null,
  // which decode would refuse.
  Json rows = Json::array();
  for (const auto& row : state.rows) {
    rows.push_back(Json{{"invitation_id", row.invitationId},
                        {"email", row.email},
                        {"state", std::string(nameOf(row.state))},
                        {"expires_at", row.expiresAt},
                        {"can_share_again", row.canShareAgain},
                        {"emailed", row.emailed}});
  }
  const Json record{{"format", 1},
                    {"family_id", *state.familyId},
                    {"can_invite", state.canInvite},
                    {"paused", state.paused},
                    {"invitations", std::move(rows)}};
  storage_->storeString(key, record.dump());
}

}  // namespace vorla::family
