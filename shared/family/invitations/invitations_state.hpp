#pragma once
// What the inviter's screens show of the family's invitations, and its copy in the secure
// storage, so that after a restart the last known rows show before the first refresh ends.

#include <boost/describe.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/lumar/security/secure_storage.hpp"

namespace vorla::family {

enum class InvitationRowState { INVITED, ACCEPTED_ADDING, COULD_NOT_VERIFY, EXPIRED };
BOOST_DESCRIBE_ENUM(InvitationRowState, INVITED, ACCEPTED_ADDING, COULD_NOT_VERIFY, EXPIRED)

// The entry's exact name; anything else fails with "Invalid enum value name: <name>".
InvitationRowState invitationRowStateOf(std::string_view name);
std::string_view nameOf(InvitationRowState state);

struct InvitationRow {
  std::string invitationId;
  std::string email;
  InvitationRowState state = InvitationRowState::INVITED;
  // ISO-8601 instant.
  std::string expiresAt;
  bool canShareAgain = false;
  bool emailed = false;

  bool operator==(const InvitationRow&) const = default;
};
BOOST_DESCRIBE_STRUCT(InvitationRow, (), (invitationId, email, state, expiresAt, canShareAgain, emailed))

struct InvitationsState {
  std::optional<std::string> accountId;
  std::optional<std::string> familyId;
  bool visible = false;
  bool canInvite = false;
  bool paused = false;
  // In display order.
  std::vector<InvitationRow> rows;

  bool operator==(const InvitationsState&) const = default;
};
BOOST_DESCRIBE_STRUCT(InvitationsState, (), (accountId, familyId, visible, canInvite, paused, rows))

std::size_t hashOf(const InvitationsState& state);

// The stored state under "family-invitations." and the account id as given. No lock of its own.
class InvitationsStateStore {
 public:
  static constexpr const char* KEY_PREFIX = "family-invitations.";

  explicit InvitationsStateStore(std::shared_ptr<lumar::ISecureStorage> storage) : storage_(std::move(storage)) {}

  // The stored state of that account and family, read back visible; none when nothing is
  // stored or the record is not one of that family in the expected shape. A failing storage
  // read propagates.
  std::optional<InvitationsState> read(const std::string& accountId, const std::string& familyId);
  // The publishing step's write: a visible state of an account and family is stored, a state
  // of an account without family or not visible deletes the record, a state without account
  // touches nothing. Storage failures propagate (the publisher ignores them).
  void write(const InvitationsState& state);

 private:
  std::shared_ptr<lumar::ISecureStorage> storage_;
};

}  // namespace vorla::family

template <>
struct std::hash<vorla::family::InvitationsState> {
  std::size_t operator()(const vorla::family::InvitationsState& state) const noexcept {
    return vorla::family::hashOf(state);
  }
};
