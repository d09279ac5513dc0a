/*
 * Turns a join state into what the invitation screens show. JoinScreens::content is the way in
 * from QML: joinStateFromQml rebuilds the typed state from the map, joinScreenContent picks the
 * screen through joinScreenFor and fills in its texts and buttons, and the result goes back as a
 * map. Buttons carry action names, not callbacks, so the QML side makes the call. Nothing is kept
 * between calls: the same state gives the same content while the language stays the same.
 */
#include "app/family/join_screens.hpp"

#include <QCoreApplication>

#include <variant>

#include "app/settings/join_invitation_view_model.hpp"
#include "app/settings/qml_null.hpp"

namespace vorla::app {

using sharedviewmodel::JoinUiState;
using sharedviewmodel::JoinUnavailable;
namespace js = sharedviewmodel::join_state;

namespace {

// Every text here is looked up under this one translation context, so moving a string to another
// context loses its translation. Inside a JoinScreens member the bare name would find QObject's tr
// instead.
QString tr(const char* text) { return QCoreApplication::translate("JoinInvitationFlowView", text); }

// The values reasonFromName can recognise. A reason left out of this list would read back as
// UNAVAILABLE even though it has a name.
constexpr JoinUnavailable kReasons[] = {JoinUnavailable::INVALID_LINK,        JoinUnavailable::UNAVAILABLE,
                                        JoinUnavailable::ALREADY_IN_FAMILY,   JoinUnavailable::ACCOUNT_UNVERIFIED,
                                        JoinUnavailable::NO_LONGER_AVAILABLE, JoinUnavailable::FAMILY_NOT_ENDED,
                                        JoinUnavailable::FAMILY_ENDED_NOT_JOINED};

// None means no reason was given, while a name that matches nothing still counts as a reason and
// becomes UNAVAILABLE.
std::optional<JoinUnavailable> reasonFromName(const QVariant& name) {
  if (name.isNull() || !name.isValid()) return std::nullopt;
  for (const JoinUnavailable reason : kReasons) {
    if (joinUnavailableName(reason) == name.toString()) return reason;
  }
  return JoinUnavailable::UNAVAILABLE;
}

// A missing key arrives as an invalid variant, so it gives none just as an explicit null does.
std::optional<std::string> optionalText(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

QVariant buttonForQml(const std::optional<JoinButton>& button) {
  if (!button) return none();
  return QVariantMap{{"title", button->title},
                     {"action", joinActionName(button->action)},
                     {"isLoading", button->isLoading},
                     {"isDisabled", button->isDisabled},
                     {"isDestructive", button->isDestructive},
                     {"isDefault", button->isDefault}};
}

// A function despite its name: the translation is looked up at each call. A constant at namespace
// scope would be set during static initialisation, before main can install a translator.
const QString kSharedChats() {
  return tr("Your family’s host reads your private chats only to answer them, and no one else in your family can.");
}

}  // namespace

// Only a preview splits in two, by whether joining ends the person's own family. Checking, held,
// waiting, joined and hidden all fall through to the loading frame.
JoinScreen joinScreenFor(const JoinUiState& state) {
  if (const auto* preview = std::get_if<js::Preview>(&state))
    return preview->endsFamily ? JoinScreen::INSTEAD : JoinScreen::PREVIEW;
  if (std::holds_alternative<js::Unavailable>(state)) return JoinScreen::UNAVAILABLE;
  if (std::holds_alternative<js::AlreadyMember>(state)) return JoinScreen::ALREADY_MEMBER;
  return JoinScreen::LOADING;
}

// The switch names each screen and has no default, so a compiler that checks enum switches can
// point out a new one. LOADING leaves the switch to share the final return.
QString joinScreenName(JoinScreen screen) {
  switch (screen) {
    case JoinScreen::INSTEAD:
      return QStringLiteral("instead");
    case JoinScreen::PREVIEW:
      return QStringLiteral("preview");
    case JoinScreen::UNAVAILABLE:
      return QStringLiteral("unavailable");
    case JoinScreen::ALREADY_MEMBER:
      return QStringLiteral("alreadyMember");
    case JoinScreen::LOADING:
      break;
  }
  return QStringLiteral("loading");
}

QString joinActionName(JoinAction action) {
  switch (action) {
    case JoinAction::JOIN:
      return QStringLiteral("join");
    case JoinAction::NOT_NOW:
      return QStringLiteral("notNow");
    case JoinAction::CLOSE:
      break;
  }
  return QStringLiteral("close");
}

// The result is put in front of "’s family", so without a name the headline reads "Join your
// family member’s family?".
QString joinInviterDisplayName(const std::optional<std::string>& inviterName) {
  return inviterName ? QString::fromStdString(*inviterName) : tr("your family member");
}

// These three leave the person on the preview, where trying again makes sense. Any other error,
// such as NO_LONGER_AVAILABLE, gives no message here, and so would a reason added later, because
// of the default.
std::optional<QString> joinPreviewErrorText(const std::optional<JoinUnavailable>& error) {
  if (!error) return std::nullopt;
  switch (*error) {
    case JoinUnavailable::ACCOUNT_UNVERIFIED:
    case JoinUnavailable::FAMILY_ENDED_NOT_JOINED:
    case JoinUnavailable::FAMILY_NOT_ENDED:
      return joinUnavailableText(*error);
    default:
      return std::nullopt;
  }
}

QString joinUnavailableText(JoinUnavailable reason) {
  switch (reason) {
    case JoinUnavailable::INVALID_LINK:
      return tr("This invite link isn’t valid.");
    case JoinUnavailable::UNAVAILABLE:
      return tr("This invite isn’t available. It may have expired, been cancelled, or be meant for another email "
                "address.");
    case JoinUnavailable::ALREADY_IN_FAMILY:
      return tr("You’re already in a family. To join another, leave yours first in Settings → Vodora & Devozovu → "
                "Leave family.");
    case JoinUnavailable::ACCOUNT_UNVERIFIED:
      return tr("Vorla can’t confirm your account right now. Try again in a moment.");
    case JoinUnavailable::NO_LONGER_AVAILABLE:
      return tr("This invite is no longer available.");
    case JoinUnavailable::FAMILY_NOT_ENDED:
      return tr("Your family couldn’t be ended, so you haven’t joined yet. Check your connection and try again.");
    case JoinUnavailable::FAMILY_ENDED_NOT_JOINED:
      break;
  }
  return tr("Your family has ended, but joining didn’t go through. Try again to join.");
}

// The sentence is joined from pieces that carry their own spaces at the edges, so a translation
// must keep them. With "Bea" it starts "so joining Bea’s ends it"; without a name, "so joining
// this one ends it". The fallback differs from joinInviterDisplayName, whose words would not fit
// here.
QString joinInsteadDescription(const std::optional<std::string>& inviterName) {
  const QString whose = inviterName ? QString::fromStdString(*inviterName) + QStringLiteral("’s") : tr("this one");
  return tr("You’re the only one in your family, so joining ") + whose +
         tr(" ends it and deletes its shared chats for good. ") + tr("Your personal chats come with you.") +
         QStringLiteral(" ") + kSharedChats();
}

// Fields a case does not set keep their defaults, so the loading frame has no texts or buttons and
// its close control calls CLOSE. The std::get calls cannot throw, because joinScreenFor gives each
// of these screens for one alternative only.
JoinScreenContent joinScreenContent(const JoinUiState& state) {
  JoinScreenContent content;
  content.screen = joinScreenFor(state);
  switch (content.screen) {
    case JoinScreen::PREVIEW:
    case JoinScreen::INSTEAD: {
      const auto& preview = std::get<js::Preview>(state);
      const QString name = joinInviterDisplayName(preview.inviterName);
      content.icon = QStringLiteral("ic_users");
      content.errorMessage = joinPreviewErrorText(preview.error);
      content.close = JoinAction::NOT_NOW;
      // Once a join is running, the text button can no longer decline it.
      content.text = JoinButton{.title = tr("Not now"), .action = JoinAction::NOT_NOW, .isDisabled = preview.joining};
      if (content.screen == JoinScreen::PREVIEW) {
        content.headline = tr("Join %1’s family?").arg(name);
        content.description = tr("You’ll share family chats with them. ") + kSharedChats();
        content.prominent = JoinButton{.title = tr("Join"),
                                       .action = JoinAction::JOIN,
                                       .isLoading = preview.joining,
                                       .isDefault = true};
      } else {
        content.headline = tr("Join %1’s family instead?").arg(name);
        content.description = joinInsteadDescription(preview.inviterName);
        // Filled by position: label, isOn, isDisabled. The tick is locked during the join, so the
        // consent cannot change under a request already sent.
        content.acknowledgment =
            JoinAcknowledgmentContent{tr("I understand my family’s shared chats will be deleted for good"),
                                      preview.acknowledged, preview.joining};
        // Ending a family needs the tick first: not acknowledged gives disabled, acknowledged and
        // idle gives enabled, acknowledged and joining gives loading and disabled. Unlike Join and
        // Continue, this button is not marked as the default one.
        content.prominent = JoinButton{.title = tr("End my family and join"),
                                       .action = JoinAction::JOIN,
                                       .isLoading = preview.joining,
                                       .isDisabled = !preview.acknowledged || preview.joining,
                                       .isDestructive = true};
      }
      break;
    }
    case JoinScreen::UNAVAILABLE:
      content.icon = QStringLiteral("ic_alert_circle");
      content.headline = tr("This invite can’t be used");
      content.description = joinUnavailableText(std::get<js::Unavailable>(state).reason);
      content.text = JoinButton{.title = tr("Close"), .action = JoinAction::CLOSE};
      break;
    case JoinScreen::ALREADY_MEMBER:
      content.icon = QStringLiteral("ic_users");
      content.headline = tr("You’re already in this family");
      content.description = tr("This invite is for the family you’re in, so there’s nothing to join.");
      // Continue only closes: it calls the same action as Close on the unavailable screen, but as
      // the prominent button.
      content.prominent = JoinButton{.title = tr("Continue"), .action = JoinAction::CLOSE, .isDefault = true};
      break;
    case JoinScreen::LOADING:
      break;
  }
  return content;
}

// Missing keys do no harm to the conversion: flags read as false and names as none. The strings
// must match the kinds written by joinStateForQml exactly, including case, or the state becomes
// Hidden and shows the loading frame.
JoinUiState joinStateFromQml(const QVariantMap& state) {
  const QString kind = state.value("kind").toString();
  if (kind == QLatin1String("checking")) return js::Checking{};
  if (kind == QLatin1String("held")) return js::Held{};
  if (kind == QLatin1String("preview")) {
    return js::Preview{.inviterName = optionalText(state.value("inviterName")),
                       .joining = state.value("joining").toBool(),
                       .error = reasonFromName(state.value("error")),
                       .endsFamily = state.value("endsFamily").toBool(),
                       .acknowledged = state.value("acknowledged").toBool()};
  }
  if (kind == QLatin1String("waiting")) return js::Waiting{.inviterName = optionalText(state.value("inviterName"))};
  if (kind == QLatin1String("joined")) return js::Joined{.inviterName = optionalText(state.value("inviterName"))};
  // This state must hold a reason, so a missing one falls back to the same value as an unknown
  // one.
  if (kind == QLatin1String("unavailable"))
    return js::Unavailable{.reason = reasonFromName(state.value("reason")).value_or(JoinUnavailable::UNAVAILABLE)};
  if (kind == QLatin1String("alreadyMember")) return js::AlreadyMember{};
  return js::Hidden{};
}

// Each key is present in every result. An empty optional becomes null instead of being left out,
// so QML can compare with null and never meets undefined.
QVariantMap JoinScreens::content(const QVariantMap& state) const {
  const JoinScreenContent content = joinScreenContent(joinStateFromQml(state));
  QVariant acknowledgment = none();
  if (content.acknowledgment) {
    acknowledgment = QVariantMap{{"label", content.acknowledgment->label},
                                 {"isOn", content.acknowledgment->isOn},
                                 {"isDisabled", content.acknowledgment->isDisabled}};
  }
  return {{"screen", joinScreenName(content.screen)},
          {"icon", content.icon},
          {"headline", content.headline},
          {"description", content.description},
          {"errorMessage", content.errorMessage ? QVariant(*content.errorMessage) : none()},
          {"close", joinActionName(content.close)},
          {"acknowledgment", acknowledgment},
          {"prominent", buttonForQml(content.prominent)},
          {"text", buttonForQml(content.text)}};
}

}  // namespace vorla::app
