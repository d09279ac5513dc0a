/*
 * Turns a command's action into the card's four texts and decides, by scanning the messages,
 * whether the card quotes the command's text. QML calls enter through the action's name, which is
 * parsed into the enumeration and handed to the same switch that C++ callers use, so both read
 * identical wording.
 */
#include "app/chat/command_recovery_rules.hpp"

#include <boost/describe/enum_from_string.hpp>

namespace vorla::app::chat {

using vorla::chat::ChatCommandAction;

namespace {

constexpr const char* kMayNotHaveReceived = "Your host may not have received it. Retrying won\u2019t do it twice.";
constexpr const char* kAlert = "ic_alert_circle";

}  // namespace

CommandRecoveryWording commandRecoveryWording(ChatCommandAction action) {
  switch (action) {
    case ChatCommandAction::SEND:
      return {"Your message wasn\u2019t confirmed", kMayNotHaveReceived, "Retry", kAlert};
    case ChatCommandAction::ACCEPT:
      return {"Sharing wasn\u2019t confirmed", kMayNotHaveReceived, "Retry sharing", kAlert};
    case ChatCommandAction::DENY:
    case ChatCommandAction::CANCEL:
      return {"Discarding wasn\u2019t confirmed", kMayNotHaveReceived, "Retry discarding", kAlert};
    // The one case without the host warning and the alert icon.
    case ChatCommandAction::REFRESH:
      return {"Refresh this conversation", "Reload to see its latest state. Nothing is sent again.", "Refresh",
              "ic_refresh_cw"};
    // Leaves the switch for the final return, which also catches a value outside the enumerators,
    // so every path yields a wording.
    case ChatCommandAction::RETRY:
      break;
  }
  return {"Trying again wasn\u2019t confirmed", kMayNotHaveReceived, "Try again", kAlert};
}

bool commandRecoveryShowsText(const sharedviewmodel::ChatUiState& state) {
  if (!state.rest().commandRecovery || !state.rest().commandRecovery->text) return false;
  const std::string& text = *state.rest().commandRecovery->text;
  for (const auto& message : state.rest().messages) {
    // Only an exact match by the user counts: a reply with the same text doesn't hide the quote.
    if (message.isCurrentUser && message.text == text) return false;
  }
  return true;
}

QVariantMap CommandRecoveryRules::wording(const QVariant& action) const {
  ChatCommandAction value{};
  // Matching is case-sensitive: "REFRESH" parses, "refresh" gives the empty map.
  if (action.isNull() || !boost::describe::enum_from_string(action.toString().toStdString().c_str(), value)) return {};
  const auto wording = commandRecoveryWording(value);
  return {{"title", QString::fromStdString(wording.title)},
          {"explanation", QString::fromStdString(wording.explanation)},
          {"buttonTitle", QString::fromStdString(wording.buttonTitle)},
          {"badgeIcon", QString::fromStdString(wording.badgeIcon)}};
}

}  // namespace vorla::app::chat
