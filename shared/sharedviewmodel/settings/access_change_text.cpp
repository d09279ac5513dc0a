/*
 * Words a recipient-list notice for one reader and sorts it by kind and by section. `render` picks
 * the sentence from the change and, for many changes, from whether the notice's subject is the
 * reader's own account. It fills in people and devices through `NoticeWords`, which uses a generic
 * phrase when no name or label is known. The other functions read the notice and not its wording,
 * so a notice without a sentence still has a kind and a section.
 */
#include "shared/sharedviewmodel/settings/access_change_text.hpp"

#include "shared/model/presentation/device_names.hpp"

namespace vorla::sharedviewmodel {

using family::NoticeChange;
using family::RecipientNotice;
using Account = std::optional<std::string>;

namespace {

// The wording context of one render call.
class NoticeWords {
 public:
  // Keeps references, not copies, so the arguments must outlive this object; `render` holds it as
  // a local for one call.
  NoticeWords(const std::string& ownAccount, const AccessChangeText::Labels& labels,
              const AccessChangeText::Names& names)
      : ownAccount_(ownAccount), labels_(labels), names_(names) {}

  std::string aDeviceAtStart(const Account& keyId) const { return deviceName(keyId, AccessChangeText::A_DEVICE_AT_START); }
  std::string aDevice(const Account& keyId) const { return deviceName(keyId, AccessChangeText::A_DEVICE); }
  std::string aMember(const Account& account) const { return memberName(account, AccessChangeText::A_MEMBER); }
  std::string aMemberInSentence(const Account& account) const {
    return memberName(account, AccessChangeText::A_MEMBER_IN_SENTENCE);
  }
  // The reader's own account gives "your"; a known name such as Mia gives "Mia’s", and a missing
  // or unnamed account "a family member’s".
  std::string possessive(const Account& account) const {
    if (account && *account == ownAccount_) return "your";
    return memberName(account, AccessChangeText::A_MEMBER_IN_SENTENCE) + "’s";
  }
  // For the start of a sentence. The own account is tested before the name lookup, so the reader
  // is "You" even when `names` has an entry for that account.
  std::string actor(const Account& account) const {
    if (!account) return std::string(AccessChangeText::A_MEMBER);
    if (*account == ownAccount_) return "You";
    return aMember(account);
  }
  // The counterpart of `actor` for later in a sentence, with the pronoun and the fallback in lower
  // case, as in "You removed a family member".
  std::string object(const Account& account) const {
    if (!account) return std::string(AccessChangeText::A_MEMBER_IN_SENTENCE);
    if (*account == ownAccount_) return "you";
    return aMemberInSentence(account);
  }

 private:
  // A missing key id and an id without a label both end in the fallback, which the caller picks by
  // the phrase's place in the sentence.
  std::string deviceName(const Account& keyId, std::string_view fallback) const {
    if (keyId) {
      if (auto it = labels_.find(*keyId); it != labels_.end()) return model::DeviceNames::readable(it->second);
    }
    return std::string(fallback);
  }
  std::string memberName(const Account& account, std::string_view fallback) const {
    if (account) {
      if (auto it = names_.find(*account); it != names_.end()) return it->second;
    }
    return std::string(fallback);
  }

