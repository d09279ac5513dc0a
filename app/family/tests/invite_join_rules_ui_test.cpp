// The invite screens' and the join flow's rules alone: the screen each state shows, the e-mail
// screen's button and explanation by `emails`, the blank address (spaces and tabs, not line
// breaks), each InviteError's text, the share and sent screens' texts and action order, the
// share menu's link check; each join screen's texts, error, close call and actions, the
// inviter's name fallback, and each reason's text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/family/invite_screens.hpp"
#include "app/family/join_screens.hpp"
#include "app/settings/family_invitations_view_model.hpp"
#include "app/settings/join_invitation_view_model.hpp"

namespace vorla::app::invite_join_rules_ui_test {
namespace {

using sharedviewmodel::InviteEmailStatus;
using sharedviewmodel::InviteError;
using sharedviewmodel::JoinUiState;
using sharedviewmodel::JoinUnavailable;
namespace flow = sharedviewmodel::invite_flow;
namespace js = sharedviewmodel::join_state;

// The source literals are UTF-8 and many hold a curly apostrophe, so they are decoded explicitly
// before being compared with a QString.
QString u(const char* text) { return QString::fromUtf8(text); }

// A missing flow, std::nullopt, means loading. For a Share it is emailStatus that decides between
// the share and sent screens, not whether an address is present.
TEST(InviteRules, TheFlowPicksTheScreen) {
  EXPECT_EQ(inviteScreenFor(std::nullopt), InviteScreen::LOADING);
  EXPECT_EQ(inviteScreenFor(flow::EnterEmail{}), InviteScreen::EMAIL);
  // A known address does not make a link-only share the sent screen.
  EXPECT_EQ(inviteScreenFor(flow::Share{.email = "a@b.c", .emailStatus = InviteEmailStatus::LINK_ONLY}),
            InviteScreen::SHARE);
  // A failed e-mail lands on the same screen as a successful one. The difference between them is
  // made later, by inviteSentContent.
  EXPECT_EQ(inviteScreenFor(flow::Share{.emailStatus = InviteEmailStatus::SENT}), InviteScreen::SENT);
  EXPECT_EQ(inviteScreenFor(flow::Share{.emailStatus = InviteEmailStatus::NOT_SENT}), InviteScreen::SENT);
}

TEST(InviteRules, TheEmailScreenByEmailsBusyStatesAndTheTypedAddress) {
  // A default EnterEmail has emails off, which gives the link wording. The flag changes both the
  // button title and the explanation, so the two have to move together.
  const InviteEmailContent link = inviteEmailContent(flow::EnterEmail{}, "a@b.c");
  EXPECT_EQ(link.buttonTitle, "Create invite link");
  EXPECT_EQ(link.explanation,
            "Vorla makes a private invite link for them. Only someone signed in with this email can use it.");
  const InviteEmailContent mail = inviteEmailContent(flow::EnterEmail{.emails = true}, "a@b.c");
  EXPECT_EQ(mail.buttonTitle, "Send invite");
  EXPECT_EQ(mail.explanation, u("Your family’s host emails them a private invite link. Only someone signed in with "
                                "this email can use it."));
  EXPECT_FALSE(mail.errorText);

  // Checking the host: the spinner, the field still editable; creating: both busy.
  const InviteEmailContent checking = inviteEmailContent(flow::EnterEmail{.checkingHost = true}, "a@b.c");
  // The two busy states differ in the field: a host check leaves the address editable, while
  // creating locks it.
  EXPECT_TRUE(checking.buttonLoading);
  EXPECT_FALSE(checking.fieldDisabled);
  const InviteEmailContent creating = inviteEmailContent(flow::EnterEmail{.creating = true}, "a@b.c");
  EXPECT_TRUE(creating.buttonLoading);
  EXPECT_TRUE(creating.fieldDisabled);

  // Only blankness is judged here, not whether the address is valid. " \t " has nothing but spaces
  // and tabs and disables the button. "\n" and "\r" count as typed text and leave it enabled, as
  // does " a " with its surrounding spaces.
  const struct {
    const char* typed;
    bool disabled;
  } addresses[] = {{"", true}, {" \t ", true}, {"\t", true}, {"\n", false}, {" a ", false}, {"\r", false}};
  for (const auto& row : addresses) {
    SCOPED_TRACE(row.typed);
    // The state is a default one, neither checking nor creating, so the disabled flag can come
    // only from the typed text.
    EXPECT_EQ(inviteEmailContent(flow::EnterEmail{}, row.typed).buttonDisabled, row.disabled);
  }
}

TEST(InviteRules, EachErrorHasItsText) {
  // The comparison is exact, down to the kind of apostrophe: the KEYRING text has a straight one
  // where other rows have a curly one.
  const struct {
    InviteError error;
    const char* text;
  } rows[] = {
      {InviteError::INVALID_EMAIL, "Enter a valid email address."},
      {InviteError::PAUSED, "Inviting is paused until Vorla can confirm who can read your family space."},
      {InviteError::PERSONAL_SPACE_BUSY,
       "Your personal space is being updated, so the invite can’t be saved yet. Try again in a minute."},
      {InviteError::FAMILY_FULL, "Your family is full. Remove someone or cancel an invite to add another person."},
      {InviteError::ALREADY_INVITED,
       "This address is already invited. You can share its invite link again from your family’s list."},
      {InviteError::OWN_ADDRESS, "That’s your own address. Enter the address of the person you want to invite."},
      {InviteError::ALREADY_MEMBER, "This address is already in your family."},
      {InviteError::KEYRING, "Vorla can't use your keyring: it is locked or refused access. Unlock it and try again."},
      {InviteError::FAILED, "The invite couldn’t be created. Try again."},
  };
  const InviteScreens screens;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(inviteErrorText(row.error), u(row.text));
    // The address is empty here, so an error's text has to appear whatever is in the field.
    EXPECT_EQ(inviteEmailContent(flow::EnterEmail{.error = row.error}, "").errorText, u(row.text));
    // As QML gets it: the state's error by name, worded by the screens.
    const QVariantMap state = inviteFlowForQml(sharedviewmodel::InviteFlowState{flow::EnterEmail{.error = row.error}}).toMap();
    // This takes the longer way that QML uses: the flow becomes a variant map, and the screens
    // object reads the error back from it. An error whose name is not understood on the way back
    // would fail here while the two direct checks above still passed.
    EXPECT_EQ(screens.emailContent(state, "").value("errorText").toString(), u(row.text));
  }
}

TEST(InviteRules, TheShareAndSentScreensTextsAndActionOrder) {
  // An action is compared whole: title, icon and two flags. "Share link" has its icon only as the
  // primary action and keeps the flags false, true in both places. "Done" has true, false as
  // primary and false, false as secondary.
  const InviteHeroAction shareProminent{"Share link", "ic_share", false, true};
  const InviteHeroAction doneText{"Done", "", false, false};

  // The link has not gone out yet on this screen, so sharing is the primary action and "Done" the
  // secondary one.
  const InviteHeroContent share = inviteShareContent("a@b.c");
  EXPECT_EQ(share.icon, "ic_share");
  EXPECT_EQ(share.headline, "Send them your invite link");
  EXPECT_EQ(share.description,
            "This link is made on your device and stays private to you. Send it to a@b.c however you like. They "
            "open it while signed in with that email. It works for 7 days.");
  EXPECT_EQ(share.primary, shareProminent);
  EXPECT_EQ(share.secondary, doneText);

  // Once the e-mail has gone out the order turns round: "Done" leads, and sharing the link stays
  // available as the secondary action.
  const InviteHeroContent sent = inviteSentContent("a@b.c", InviteEmailStatus::SENT);
  EXPECT_EQ(sent.icon, "ic_mail_check");
  EXPECT_EQ(sent.headline, "Invite sent to a@b.c");
  EXPECT_EQ(sent.description, "They open the link while signed in with that email. It works for 7 days.");
  EXPECT_EQ(sent.primary, (InviteHeroAction{"Done", "", true, false}));
  EXPECT_EQ(sent.secondary, (InviteHeroAction{"Share link", "", false, true}));

  // After a failed e-mail the person still has to send the link, so icon and actions equal those
  // of the share screen, and only the headline and description tell what happened.
  const InviteHeroContent notSent = inviteSentContent("a@b.c", InviteEmailStatus::NOT_SENT);
  EXPECT_EQ(notSent.icon, "ic_share");
  EXPECT_EQ(notSent.headline, u("Couldn’t email your invite"));
  EXPECT_EQ(notSent.description,
            "Share the link with a@b.c instead. They open it while signed in with that email. It works for 7 days.");
  EXPECT_EQ(notSent.primary, shareProminent);
  EXPECT_EQ(notSent.secondary, doneText);
}

// The accepted link keeps its part after the "#". The refused ones are an empty text, a host with
// a space in it, and an IPv6 host whose bracket is not closed.
TEST(InviteRules, OnlyALinkThatParsesStrictlyCanBeShared) {
  EXPECT_TRUE(inviteLinkIsShareable("https://vorla.example/join#v1.secret"));
  EXPECT_FALSE(inviteLinkIsShareable(""));
  EXPECT_FALSE(inviteLinkIsShareable("https://exa mple.test/join"));
  EXPECT_FALSE(inviteLinkIsShareable("http://[::1/join"));
}

TEST(JoinRules, TheStatePicksTheScreen) {
  // Preview is the one state that leads to two screens: endsFamily turns PREVIEW into INSTEAD.
  // Checking, Hidden, Waiting, Held and Joined have no screen of their own here and share the
  // loading frame.
  const struct {
    JoinUiState state;
    JoinScreen screen;
  } rows[] = {{js::Preview{.endsFamily = true}, JoinScreen::INSTEAD},
              {js::Preview{}, JoinScreen::PREVIEW},
              {js::Unavailable{}, JoinScreen::UNAVAILABLE},
              {js::AlreadyMember{}, JoinScreen::ALREADY_MEMBER},
              {js::Checking{}, JoinScreen::LOADING},
              {js::Hidden{}, JoinScreen::LOADING},
              {js::Waiting{}, JoinScreen::LOADING},
              {js::Held{}, JoinScreen::LOADING},
              {js::Joined{}, JoinScreen::LOADING}};
  for (const auto& row : rows) {
    // The direct result is checked first, so if only the second check fails, the fault lies in the
    // conversion to or from the QML form. For the first row that conversion has to carry
    // endsFamily, or INSTEAD would come back as PREVIEW.
    EXPECT_EQ(joinScreenFor(row.state), row.screen);
    // Through QML's form and back.
    EXPECT_EQ(joinScreenFor(joinStateFromQml(joinStateForQml(row.state))), row.screen);
  }
}

TEST(JoinRules, ThePreviewNamesTheInviterOrAFamilyMember) {
  // The name goes into the headline only. The description speaks of "them", so it reads the same
  // with or without a name.
  const JoinScreenContent named = joinScreenContent(js::Preview{.inviterName = "Ada"});
  EXPECT_EQ(named.icon, "ic_users");
  EXPECT_EQ(named.headline, u("Join Ada’s family?"));
  EXPECT_EQ(named.description, u("You’ll share family chats with them. Your family’s host reads your private chats "
                                 "only to answer them, and no one else in your family can."));
  // Closing the preview counts as "Not now", the same action as the text button, and not as the
  // plain CLOSE of the screens that offer no choice.
  EXPECT_EQ(named.close, JoinAction::NOT_NOW);
  EXPECT_FALSE(named.acknowledgment);
  EXPECT_EQ(named.prominent, (JoinButton{.title = "Join", .action = JoinAction::JOIN, .isDefault = true}));
  EXPECT_EQ(named.text, (JoinButton{.title = "Not now", .action = JoinAction::NOT_NOW}));

  // Without a name, "your family member" takes the name's place in the same sentence, so the
  // possessive still fits.
  EXPECT_EQ(joinScreenContent(js::Preview{}).headline, u("Join your family member’s family?"));
  EXPECT_EQ(joinScreenContent(js::Preview{.endsFamily = true}).headline,
            u("Join your family member’s family instead?"));
  // The description has a fallback of its own: without a name it says "joining this one", and with
  // "Ada" it says "joining Ada’s". The headline's "your family member" is not used here.
  EXPECT_EQ(joinInsteadDescription(std::nullopt),
            u("You’re the only one in your family, so joining this one ends it and deletes its shared chats for "
              "good. Your personal chats come with you. Your family’s host reads your private chats only to answer "
              "them, and no one else in your family can."));
  EXPECT_EQ(joinInsteadDescription("Ada"),
            u("You’re the only one in your family, so joining Ada’s ends it and deletes its shared chats for good. "
              "Your personal chats come with you. Your family’s host reads your private chats only to answer them, "
              "and no one else in your family can."));

  // Joining: "Join" spins, "Not now" is disabled.
  const JoinScreenContent joining = joinScreenContent(js::Preview{.joining = true});
  EXPECT_TRUE(joining.prominent->isLoading);
  EXPECT_TRUE(joining.text->isDisabled);
}

TEST(JoinRules, JoiningInsteadWaitsForTheTickAndLocksWhileJoining) {
  // The button is disabled when the tick is missing or a join is running, and the tick is disabled
  // only while joining. So ticked and idle (true, false) leaves both usable, while ticked and
  // joining (true, true) locks both.
  const struct {
    bool acknowledged, joining;
    bool buttonDisabled, tickDisabled;
  } rows[] = {{false, false, true, false}, {true, false, false, false}, {true, true, true, true}, {false, true, true, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.acknowledged << row.joining);
    const JoinScreenContent c =
        joinScreenContent(js::Preview{.joining = row.joining, .endsFamily = true, .acknowledged = row.acknowledged});
    EXPECT_EQ(c.close, JoinAction::NOT_NOW);
    // Fatal, because the next check dereferences the optional.
    ASSERT_TRUE(c.acknowledgment);
    EXPECT_EQ(*c.acknowledgment,
              (JoinAcknowledgmentContent{u("I understand my family’s shared chats will be deleted for good"),
                                         row.acknowledged, row.tickDisabled}));
    // isDefault is not named, so it keeps its default value in the expected button, and the
    // comparison also fails if this destructive button gets a different one. The plain preview's
    // "Join" sets it to true.
    EXPECT_EQ(c.prominent, (JoinButton{.title = "End my family and join",
                                       .action = JoinAction::JOIN,
                                       .isLoading = row.joining,
                                       .isDisabled = row.buttonDisabled,
                                       .isDestructive = true}));
    // "Not now" follows joining alone; a missing tick does not block the way out.
    EXPECT_EQ(c.text->isDisabled, row.joining);
  }
}

TEST(JoinRules, OnlyThreeErrorsShowOnAPreview) {
  // An empty text means that the preview shows no error line for that reason, although the same
  // reason has a text on the screen for an unusable invite. The last row covers a preview without
  // any error.
  const struct {
    std::optional<JoinUnavailable> error;
    std::optional<const char*> text;
  } rows[] = {
      {JoinUnavailable::ACCOUNT_UNVERIFIED, "Vorla can’t confirm your account right now. Try again in a moment."},
      {JoinUnavailable::FAMILY_ENDED_NOT_JOINED,
       "Your family has ended, but joining didn’t go through. Try again to join."},
      {JoinUnavailable::FAMILY_NOT_ENDED,
       "Your family couldn’t be ended, so you haven’t joined yet. Check your connection and try again."},
      {JoinUnavailable::INVALID_LINK, std::nullopt},
      {JoinUnavailable::UNAVAILABLE, std::nullopt},
      {JoinUnavailable::ALREADY_IN_FAMILY, std::nullopt},
      {JoinUnavailable::NO_LONGER_AVAILABLE, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    // Keeps "no message" as an empty optional, which differs from a message that is an empty
    // string.
    const std::optional<QString> want = row.text ? std::optional(u(*row.text)) : std::nullopt;
    // The plain preview and the one that ends the family must treat errors alike, so each row runs
    // through both.
    for (const bool endsFamily : {false, true}) {
      EXPECT_EQ(joinScreenContent(js::Preview{.error = row.error, .endsFamily = endsFamily}).errorMessage, want);
    }
  }
}

TEST(JoinRules, TheCantBeUsedScreenByReasonAndAlreadyAMemberOnlyCloses) {
  // The three reasons that a preview can show as an error use the same wording here, so a change
  // to one of those texts has to be made in both tables.
  const struct {
    JoinUnavailable reason;
    const char* text;
  } rows[] = {
      {JoinUnavailable::INVALID_LINK, "This invite link isn’t valid."},
      {JoinUnavailable::UNAVAILABLE,
       "This invite isn’t available. It may have expired, been cancelled, or be meant for another email address."},
      {JoinUnavailable::ALREADY_IN_FAMILY,
       "You’re already in a family. To join another, leave yours first in Settings → Vodora & Devozovu → Leave "
       "family."},
      {JoinUnavailable::ACCOUNT_UNVERIFIED, "Vorla can’t confirm your account right now. Try again in a moment."},
      {JoinUnavailable::NO_LONGER_AVAILABLE, "This invite is no longer available."},
      {JoinUnavailable::FAMILY_NOT_ENDED,
       "Your family couldn’t be ended, so you haven’t joined yet. Check your connection and try again."},
      {JoinUnavailable::FAMILY_ENDED_NOT_JOINED,
       "Your family has ended, but joining didn’t go through. Try again to join."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // The reason changes nothing but the description; icon, headline, close action and buttons are
    // the same for all rows.
    const JoinScreenContent c = joinScreenContent(js::Unavailable{.reason = row.reason});
    EXPECT_EQ(c.icon, "ic_alert_circle");
    EXPECT_EQ(c.headline, u("This invite can’t be used"));
    EXPECT_EQ(c.description, u(row.text));
    // The reason already stands in the description, so the error line stays empty and the text is
    // not shown twice.
    EXPECT_FALSE(c.errorMessage);
    EXPECT_EQ(c.close, JoinAction::CLOSE);
    // There is nothing to join, so the screen has no prominent button, and its one text button
    // does the same as closing.
    EXPECT_FALSE(c.prominent);
    EXPECT_EQ(c.text, (JoinButton{.title = "Close", .action = JoinAction::CLOSE}));
    // Through QML's form and back, the reason is kept.
    EXPECT_EQ(joinScreenContent(joinStateFromQml(joinStateForQml(js::Unavailable{.reason = row.reason}))).description,
              u(row.text));
  }

  // This is not an error, so the way out is a prominent "Continue" and there is no text button.
  // Its action is still CLOSE, the same as the screen's close call.
  const JoinScreenContent member = joinScreenContent(js::AlreadyMember{});
  EXPECT_EQ(member.headline, u("You’re already in this family"));
  EXPECT_EQ(member.description, u("This invite is for the family you’re in, so there’s nothing to join."));
  EXPECT_EQ(member.close, JoinAction::CLOSE);
  EXPECT_EQ(member.prominent, (JoinButton{.title = "Continue", .action = JoinAction::CLOSE, .isDefault = true}));
  EXPECT_FALSE(member.text);

  // The loading frame closes.
  EXPECT_EQ(joinScreenContent(js::Checking{}).close, JoinAction::CLOSE);
}

}  // namespace
}  // namespace vorla::app::invite_join_rules_ui_test
