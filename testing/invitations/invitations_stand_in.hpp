#pragma once
// The backend's family invitation procedures on the local backend, answered from the
// invitations held per family:
// - "list_invitation_create" {"p_family_id", "p_invitation_id", "p_recipient_email",
//   "p_token_hash", "p_authorization"}: the caller must be a member of the family and not held
//   (403 "family_access_denied"); the authorization is decoded with the real list codec and
//   must name the family, the invitation and the caller (400 otherwise, as for any malformed
//   parameter); 409 "family_full" once members and open invitations reach 5; 409
//   "invitation_exists" for an id already taken. The invitation expires 7 days later:
//   {"expires_at": ISO-8601}.
// - "invitations" {"p_family_id"}: the family's invitations in creation order, each
//   {"invitation_id", "recipient_email", "state", "expires_at", "emailed"}; 403 for a caller
//   outside the family.
// - "invitation_cancel" {"p_invitation_id"}: cancels an invitation of the caller's family (403
//   outside it, 404 "invitation_not_found" for an unknown id); 409 "invitation_completed" once
//   the invitee was added.
// The invitee's and the completing device's procedures:
// - "invitation_preview" {"p_invitation_id", "p_auth"}: the SHA-256 of the secret must be the
//   kept hash and the invitation open, else 404 "invitation_unavailable"; 409
//   "already_in_family" for a caller in a family; {"invitation_id", "family_id",
//   "inviter_name" (the inviter's profile name or null), "expires_at"}.
// - "list_invitation_accept" {"p_invitation_id", "p_token", "p_acceptance"}: the token as for
//   the preview; the acceptance decoded with the real codec must name the family, the
//   invitation and the caller, and verify under the authorization's invitation key (400
//   otherwise); 409 "already_in_family", 409 "invitation_unavailable" once ended or expired.
//   The invitation becomes "accepted", its acceptance revision rises and the family's members
//   may read the invitee's account list.
// - "invitation_status" {"p_invitation_id"}: {"state", "expires_at"} for the invitee who
//   accepted and for the family's members; 404 "invitation_unavailable" for anyone else.
// - "invitation_evidence" {"p_invitation_id"} for the family's members: {"authorization",
//   "acceptance" (hex or null)}.
// - "invitation_delivery_plan" {"p_invitation_id"} for the family's members, once accepted:
//   {"recipient_account_id", "space_id", "epoch", "acceptance_revision", "authority_revision",
//   "recipients"}: the family space's epoch and authority revision, and the invitee's device and
//   recovery recipients read from its account list at the accepted incarnation.
// - "list_member_add" {"p_invitation_id", "p_operation_id", "p_expected_acceptance_revision",
//   "p_expected_authority_revision", "p_envelopes", "p_body", "p_signature"}: 409
//   "authority_changed" for moved revisions; the version must carry this invitation's
//   acceptance and is appended through the list stand-in (its refusals, "list_head_changed"
//   among them, pass); the envelopes are kept by the space stand-in; the invitee becomes a
//   member of the family and its space and the invitation "completed": {"list": receipt}.
// - "invitation_host" {"p_invitation_id"} for the invitee who accepted: the family's enrolled
//   runner's identity, {} without one.
// An acceptance and a member add broadcast "authority_changed" ("invitations", then
// "membership") on the family space's topic when connected to the realtime stand-in; a member
// add also "membership" on the personal space topic of the account it added, whose devices do
// not follow the family's space yet.
// As the family host, `inviteEmail` answers the runner command "invite_email". Every route can
// be scripted and records its calls; the invitations are its saved state.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/recipient_list_codec.hpp"
#include "testing/backend/local_backend.hpp"
#include "testing/backend/scripted_procedures.hpp"
#include "testing/lists/list_stand_in.hpp"
#include "testing/realtime/local_realtime.hpp"
#include "testing/space/space_record_stand_in.hpp"
#include "testing/state/saved_state.hpp"

namespace vorla::localservices {

class InvitationsStandIn : public SavedState {
 public:
  using Json = nlohmann::ordered_json;

  static constexpr std::size_t FAMILY_LIMIT = 5;
  static constexpr std::int64_t LIFETIME_MS = 604'800'000;

