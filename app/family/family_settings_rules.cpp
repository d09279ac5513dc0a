/*
 * Turns the shared family, invitation, access request and host states into the maps, texts and
 * option lists the family screens draw. The functions keep no state of their own: each result is
 * built anew from the arguments, the localized texts and, for dates, the given or the system's
 * locale and time zone. familySectionForQml puts the Family section together from the row
 * builders, the seat count and the departure entry, while runnerSettingsPageForQml does the same
 * for the host page around runnerSettingsTitle. Buttons and options carry the name of a handler as
 * text, so the QML side has to know the same names.
 */
#include "app/family/family_settings_rules.hpp"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

#include "app/family/family_qml_values.hpp"
#include "platform/qt/localized.hpp"
#include "platform/time/iso8601.hpp"

namespace vorla::app {

using family::InvitationRow;
using family::InvitationRowState;
using family::RunnerSettingsPhase;
using runner::SecureChainStatus;
using sharedviewmodel::FamilyDeparture;
using sharedviewmodel::FamilyMemberRow;
using sharedviewmodel::FamilyMembersUiState;
using sharedviewmodel::InvitationsUiState;

namespace {

// The English text is read as UTF-8 because many of the texts hold curly quotes, dashes or an
// ellipsis.
QString keyed(const char* key, const char* english) { return platform::localized(key, QString::fromUtf8(english)); }
// A text of its own English words as the key.
QString plain(const char* english) { return platform::localized(english, QString::fromUtf8(english)); }

// Both string types hold UTF-16, so the code units are copied as they are. The length is passed
// along because ICU's buffer need not end in a null, and QString makes its own copy, so `text` may
// go afterwards.
QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// An empty locale in the style means ICU's default one; a caller that needs the same text on every
// machine names both locale and zone.
icu::Locale localeOf(const FamilyDateStyle& style) {
  return style.locale.empty() ? icu::Locale::getDefault() : icu::Locale(style.locale.c_str());
}

// Read afresh each time: the user may have changed the zone since the last call.
icu::TimeZone* zoneOf(const FamilyDateStyle& style) {
  // Both branches return a new zone that the caller owns. The callers hand it straight to
  // adoptTimeZone, which takes it over; used any other way it would have to be deleted. ICU
  // answers an unknown zone name with GMT, not with null.
  if (style.timeZone.empty()) return icu::TimeZone::detectHostTimeZone();
  return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(style.timeZone));
}

std::optional<UDate> readDate(const std::string& text) {
  const auto instant = platform::tryParseInstant(text);
  if (!instant) return std::nullopt;
  // UDate is a double of milliseconds since 1970, so the plain count fits only as long as Instant
  // counts milliseconds.
  return static_cast<UDate>(instant->time_since_epoch().count());
}

// `key` is read only when `keyedTitle` is set; otherwise the title is shown as given, which is why
// the invitation options pass an empty key.
QVariantMap option(const char* key, const char* title, const char* icon, bool destructive, const char* handler,
                   bool keyedTitle) {
  return {{"title", keyedTitle ? keyed(key, title) : QString::fromUtf8(title)},
          {"icon", QString::fromUtf8(icon)},
          {"isDestructive", destructive},
          {"handler", QString::fromUtf8(handler)}};
}

}  // namespace

// ---- Access requests

QString familyRequestDeviceText(const std::vector<family::FamilyAccessDevice>& devices) {
  // Platform and model are joined within a device by a dot, and devices by a comma: (A, B) and (C,
  // no model) give "A · B, C".
  QStringList entries;
  for (const auto& device : devices) {
    QStringList parts;
    if (device.platform && !device.platform->empty()) parts << QString::fromStdString(*device.platform);
    if (device.model && !device.model->empty()) parts << QString::fromStdString(*device.model);
    const QString entry = parts.join(QStringLiteral(" · "));
    // A device with neither part is left out, so it puts no empty entry between commas. If this
    // leaves nothing, the text for an unknown device stands in for the whole list.
    if (!entry.isEmpty()) entries << entry;
  }
  if (entries.isEmpty()) return keyed("family.request.unknownDevice", "A new device");
  return entries.join(QStringLiteral(", "));
}

