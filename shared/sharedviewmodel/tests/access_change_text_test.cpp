/*
 * Fixes what AccessChangeText makes of a single notice: its sentence, its kind, whether it belongs
 * to the family section, and the form factor of the device it is about. Each call gets the notice,
 * the viewing account and plain maps of labels or names as it needs them, so no repository or fake
 * takes part. Two small builders make the notices, and most cases are rows of a table. A changed
 * sentence in the product text therefore needs its row changed here as well.
 */
#include <gtest/gtest.h>

#include "shared/sharedviewmodel/settings/access_change_text.hpp"

namespace vorla::sharedviewmodel::access_change_text_test {
namespace {

using family::DeviceFormFactor;
using family::NoticeChange;
using family::RecipientNotice;

// The viewing account. A notice whose subject equals it is the viewer's own and is worded with
// \"you\" or \"your\" where the sentence names the subject.
const std::string kMe = "me";

// An absent account is not the same as an unknown one: with both absent, MEMBER_REMOVE reads as
// leaving, while a subject without a signer reads as a removal by some family member.
RecipientNotice notice(NoticeChange change, std::optional<std::string> subject = std::nullopt,
                       std::optional<std::string> signer = std::nullopt) {
  RecipientNotice n;
  n.id = "n";
  n.change = change;
  n.subjectAccount = std::move(subject);
  n.signerAccount = std::move(signer);
  return n;
}

// One row of the wording table; the name only serves to identify the row when it fails.
struct WordingCase {
  const char* name;
  RecipientNotice notice;
  // Holds nullopt when the notice must produce no sentence at all, which is a different result
  // from an empty string.
  std::optional<std::string> sentence;
};

// Looks at each change from the viewer's side and, where the wording differs, from another
// member's. Hosts in personal spaces are the special case: they yield a sentence only when the
// subject is the viewer, and nullopt for \"ann\" or for no subject.
TEST(AccessChangeText, EveryChangeOwnAndNotOwnReadsAsQuoted) {
  // The two labels take different paths: \"MacBookPro18,3\" must come out as \"Mac\", while \"Work
  // laptop\" is used as it stands. The account \"zed\" is left out of the names so that its rows
  // reach the generic family member.
  const AccessChangeText::Labels labels{{"k-laptop", "MacBookPro18,3"}, {"k-plain", "Work laptop"}};
  const AccessChangeText::Names names{{"ann", "Ann"}, {"bob", "Bob"}};
  // Takes the notice by value, edits the copy and returns it, so a row can set extra fields inside
  // the initializer list.
  auto with = [](RecipientNotice n, auto edit) {
    edit(n);
    return n;
  };
  // Some rows fix which field wins. For a join by \"ann\" signed by \"bob\", an inviter of \"me\"
  // gives \"invited by you\"; without an inviter the signer is named, and without either the
  // brackets disappear. A removal whose signer equals its subject reads as leaving. For agents,
  // agentSpaces 1 adds \"(personal)\", 2 adds \"(family)\", 3 adds both and 0 adds nothing.
  const std::vector<WordingCase> cases = {
      {"unlabelled own device add", notice(NoticeChange::DEVICE_ADD, kMe), "A device was added to your account by a device"},
      {"own device add with the PIN",
       with(notice(NoticeChange::DEVICE_ADD, kMe), [](auto& n) { n.signedWithRecovery = true; }),
       "A device was added to your account with your PIN"},
      {"labelled own device add", with(notice(NoticeChange::DEVICE_ADD, kMe), [](auto& n) {
         // The subject key names the device that was added and the signer key the one that added
         // it, so swapping the two would turn the sentence round: \"Work laptop\" was added by
         // \"Mac\".
         n.subjectKeyId = "k-plain";
         n.signerKeyId = "k-laptop";
       }),
       "Work laptop was added to your account by Mac"},
      {"another member's device add", notice(NoticeChange::DEVICE_ADD, "ann"), "Ann added a device"},
      {"an unnamed member's device add", notice(NoticeChange::DEVICE_ADD, "zed"), "A family member added a device"},
      {"own device removal", with(notice(NoticeChange::DEVICE_REMOVE, kMe), [](auto& n) { n.subjectKeyId = "k-plain"; }),
       "Work laptop was removed from your account"},
      {"another member's device removal", notice(NoticeChange::DEVICE_REMOVE, "bob"), "Bob removed a device"},
      {"own PIN change", notice(NoticeChange::RECOVERY_SET, kMe), "Your PIN was changed on a device"},
      {"another member's PIN change", notice(NoticeChange::RECOVERY_SET, "ann"), "Ann changed their PIN"},
      {"host in own personal space", notice(NoticeChange::RUNNER_PERSONAL_SET, kMe),
       "The family host can now help in your personal space"},
      {"host in another personal space", notice(NoticeChange::RUNNER_PERSONAL_SET, "ann"), std::nullopt},
      {"host out of own personal space", notice(NoticeChange::RUNNER_PERSONAL_REMOVE, kMe),
       "The family host can no longer help in your personal space"},
      {"host out, no subject", notice(NoticeChange::RUNNER_PERSONAL_REMOVE), std::nullopt},
      {"join invited by me", with(notice(NoticeChange::MEMBER_ADD, "ann", "bob"), [](auto& n) { n.inviterAccount = kMe; }),
       "Ann joined the family (invited by you)"},
      {"join signed by another", notice(NoticeChange::MEMBER_ADD, "ann", "bob"), "Ann joined the family (invited by Bob)"},
      {"join without inviter or signer", notice(NoticeChange::MEMBER_ADD, "ann"), "Ann joined the family"},
      {"own join invited by oneself", with(notice(NoticeChange::MEMBER_ADD, kMe), [](auto& n) { n.inviterAccount = kMe; }),
       "You joined the family (invited by you)"},
      {"leave: signer is subject", notice(NoticeChange::MEMBER_REMOVE, "ann", "ann"), "Ann left the family"},
      {"leave: both absent", notice(NoticeChange::MEMBER_REMOVE), "A family member left the family"},
      {"removal, signer absent", notice(NoticeChange::MEMBER_REMOVE, "ann"), "A family member removed Ann"},
      {"removal of me", notice(NoticeChange::MEMBER_REMOVE, kMe, "bob"), "Bob removed you"},
      {"reaccept", notice(NoticeChange::MEMBER_REACCEPT, kMe, "ann"), "Ann restored your access after a reset"},
      {"reaccept of an unnamed", notice(NoticeChange::MEMBER_REACCEPT, "zed", kMe),
       "You restored a family member’s access after a reset"},
      {"host set", notice(NoticeChange::RUNNER_SET, std::nullopt, "ann"), "Ann connected a family host"},
      {"host replaced", notice(NoticeChange::RUNNER_REPLACE), "A family member replaced the family host"},
      {"host removed", notice(NoticeChange::RUNNER_REMOVE, kMe), "The family host was disconnected"},
      {"adopted without signer", notice(NoticeChange::FAMILY_ADOPTED), "You joined a family member’s family"},
      {"adopted, own signer", notice(NoticeChange::FAMILY_ADOPTED, kMe, kMe), "You joined your family"},
      {"adopted, named signer", notice(NoticeChange::FAMILY_ADOPTED, kMe, "bob"), "You joined Bob’s family"},
      {"family restored", notice(NoticeChange::FAMILY_RESTORED), std::string(AccessChangeText::FAMILY_RESTORED)},
      {"own family start", notice(NoticeChange::FAMILY_STARTED, kMe), "You started the family"},
      {"another's family start", notice(NoticeChange::FAMILY_STARTED, "ann"), "Ann started the family"},
      {"family restarted", notice(NoticeChange::FAMILY_RESTARTED), std::string(AccessChangeText::FAMILY_RESTARTED)},
      {"agent both spaces", with(notice(NoticeChange::AGENT_LINK_ADD, kMe), [](auto& n) { n.agentSpaces = 3; }),
       "You linked an agent (personal and family)"},
      {"agent no spaces", with(notice(NoticeChange::AGENT_LINK_UPDATE, "ann"), [](auto& n) { n.agentSpaces = 0; }),
       "Ann changed what an agent can reach"},
      {"agent personal", with(notice(NoticeChange::AGENT_LINK_REMOVE), [](auto& n) { n.agentSpaces = 1; }),
       "A family member unlinked an agent (personal)"},
      {"agent family", with(notice(NoticeChange::AGENT_LINK_REMOVE, "bob"), [](auto& n) { n.agentSpaces = 2; }),
       "Bob unlinked an agent (family)"},
      {"cleared", notice(NoticeChange::CLEARED, kMe), "Removed an entry Vorla couldn’t verify"},
      {"conflict personal", notice(NoticeChange::CONFLICT_PERSONAL),
       "Vorla can’t confirm who can read your personal space. Adding devices, members and hosts is paused."},
      {"conflict family", notice(NoticeChange::CONFLICT_FAMILY),
       "Vorla can’t confirm who can read your family space. Adding devices, members and hosts is paused."},
      {"unverified", notice(NoticeChange::RECIPIENTS_UNVERIFIED),
       "Vorla found an entry it can’t verify and is waiting before sharing keys."},
  };
  for (const auto& c : cases) {
    // Compares optionals, so a missing sentence and a wrong one both fail. EXPECT lets the loop go
    // on, and one run lists every row that differs.
    EXPECT_EQ(AccessChangeText::render(c.notice, kMe, labels, names), c.sentence) << c.name;
  }
  // Without names every other account is the generic member.
  EXPECT_EQ(AccessChangeText::render(notice(NoticeChange::MEMBER_REMOVE, "ann", "bob"), kMe, labels, {}),
            "A family member removed a family member");
}

// The kind depends on the change alone, while the section also looks at the viewer, the subject
// and the list the notice came from.
TEST(AccessChangeText, KindsAndSections) {
  // Personal and family host changes share HOST, and a cleared entry counts as a WARNING along
  // with the conflicts and the unverified notice.
  const std::vector<std::pair<NoticeChange, AccessChangeKind>> kinds = {
      {NoticeChange::DEVICE_ADD, AccessChangeKind::DEVICE},        {NoticeChange::DEVICE_REMOVE, AccessChangeKind::DEVICE},
      {NoticeChange::RECOVERY_SET, AccessChangeKind::PIN},         {NoticeChange::RUNNER_PERSONAL_SET, AccessChangeKind::HOST},
      {NoticeChange::RUNNER_PERSONAL_REMOVE, AccessChangeKind::HOST}, {NoticeChange::RUNNER_SET, AccessChangeKind::HOST},
      {NoticeChange::RUNNER_REPLACE, AccessChangeKind::HOST},      {NoticeChange::RUNNER_REMOVE, AccessChangeKind::HOST},
      {NoticeChange::MEMBER_ADD, AccessChangeKind::MEMBER},        {NoticeChange::MEMBER_REMOVE, AccessChangeKind::MEMBER},
      {NoticeChange::MEMBER_REACCEPT, AccessChangeKind::MEMBER},   {NoticeChange::FAMILY_ADOPTED, AccessChangeKind::FAMILY},
      {NoticeChange::FAMILY_RESTORED, AccessChangeKind::FAMILY},   {NoticeChange::FAMILY_STARTED, AccessChangeKind::FAMILY},
      {NoticeChange::FAMILY_RESTARTED, AccessChangeKind::FAMILY},  {NoticeChange::AGENT_LINK_ADD, AccessChangeKind::AGENT},
      {NoticeChange::AGENT_LINK_UPDATE, AccessChangeKind::AGENT},  {NoticeChange::AGENT_LINK_REMOVE, AccessChangeKind::AGENT},
      {NoticeChange::CLEARED, AccessChangeKind::WARNING},          {NoticeChange::CONFLICT_PERSONAL, AccessChangeKind::WARNING},
      {NoticeChange::CONFLICT_FAMILY, AccessChangeKind::WARNING},  {NoticeChange::RECIPIENTS_UNVERIFIED, AccessChangeKind::WARNING},
  };
  // The wire name is added to the message so that a failure says which change was mapped wrongly.
  for (const auto& [change, kind] : kinds) EXPECT_EQ(AccessChangeText::kind(change), kind) << family::wireName(change);

  // A family conflict belongs to the family section even when its subject is the viewer.
  EXPECT_TRUE(AccessChangeText::isFamilyNotice(notice(NoticeChange::CONFLICT_FAMILY, kMe), kMe));
  // The opposite case: a cleared entry stays out of the family section even though its subject is
  // another account.
  EXPECT_FALSE(AccessChangeText::isFamilyNotice(notice(NoticeChange::CLEARED, "ann"), kMe));
  // For a device the subject decides: the viewer's own addition is an account matter, the same
  // change by \"ann\" in the next check is a family one.
  EXPECT_FALSE(AccessChangeText::isFamilyNotice(notice(NoticeChange::DEVICE_ADD, kMe), kMe));
  EXPECT_TRUE(AccessChangeText::isFamilyNotice(notice(NoticeChange::DEVICE_ADD, "ann"), kMe));
  // A join needs no subject to count as a family notice.
  EXPECT_TRUE(AccessChangeText::isFamilyNotice(notice(NoticeChange::MEMBER_ADD), kMe));
  auto familyList = notice(NoticeChange::RECOVERY_SET, kMe);
  // With listKind 2 even a notice about the viewer's own PIN goes to the family section, so the
  // list outweighs the subject here.
  familyList.listKind = 2;
  EXPECT_TRUE(AccessChangeText::isFamilyNotice(familyList, kMe));
}

// A known form factor needs three things at once: a device change, the viewer as its subject and a
// key found in the map. The checks start from a notice that meets all three and then break one at
// a time.
TEST(AccessChangeText, FormFactorOnlyForOwnDeviceNotices) {
  // k2 is in the map with an UNKNOWN form factor, unlike k9 below, which is not in the map at all.
  const AccessChangeText::Devices devices{{"k1", family::ProvenOwnDevice{"Phone", DeviceFormFactor::PHONE}},
                                          {"k2", family::ProvenOwnDevice{"Box", DeviceFormFactor::UNKNOWN}}};
  // Sets the subject key only, because the form factor belongs to the device the notice is about
  // and not to the signer.
  auto keyed = [](RecipientNotice n, std::string key) {
    n.subjectKeyId = std::move(key);
    return n;
  };
  EXPECT_EQ(AccessChangeText::deviceFormFactor(keyed(notice(NoticeChange::DEVICE_ADD, kMe), "k1"), kMe, devices),
            DeviceFormFactor::PHONE);
  // The key k1 is in the map, yet the subject is \"ann\", so the phone must not be reported for
  // her notice.
  EXPECT_EQ(AccessChangeText::deviceFormFactor(keyed(notice(NoticeChange::DEVICE_REMOVE, "ann"), "k1"), kMe, devices),
            DeviceFormFactor::UNKNOWN);
  // A PIN change has no device to show, even when it carries a known key.
  EXPECT_EQ(AccessChangeText::deviceFormFactor(keyed(notice(NoticeChange::RECOVERY_SET, kMe), "k1"), kMe, devices),
            DeviceFormFactor::UNKNOWN);
  // An unknown key gives UNKNOWN and not an error.
  EXPECT_EQ(AccessChangeText::deviceFormFactor(keyed(notice(NoticeChange::DEVICE_ADD, kMe), "k9"), kMe, devices),
            DeviceFormFactor::UNKNOWN);
  // A label and an unknown form factor are independent.
  EXPECT_EQ(AccessChangeText::render(keyed(notice(NoticeChange::DEVICE_REMOVE, kMe), "k2"), kMe, {{"k2", "Box"}}, {}),
            "Box was removed from your account");
}

}  // namespace
}  // namespace vorla::sharedviewmodel::access_change_text_test
