#pragma once
// The one invitation link the user opened and has not acted on yet, kept in the secure storage
// (the keychain: the link carries its secret) under "invitation-link.pending" as
// {"link": web form, "saved_at_ms": when it was held}. A held link counts for 7 days, the
// seventh day's last millisecond included. No state in memory and no lock of its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "shared/family/invitations/invitation_links.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace vorla::family {

class InvitationInbox {
 public:
  static constexpr const char* KEY = "invitation-link.pending";
  static constexpr std::int64_t VALID_MS = 604'800'000;

  InvitationInbox(std::shared_ptr<lumar::ISecureStorage> storage, std::function<std::int64_t()> nowMs);

  // Each blocks. hold replaces any link held before.
  void hold(const InvitationLink& link);
  // The held link while it is valid; an expired entry is deleted. A damaged entry fails with
  // the JSON reader's error and stays; a link that does not parse gives none and stays.
  std::optional<InvitationLink> held();
  void drop();

 private:
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::function<std::int64_t()> nowMs_;
};

}  // namespace vorla::family
