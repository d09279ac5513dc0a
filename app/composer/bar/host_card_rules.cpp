/*
 * Maps a host phase and the prompt's flags to a card's texts, then flattens that card into a map
 * QML can read. HostCardRules::content parses the phase name and calls hostCardContent, which
 * builds through plainCard or fixCard. The result carries tint names and button titles but no
 * callbacks, so the QML side supplies what a press does. The texts repeat those in
 * composer_blockers.cpp, so a change of wording belongs in both.
 */
#include "app/composer/bar/host_card_rules.hpp"

#include <boost/describe/enum_from_string.hpp>

#include <QString>

namespace vorla::app {

using family::RunnerSettingsPhase;

namespace {

constexpr const char* kHostReadsOnly =
    "Your family\u2019s host reads your chats only to answer them. No one else in your family can.";

// Leaves both button titles empty and both flags false; a card returned straight from here has no
// button.
HostCardContent plainCard(std::string icon, std::string tint, std::string title, std::string message) {
  HostCardContent card;
  card.icon = std::move(icon);
  card.tint = std::move(tint);
  card.title = std::move(title);
  card.message = std::move(message);
  return card;
}

// One of the host's own cards: the prompt's fix, working while it fixes; a failed fix says so.
HostCardContent fixCard(std::string icon, std::string tint, std::string title, std::string message,
                        std::string actionTitle, bool isFixing, bool fixFailed) {
  // The failure text takes the message's place before the card is built; the title and the action
  // title stay, so the fix can be tried again.
  HostCardContent card = plainCard(std::move(icon), std::move(tint), std::move(title),
                                   fixFailed ? "That didn\u2019t finish. Try again." : std::move(message));
  card.actionTitle = std::move(actionTitle);
  card.isWorking = isFixing;
  return card;
}

// An absent text becomes an invalid QVariant, not an empty string, so QML can tell a missing
// button from one with an empty title.
QVariant optionalText(const std::optional<std::string>& text) {
  return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

}  // namespace

// Each flag reaches only some phases: isRefreshing matters to FAMILY_WAITING alone, isFixing and
// fixFailed to the four phases built by fixCard.
std::optional<HostCardContent> hostCardContent(RunnerSettingsPhase phase, bool isFixing, bool isRefreshing,
                                               bool fixFailed) {
  switch (phase) {
    case RunnerSettingsPhase::FAMILY_HELD:
      // The held family's own state is not known here: the card of a request on its way.
      return plainCard("ic_users", "accent", "Waiting for your family to let you back in",
                       "Someone in your family needs to approve your request before Vorla can answer you again.");
    case RunnerSettingsPhase::FAMILY_WAITING: {
      HostCardContent card = plainCard("ic_users", "accent", "Getting access to your family\u2019s chats",
                                       "Your family\u2019s keys are on their way to this device. This can take a minute.");
      card.secondaryTitle = "Check again";
      card.isWorking = isRefreshing;
      card.showsProgress = isRefreshing;
      return card;
    }
    case RunnerSettingsPhase::FAMILY_REQUIRED:
      return fixCard("ic_users", "accent", "Set up your family to start chatting",
                     "Vorla runs on a private host for your family. Your personal chats stay yours.", "Set up",
                     isFixing, fixFailed);
    case RunnerSettingsPhase::PERSONAL_ACCESS:
      return fixCard("ic_server", "amber", "Reconnect to keep chatting",
                     std::string("Vorla can\u2019t answer for you right now. ") + kHostReadsOnly, "Reconnect", isFixing,
                     fixFailed);
    case RunnerSettingsPhase::REPLACE_HOST:
      return fixCard("ic_server", "amber", "Approve your family\u2019s new host",
                     std::string("Your family moved to a new verified host. ") + kHostReadsOnly, "Approve", isFixing,
                     fixFailed);
    case RunnerSettingsPhase::CONNECT_HOST:
      // Only this title changes while the fix runs; the button keeps "Connect" and shows the work
      // through isWorking.
      return fixCard("ic_server", "amber",
                     isFixing ? "Connecting to your family\u2019s host" : "Connect to your family\u2019s host",
                     kHostReadsOnly, "Connect", isFixing, fixFailed);
    case RunnerSettingsPhase::LOADING:
    case RunnerSettingsPhase::UNAVAILABLE:
    case RunnerSettingsPhase::READY:
      break;
  }
  return std::nullopt;
}

QVariantMap HostCardRules::content(const QVariant& phase, bool isFixing, bool isRefreshing, bool fixFailed) const {
  // Given a definite start value, since the parser writes to it only when a name matches.
  RunnerSettingsPhase value{};
  // The text must equal an enumerator's name exactly: "FAMILY_WAITING" is found, "family_waiting"
  // gives the empty map. Renaming an enumerator therefore changes what QML has to pass.
  if (phase.isNull() || !boost::describe::enum_from_string(phase.toString().toStdString().c_str(), value)) return {};
  const auto card = hostCardContent(value, isFixing, isRefreshing, fixFailed);
  // A phase without a card gives the same empty map as an unknown name, so QML cannot tell the two
  // apart.
  if (!card) return {};
  return {{"icon", QString::fromStdString(card->icon)},
          {"tint", QVariantMap{{"asset", QString::fromStdString(card->tint)}, {"opacity", 1.0}}},
          {"title", QString::fromStdString(card->title)},
          {"message", QString::fromStdString(card->message)},
          {"actionTitle", optionalText(card->actionTitle)},
          {"secondaryTitle", optionalText(card->secondaryTitle)},
          {"isWorking", card->isWorking},
          {"showsProgress", card->showsProgress}};
}

}  // namespace vorla::app