QString familyRequestTimeText(const std::string& createdAt, const FamilyDateStyle& style) {
  const auto at = readDate(createdAt);
  // A time that cannot be read is shown as it came, so the row still says something; the same
  // holds below when ICU has no format for the locale.
  if (!at) return QString::fromStdString(createdAt);
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, localeOf(style)));
  if (!format) return QString::fromStdString(createdAt);
  // The format takes over the zone. This has to come before formatting, or the time would be
  // written in ICU's default zone.
  format->adoptTimeZone(zoneOf(style));
  icu::UnicodeString out;
  format->format(*at, out);
  return fromIcu(out);
}

QVariantMap familyAccessRequestForQml(const family::PendingFamilyAccessRequest& request, const FamilyDateStyle& style) {
  return {{"id", QString::fromStdString(request.id)},
          {"deviceText", familyRequestDeviceText(request.devices)},
          {"requestedText", familyRequestTimeText(request.createdAt, style)}};
}

QVariantMap familyAccessRequestsStateForQml(const sharedviewmodel::FamilyAccessRequestsUiState& state,
                                            const FamilyDateStyle& style) {
  QVariantList requests;
  for (const auto& request : state.requests) requests.push_back(familyAccessRequestForQml(request, style));
  // Stays invalid until there is a decision, so QML can tell an open request from a declined one.
  QVariant decided;
  if (state.decided) {
    decided = state.decided == sharedviewmodel::FamilyAccessDecision::APPROVED ? QStringLiteral("approved")
                                                                               : QStringLiteral("declined");
  }
  return {{"requests", requests},
          {"selected", state.selected ? QVariant(familyAccessRequestForQml(*state.selected, style)) : QVariant()},
          {"isWorking", state.isWorking},
          {"decided", decided},
          {"errorMessage", optionalText(state.errorMessage)},
          {"acknowledged", state.acknowledged},
          {"canApprove", state.canApprove()},
          {"canDecline", state.canDecline()}};
}

// ---- The family section

std::int64_t familySeatCount(const FamilyMembersUiState& members, const InvitationsUiState& invitations) {
  // Every member row takes a seat, also one still pending.
  std::int64_t seats = static_cast<std::int64_t>(members.rows.size());
  for (const auto& row : invitations.rows) {
    // An open invitation holds a seat, an expired one gives it back, and one being accepted is not
    // counted here. Three members with one INVITED, one COULD_NOT_VERIFY and one EXPIRED
    // invitation make 5. invitations.visible plays no part: invitations that are not listed still
    // count.
    if (row.state == InvitationRowState::INVITED || row.state == InvitationRowState::COULD_NOT_VERIFY) ++seats;
  }
  return seats;
}

bool familyHasFreePlace(const FamilyMembersUiState& members, const InvitationsUiState& invitations) {
  // Strictly below the limit: at exactly MAX_MEMBERS seats the family is full.
  return familySeatCount(members, invitations) < sharedviewmodel::FamilyLimits::MAX_MEMBERS;
}

QString invitationExpiryText(const std::string& expiresAt, const FamilyDateStyle& style) {
  const auto at = readDate(expiresAt);
  // Each failure from here on, an unreadable date or an ICU error, falls back to the text as it
  // came.
  if (!at) return QString::fromStdString(expiresAt);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = localeOf(style);
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status) || !generator) return QString::fromStdString(expiresAt);
  // "MMMd" only names the wanted fields, a short month and the day. The generator picks their
  // order and punctuation for the locale, such as "Mar 5" in US English.
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("MMMd"), status);
  icu::SimpleDateFormat format(pattern, locale, status);
  // One check covers the two calls above: ICU calls do nothing when handed a status that has
  // already failed, so an error from getBestPattern is still there after the constructor.
  if (U_FAILURE(status)) return QString::fromStdString(expiresAt);
  // The zone decides the day shown: an instant shortly after midnight UTC is still the day before
  // in New York.
  format.adoptTimeZone(zoneOf(style));
  icu::UnicodeString out;
  format.format(*at, out);
  return fromIcu(out);
}

