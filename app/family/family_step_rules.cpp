/*
 * Turns one FamilyStepUiState into what the family step shows: icon, headline, description, error,
 * content and buttons. Most of the rules switch on the phase and then refine by the flags that
 * matter in it, so a phase's headline, text, content and buttons are decided in separate functions
 * and have to be changed together. familyStepScreenForQml runs the rules on one state and packs
 * their results into a single map, while familyStepStateFromQml goes the other way and builds a
 * state from a map, keeping defaults for flags that are missing. Buttons carry the name of a
 * handler as text; nothing here calls it. No state is kept between calls.
 */
#include "app/family/family_step_rules.hpp"

#include <boost/describe/enum_from_string.hpp>
#include <boost/describe/enum_to_string.hpp>

#include <QCoreApplication>
#include <QVariantList>

#include "app/family/join_screens.hpp"
#include "platform/text/graphemes.hpp"

namespace vorla::app {

using sharedviewmodel::FamilyMemberRow;
using sharedviewmodel::FamilyStepPhase;
using sharedviewmodel::FamilyStepUiState;
using sharedviewmodel::JoinSetupProgress;
using sharedviewmodel::JoinUnavailable;
using sharedviewmodel::SetupStepState;

namespace {

// Looks the text up under the "FamilyStepView" context, at each call, so a result reflects the
// translators installed at that moment. Without a matching translation the source text itself
// comes back. Renaming the context would detach the existing translations.
QString tr(const char* text) { return QCoreApplication::translate("FamilyStepView", text); }

// Absent only when the state has no name. An empty name still counts as a name and would be put
// into the sentences as it is.
std::optional<QString> inviter(const FamilyStepUiState& state) {
  if (!state.inviterName) return std::nullopt;
  return QString::fromStdString(*state.inviterName);
}

// The set-up in view: only after a join by invitation.
const std::optional<JoinSetupProgress>& setupInView(const FamilyStepUiState& state) {
  // Static because the function returns a reference: a local empty optional would be gone by the
  // time the caller reads it.
  static const std::optional<JoinSetupProgress> none;
  return state.joinedByInvite ? state.setup : none;
}

// Shared by both invitation descriptions, so the privacy sentence reads the same whether or not
// joining ends a family.
QString hostReads() {
  return tr("Your family’s host reads your private chats only to answer them, and no one else in your family can.");
}

// Title of the first set-up step, used both while joining and once in the family, so the line
// keeps its wording when the phase moves on.
QString joiningTitle(const FamilyStepUiState& state) {
  const auto name = inviter(state);
  return name ? tr("Joining %1’s family").arg(*name) : tr("Joining the family");
}

// The third argument means loading here but disabled in text() below: prominent(t, h, true) gives
// a loading button that is not marked disabled, text(t, h, true) a disabled one that is not marked
// loading.
FamilyStepAction prominent(QString title, const char* handler, bool isLoading = false) {
  return {FamilyStepActionKind::Prominent, std::move(title), QString::fromLatin1(handler), isLoading, false, false};
}

// Passing the same busy flag to prominent() and text() makes the main button show progress while
// the secondary one is blocked.
FamilyStepAction text(QString title, const char* handler, bool isDisabled = false) {
  return {FamilyStepActionKind::Text, std::move(title), QString::fromLatin1(handler), false, isDisabled, false};
}

// A value without a described enumerator gives an empty string, so the QML side gets "" rather
// than a failure.
template <class E>
QString nameOf(E value) {
  return QString::fromLatin1(boost::describe::enum_to_string(value, ""));
}

// Returns false and leaves `out` as it was for an absent value, a null or a name that is no
// enumerator. Callers rely on that to keep their defaults. Names must match the enumerators
// exactly, such as "IN_FAMILY".
template <class E>
bool readEnum(const QVariant& value, E& out) {
  return value.isValid() && !value.isNull() && boost::describe::enum_from_string(value.toString().toStdString().c_str(), out);
}

// Missing and null both become no value, but an empty string stays a present, empty one. The rules
// tell the two apart: a missing inviter name selects the wording without a name, an empty one does
// not.
std::optional<std::string> optionalText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toString().toStdString();
}

// No text becomes an invalid QVariant, not an empty string, so QML can tell "nothing to show" from
// "empty".
QVariant optionalForQml(const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); }

