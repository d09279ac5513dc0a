// The family pages' rules alone: the access request's device and time texts, the family
// section's seat count, rows, options, status texts and expiry dates, the remove and leave
// texts, and the family host page by phase, chain status, busy and error.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/family/family_settings_rules.hpp"

namespace vorla::app::family_settings_rules_ui_test {
namespace {

using family::FamilyAccessDevice;
using family::InvitationRow;
using family::InvitationRowState;
using family::RunnerSettingsPhase;
using runner::SecureChainStatus;
using sharedviewmodel::FamilyDeparture;
using sharedviewmodel::FamilyMemberRow;
using sharedviewmodel::FamilyMembersUiState;
using sharedviewmodel::InvitationsUiState;
using sharedviewmodel::RunnerSettingsUiState;

// Decodes the literal as UTF-8, for expected texts with characters beyond ASCII such as the
// ellipsis, the middle dot, the curly apostrophe or the narrow no-break space.
QString u(const char* text) { return QString::fromUtf8(text); }

// Locale and zone are passed in rather than taken from the machine, so the expected dates read the
// same wherever the tests run.
const FamilyDateStyle kUtc{"en_US", "UTC"};

// Builds `count` members of whom the first is the user: m0 is self and cannot be removed, the
// others can. A count of 0 leaves the rows empty. Fields outside the rows, such as departure,
// isRemoving and loadError, keep their defaults until a test sets them.
FamilyMembersUiState membersOf(int count) {
  FamilyMembersUiState state;
  for (int i = 0; i < count; ++i) {
    // The account id ends up in the row id, so m0 is found in the section as "member-m0".
    state.rows.push_back(FamilyMemberRow{.accountId = "m" + std::to_string(i),
                                         .name = "Member " + std::to_string(i),
                                         .isSelf = i == 0,
                                         .pending = false,
                                         .removable = i != 0});
  }
  return state;
}

InvitationRow invitation(const std::string& id, InvitationRowState state, bool canShareAgain = true,
                         bool emailed = false, std::string expiresAt = "2026-03-05T12:00:00Z") {
  return InvitationRow{.invitationId = id,
                       .email = id + "@example.test",
                       .state = state,
                       .expiresAt = std::move(expiresAt),
                       .canShareAgain = canShareAgain,
                       .emailed = emailed};
}

// Showing the invitations and being allowed to invite are separate flags: a hidden list can still
// go with an "Add someone" row. Paused is left at its default, so a test that needs it sets it
// afterwards.
InvitationsUiState invitationsOf(std::vector<InvitationRow> rows, bool visible = true, bool canInvite = true) {
  InvitationsUiState state;
  state.visible = visible;
  state.canInvite = canInvite;
  state.rows = std::move(rows);
  return state;
}

// A missing "rows" key gives an empty list here, so a wrong section shows up as a failed
// expectation and not as a crash.
QVariantList rowsOf(const QVariantMap& section) { return section.value("rows").toList(); }
// Returns the first row with the id, or an empty map when there is none. Fields of an empty map
// read as false, 0 or an empty string, so isEmpty() is what tells that a row is absent.
QVariantMap rowWithId(const QVariantMap& section, const QString& id) {
  for (const auto& row : rowsOf(section)) {
    if (row.toMap().value("id").toString() == id) return row.toMap();
  }
  return {};
}
// Collects the handlers in list order, so one comparison covers which options a row has and the
// order in which they come. A row without options gives an empty list.
QStringList handlersOf(const QVariantMap& row, const char* field = "options") {
  QStringList handlers;
  for (const auto& option : row.value(field).toList()) handlers << option.toMap().value("handler").toString();
  return handlers;
}

// Covers how the devices of one request become a single line, with the fallback for when no device
// has anything to show.
TEST(FamilyRequestRules, TheDeviceText) {
  struct Case {
    std::vector<FamilyAccessDevice> devices;
    const char* text;
  };
  // The texts of one device are joined by a middle dot and the devices by a comma, and absent or
  // empty texts leave no separator behind. So k1 with "Linux" and "Desk PC" plus k2 with "Phone"
  // gives "Linux · Desk PC, Phone", while a k2 with no texts drops out and leaves just "Desk PC".
  // Two devices that both lack texts fall back to "A new device", as an empty list does.
  const std::vector<Case> cases{
      {{}, "A new device"},
      {{{"k1", std::nullopt, std::nullopt}, {"k2", std::string(), std::string()}}, "A new device"},
      {{{"k1", "Linux", "Desk PC"}, {"k2", "Phone", std::nullopt}}, "Linux · Desk PC, Phone"},
      {{{"k1", std::nullopt, "Desk PC"}, {"k2", std::nullopt, std::nullopt}}, "Desk PC"},
  };
  for (const auto& c : cases) EXPECT_EQ(familyRequestDeviceText(c.devices), u(c.text)) << c.text;
}

// The input is an ISO 8601 time in UTC and the output is in the style's locale and zone: 15:45 UTC
// is 3:45 PM under kUtc and, five hours behind in January, 10:45 AM in New York.
TEST(FamilyRequestRules, TheRequestedTimeWithOrWithoutAFractionAndAnUnreadableTextAsItIs) {
  // The character before PM is U+202F, the narrow no-break space that CLDR's English time format
  // uses. A plain space looks the same in a failure message but does not match.
  EXPECT_EQ(familyRequestTimeText("2026-01-05T15:45:00Z", kUtc), u("Jan 5, 2026, 3:45\u202FPM"));
  // The quarter second must be accepted by the parser and must not appear in the text.
  EXPECT_EQ(familyRequestTimeText("2026-01-05T15:45:00.250Z", kUtc), u("Jan 5, 2026, 3:45\u202FPM"));
  // The zone applies.
  EXPECT_EQ(familyRequestTimeText("2026-01-05T15:45:00Z", {"en_US", "America/New_York"}), u("Jan 5, 2026, 10:45\u202FAM"));
  // A text that cannot be read as a time comes back unchanged, without a placeholder or an error,
  // and the same goes for an empty one.
  EXPECT_EQ(familyRequestTimeText("soon", kUtc), "soon");
  EXPECT_EQ(familyRequestTimeText("", kUtc), "");
}

// Follows one request through three stages, open, acknowledged and decided, converting the state
// anew after each change because the returned map is a snapshot.
TEST(FamilyRequestRules, TheStateForQmlCarriesEachRequestsTextsAndTheButtonsStates) {
  sharedviewmodel::FamilyAccessRequestsUiState state;
  const family::PendingFamilyAccessRequest request{.id = "r1", .createdAt = "2026-01-05T15:45:00Z",
                                                  .devices = {{"k", "Linux", "Desk PC"}}};
  // The same request is put in the list and in the selection, since both are converted for the
  // page. The device text is then read from the list entry and the time from the selected one.
  state.requests = {request};
  state.selected = request;
  QVariantMap shown = familyAccessRequestsStateForQml(state, kUtc);
  EXPECT_EQ(shown.value("requests").toList()[0].toMap().value("deviceText").toString(), u("Linux · Desk PC"));
  EXPECT_EQ(shown.value("selected").toMap().value("requestedText").toString(), u("Jan 5, 2026, 3:45\u202FPM"));
  // Not acknowledged: only declining is open.
  EXPECT_FALSE(shown.value("canApprove").toBool());
  // Declining takes nothing away from the family's privacy check, so it needs no acknowledgment.
  EXPECT_TRUE(shown.value("canDecline").toBool());
  state.acknowledged = true;
  EXPECT_TRUE(familyAccessRequestsStateForQml(state, kUtc).value("canApprove").toBool());
  // The acknowledgment is still set at this point, so the two buttons close because of the
  // decision alone. The enum value reaches QML in lower case, as "approved".
  state.decided = sharedviewmodel::FamilyAccessDecision::APPROVED;
  shown = familyAccessRequestsStateForQml(state, kUtc);
  EXPECT_EQ(shown.value("decided").toString(), "approved");
  EXPECT_FALSE(shown.value("canApprove").toBool());
  EXPECT_FALSE(shown.value("canDecline").toBool());
}

// The seat count is members plus the invitations that hold a seat: 4 + 1 = 5, which is the whole
// capacity.
TEST(FamilySectionRules, FourMembersAndOneInvitedFillTheFamily) {
  const auto members = membersOf(4);
  const auto invitations = invitationsOf({invitation("i1", InvitationRowState::INVITED)});
  EXPECT_EQ(familySeatCount(members, invitations), 5);
  const QVariantMap section = familySectionForQml(members, invitations, false, kUtc);
  EXPECT_EQ(section.value("capacity").toString(), "5 of 5 people");
  // A full family keeps the "Add someone" row. The row turns to the secondary colour and its
  // subtitle says how to free a place.
  const QVariantMap add = rowWithId(section, "add-someone");
  EXPECT_FALSE(add.value("hasFreePlace").toBool());
  EXPECT_EQ(add.value("titleColor").toString(), "secondaryTextColor");
  EXPECT_EQ(add.value("subtitle").toString(),
            "Your family is full. Remove someone or cancel an invite to add another person.");
  // The rows in order: members, the invitation, "Add someone".
  QStringList ids;
  // The ids are a prefix plus the account or invitation id. Comparing the whole list pins the
  // order and also shows that no further row slips in.
  for (const auto& row : rowsOf(section)) ids << row.toMap().value("id").toString();
  EXPECT_EQ(ids, (QStringList{"member-m0", "member-m1", "member-m2", "member-m3", "invitation-i1", "add-someone"}));
}

// Four members leave exactly one place, so a single invitation decides whether the family is full.
TEST(FamilySectionRules, WhatTakesASeatEvenWhileTheInvitationsAreHidden) {
  const auto members = membersOf(4);
  struct Case {
    InvitationRowState state;
    std::int64_t seats;
  };
  // An invitation that is open or could not be verified holds a seat, 4 + 1 = 5. One that was
  // accepted or has expired adds nothing, so the count stays at 4.
  for (const auto& c : std::vector<Case>{{InvitationRowState::INVITED, 5},
                                         {InvitationRowState::COULD_NOT_VERIFY, 5},
                                         {InvitationRowState::ACCEPTED_ADDING, 4},
                                         {InvitationRowState::EXPIRED, 4}}) {
    // Hidden invitations still count.
    const auto hidden = invitationsOf({invitation("i1", c.state)}, false);
    EXPECT_EQ(familySeatCount(members, hidden), c.seats);
    // Hiding the invitations removes their rows from the section but not their seats from the
    // count. Counting just the visible rows would offer a free place that is already promised.
    const QVariantMap section = familySectionForQml(members, hidden, false, kUtc);
    EXPECT_TRUE(rowWithId(section, "invitation-i1").isEmpty());
    // The helper leaves canInvite on, so the "Add someone" row is present here although the
    // invitations are hidden. It has a free place at 4 seats and none at 5.
    EXPECT_EQ(rowWithId(section, "add-someone").value("hasFreePlace").toBool(), c.seats < 5);
  }
  // With the expired invitation now visible, it still does not count: the capacity line says 4 of
  // 5 and the add row has its normal colour and subtitle.
  const QVariantMap open = familySectionForQml(members, invitationsOf({invitation("i1", InvitationRowState::EXPIRED)}),
                                               false, kUtc);
  EXPECT_EQ(open.value("capacity").toString(), "4 of 5 people");
  const QVariantMap add = rowWithId(open, "add-someone");
  EXPECT_TRUE(add.value("hasFreePlace").toBool());
  EXPECT_EQ(add.value("titleColor").toString(), "primaryTextColor");
  EXPECT_EQ(add.value("subtitle").toString(), "A partner, a parent, a roommate");
}

// The state picks the subtitle and the trailing control, while canShareAgain and emailed vary the
// details within a state.
TEST(FamilySectionRules, EachInvitationStatesTextOptionsAndTrailingControl) {
  struct Case {
    InvitationRow row;
    const char* subtitle;
    QStringList options;
    const char* trailing;
    bool dot;
  };
  // In the INVITED state, emailed chooses the opening words and canShareAgain decides whether
  // sharing is offered, with cancelling offered either way. An accepted invitation shows a spinner
  // and no options, even with canShareAgain set. An expired one can be shared again but not
  // cancelled, and without sharing it has no options, so its trailing control is "none". Case g
  // has an expiry that is no date, which goes into the subtitle as it stands; case h has a
  // fraction of a second, which must still read as Mar 5.
  const std::vector<Case> cases{
      {invitation("a", InvitationRowState::INVITED, true, true), "Emailed · expires Mar 5", {"shareAgain", "cancel"},
       "options", false},
      {invitation("b", InvitationRowState::INVITED, false, false), "Waiting for them to open your link · expires Mar 5",
       {"cancel"}, "options", false},
      {invitation("c", InvitationRowState::ACCEPTED_ADDING), "Accepted · adding them now…", {}, "spinner", false},
      {invitation("d", InvitationRowState::COULD_NOT_VERIFY), "Vorla couldn’t verify their account",
       {"shareAgain", "cancel"}, "options", true},
      {invitation("e", InvitationRowState::EXPIRED), "Invite expired", {"shareAgain"}, "options", false},
      {invitation("f", InvitationRowState::EXPIRED, false), "Invite expired", {}, "none", false},
      {invitation("g", InvitationRowState::INVITED, true, false, "next week"),
       "Waiting for them to open your link · expires next week", {"shareAgain", "cancel"}, "options", false},
      {invitation("h", InvitationRowState::INVITED, true, true, "2026-03-05T12:00:00.5Z"), "Emailed · expires Mar 5",
       {"shareAgain", "cancel"}, "options", false},
  };
  // Every case gets a section of its own with one member, so a full family never plays a part in
  // the result.
  for (const auto& c : cases) {
    const QVariantMap section = familySectionForQml(membersOf(1), invitationsOf({c.row}), false, kUtc);
    const QVariantMap row = rowWithId(section, QStringLiteral("invitation-") + QString::fromStdString(c.row.invitationId));
    EXPECT_EQ(row.value("subtitle").toString(), u(c.subtitle)) << c.row.invitationId;
    // The comparison includes the order: sharing comes before cancelling.
    EXPECT_EQ(handlersOf(row), c.options) << c.row.invitationId;
    EXPECT_EQ(row.value("trailing").toString(), c.trailing) << c.row.invitationId;
    EXPECT_EQ(row.value("showsAttentionDot").toBool(), c.dot) << c.row.invitationId;
  }
  // Reads the labels and option details from the first case, so that case must stay the emailed,
  // shareable invitation with id "a".
  const QVariantMap row =
      rowWithId(familySectionForQml(membersOf(1), invitationsOf({cases[0].row}), false, kUtc), "invitation-a");
  EXPECT_EQ(row.value("optionsLabel").toString(), "Options for the invite to a@example.test");
  // The spinner's label is filled in although this row shows options and no spinner.
  EXPECT_EQ(row.value("spinnerLabel").toString(), "Adding a@example.test");
  const QVariantList options = row.value("options").toList();
  EXPECT_EQ(options[0].toMap().value("title").toString(), "Share link");
  EXPECT_EQ(options[0].toMap().value("icon").toString(), "ic_share");
  // Cancelling is marked destructive and sharing is not.
  EXPECT_FALSE(options[0].toMap().value("isDestructive").toBool());
  EXPECT_EQ(options[1].toMap().value("title").toString(), "Cancel invite");
  EXPECT_TRUE(options[1].toMap().value("isDestructive").toBool());
}

// Covers the name fallbacks, the pending text, the colour positions and what changes while a
// removal runs.
TEST(FamilySectionRules, MemberRowsTitlesOptionsColoursAndTheRemovalInProgress) {
  FamilyMembersUiState members;
  // The values stand in the order account id, name, isSelf, pending, removable. So "me" is the
  // user without a name, "bea" is still pending, and "x" is another member without a name.
  members.rows = {FamilyMemberRow{"me", std::nullopt, true, false, false},
                  FamilyMemberRow{"bea", "Bea", false, true, true},
                  FamilyMemberRow{"x", std::nullopt, false, false, true}};
  // Four more rows after the first three put n3 at position 6, one past the last of six palette
  // positions 0 to 5.
  for (int i = 0; i < 4; ++i) members.rows.push_back(FamilyMemberRow{"n" + std::to_string(i), "N", false, false, false});
  members.departure = FamilyDeparture::LEAVE;
  QVariantMap section = familySectionForQml(members, InvitationsUiState{}, false, kUtc);
  const QVariantMap self = rowWithId(section, "member-me");
  // Without a name the user's own row falls back to "You", which then stands in both the title and
  // the subtitle.
  EXPECT_EQ(self.value("title").toString(), "You");
  EXPECT_EQ(self.value("subtitle").toString(), "You");
  EXPECT_TRUE(self.value("options").toList().isEmpty());
  const QVariantMap bea = rowWithId(section, "member-bea");
  EXPECT_EQ(bea.value("title").toString(), "Bea");
  // Pending replaces the usual "Family member" subtitle, which the unnamed member below still has.
  EXPECT_EQ(bea.value("subtitle").toString(), "Waiting for family access");
  // The colour index is the row's position counted from 0, so the second member has 1.
  EXPECT_EQ(bea.value("colorIndex").toInt(), 1);
  EXPECT_EQ(bea.value("optionsLabel").toString(), "Options for Bea");
  const QVariantMap unnamed = rowWithId(section, "member-x");
  // The fallback for a missing name depends on where it stands: "A family member" as a title, but
  // "this family member" inside the options label.
  EXPECT_EQ(unnamed.value("title").toString(), "A family member");
  EXPECT_EQ(unnamed.value("subtitle").toString(), "Family member");
  EXPECT_EQ(unnamed.value("optionsLabel").toString(), "Options for this family member");
  EXPECT_EQ(handlersOf(unnamed), QStringList{"remove"});
  EXPECT_EQ(unnamed.value("options").toList()[0].toMap().value("title").toString(), "Remove from family");
  EXPECT_EQ(unnamed.value("options").toList()[0].toMap().value("icon").toString(), "ic_trash_2");
  // Positions go on past the palette; the avatar takes them modulo six.
  EXPECT_EQ(rowWithId(section, "member-n3").value("colorIndex").toInt(), 6);
  EXPECT_FALSE(unnamed.value("optionsDisabled").toBool());
  EXPECT_EQ(section.value("departure").toMap().value("title").toString(), "Leave family");
  EXPECT_EQ(section.value("departure").toMap().value("subtitle").toString(), "Stop sharing new chats with your family");
  EXPECT_FALSE(section.value("departure").toMap().value("isDisabled").toBool());

  // The flag belongs to the member list and not to one row, so options are disabled on a row
  // without anything in the state saying whose removal is running.
  members.isRemoving = true;
  members.departure = FamilyDeparture::END;
  section = familySectionForQml(members, InvitationsUiState{}, false, kUtc);
  const QVariantMap removing = rowWithId(section, "member-x");
  EXPECT_TRUE(removing.value("optionsDisabled").toBool());
  // During a removal the ordinary options stay listed and are just disabled, whereas
  // contextOptions becomes empty.
  EXPECT_EQ(handlersOf(removing), QStringList{"remove"});
  EXPECT_TRUE(removing.value("contextOptions").toList().isEmpty());
  // Leaving or ending the family is blocked too while a removal runs.
  EXPECT_TRUE(section.value("departure").toMap().value("isDisabled").toBool());
  EXPECT_EQ(section.value("departure").toMap().value("title").toString(), "End family");
  // The departure is passed along in lower case next to its texts, so the page can tell which of
  // the two was chosen.
  EXPECT_EQ(section.value("departure").toMap().value("departure").toString(), "end");
}

// The section can be shown for several independent reasons: members, a load error or the host row.
// The cases here have no members until the paused one.
TEST(FamilySectionRules, WhetherTheSectionShowsItsHeaderLoadErrorAndHostRow) {
  // Nothing at all.
  EXPECT_FALSE(familySectionForQml({}, {}, false, kUtc).value("shows").toBool());
  // The host row alone: the header without a capacity line, no card rows.
  QVariantMap section = familySectionForQml({}, {}, true, kUtc);
  // The third argument alone, true here, is enough to show the section.
  EXPECT_TRUE(section.value("shows").toBool());
  EXPECT_EQ(section.value("title").toString(), "Family");
  // With no members the capacity is null and not "0 of 5 people", so the page can leave the line
  // out.
  EXPECT_TRUE(section.value("capacity").isNull());
  EXPECT_TRUE(rowsOf(section).isEmpty());
  EXPECT_TRUE(section.value("showsHost").toBool());
  EXPECT_EQ(section.value("hostTitle").toString(), "Family host");
  // A load error without members: the error row first, "Add someone" when inviting is open, no
  // capacity line.
  FamilyMembersUiState failed;
  failed.loadError = "Can’t reach Vorla right now";
  // The invitations are hidden but inviting is open, which is why the add row is expected although
  // nothing else was loaded.
  section = familySectionForQml(failed, invitationsOf({}, false, true), false, kUtc);
  EXPECT_TRUE(section.value("shows").toBool());
  EXPECT_TRUE(section.value("capacity").isNull());
  // An assertion and not an expectation, because the lines below index the list and would read
  // past its end if a row were missing.
  ASSERT_EQ(rowsOf(section).size(), 2);
  EXPECT_EQ(rowsOf(section)[0].toMap().value("id").toString(), "load-error");
  EXPECT_EQ(rowsOf(section)[0].toMap().value("text").toString(), u("Can’t reach Vorla right now"));
  EXPECT_EQ(rowsOf(section)[1].toMap().value("id").toString(), "add-someone");
  // Paused.
  InvitationsUiState paused = invitationsOf({});
  // Paused is set on a state that is visible and allows inviting, so the flag and its text are
  // shown to come from this field.
  paused.paused = true;
  section = familySectionForQml(membersOf(2), paused, false, kUtc);
  EXPECT_TRUE(section.value("paused").toBool());
  EXPECT_EQ(section.value("pausedText").toString(),
            "Inviting is paused until Vorla can confirm who can read your family space.");
}

// A missing name is replaced by "this family member" in the headline, the acknowledgment and the
// button label alike, so each must read well with a name or with those words.
TEST(FamilyDepartureRules, RemoveTextsByNameAndLeaveTextsByDeparture) {
  const QVariantMap unnamed = removeFamilyMemberTexts(std::nullopt);
  EXPECT_EQ(unnamed.value("headline").toString(), "Remove this family member from the family?");
  EXPECT_EQ(unnamed.value("acknowledgment").toString(),
            "I understand this family member will lose access to new shared chats");
  EXPECT_EQ(unnamed.value("confirmLabel").toString(), "Remove this family member from the family");
  EXPECT_EQ(removeFamilyMemberTexts("Bea").value("headline").toString(), "Remove Bea from the family?");

  // END and LEAVE differ in icon, button and headline, so a mix-up of the two departures is caught
  // by any of these lines.
  const QVariantMap end = leaveFamilyTexts(FamilyDeparture::END);
  EXPECT_EQ(end.value("icon").toString(), "ic_trash_2");
  EXPECT_EQ(end.value("button").toString(), "End family");
  EXPECT_EQ(end.value("headline").toString(), "End your family?");
  const QVariantMap leave = leaveFamilyTexts(FamilyDeparture::LEAVE);
  EXPECT_EQ(leave.value("icon").toString(), "ic_log_out");
  EXPECT_EQ(leave.value("button").toString(), "Leave family");
  EXPECT_EQ(leave.value("acknowledgment").toString(), u("I understand I’ll lose access to new shared chats"));
}

// The chain status matters to the title in READY alone. In the other phases the phase decides.
TEST(RunnerSettingsRules, TheTitleByPhaseAndInReadyByTheChain) {
  struct Case {
    RunnerSettingsPhase phase;
    SecureChainStatus chain;
    const char* title;
  };
  // The phases before READY are paired with SECURE, which would give "Connected" if the chain
  // leaked into their titles. PERSONAL_ACCESS is paired with OFFLINE and must still not say
  // "Offline".
  const std::vector<Case> cases{
      {RunnerSettingsPhase::LOADING, SecureChainStatus::SECURE, "Checking connection…"},
      {RunnerSettingsPhase::UNAVAILABLE, SecureChainStatus::SECURE, "Can’t reach your host"},
      {RunnerSettingsPhase::FAMILY_REQUIRED, SecureChainStatus::SECURE, "No family yet"},
      {RunnerSettingsPhase::FAMILY_WAITING, SecureChainStatus::SECURE, "Getting access…"},
      {RunnerSettingsPhase::FAMILY_HELD, SecureChainStatus::SECURE, "Waiting for your family"},
      {RunnerSettingsPhase::CONNECT_HOST, SecureChainStatus::SECURE, "Connect your family host"},
      {RunnerSettingsPhase::REPLACE_HOST, SecureChainStatus::SECURE, "A new host is ready"},
      {RunnerSettingsPhase::PERSONAL_ACCESS, SecureChainStatus::OFFLINE, "Not answering for you"},
      {RunnerSettingsPhase::READY, SecureChainStatus::SECURE, "Connected"},
      {RunnerSettingsPhase::READY, SecureChainStatus::CONNECTING, "Connecting…"},
      {RunnerSettingsPhase::READY, SecureChainStatus::RECONNECTING, "Reconnecting…"},
      {RunnerSettingsPhase::READY, SecureChainStatus::OFFLINE, "Offline"},
      {RunnerSettingsPhase::READY, SecureChainStatus::UNREACHABLE, "Can’t connect"},
      {RunnerSettingsPhase::READY, SecureChainStatus::UNVERIFIED, "Not verified"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runnerSettingsTitle(c.phase, c.chain), u(c.title)) << c.title;
    // In READY every chain status keeps the rows and the revoke button.
    if (c.phase == RunnerSettingsPhase::READY) {
      EXPECT_EQ(runnerSettingsPageForQml(RunnerSettingsUiState{.phase = c.phase}, c.chain).value("block").toString(),
                "ready");
    }
  }
}

// The states name just the fields a case is about; busy, hasError and errorMessage otherwise keep
// their defaults, so the page is calm unless a case says so.
TEST(RunnerSettingsRules, TheBlockButtonErrorAndTryAgainByState) {
  // Waiting: the spinner and a card without a button; held: no spinner, no button.
  QVariantMap page = runnerSettingsPageForQml({.phase = RunnerSettingsPhase::FAMILY_WAITING}, SecureChainStatus::SECURE);
  // Waiting and held both lack a button. The spinner is what tells them apart: something is in
  // progress in the first, while the second depends on another person.
  EXPECT_TRUE(page.value("headerLoading").toBool());
  EXPECT_EQ(page.value("block").toString(), "card");
  EXPECT_TRUE(page.value("button").isNull());
  page = runnerSettingsPageForQml({.phase = RunnerSettingsPhase::FAMILY_HELD}, SecureChainStatus::SECURE);
  EXPECT_FALSE(page.value("headerLoading").toBool());
  EXPECT_TRUE(page.value("button").isNull());

  // Unavailable with an error: "Try again" and no error text, no card.
  page = runnerSettingsPageForQml(
      {.phase = RunnerSettingsPhase::UNAVAILABLE, .hasError = true, .errorMessage = std::string("Nope")},
      SecureChainStatus::SECURE);
  // The given message "Nope" must not reach the page. In this phase the title and message already
  // explain the failure, so just the retry is added.
  EXPECT_TRUE(page.value("showsTryAgain").toBool());
  EXPECT_TRUE(page.value("errorText").isNull());
  EXPECT_EQ(page.value("block").toString(), "none");
  EXPECT_EQ(page.value("message").toString(),
            u("Your chats are safe on your devices. Vorla can’t answer until your family’s host is reachable again."));

  // An error in READY: its text (or the general one) and "Try again".
  page = runnerSettingsPageForQml({.phase = RunnerSettingsPhase::READY, .hasError = true}, SecureChainStatus::SECURE);
  // No errorMessage was given, so the general text takes its place.
  EXPECT_EQ(page.value("errorText").toString(), u("That didn’t work. Check your connection and try again."));
  EXPECT_TRUE(page.value("showsTryAgain").toBool());
  // An error does not lock the revoke button; being busy does, as checked further down.
  EXPECT_FALSE(page.value("revokeDisabled").toBool());
  // The same phase without an error, to show that the retry and the text come from hasError and
  // not from READY itself.
  page = runnerSettingsPageForQml({.phase = RunnerSettingsPhase::READY}, SecureChainStatus::SECURE);
  EXPECT_FALSE(page.value("showsTryAgain").toBool());
  EXPECT_TRUE(page.value("errorText").isNull());

  // Busy: "Create a family" loading and disabled, the revoke button disabled.
  page = runnerSettingsPageForQml({.phase = RunnerSettingsPhase::FAMILY_REQUIRED, .busy = true}, SecureChainStatus::SECURE);
  // While busy the button keeps its title and handler and changes just its loading and disabled
  // flags.
  QVariantMap button = page.value("button").toMap();
  EXPECT_EQ(button.value("title").toString(), "Create a family");
  EXPECT_TRUE(button.value("isLoading").toBool());
  EXPECT_TRUE(button.value("isDisabled").toBool());
  EXPECT_EQ(button.value("handler").toString(), "createFamily");
  EXPECT_TRUE(runnerSettingsPageForQml({.phase = RunnerSettingsPhase::READY, .busy = true}, SecureChainStatus::SECURE)
                  .value("revokeDisabled")
                  .toBool());
  struct Case {
    RunnerSettingsPhase phase;
    const char* title;
    const char* handler;
  };
  // Three phases that offer one button each. The handler is the name the page acts on, so a
  // renamed handler has to change here and in the page together.
  for (const auto& c : std::vector<Case>{{RunnerSettingsPhase::CONNECT_HOST, "Connect", "connectHost"},
                                         {RunnerSettingsPhase::REPLACE_HOST, "Approve new host", "replaceHost"},
                                         {RunnerSettingsPhase::PERSONAL_ACCESS, "Reconnect", "approvePersonal"}}) {
    button = runnerSettingsPageForQml({.phase = c.phase}, SecureChainStatus::SECURE).value("button").toMap();
    EXPECT_EQ(button.value("title").toString(), c.title);
    EXPECT_EQ(button.value("handler").toString(), c.handler);
    EXPECT_FALSE(button.value("isDisabled").toBool());
    // The same phase again with busy set, so the disabled flag is shown to follow busy and not the
    // phase.
    EXPECT_TRUE(runnerSettingsPageForQml({.phase = c.phase, .busy = true}, SecureChainStatus::SECURE)
                    .value("button")
                    .toMap()
                    .value("isDisabled")
                    .toBool());
  }
}

}  // namespace
}  // namespace vorla::app::family_settings_rules_ui_test