  struct Invitation {
    std::string invitationId;
    std::string familyId;
    std::string inviterId;
    std::string email;
    // "invited", "accepted", "completed" or "cancelled".
    std::string state = "invited";
    std::int64_t createdAtMs = 0;
    std::int64_t expiresAtMs = 0;
    bool emailed = false;
    std::string tokenHash;  // lower-case hex
    std::string authorization;  // lower-case hex
    // Set by the invitee's accept.
    std::string inviteeId;
    std::string acceptance;  // lower-case hex, empty before
    std::int64_t acceptanceRevision = 0;
  };
  // What the procedures of the invitee and the completing device reach beyond the lists: the
  // family spaces (epochs, envelopes, readers), the realtime broadcasts, the profile names and
  // the families' enrolled runners (the identity object, or none).
  struct Connections {
    SpaceRecordStandIn* spaces = nullptr;
    LocalRealtime* realtime = nullptr;
    std::function<std::optional<std::string>(const std::string& accountId)> profileName;
    std::function<std::optional<Json>(const std::string& familyId)> host;
  };
  // One invitation e-mail the host sent.
  struct Mail {
    std::string address;
    std::string link;
  };

  // Registers the procedures on backend; both must outlive this object.
  InvitationsStandIn(LocalBackend& backend, ListStandIn& lists, std::shared_ptr<encryption::ICryptoBox> crypto);
  ~InvitationsStandIn() override;

  void connect(Connections connections);

  // The stand-in's clock in epoch milliseconds (the system's by default).
  void setClock(std::function<std::int64_t()> nowMs);
  // Told after each change, outside the lock.
  void onChange(std::function<void()> changed);
  // Told of every invitation e-mail, outside the lock.
  void onMail(std::function<void(const Mail&)> mailed);

  std::optional<Invitation> invitation(const std::string& invitationId) const;
  // Sets the state of an invitation, as the invitee's and the completion's procedures would.
  void setState(const std::string& invitationId, const std::string& state);

  // The host's answer to "invite_email" from the account, as its wire word: "closed" unless the
  // invitation is open, "mismatch" for another address, "not_inviter" for another account,
  // "already_sent" once it was sent, else "sent" with the link (rebuilt from the id and the
  // secret) put in the mailbox.
  std::string inviteEmail(const std::string& accountId, const std::string& invitationId, const std::string& secretHex,
                          const std::string& recipientEmail);
  std::vector<Mail> mailbox() const;

  void script(const std::string& procedure, ScriptedProcedures::Script script);
  std::vector<Json> calls(const std::string& procedure) const;

  Json saveState() const override;
  void loadState(const Json& state) override;

 private:
  struct Refusal {
    int status;
    std::string message;
  };

  Reply answer(const std::string& procedure, const BackendCall& call,
               const std::function<Json(const std::string&, const Json&)>& handle);
  Json create(const std::string& accountId, const Json& p);
  Json list(const std::string& accountId, const Json& p) const;
  Json cancel(const std::string& accountId, const Json& p);
  Json preview(const std::string& accountId, const Json& p);
  Json accept(const std::string& accountId, const Json& p);
  Json status(const std::string& accountId, const Json& p);
  Json evidence(const std::string& accountId, const Json& p);
  Json deliveryPlan(const std::string& accountId, const Json& p);
  Reply memberAdd(const BackendCall& call);
  Json host(const std::string& accountId, const Json& p);
  Invitation& find(const std::string& invitationId);
  Invitation& openWithToken(const Json& p, const char* key, std::int64_t now);
  // "invitations" and "membership" on the family space's topic; "membership" also on the
  // personal space topic of `joined`, an account just added that does not follow the family's.
  void broadcastAuthority(const std::string& familyId, const std::optional<std::string>& joined);
  void requireMember(const std::string& accountId, const std::string& familyId, bool notHeld) const;
  std::size_t openIn(const std::string& familyId, std::int64_t now) const;
  void changed();

  ListStandIn& lists_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  encryption::RecipientListCodec codec_;
  Connections connections_;
  ScriptedProcedures procedures_;
  mutable std::mutex mutex_;
  std::function<std::int64_t()> nowMs_;
  std::function<void()> onChange_;
  std::function<void(const Mail&)> onMail_;
  // In creation order.
  std::vector<Invitation> invitations_;
  std::vector<Mail> mailbox_;
  // The family whose space hears of the last change, broadcast once the lock is released, and
  // the account that change added.
  std::optional<std::string> announce_;
  std::optional<std::string> announceJoined_;
};

}  // namespace vorla::localservices