QString invitationStatusText(const InvitationRow& row, const FamilyDateStyle& style) {
  // There is no default case, so the compiler can warn when a new state has no text; a value
  // outside the enum gets the empty text at the end.
  switch (row.state) {
    case InvitationRowState::INVITED:
      // The brackets around the choice matter: without them the date would be added to the second
      // text alone.
      return (row.emailed ? QStringLiteral("Emailed · expires ")
                          : QStringLiteral("Waiting for them to open your link · expires ")) +
             invitationExpiryText(row.expiresAt, style);
    case InvitationRowState::ACCEPTED_ADDING: return QStringLiteral("Accepted · adding them now…");
    case InvitationRowState::COULD_NOT_VERIFY: return QStringLiteral("Vorla couldn’t verify their account");
    case InvitationRowState::EXPIRED: return QStringLiteral("Invite expired");
  }
  return {};
}

QVariantList familyMemberOptions(const FamilyMemberRow& row) {
  // Whether a member may be removed is decided in the shared state; the empty list here simply
  // means a row without a menu.
  if (!row.removable) return {};
  return {option("family.members.remove", "Remove from family", "ic_trash_2", true, "remove", true)};
}

QVariantList invitationOptions(const InvitationRow& row) {
  QVariantList options;
  // Once accepted, an invitation offers nothing, even if canShareAgain is set; its row shows a
  // spinner instead.
  if (row.state == InvitationRowState::ACCEPTED_ADDING) return options;
  if (row.canShareAgain) options.push_back(option("", "Share link", "ic_share", false, "shareAgain", false));
  // An expired invitation has nothing left to cancel. With canShareAgain it offers "Share link"
  // alone, without it the list is empty and the row has no menu.
  if (row.state != InvitationRowState::EXPIRED) {
    options.push_back(option("", "Cancel invite", "ic_trash_2", true, "cancel", false));
  }
  return options;
}

QString familyMemberNameInSentence(const std::optional<std::string>& name) {
  // Only a missing name is replaced. The words fit inside a sentence, unlike the "A family member"
  // that memberRow uses as a title.
  if (name) return QString::fromStdString(*name);
  return keyed("family.members.unnamedInSentence", "this family member");
}

namespace {

QVariantMap memberRow(const FamilyMemberRow& row, std::size_t position, bool isRemoving) {
  // A name comes before "You": the user's own row reads as name over "You", and has "You" in both
  // lines only while it has no name.
  const QString title = row.name ? QString::fromStdString(*row.name)
                        : row.isSelf ? keyed("family.members.you", "You")
                                     : keyed("family.members.unnamed", "A family member");
  // Pending is asked first, so the user's own row also says that it waits for family access.
  const QString subtitle = row.pending  ? keyed("family.members.pending", "Waiting for family access")
                           : row.isSelf ? keyed("family.members.you", "You")
                                        : keyed("family.members.member", "Family member");
  const QVariantList options = familyMemberOptions(row);
  // The prefix keeps a member's id apart from an invitation's in the one list, where FamilyRows by
  // default tells rows apart by "id"; two equal ids would mix up their delegates. During a removal
  // the options stay but are disabled, so the row keeps its menu button, while the context menu
  // gets an empty list. colorIndex is the place in the list, so it moves up when an earlier member
  // goes.
  return {{"id", QStringLiteral("member-") + QString::fromStdString(row.accountId)},
          {"kind", QStringLiteral("member")},
          {"accountId", QString::fromStdString(row.accountId)},
          {"name", optionalText(row.name)},
          {"title", title},
          {"subtitle", subtitle},
          {"colorIndex", static_cast<int>(position)},
          {"options", options},
          {"optionsLabel",
           keyed("family.members.optionsLabel", "Options for %1").arg(familyMemberNameInSentence(row.name))},
          {"optionsDisabled", isRemoving},
          {"contextOptions", isRemoving ? QVariantList() : options}};
}

QVariantMap invitationRow(const InvitationRow& row, const FamilyDateStyle& style) {
  const QString email = QString::fromStdString(row.email);
  const QVariantList options = invitationOptions(row);
  // The spinner is chosen before the options are looked at; "none" is left for an expired
  // invitation that cannot be shared again.
  const QString trailing = row.state == InvitationRowState::ACCEPTED_ADDING ? QStringLiteral("spinner")
                           : !options.isEmpty()                              ? QStringLiteral("options")
                                                                             : QStringLiteral("none");
  return {{"id", QStringLiteral("invitation-") + QString::fromStdString(row.invitationId)},
          {"kind", QStringLiteral("invitation")},
          {"invitationId", QString::fromStdString(row.invitationId)},
          {"email", email},
          {"title", email},
          {"subtitle", invitationStatusText(row, style)},
          {"showsAttentionDot", row.state == InvitationRowState::COULD_NOT_VERIFY},
          {"trailing", trailing},
          {"spinnerLabel", plain("Adding ") + email},
          {"options", options},
          {"optionsLabel", QStringLiteral("Options for the invite to ") + email}};
}

QVariantMap addSomeoneRow(bool hasFreePlace) {
  // The row stays when the family is full: its subtitle then says why and its title takes the
  // secondary color. hasFreePlace is passed on for the screen to act on.
  return {{"id", QStringLiteral("add-someone")},
          {"kind", QStringLiteral("addSomeone")},
          {"title", keyed("family.add.title", "Add someone")},
          {"subtitle", hasFreePlace ? keyed("family.add.subtitle", "A partner, a parent, a roommate")
                                    : keyed("family.full",
                                            "Your family is full. Remove someone or cancel an invite to add another "
                                            "person.")},
          {"titleColor", hasFreePlace ? QStringLiteral("primaryTextColor") : QStringLiteral("secondaryTextColor")},
          {"hasFreePlace", hasFreePlace}};
}

}  // namespace