  const std::string& ownAccount_;
  const AccessChangeText::Labels& labels_;
  const AccessChangeText::Names& names_;
};

// A notice without a subject is never the reader's own.
bool isOwn(const RecipientNotice& notice, const std::string& ownAccount) {
  return notice.subjectAccount && *notice.subjectAccount == ownAccount;
}

// Value 1 marks the personal space and value 2 the family space, so 3 names both. A missing value
// counts as 0 and adds nothing, and other bits are ignored. The leading space lets the result be
// appended directly.
std::string spacesSuffix(const std::optional<std::int32_t>& spaces) {
  const std::int32_t bits = spaces.value_or(0);
  const bool personal = (bits & 1) != 0;
  const bool familySpace = (bits & 2) != 0;
  if (personal && familySpace) return " (personal and family)";
  if (personal) return " (personal)";
  if (familySpace) return " (family)";
  return "";
}

// `render` calls this for the three agent link changes only, so the default stands for
// AGENT_LINK_REMOVE; another change sent here would also read as unlinked.
std::string agentVerb(NoticeChange change) {
  switch (change) {
    case NoticeChange::AGENT_LINK_ADD:
      return "linked an agent";
    case NoticeChange::AGENT_LINK_UPDATE:
      return "changed what an agent can reach";
    default:
      return "unlinked an agent";
  }
}

}  // namespace

std::optional<std::string> AccessChangeText::render(const RecipientNotice& notice, const std::string& ownAccount,
                                                    const Labels& labels, const Names& names) {
  const NoticeWords words(ownAccount, labels, names);
  const bool own = isOwn(notice, ownAccount);
  const auto& subject = notice.subjectAccount;
  const auto& signer = notice.signerAccount;
  switch (notice.change) {
    case NoticeChange::DEVICE_ADD:
      // Another account's device stays unnamed; key ids and labels are used only in the sentences
      // about the reader's own account.
      if (!own) return words.actor(subject) + " added a device";
      if (notice.signedWithRecovery) return words.aDeviceAtStart(notice.subjectKeyId) + " was added to your account with your PIN";
      return words.aDeviceAtStart(notice.subjectKeyId) + " was added to your account by " + words.aDevice(notice.signerKeyId);
    case NoticeChange::DEVICE_REMOVE:
      if (!own) return words.actor(subject) + " removed a device";
      return words.aDeviceAtStart(notice.subjectKeyId) + " was removed from your account";
    case NoticeChange::RECOVERY_SET:
      if (!own) return words.actor(subject) + " changed their PIN";
      return "Your PIN was changed on " + words.aDevice(notice.signerKeyId);
    case NoticeChange::RUNNER_PERSONAL_SET:
      // Another account's personal-space change gives no sentence, so callers must be ready to
      // skip the notice.
      if (!own) return std::nullopt;
      return std::string("The family host can now help in your personal space");
    case NoticeChange::RUNNER_PERSONAL_REMOVE:
      if (!own) return std::nullopt;
      return std::string("The family host can no longer help in your personal space");
    case NoticeChange::MEMBER_ADD: {
      std::string sentence = words.actor(subject) + " joined the family";
      // A recorded inviter wins over the signer, and with neither the bracket is left out. With
      // Mia as subject, no inviter and the reader as signer, the result is "Mia joined the family
      // (invited by you)".
      const Account& inviter = notice.inviterAccount ? notice.inviterAccount : signer;
      if (inviter) sentence += " (invited by " + words.object(inviter) + ")";
      return sentence;
    }
    case NoticeChange::MEMBER_REMOVE:
      // The same account on both sides, or none on either, reads as leaving. If just one side is
      // missing, it reads as a removal with the generic phrase for the unknown side.
      if ((signer && signer == subject) || (!signer && !subject)) return words.actor(subject) + " left the family";
      return words.actor(signer) + " removed " + words.object(subject);
    case NoticeChange::MEMBER_REACCEPT:
      return words.actor(signer) + " restored " + words.possessive(subject) + " access after a reset";
    case NoticeChange::RUNNER_SET:
      return words.actor(signer) + " connected a family host";
    case NoticeChange::RUNNER_REPLACE:
      return words.actor(signer) + " replaced the family host";
    case NoticeChange::RUNNER_REMOVE:
      return std::string("The family host was disconnected");
    case NoticeChange::FAMILY_ADOPTED:
      return "You joined " + words.possessive(signer) + " family";
    case NoticeChange::FAMILY_RESTORED:
      return std::string(FAMILY_RESTORED);
    case NoticeChange::FAMILY_STARTED:
      if (own) return std::string("You started the family");
      return words.actor(subject) + " started the family";
    case NoticeChange::FAMILY_RESTARTED:
      return std::string(FAMILY_RESTARTED);
    case NoticeChange::AGENT_LINK_ADD:
    case NoticeChange::AGENT_LINK_UPDATE:
    case NoticeChange::AGENT_LINK_REMOVE:
      // For the reader's own AGENT_LINK_ADD with spaces 1 this gives "You linked an agent
      // (personal)".
      return words.actor(subject) + " " + agentVerb(notice.change) + spacesSuffix(notice.agentSpaces);
    case NoticeChange::CLEARED:
      return std::string(CLEARED);
    case NoticeChange::CONFLICT_PERSONAL:
      return std::string(CONFLICT_PERSONAL);
    case NoticeChange::CONFLICT_FAMILY:
      return std::string(CONFLICT_FAMILY);
    case NoticeChange::RECIPIENTS_UNVERIFIED:
      return std::string(RECIPIENTS_UNVERIFIED);
  }
  return std::nullopt;
}

AccessChangeKind AccessChangeText::kind(NoticeChange change) {
  switch (change) {
    case NoticeChange::DEVICE_ADD:
    case NoticeChange::DEVICE_REMOVE:
      return AccessChangeKind::DEVICE;
    case NoticeChange::RECOVERY_SET:
      return AccessChangeKind::PIN;
    case NoticeChange::RUNNER_PERSONAL_SET:
    case NoticeChange::RUNNER_PERSONAL_REMOVE:
    case NoticeChange::RUNNER_SET:
    case NoticeChange::RUNNER_REPLACE:
    case NoticeChange::RUNNER_REMOVE:
      return AccessChangeKind::HOST;
    case NoticeChange::MEMBER_ADD:
    case NoticeChange::MEMBER_REMOVE:
    case NoticeChange::MEMBER_REACCEPT:
      return AccessChangeKind::MEMBER;
    case NoticeChange::FAMILY_ADOPTED:
    case NoticeChange::FAMILY_RESTORED:
    case NoticeChange::FAMILY_STARTED:
    case NoticeChange::FAMILY_RESTARTED:
      return AccessChangeKind::FAMILY;
    case NoticeChange::AGENT_LINK_ADD:
    case NoticeChange::AGENT_LINK_UPDATE:
    case NoticeChange::AGENT_LINK_REMOVE:
      return AccessChangeKind::AGENT;
    case NoticeChange::CLEARED:
    case NoticeChange::CONFLICT_PERSONAL:
    case NoticeChange::CONFLICT_FAMILY:
    case NoticeChange::RECIPIENTS_UNVERIFIED:
      return AccessChangeKind::WARNING;
  }
  // A value outside the cases above is shown as a warning, not as an ordinary change.
  return AccessChangeKind::WARNING;
}

family::DeviceFormFactor AccessChangeText::deviceFormFactor(const RecipientNotice& notice,
                                                            const std::string& ownAccount, const Devices& devices) {
  // `devices` covers the reader's own devices, so other changes, other accounts and notices
  // without a key id stop here. An id absent from the map ends as UNKNOWN too.
  if (kind(notice.change) != AccessChangeKind::DEVICE || !isOwn(notice, ownAccount) || !notice.subjectKeyId) {
    return family::DeviceFormFactor::UNKNOWN;
  }
  const auto* device = devices.find(*notice.subjectKeyId);
  return device ? device->formFactor : family::DeviceFormFactor::UNKNOWN;
}

// Some changes have a fixed section whoever their subject is; the rest fall through to the list
// and subject tests below.
bool AccessChangeText::isFamilyNotice(const RecipientNotice& notice, const std::string& ownAccount) {
  switch (notice.change) {
    case NoticeChange::FAMILY_ADOPTED:
    case NoticeChange::FAMILY_RESTORED:
    case NoticeChange::FAMILY_STARTED:
    case NoticeChange::FAMILY_RESTARTED:
    case NoticeChange::CONFLICT_FAMILY:
      return true;
    case NoticeChange::CLEARED:
    case NoticeChange::CONFLICT_PERSONAL:
    case NoticeChange::RECIPIENTS_UNVERIFIED:
      return false;
    default:
      break;
  }
  // List kind 2 puts even the reader's own change with the family. On another list, the reader's
  // own DEVICE_ADD gives false, while one by another member, or one without a subject, gives true.
  if (notice.listKind == 2) return true;
  return !isOwn(notice, ownAccount);
}

}  // namespace vorla::sharedviewmodel