// There is no default label, so a compiler that checks enum switches can point out a new kind left
// without a name. None shares the final return with values outside the enum.
const char* contentKindName(FamilyStepContentKind kind) {
  switch (kind) {
    case FamilyStepContentKind::Progress:
      return "progress";
    case FamilyStepContentKind::Scene:
      return "scene";
    case FamilyStepContentKind::SetupSteps:
      return "setupSteps";
    case FamilyStepContentKind::MemberCard:
      return "memberCard";
    case FamilyStepContentKind::None:
      break;
  }
  return "none";
}

// These strings are what QML receives as an action's kind, so a change here has to be made there
// too. Prominent is also the fallback.
const char* actionKindName(FamilyStepActionKind kind) {
  switch (kind) {
    case FamilyStepActionKind::Text:
      return "text";
    case FamilyStepActionKind::JoinInstead:
      return "joinInstead";
    case FamilyStepActionKind::InviteLink:
      return "inviteLink";
    case FamilyStepActionKind::Prominent:
      break;
  }
  return "prominent";
}

}  // namespace

// Takes the first grapheme cluster rather than the first byte or code point, so an accented letter
// or a joined emoji is not cut in half: "élodie" gives "É". No text, empty text or text without
// clusters gives "?".
QString familyPersonInitial(const std::optional<std::string>& text) {
  if (!text || text->empty()) return QStringLiteral("?");
  const auto clusters = platform::graphemeClusters(*text);
  if (clusters.empty()) return QStringLiteral("?");
  return QString::fromStdString(clusters.front()).toUpper();
}

// Rows come in a fixed order: the user, the members, the pending invitations, then the row for
// adding someone. The key prefixes keep the kinds apart, so a member whose account id is "self"
// gets "member:self" and cannot clash with the user's own row. Keys are unique only as far as
// account ids and invited addresses are.
std::vector<FamilyPersonRow> familyMemberCard(const FamilyStepUiState& state) {
  std::vector<FamilyPersonRow> rows;
  // The user's own row is present even without a name: it then reads "You" with the initial "?",
  // because the initial comes from the stored name and not from the fallback text.
  rows.push_back({QStringLiteral("self"), familyPersonInitial(state.ownName),
                  state.ownName ? QString::fromStdString(*state.ownName) : tr("You"), tr("You"), false});
  for (const FamilyMemberRow& member : state.members) {
    rows.push_back({QStringLiteral("member:") + QString::fromStdString(member.accountId), familyPersonInitial(member.name),
                    member.name ? QString::fromStdString(*member.name) : tr("A family member"), tr("Family member"),
                    false});
  }
  for (const std::string& address : state.invited) {
    rows.push_back({QStringLiteral("invited:") + QString::fromStdString(address), familyPersonInitial(address),
                    QString::fromStdString(address), tr("Invite sent"), true});
  }
  if (state.canInvite) {
    // The one row without an initial; it reaches QML as an invalid value, unlike the "?" of a
    // nameless person.
    rows.push_back({QStringLiteral("add"), std::nullopt, tr("Add someone"), tr("A partner, a parent, a roommate"), false});
  }
  return rows;
}

// Phases that have a scene, set-up steps or member card get no icon. A phase added later falls
// into the default and gets none either.
std::optional<QString> familyStepIconName(const FamilyStepUiState& state) {
  switch (state.phase) {
    case FamilyStepPhase::CHECKING:
    case FamilyStepPhase::HELD:
    case FamilyStepPhase::UNAVAILABLE:
      return QStringLiteral("ic_users");
    default:
      return std::nullopt;
  }
}

// UNAVAILABLE leaves the switch for the last line, which also answers for a value outside the
// enum.
QString familyStepHeadline(const FamilyStepUiState& state) {
  const auto name = inviter(state);
  switch (state.phase) {
    case FamilyStepPhase::CHECKING:
      return tr("Checking your family…");
    case FamilyStepPhase::CHOOSE:
    case FamilyStepPhase::CREATING:
      return tr("Who’s in your home?");
    case FamilyStepPhase::INVITED:
      // endsFamily is tested first because such an invitation replaces the user's present family,
      // and the question has to say "instead".
      if (state.endsFamily) return name ? tr("Join %1’s family instead?").arg(*name) : tr("Join this family instead?");
      return name ? tr("Join %1’s family?").arg(*name) : tr("Join this family?");
    case FamilyStepPhase::JOINING:
      return tr("You’re almost in");
    case FamilyStepPhase::IN_FAMILY:
      if (state.joinedByInvite) return name ? tr("You’re in %1’s family").arg(*name) : tr("You’re in the family");
      return tr("Invite your family");
    case FamilyStepPhase::HELD:
      return tr("Waiting for your family");
    case FamilyStepPhase::UNAVAILABLE:
      break;
  }
  return tr("We couldn’t check your family");
}