QVariantMap familySectionForQml(const FamilyMembersUiState& members, const InvitationsUiState& invitations,
                                bool showsHost, const FamilyDateStyle& style) {
  // The order here is the order on screen: a load error, the members, the invitations, then "Add
  // someone".
  QVariantList rows;
  // An error is put above the members and does not replace them, so rows loaded earlier stay in
  // view.
  if (members.loadError) {
    rows.push_back(QVariantMap{{"id", QStringLiteral("load-error")},
                               {"kind", QStringLiteral("loadError")},
                               {"text", QString::fromStdString(*members.loadError)}});
  }
  for (std::size_t i = 0; i < members.rows.size(); ++i) rows.push_back(memberRow(members.rows[i], i, members.isRemoving));
  // Listing the invitations and offering a new one hang on separate flags, so "Add someone" can be
  // there with no invitation rows above it.
  if (invitations.visible) {
    for (const auto& row : invitations.rows) rows.push_back(invitationRow(row, style));
  }
  if (invitations.canInvite) rows.push_back(addSomeoneRow(familyHasFreePlace(members, invitations)));

  // Left invalid while no member rows are there, as a count of 0 during loading would be wrong.
  // Otherwise it uses the same seat count as the free place: two members and one INVITED
  // invitation read as 3 people, though two have joined.
  QVariant capacity;
  if (!members.rows.empty()) {
    capacity = keyed("family.capacity", "%1 of %2 people")
                   .arg(static_cast<qlonglong>(familySeatCount(members, invitations)))
                   .arg(static_cast<int>(sharedviewmodel::FamilyLimits::MAX_MEMBERS));
  }
  // Invalid when neither leaving nor ending is offered. While a member is being removed the entry
  // stays, but disabled.
  QVariant departure;
  if (members.departure) {
    const bool ends = *members.departure == FamilyDeparture::END;
    departure = QVariantMap{
        {"departure", ends ? QStringLiteral("end") : QStringLiteral("leave")},
        {"title", ends ? keyed("family.end.action", "End family") : keyed("family.leave.action", "Leave family")},
        {"subtitle", ends ? keyed("family.end.row", "Delete your family and its shared chats")
                          : keyed("family.leave.row", "Stop sharing new chats with your family")},
        {"isDisabled", members.isRemoving}};
  }
  // Any of the three reasons shows the section. The other values are filled in whatever `shows`
  // says, so the screen has to ask it first.
  return {{"shows", members.visible() || invitations.visible || showsHost},
          {"title", keyed("family.section", "Family")},
          {"capacity", capacity},
          {"paused", invitations.paused},
          {"pausedText", plain("Inviting is paused until Vorla can confirm who can read your family space.")},
          {"rows", rows},
          {"showsHost", showsHost},
          {"hostTitle", keyed("family.host.title", "Family host")},
          {"hostSubtitle", keyed("family.host.subtitle", "The private server that runs Vorla for your family")},
          {"departure", departure}};
}

// ---- Removing a member, leaving or ending the family

