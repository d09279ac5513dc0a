#include "testing/invitations/invitations_stand_in.hpp"

#include <algorithm>
#include <chrono>

#include "platform/bytes/hex.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/family/invitations/invitation_links.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::localservices {

namespace {

using Json = nlohmann::ordered_json;

std::int64_t systemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string isoOf(std::int64_t ms) { return platform::formatInstant(platform::Instant(std::chrono::milliseconds(ms))); }

std::string textParameter(const Json& p, const char* key) {
  if (!p.is_object() || !p.contains(key) || !p.at(key).is_string()) {
    throw std::invalid_argument(std::string("missing parameter ") + key);
  }
  return p.at(key).get<std::string>();
}

// A canonical id parameter (400 otherwise).
std::string idParameter(const Json& p, const char* key) {
  const std::string id = textParameter(p, key);
  if (!vorla::model::isInCanonicalForm(id)) throw std::invalid_argument(std::string("malformed ") + key);
  return id;
}

// A "\x"-hex byte parameter (400 otherwise).
platform::Bytes bytesParameter(const Json& p, const char* key) {
  const std::string text = textParameter(p, key);
  if (!text.starts_with("\\x")) throw std::invalid_argument(std::string("malformed ") + key);
  std::optional<platform::Bytes> bytes = platform::tryFromHex(std::string_view(text).substr(2));
  if (!bytes) throw std::invalid_argument(std::string("malformed ") + key);
  return *bytes;
}

bool isOpen(const InvitationsStandIn::Invitation& invitation, std::int64_t now) {
  return (invitation.state == "invited" || invitation.state == "accepted") && now < invitation.expiresAtMs;
}

Json toJson(const InvitationsStandIn::Invitation& i) {
  return Json{{"invitation_id", i.invitationId}, {"family_id", i.familyId},   {"inviter_id", i.inviterId},
              {"email", i.email},                {"state", i.state},          {"created_at_ms", i.createdAtMs},
              {"expires_at_ms", i.expiresAtMs},  {"emailed", i.emailed},      {"token_hash", i.tokenHash}};
}

}  // namespace

InvitationsStandIn::InvitationsStandIn(LocalBackend& backend, ListStandIn& lists,
                                       std::shared_ptr<encryption::ICryptoBox> crypto)
    : lists_(lists), codec_(std::move(crypto)), nowMs_(systemNowMs) {
  backend.procedure("list_invitation_create", [this](const BackendCall& call) {
    return answer("list_invitation_create", call, [this](const std::string& a, const Json& p) { return create(a, p); });
  });
  backend.procedure("invitations", [this](const BackendCall& call) {
    return answer("invitations", call, [this](const std::string& a, const Json& p) { return list(a, p); });
  });
  backend.procedure("invitation_cancel", [this](const BackendCall& call) {
    return answer("invitation_cancel", call, [this](const std::string& a, const Json& p) { return cancel(a, p); });
  });
}

InvitationsStandIn::~InvitationsStandIn() { std::lock_guard lock(mutex_); }

void InvitationsStandIn::setClock(std::function<std::int64_t()> nowMs) {
  std::lock_guard lock(mutex_);
  nowMs_ = std::move(nowMs);
}

void InvitationsStandIn::onChange(std::function<void()> changed) {
  std::lock_guard lock(mutex_);
  onChange_ = std::move(changed);
}

void InvitationsStandIn::onMail(std::function<void(const Mail&)> mailed) {
  std::lock_guard lock(mutex_);
  onMail_ = std::move(mailed);
}

void InvitationsStandIn::changed() {
  std::function<void()> told;
  {
    std::lock_guard lock(mutex_);
    told = onChange_;
  }
  if (told) told();
}

Reply InvitationsStandIn::answer(const std::string& procedure, const BackendCall& call,
                                 const std::function<Json(const std::string&, const Json&)>& handle) {
  if (!call.userId) return Reply{401, R"({"message":"not signed in"})"};
  if (std::optional<Reply> scripted = procedures_.scripted(procedure, call)) return *scripted;
  Reply reply;
  {
    std::lock_guard lock(mutex_);
    try {
      reply = Reply{200, handle(*call.userId, call.body).dump()};
    } catch (const Refusal& refusal) {
      return Reply{refusal.status, Json{{"message", refusal.message}}.dump()};
    } catch (const std::exception& e) {
      return Reply{400, Json{{"message", e.what()}}.dump()};
    }
  }
  if (procedure != "invitations") changed();
  return reply;
}

void InvitationsStandIn::requireMember(const std::string& accountId, const std::string& familyId, bool notHeld) const {
  const std::optional<ListStandIn::Family> family = lists_.familyOf(accountId);
  if (!family || family->familyId != familyId) throw Refusal{403, "family_access_denied"};
  if (notHeld && std::find(family->held.begin(), family->held.end(), accountId) != family->held.end()) {
    throw Refusal{403, "family_access_held"};
  }
}

std::size_t InvitationsStandIn::openIn(const std::string& familyId, std::int64_t now) const {
  return static_cast<std::size_t>(std::count_if(invitations_.begin(), invitations_.end(), [&](const Invitation& i) {
    return i.familyId == familyId && isOpen(i, now);
  }));
}