// Where a join is in progress, the text has to agree with familyStepActions: it speaks of trying
// again or continuing in the cases where those buttons are offered.
QString familyStepDescription(const FamilyStepUiState& state) {
  const auto name = inviter(state);
  const auto& setup = setupInView(state);
  switch (state.phase) {
    case FamilyStepPhase::CHECKING:
      return {};
    case FamilyStepPhase::CHOOSE:
    case FamilyStepPhase::CREATING:
      return tr("Vorla runs for your whole family. Everyone gets private chats, plus chats you share.");
    case FamilyStepPhase::INVITED:
      if (state.endsFamily) {
        // The inner text is filled first and then placed in the sentence: with the inviter "Ana"
        // it reads "so joining Ana’s ends it", without a name "so joining this one ends it". The
        // space at the end separates it from the next sentence.
        return tr("You’re the only one in your family, so joining %1 ends it and deletes its shared chats for good. ")
                   .arg(name ? tr("%1’s").arg(*name) : tr("this one")) +
               tr("Your personal chats come with you.") + QLatin1Char(' ') + hostReads();
      }
      return tr("You’ll share family chats with %1. ").arg(name ? *name : tr("them")) + hostReads();
    case FamilyStepPhase::JOINING:
      // Without a hosted join the wait depends on the inviter opening the app, so joiningSlow is
      // not looked at here.
      if (!state.joiningHosted) {
        return tr("%1 adds you the next time they open Vorla. You can keep going.").arg(name ? *name : tr("Your inviter"));
      }
      if (state.joiningSlow) return tr("This is taking longer than usual. You can keep going and finish from the chat.");
      return tr("Getting Vorla ready for you. This only takes a moment.");
    case FamilyStepPhase::IN_FAMILY:
      if (setup) {
        // Failure is tested before slowness: a set-up that is both failed and slow has to offer a
        // retry rather than more waiting.
        if (setup->failed()) return tr("Something didn’t finish. Try again, or continue and finish from the chat.");
        if (state.joiningSlow) return tr("This is taking longer than usual. You can keep going and finish from the chat.");
        return tr("Getting Vorla ready for you. This only takes a moment.");
      }
      // Reached when no set-up is in view. Someone who joined by invitation is asked to invite
      // others; a person who did not is told how the links work.
      if (state.joinedByInvite) return tr("Invite anyone else who lives with you. One subscription covers everyone.");
      return tr("Send each person a link. They join when they open it, and one subscription covers everyone.");
    case FamilyStepPhase::HELD:
      return tr("Someone in your family needs to approve your request before you can use the family’s chats.");
    case FamilyStepPhase::UNAVAILABLE:
      break;
  }
  return tr("Check your connection and try again, or keep going and set this up later.");
}

// A failed creation hides an invitation problem, since one text is shown at a time. The signed-in
// address is added only for JoinUnavailable::UNAVAILABLE, and only when it is known.
std::optional<QString> familyStepErrorText(const FamilyStepUiState& state) {
  if (state.createFailed) return tr("That didn’t work. Check your connection and try again.");
  if (!state.inviteProblem) return std::nullopt;
  QString message = joinUnavailableText(*state.inviteProblem);
  if (*state.inviteProblem == JoinUnavailable::UNAVAILABLE && state.signedInEmail)
    message += tr(" You’re signed in as %1.").arg(QString::fromStdString(*state.signedInEmail));
  return message;
}