QVariantMap removeFamilyMemberTexts(const std::optional<std::string>& name) {
  // One form of the name goes into all the sentences, so they agree: without a name the headline
  // reads "Remove this family member from the family?".
  const QString shown = familyMemberNameInSentence(name);
  return {{"name", shown},
          {"headline", keyed("family.remove.headline", "Remove %1 from the family?").arg(shown)},
          {"acknowledgment",
           keyed("family.remove.acknowledgment", "I understand %1 will lose access to new shared chats").arg(shown)},
          {"confirmLabel", keyed("family.remove.confirmLabel", "Remove %1 from the family").arg(shown)}};
}

QVariantMap leaveFamilyTexts(FamilyDeparture departure) {
  // Ending has its own texts because it deletes the shared chats, while leaving keeps what was
  // written. Anything but END gets the leaving texts.
  if (departure == FamilyDeparture::END) {
    return {{"icon", QStringLiteral("ic_trash_2")},
            {"headline", keyed("family.end.headline", "End your family?")},
            {"description", keyed("family.end.statement",
                                  "You’re the only one in it. Ending it deletes its shared chats for good and stops "
                                  "its host. Your personal chats are untouched, and you can start or join a family "
                                  "afterward.")},
            {"acknowledgment",
             keyed("family.end.acknowledgment", "I understand the shared chats will be deleted for good")},
            {"button", keyed("family.end.action", "End family")}};
  }
  return {{"icon", QStringLiteral("ic_log_out")},
          {"headline", keyed("family.leave.headline", "Leave your family?")},
          {"description", keyed("family.leave.statement",
                                "You’ll lose access to new shared chats, and rejoining takes a new invite. What you "
                                "wrote stays in your family’s history, and your personal chats are untouched.")},
          {"acknowledgment", keyed("family.leave.acknowledgment", "I understand I’ll lose access to new shared chats")},
          {"button", keyed("family.leave.action", "Leave family")}};
}

QVariantMap familyDepartureStateForQml(const sharedviewmodel::FamilyDepartureUiState& state) {
  QVariant departure;
  // The same names as in the members state, "end" and "leave", so QML compares both states in one
  // way; invalid when there is no departure.
  if (state.departure) departure = *state.departure == FamilyDeparture::END ? QStringLiteral("end") : QStringLiteral("leave");
  return {{"departure", departure},
          {"acknowledged", state.acknowledged},
          {"isWorking", state.isWorking},
          {"errorMessage", optionalText(state.errorMessage)},
          {"done", state.done},
          {"canConfirm", state.canConfirm()}};
}

// ---- The family host page

QString runnerSettingsTitle(RunnerSettingsPhase phase, SecureChainStatus chain) {
  // The phase is asked first, and the connection counts only in READY: CONNECT_HOST with a SECURE
  // chain still reads "Connect your family host".
  switch (phase) {
    case RunnerSettingsPhase::LOADING: return plain("Checking connection…");
    case RunnerSettingsPhase::UNAVAILABLE: return plain("Can’t reach your host");
    case RunnerSettingsPhase::FAMILY_REQUIRED: return plain("No family yet");
    case RunnerSettingsPhase::FAMILY_WAITING: return plain("Getting access…");
    case RunnerSettingsPhase::FAMILY_HELD: return plain("Waiting for your family");
    case RunnerSettingsPhase::CONNECT_HOST: return plain("Connect your family host");
    case RunnerSettingsPhase::REPLACE_HOST: return plain("A new host is ready");
    case RunnerSettingsPhase::PERSONAL_ACCESS: return plain("Not answering for you");
    // Leaves this switch for the one below, where the chain names the title.
    case RunnerSettingsPhase::READY: break;
  }
  switch (chain) {
    case SecureChainStatus::SECURE: return plain("Connected");
    case SecureChainStatus::CONNECTING: return plain("Connecting…");
    case SecureChainStatus::RECONNECTING: return plain("Reconnecting…");
    case SecureChainStatus::OFFLINE: return plain("Offline");
    case SecureChainStatus::UNREACHABLE: return plain("Can’t connect");
    case SecureChainStatus::UNVERIFIED: return plain("Not verified");
  }
  return {};
}