Json InvitationsStandIn::create(const std::string& accountId, const Json& p) {
  const std::string familyId = idParameter(p, "p_family_id");
  const std::string invitationId = idParameter(p, "p_invitation_id");
  const std::string email = textParameter(p, "p_recipient_email");
  const platform::Bytes tokenHash = bytesParameter(p, "p_token_hash");
  if (tokenHash.size() != 32 || email.empty()) throw std::invalid_argument("malformed invitation");
  const encryption::Authorization authorization = codec_.decodeAuthorization(bytesParameter(p, "p_authorization"));
  if (authorization.familyId.toByteArray() != model::uuidToBytes(familyId) ||
      authorization.invitationId.toByteArray() != model::uuidToBytes(invitationId) ||
      authorization.inviterAccount.toByteArray() != model::uuidToBytes(accountId)) {
    throw std::invalid_argument("the authorization names another invitation");
  }
  requireMember(accountId, familyId, true);
  const std::int64_t now = nowMs_();
  for (const auto& existing : invitations_) {
    if (existing.invitationId == invitationId) throw Refusal{409, "invitation_exists"};
  }
  const std::size_t members = lists_.familyOf(accountId)->members.size();
  if (members + openIn(familyId, now) >= FAMILY_LIMIT) throw Refusal{409, "family_full"};
  Invitation invitation;
  invitation.invitationId = invitationId;
  invitation.familyId = familyId;
  invitation.inviterId = accountId;
  invitation.email = email;
  invitation.createdAtMs = now;
  invitation.expiresAtMs = now + LIFETIME_MS;
  invitation.tokenHash = platform::toHex(tokenHash);
  invitations_.push_back(invitation);
  return Json{{"expires_at", isoOf(invitation.expiresAtMs)}};
}

Json InvitationsStandIn::list(const std::string& accountId, const Json& p) const {
  const std::string familyId = idParameter(p, "p_family_id");
  requireMember(accountId, familyId, false);
  Json out = Json::array();
  for (const auto& i : invitations_) {
    if (i.familyId != familyId) continue;
    out.push_back(Json{{"invitation_id", i.invitationId},
                       {"recipient_email", i.email},
                       {"state", i.state},
                       {"expires_at", isoOf(i.expiresAtMs)},
                       {"emailed", i.emailed}});
  }
  return out;
}

Json InvitationsStandIn::cancel(const std::string& accountId, const Json& p) {
  const std::string invitationId = idParameter(p, "p_invitation_id");
  auto found = std::find_if(invitations_.begin(), invitations_.end(),
                            [&](const Invitation& i) { return i.invitationId == invitationId; });
  if (found == invitations_.end()) throw Refusal{404, "invitation_not_found"};
  requireMember(accountId, found->familyId, false);
  if (found->state == "completed") throw Refusal{409, "invitation_completed"};
  found->state = "cancelled";
  return nullptr;
}

std::optional<InvitationsStandIn::Invitation> InvitationsStandIn::invitation(const std::string& invitationId) const {
  std::lock_guard lock(mutex_);
  for (const auto& i : invitations_) {
    if (i.invitationId == invitationId) return i;
  }
  return std::nullopt;
}

void InvitationsStandIn::setState(const std::string& invitationId, const std::string& state) {
  {
    std::lock_guard lock(mutex_);
    for (auto& i : invitations_) {
      if (i.invitationId == invitationId) i.state = state;
    }
  }
  changed();
}

std::string InvitationsStandIn::inviteEmail(const std::string& accountId, const std::string& invitationId,
                                            const std::string& secretHex, const std::string& recipientEmail) {
  Mail mail;
  std::function<void(const Mail&)> told;
  {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(invitations_.begin(), invitations_.end(),
                              [&](const Invitation& i) { return i.invitationId == invitationId; });
    if (found == invitations_.end() || !isOpen(*found, nowMs_()) || found->state != "invited") return "closed";
    if (found->email != recipientEmail) return "mismatch";
    if (found->inviterId != accountId) return "not_inviter";
    if (found->emailed) return "already_sent";
    platform::Bytes secret = platform::fromHex(secretHex);
    mail = Mail{recipientEmail, family::InvitationLinks::format(family::InvitationLink(invitationId, secret))};
    platform::wipe(secret);
    found->emailed = true;
    mailbox_.push_back(mail);
    told = onMail_;
  }
  changed();
  if (told) told(mail);
  return "sent";
}

std::vector<InvitationsStandIn::Mail> InvitationsStandIn::mailbox() const {
  std::lock_guard lock(mutex_);
  return mailbox_;
}

void InvitationsStandIn::script(const std::string& procedure, ScriptedProcedures::Script script) {
  procedures_.script(procedure, std::move(script));
}

std::vector<Json> InvitationsStandIn::calls(const std::string& procedure) const { return procedures_.calls(procedure); }

Json InvitationsStandIn::saveState() const {
  std::lock_guard lock(mutex_);
  Json invitations = Json::array();
  for (const auto& i : invitations_) invitations.push_back(toJson(i));
  Json mailbox = Json::array();
  for (const auto& m : mailbox_) mailbox.push_back(Json{{"address", m.address}, {"link", m.link}});
  return Json{{"invitations", invitations}, {"mailbox", mailbox}};
}

void InvitationsStandIn::loadState(const Json& state) {
  try {
    std::vector<Invitation> invitations;
    for (const auto& i : state.at("invitations")) {
      invitations.push_back(Invitation{i.at("invitation_id").get<std::string>(), i.at("family_id").get<std::string>(),
                                       i.at("inviter_id").get<std::string>(), i.at("email").get<std::string>(),
                                       i.at("state").get<std::string>(), i.at("created_at_ms").get<std::int64_t>(),
                                       i.at("expires_at_ms").get<std::int64_t>(), i.at("emailed").get<bool>(),
                                       i.at("token_hash").get<std::string>()});
    }
    std::vector<Mail> mailbox;
    for (const auto& m : state.at("mailbox")) {
      mailbox.push_back(Mail{m.at("address").get<std::string>(), m.at("link").get<std::string>()});
    }
    std::lock_guard lock(mutex_);
    invitations_ = std::move(invitations);
    mailbox_ = std::move(mailbox);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("not an invitations state: ") + e.what());
  }
}

}  // namespace vorla::localservices