// The braces fill kind, scene, height share, steps and rows in that order. HELD and UNAVAILABLE
// return the content as default-constructed, and CHECKING sets nothing but the kind.
FamilyStepContent familyStepContent(const FamilyStepUiState& state) {
  FamilyStepContent content;
  const QString invite = QStringLiteral("family_invite");
  const QString connecting = tr("Connecting to your family’s host");
  switch (state.phase) {
    case FamilyStepPhase::CHECKING:
      content.kind = FamilyStepContentKind::Progress;
      break;
    case FamilyStepPhase::CHOOSE:
    case FamilyStepPhase::CREATING:
      content = {FamilyStepContentKind::Scene, QStringLiteral("family_home"), 0.56, {}, {}};
      break;
    case FamilyStepPhase::INVITED:
      content = {FamilyStepContentKind::Scene, invite, 0.3, {}, {}};
      break;
    case FamilyStepPhase::JOINING:
      // The step states are fixed in this phase: joining is under way and the host waits its turn.
      // Real progress is read from the set-up once the phase is IN_FAMILY.
      content = {FamilyStepContentKind::SetupSteps,
                 invite,
                 0.3,
                 {{joiningTitle(state), std::nullopt, SetupStepState::ACTIVE},
                  {connecting, std::nullopt, SetupStepState::WAITING}},
                 {}};
      break;
    case FamilyStepPhase::IN_FAMILY:
      if (const auto& setup = setupInView(state)) {
        // Only a failed host step gets a detail line. If joining itself failed, its state shows
        // that without further text.
        const std::optional<QString> detail =
            setup->host == SetupStepState::FAILED ? std::optional<QString>(tr("It didn’t connect.")) : std::nullopt;
        content = {FamilyStepContentKind::SetupSteps,
                   invite,
                   0.3,
                   {{joiningTitle(state), std::nullopt, setup->joined}, {connecting, detail, setup->host}},
                   {}};
      } else {
        // Used for a family the user did not join by invitation, and for a joined one that carries
        // no set-up.
        content = {FamilyStepContentKind::MemberCard, invite, 0.3, {}, familyMemberCard(state)};
      }
      break;
    case FamilyStepPhase::HELD:
    case FamilyStepPhase::UNAVAILABLE:
      break;
  }
  return content;
}

// An empty list means the user can only wait. Order matters for reading: the main button comes
// first, the alternative second.
std::vector<FamilyStepAction> familyStepActions(const FamilyStepUiState& state) {
  const QString continueTitle = tr("Continue");
  switch (state.phase) {
    case FamilyStepPhase::CHECKING:
      return {};
    case FamilyStepPhase::CHOOSE:
    case FamilyStepPhase::CREATING: {
      const bool creating = state.phase == FamilyStepPhase::CREATING;
      return {prominent(tr("Start a family"), "createFamily", creating),
              {FamilyStepActionKind::InviteLink, tr("Have an invite link?"), {}, false, creating, false}};
    }
    case FamilyStepPhase::INVITED:
      if (state.endsFamily) {
        // isOn carries the acknowledgement that the present family will end. This action too has
        // an empty handler and is told apart by its kind. While joining, it loads and "Keep my
        // family" is disabled.
        return {{FamilyStepActionKind::JoinInstead, tr("End my family and join"), {}, state.joining, false, state.acknowledged},
                text(tr("Keep my family"), "keepFamily", state.joining)};
      } else {
        const auto name = inviter(state);
        return {prominent(name ? tr("Join %1’s family").arg(*name) : tr("Join the family"), "joinInvite", state.joining),
                text(tr("Start my own family instead"), "createFamily", state.joining)};
      }
    case FamilyStepPhase::JOINING:
      // A hosted join is expected to be quick, so no button appears until it is slow. A join that
      // waits for the inviter offers Continue at once, as it may take long.
      if (state.joiningHosted && !state.joiningSlow) return {};
      return {prominent(continueTitle, "continueOnboarding"),
              text(state.checkingJoin ? tr("Checking…") : tr("Check again"), "checkJoinAgain", state.checkingJoin)};
    case FamilyStepPhase::IN_FAMILY:
      if (const auto& setup = setupInView(state)) {
        if (setup->failed()) return {prominent(tr("Try again"), "retrySetup"), text(continueTitle, "continueOnboarding")};
        // Set-up running normally shows no button; the slow case below offers the same pair as a
        // slow join.
        if (!state.joiningSlow) return {};
        return {prominent(continueTitle, "continueOnboarding"),
                text(state.checkingJoin ? tr("Checking…") : tr("Check again"), "checkJoinAgain", state.checkingJoin)};
      }
      return {prominent(continueTitle, "continueOnboarding")};
    case FamilyStepPhase::HELD:
      return {prominent(continueTitle, "continueOnboarding")};
    case FamilyStepPhase::UNAVAILABLE:
      break;
  }
  return {prominent(tr("Try again"), "refresh"), text(tr("Skip for now"), "continueOnboarding")};
}