QVariantMap runnerSettingsPageForQml(const sharedviewmodel::RunnerSettingsUiState& state, SecureChainStatus chain) {
  const RunnerSettingsPhase phase = state.phase;
  const bool unavailable = phase == RunnerSettingsPhase::UNAVAILABLE;
  // Starts as "card", so every phase but READY, LOADING and UNAVAILABLE shows one, and a newly
  // added phase would too, with an empty message until it gets a case below.
  QString block = QStringLiteral("card");
  if (phase == RunnerSettingsPhase::READY) block = QStringLiteral("ready");
  if (phase == RunnerSettingsPhase::LOADING || unavailable) block = QStringLiteral("none");

  QString cardMessage;
  QVariant button;
  // Fills `button` above, which stays invalid for the phases that never call this. The spinner
  // follows state.busy for every button; whether it is disabled is up to the caller.
  const auto withButton = [&](const char* title, bool disabled, const char* handler) {
    button = QVariantMap{{"title", plain(title)},
                         {"isLoading", state.busy},
                         {"isDisabled", disabled},
                         {"handler", QString::fromUtf8(handler)}};
  };
  switch (phase) {
    case RunnerSettingsPhase::FAMILY_REQUIRED:
      cardMessage = plain(
          "Set up your family to start chatting. You can invite people later, and your personal chats stay yours.");
      // The one button whose disabled state comes from the shared state's own rule,
      // canCreateFamily(); the others are disabled just while busy.
      withButton("Create a family", !state.canCreateFamily(), "createFamily");
      break;
    case RunnerSettingsPhase::FAMILY_WAITING:
      // No button here or in FAMILY_HELD: the one goes on by itself, the other needs somebody
      // else's approval.
      cardMessage =
          plain("This device is joining your family’s chats. It happens on its own and can take a minute.");
      break;
    case RunnerSettingsPhase::FAMILY_HELD:
      cardMessage = plain("Someone in your family needs to approve your request before Vorla can answer you again.");
      break;
    case RunnerSettingsPhase::CONNECT_HOST:
      cardMessage = plain(
          "Connect this device to your family’s private host so you can chat. It reads your chats only to answer "
          "them. No one else in your family can.");
      withButton("Connect", state.busy, "connectHost");
      break;
    case RunnerSettingsPhase::REPLACE_HOST:
      cardMessage = plain(
          "Your family moved to a new verified host. Approving it disconnects the old one, and your chats stay "
          "saved. Each person approves it for themselves.");
      withButton("Approve new host", state.busy, "replaceHost");
      break;
    case RunnerSettingsPhase::PERSONAL_ACCESS:
      cardMessage = plain(
          "Your family’s host is connected but can’t answer for you right now. It reads your chats only to answer "
          "them. No one else in your family can.");
      withButton("Reconnect", state.busy, "approvePersonal");
      break;
    // LOADING, UNAVAILABLE and READY come here and keep an empty message and no button, matching
    // their blocks "none" and "ready".
    default: break;
  }
  QVariant errorText;
  // In UNAVAILABLE the page's own message already says what is wrong, so no second text is shown.
  // An error that brings no message gets the general one.
  if (state.hasError && !unavailable) {
    errorText = state.errorMessage ? QString::fromStdString(*state.errorMessage)
                                   : plain("That didn’t work. Check your connection and try again.");
  }
  // "Try again" is offered for an unreachable host too, although errorText is empty then, so the
  // screen must not tie the button to the error text. The header also counts as loading in
  // FAMILY_WAITING, which still shows its card, so a busy header does not mean an empty page.
  return {{"title", runnerSettingsTitle(phase, chain)},
          {"message", unavailable ? plain("Your chats are safe on your devices. Vorla can’t answer until your "
                                          "family’s host is reachable again.")
                                  : plain("A private, verified server that runs Vorla’s AI for your family. It only "
                                          "works with what each person allows.")},
          {"headerLoading", phase == RunnerSettingsPhase::LOADING || phase == RunnerSettingsPhase::FAMILY_WAITING},
          {"block", block},
          {"cardMessage", cardMessage},
          {"button", button},
          {"errorText", errorText},
          {"showsTryAgain", state.hasError || unavailable},
          {"busy", state.busy},
          {"revokeDisabled", !state.canRevokePersonal()},
          {"confirmingRevoke", state.confirmingRevoke}};
}

}  // namespace vorla::app