// The keys are the contract with QML. Content is computed once and its steps and rows are
// flattened first, because QML reads lists of maps and not the C++ structs.
QVariantMap familyStepScreenForQml(const FamilyStepUiState& state) {
  const FamilyStepContent content = familyStepContent(state);
  QVariantList steps;
  for (const auto& step : content.steps) {
    steps.push_back(QVariantMap{{"title", step.title}, {"detail", optionalForQml(step.detail)}, {"state", nameOf(step.state)}});
  }
  QVariantList rows;
  for (const auto& row : content.rows) {
    rows.push_back(QVariantMap{{"key", row.key},
                               {"initial", optionalForQml(row.initial)},
                               {"name", row.name},
                               {"detail", row.detail},
                               {"isPending", row.isPending}});
  }
  QVariantList actions;
  for (const auto& action : familyStepActions(state)) {
    actions.push_back(QVariantMap{{"kind", QString::fromLatin1(actionKindName(action.kind))},
                                  {"title", action.title},
                                  {"handler", action.handler},
                                  {"isLoading", action.isLoading},
                                  {"isDisabled", action.isDisabled},
                                  {"isOn", action.isOn}});
  }
  return {{"phase", nameOf(state.phase)},
          {"iconName", optionalForQml(familyStepIconName(state))},
          {"headline", familyStepHeadline(state)},
          {"description", familyStepDescription(state)},
          {"errorText", optionalForQml(familyStepErrorText(state))},
          {"content", QVariantMap{{"kind", QString::fromLatin1(contentKindName(content.kind))},
                                  {"scene", content.scene},
                                  {"heightShare", content.heightShare},
                                  {"steps", steps},
                                  {"rows", rows}}},
          {"actions", actions},
          {"inviting", state.inviting}};
}

// Accepts partial maps: a missing flag keeps the default of FamilyStepUiState, a missing list
// stays empty, and an unknown phase name leaves the default phase without reporting it.
FamilyStepUiState familyStepStateFromQml(const QVariantMap& map) {
  FamilyStepUiState state;
  readEnum(map.value("phase"), state.phase);
  const auto flag = [&](const char* name, bool& out) {
    // The check for the key matters: reading a missing key would give false and overwrite a flag
    // whose default is true.
    if (map.contains(QLatin1String(name))) out = map.value(QLatin1String(name)).toBool();
  };
  flag("createFailed", state.createFailed);
  flag("canInvite", state.canInvite);
  flag("joiningHosted", state.joiningHosted);
  flag("joiningSlow", state.joiningSlow);
  flag("joining", state.joining);
  flag("joinedByInvite", state.joinedByInvite);
  flag("checkingJoin", state.checkingJoin);
  flag("inviting", state.inviting);
  flag("endsFamily", state.endsFamily);
  flag("acknowledged", state.acknowledged);
  for (const QVariant& address : map.value("invited").toList()) state.invited.push_back(address.toString().toStdString());
  for (const QVariant& member : map.value("members").toList()) {
    const QVariantMap fields = member.toMap();
    FamilyMemberRow row;
    row.accountId = fields.value("accountId").toString().toStdString();
    row.name = optionalText(fields.value("name"));
    state.members.push_back(std::move(row));
  }
  state.inviterName = optionalText(map.value("inviterName"));
  state.ownName = optionalText(map.value("ownName"));
  state.signedInEmail = optionalText(map.value("signedInEmail"));
  // Read into a scratch value so that an unknown name leaves state.inviteProblem empty instead of
  // setting it to the enum's zero value.
  JoinUnavailable problem{};
  if (readEnum(map.value("inviteProblem"), problem)) state.inviteProblem = problem;
  const QVariant setup = map.value("setup");
  // Any value that is not null creates a set-up, even an empty map, which then holds default step
  // states. It comes into view only if joinedByInvite is also true; otherwise the rules ignore it.
  if (setup.isValid() && !setup.isNull()) {
    JoinSetupProgress progress;
    readEnum(setup.toMap().value("joined"), progress.joined);
    readEnum(setup.toMap().value("host"), progress.host);
    state.setup = progress;
  }
  return state;
}

}  // namespace vorla::app
