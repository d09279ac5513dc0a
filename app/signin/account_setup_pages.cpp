/*
 * Turns the states of account setup and PIN setup into what the QML pages show: texts, icons, step
 * lists and flags. Data passes through two stages: a builder reads a state and fills a page
 * struct, then a toQml overload flattens the struct into a QVariantMap. accountSetupPageKind and
 * accountSetupPageData start from an AccountSetupUiState, while AccountSetupPages starts from a
 * description map, rebuilds a state from it and runs the same builders, so both ways give the same
 * texts. Missing or unknown values in a description fall back to defaults instead of failing. The
 * code here keeps nothing between calls but one constant text, so no order of calls is needed.
 */
#include "app/signin/account_setup_pages.hpp"

#include <boost/describe/enum_from_string.hpp>
#include <boost/describe/enum_to_string.hpp>

#include "app/designkit/design_kit_rules.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {

using family::PinRecoveryStage;
using family::PinSaveStage;
using family::PinUnavailableReason;
using flowcoordinator::PinSetupMode;
using flowcoordinator::PinSetupStep;
using sharedviewmodel::AccountSetupUiState;
using sharedviewmodel::PinEntryError;
using sharedviewmodel::PinSetupUiState;
using sharedviewmodel::SetupStepState;
namespace account_setup = sharedviewmodel::account_setup;
namespace pin_entry = family::pin_entry;

namespace {

// E has to be described to Boost.Describe. The result is the enumerator's own name, such as
// "DONE", so renaming an enumerator changes what QML receives. A value without a description gives
// an empty string.
template <class E>
QString nameOf(E value) {
  return QString::fromLatin1(boost::describe::enum_to_string(value, ""));
}

// The reverse of nameOf: the text has to match an enumerator's name exactly, case included.
// Invalid, null and unknown values all give an empty optional, and the callers choose whether that
// becomes a default or stays empty.
template <class E>
std::optional<E> enumFrom(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  E parsed{};
  if (!boost::describe::enum_from_string(value.toString().toStdString().c_str(), parsed)) return std::nullopt;
  return parsed;
}

// An absent text becomes an invalid QVariant, which QML sees as undefined, so it stays distinct
// from a text that is present but empty.
QVariant optionalText(const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); }

// Only an invalid or null value counts as absent. Text that isn't a number still gives a value, 0,
// because toLongLong returns 0 when it can't convert.
std::optional<std::int64_t> optionalInteger(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toLongLong();
}

bool isRecovering(const family::PinEntryState& entry) { return std::holds_alternative<pin_entry::Recovering>(entry); }

const QString& introText() {
  static const QString text = QStringLiteral(
      "Your PIN is the only way back into your chats on a new device. If you forget it, you can set a new one from "
      "another device that’s signed in. If you lose both, your personal chats can’t be recovered by anyone, including "
      "Vorla.");
  return text;
}

}  // namespace

// ---- Texts of the PIN entry ----

QString waitText(std::int64_t seconds) {
  // Below a minute the wait is in words, from a minute on it is minutes and padded seconds: 59
  // gives "59 seconds", 60 gives "1:00", 125 gives "2:05". There is no hour part, so 3600 gives
  // "60:00".
  if (seconds == 1) return QStringLiteral("1 second");
  if (seconds < 60) return QString::number(seconds) + QStringLiteral(" seconds");
  const std::int64_t rest = seconds % 60;
  return QString::number(seconds / 60) + QLatin1Char(':') + (rest < 10 ? QStringLiteral("0") : QString()) +
         QString::number(rest);
}

QString attemptsLeftText(std::int64_t attempts) {
  if (attempts == 1) return QStringLiteral("1 attempt left");
  return QString::number(attempts) + QStringLiteral(" attempts left");
}

// Only an Incorrect entry has this message. With 2 attempts left it reads "That PIN isn’t right. 2
// attempts left." pinEntryStatusLine has no line of its own for Incorrect, so the count isn't
// shown twice.
std::optional<QString> incorrectMessage(const family::PinEntryState& entry) {
  const auto* incorrect = std::get_if<pin_entry::Incorrect>(&entry);
  if (!incorrect) return std::nullopt;
  return QStringLiteral("That PIN isn’t right. ") + attemptsLeftText(incorrect->attemptsRemaining) +
         QLatin1Char('.');
}

// The order matters: a running wait hides whatever the entry's kind would say, so Checking with 5
// seconds left reads "Try again in 5 seconds."
std::optional<QString> pinEntryStatusLine(const account_setup::PinEntry& state) {
  if (state.secondsRemaining) return QStringLiteral("Try again in ") + waitText(*state.secondsRemaining) + QLatin1Char('.');
  if (std::holds_alternative<pin_entry::Preparing>(state.entry)) return QStringLiteral("Getting ready…");
  if (std::holds_alternative<pin_entry::Checking>(state.entry)) return QStringLiteral("Checking…");
  if (const auto* ready = std::get_if<pin_entry::Ready>(&state.entry)) {
    // The count appears only when it is below the maximum; a Ready entry with all its attempts has
    // no status line.
    if (ready->attemptsRemaining < family::PinSchedule::MAX_ATTEMPTS)
      return attemptsLeftText(ready->attemptsRemaining) + QLatin1Char('.');
  }
  return std::nullopt;
}

// ---- PIN entry ----

QString pinEntryDescription(const family::PinEntryState& entry) {
  // Whether another device can help is read from the Locked entry itself, not from the state's own
  // hasTrustedDevices.
  if (const auto* locked = std::get_if<pin_entry::Locked>(&entry)) {
    return locked->hasTrustedDevices
               ? QStringLiteral("Too many attempts. Set a new PIN on another device that’s signed in, then try again here.")
               : QStringLiteral("Too many attempts, and no other device is signed in. You can start over without your "
                                "personal chats.");
  }
  if (const auto* unavailable = std::get_if<pin_entry::Unavailable>(&entry)) {
    // Each case returns and there is no default. A new reason without a case would drop out of the
    // switch and end at the last line, which asks for the PIN although the headline says it can't
    // be checked.
    switch (unavailable->reason) {
      case PinUnavailableReason::UNREACHABLE:
        return QStringLiteral("Can’t reach Vorla right now. Check your connection and try again.");
      case PinUnavailableReason::FAILED:
        return QStringLiteral("Something went wrong. Please try again.");
      case PinUnavailableReason::NOT_READY:
        return QStringLiteral("Open Vorla on a device that’s signed in and set your PIN there, then try again.");
      case PinUnavailableReason::NO_FAMILY:
        return platform::localized(
            "pin.unavailable.noFamily",
            QStringLiteral("Your PIN can’t be checked without a family: your family’s host checks it, and this account "
                           "isn’t in a family now. You can start over without your personal chats."));
      case PinUnavailableReason::NO_HOST:
        return platform::localized(
            "pin.unavailable.noHost",
            QStringLiteral("Your PIN can’t be checked until your family has a host. You can start over now with a new "
                           "PIN, but any personal chats on this account will be deleted. Or try again once your family "
                           "has a host."));
      case PinUnavailableReason::GUARD_MISSING:
        return QStringLiteral("Open Vorla on a device that’s already signed in, then try again.");
      case PinUnavailableReason::CHANGED:
        return QStringLiteral("Your PIN was just changed on another device. Try again with the new PIN.");
      case PinUnavailableReason::LIST_BLOCKED:
        return QStringLiteral("Vorla couldn’t verify who can read this account, so this device wasn’t added. Trying "
                              "again won’t help until it’s fixed: use a device that’s already signed in.");
    }
  }
  if (isRecovering(entry)) return QStringLiteral("This takes a few seconds.");
  return QStringLiteral("Enter the PIN you set for your account to get your chats on this device.");
}

namespace {

// Tests the same kinds as pinEntryDescription, so a change to one needs a look at the other. Kinds
// not named, such as Waiting or Incorrect, keep "Enter your PIN".
QString pinEntryHeadline(const family::PinEntryState& entry) {
  if (std::holds_alternative<pin_entry::Locked>(entry)) return QStringLiteral("Your PIN is locked");
  if (std::holds_alternative<pin_entry::Unavailable>(entry)) return QStringLiteral("Your PIN can’t be checked right now");
  if (isRecovering(entry)) return QStringLiteral("Unlocking your chats");
  return QStringLiteral("Enter your PIN");
}

}  // namespace

// The kinds that replace the code input speak headline and description together, and Checking
// speaks its status line. Preparing, Ready, Waiting and Incorrect give none.
std::optional<QString> pinEntryAnnouncement(const account_setup::PinEntry& state) {
  const auto& entry = state.entry;
  // The check's line; a wait's line, which counts down, is not told each second.
  if (std::holds_alternative<pin_entry::Checking>(entry)) {
    return state.secondsRemaining ? std::nullopt : pinEntryStatusLine(state);
  }
  if (std::holds_alternative<pin_entry::Locked>(entry) || std::holds_alternative<pin_entry::Unavailable>(entry) ||
      isRecovering(entry)) {
    return spokenSentences({pinEntryHeadline(entry), pinEntryDescription(entry)});
  }
  return std::nullopt;
}

PinEntryPage pinEntryPage(const account_setup::PinEntry& state) {
  const auto& entry = state.entry;
  const auto* locked = std::get_if<pin_entry::Locked>(&entry);
  const bool unavailable = std::holds_alternative<pin_entry::Unavailable>(entry);
  const bool recovering = isRecovering(entry);

  PinEntryPage page;
  // The input goes away only for the three kinds that replace it. While Checking or Waiting it
  // stays on the page, and codeDisabled follows canSubmit instead.
  page.showsCodeInput = !locked && !unavailable && !recovering;
  if (locked || unavailable) page.iconName = QStringLiteral("ic_lock");
  page.headline = pinEntryHeadline(entry);
  page.description = pinEntryDescription(entry);
  page.codeDisabled = !state.canSubmit();
  page.incorrectMessage = incorrectMessage(entry);
  page.statusLine = pinEntryStatusLine(state);
  page.announcement = pinEntryAnnouncement(state);
  page.isSubmitting = state.isSubmitting;

  if (recovering) {
    page.isRecovering = true;
    // No stage yet counts as unlocking, so the list has an active step from the start. An empty
    // optional compares unequal to CONNECTING, so the two flags can't both be true.
    const bool unlocking = !state.recoveryStage || *state.recoveryStage == PinRecoveryStage::UNLOCKING;
    const bool connecting = state.recoveryStage == PinRecoveryStage::CONNECTING;
    page.sceneStage = unlocking ? QStringLiteral("unlocking") : QStringLiteral("loading");
    // One step is active at a time, and those above it are done. Unlocking gives done, active,
    // waiting, waiting; connecting gives done, done, done, active; any other stage gives done,
    // done, active, waiting.
    page.steps = {
        {QStringLiteral("PIN accepted"), SetupStepState::DONE},
        {QStringLiteral("Unlocking your keys on this device"), unlocking ? SetupStepState::ACTIVE : SetupStepState::DONE},
        {QStringLiteral("Loading your chats"), unlocking    ? SetupStepState::WAITING
                                               : connecting ? SetupStepState::DONE
                                                            : SetupStepState::ACTIVE},
        {QStringLiteral("Connecting to your family’s host"), connecting ? SetupStepState::ACTIVE : SetupStepState::WAITING},
    };
  }

  page.startOverLeads = family::PinEntryStates::startOverLeads(entry);
  if (!page.startOverLeads) {
    // A locked PIN can be tried again only if another signed-in device can set a new one. The
    // pointer is tested first because it is null for the other kinds. Both flags keep their
    // defaults when starting over leads.
    page.showsTryAgain = unavailable || (locked && locked->hasTrustedDevices);
    page.showsForgot = state.offersStartOver();
  }
  page.startOverTitle = platform::localized("pin.entry.startOver", QStringLiteral("Start over without my personal chats"));
  page.forgotTitle = platform::localized("pin.entry.forgot", QStringLiteral("Forgot your PIN? Start over"));
  return page;
}

// ---- No recovery and starting over ----

NoRecoveryPage noRecoveryPage(const account_setup::NoRecovery& state) {
  // The values go in by position, so their order has to follow the struct's fields: headline,
  // description, showsTryAgain. Trying again is offered only when there is another device on which
  // a PIN can be set.
  return {
      QStringLiteral("Your chats can’t be unlocked here"),
      state.hasTrustedDevices
          ? QStringLiteral("Your account has no PIN yet. Set one on a device that’s signed in, then try again here.")
          : QStringLiteral("Your account has no PIN and no other device is signed in. You can start over without your "
                           "personal chats."),
      state.hasTrustedDevices,
  };
}

PersonalResetPage personalResetPage(const account_setup::PersonalResetConfirmation& state) {
  const auto& preview = state.preview;
  PersonalResetPage page;
  page.headline = platform::localized("pin.reset.headline", QStringLiteral("Start over without your personal chats"));
  // The modes differ in the fate of the shared chats: not mentioned for NONE, kept for HELD,
  // deleted for RESET. With no default case, a mode added later would leave the description unset
  // until it gets a text here.
  switch (preview.familyMode) {
    case family::PersonalResetFamilyMode::NONE:
      page.description = platform::localized(
          "pin.reset.statementNoFamily",
          QStringLiteral("Starting over deletes the personal chats on this account. This can’t be undone. You keep your "
                         "account and set a new PIN."));
      break;
    case family::PersonalResetFamilyMode::HELD:
      page.description = platform::localized(
          "pin.reset.statement",
          QStringLiteral("Starting over deletes the personal chats on this account. This can’t be undone. Your "
                         "family’s shared chats stay with the family; a family member will need to let you back in."));
      break;
    case family::PersonalResetFamilyMode::RESET:
      page.description = platform::localized(
          "pin.reset.statementFamilyReset",
          QStringLiteral("Starting over deletes the personal chats on this account, and your family’s shared chats "
                         "too, because no one else in your family can let you back in. This can’t be undone."));
      break;
  }
  // A stale session holds this error back even when allowed is false: the page then asks for a new
  // sign-in through the note instead.
  if (!preview.allowed && !preview.sessionStale) {
    page.errorMessage = platform::localized("pin.reset.notAllowed",
                                            QStringLiteral("Starting over isn’t available for this account right now."));
  }
  page.sessionStale = preview.sessionStale;
  // There is one note, and a stale session takes it: the hint about another device is left out
  // until the session is fresh again.
  if (preview.sessionStale) {
    page.note = platform::localized("pin.reset.stale",
                                    QStringLiteral("To start over, you need to have signed in within the last 15 "
                                                   "minutes. Sign in again, then choose Start over."));
    page.actionTitle = platform::localized("pin.reset.signInAgain", QStringLiteral("Sign in again"));
    // This button stands for signing in, not for the reset, so it is enabled without the
    // acknowledgment.
    page.continueDisabled = false;
  } else {
    if (preview.otherDeviceSignedIn) {
      page.note = platform::localized("pin.reset.otherDevice",
                                      QStringLiteral("Still have your other device? Set a new PIN there and keep your chats."));
    }
    page.actionTitle = platform::localized("pin.reset.continue", QStringLiteral("Continue"));
    page.continueDisabled = !state.canContinue();
  }
  page.acknowledgment = platform::localized(
      "pin.reset.acknowledgment", QStringLiteral("I understand my personal chats will be deleted and this can’t be undone"));
  page.acknowledged = state.acknowledged;
  return page;
}

// Names the page, while accountSetupPageData supplies its values. The two branch over the same
// variant and have to be kept in step.
QString accountSetupPageKind(const AccountSetupUiState& state) {
  return std::visit(
      [](const auto& member) -> QString {
        using M = std::decay_t<decltype(member)>;
        // Each alternative picks its branch at compile time. The last else takes whatever isn't
        // named, so an alternative added to the variant compiles without a warning here and shows
        // up as "loading".
        if constexpr (std::is_same_v<M, account_setup::PinSetupHost>) return QStringLiteral("pinSetup");
        else if constexpr (std::is_same_v<M, account_setup::PinEntry>) return QStringLiteral("pinEntry");
        else if constexpr (std::is_same_v<M, account_setup::NoRecovery>) return QStringLiteral("noRecovery");
        else if constexpr (std::is_same_v<M, account_setup::PersonalResetConfirmation>) return QStringLiteral("personalReset");
        else if constexpr (std::is_same_v<M, account_setup::Error>) return QStringLiteral("error");
        else return QStringLiteral("loading");
      },
      state);
}

// ---- PIN setup ----

QString pinSetupIntroHeadline(std::optional<PinSetupMode> mode) {
  // An empty optional equals neither mode, so no mode at all ends at "Create a PIN".
  if (mode == PinSetupMode::CHANGE) return QStringLiteral("Change your PIN");
  if (mode == PinSetupMode::AFTER_RESET) return QStringLiteral("Create a new PIN");
  return QStringLiteral("Create a PIN");
}

// The order sets the priority: a rejected entry is reported before a general error message, and
// only one text is returned. errorMessage is read as UTF-8.
std::optional<QString> pinSetupEntryErrorText(const PinSetupUiState& state) {
  if (state.entryError == PinEntryError::MISMATCH) return QStringLiteral("PINs didn’t match. Choose your PIN again.");
  if (state.entryError == PinEntryError::NOT_ALLOWED)
    return QStringLiteral("Choose a PIN that isn’t a repeated digit or a straight run.");
  if (state.errorMessage) return QString::fromStdString(*state.errorMessage);
  return std::nullopt;
}

// Each step fills just the fields it uses and leaves the rest at the defaults of PinSetupPage.
PinSetupPage pinSetupPage(const PinSetupUiState& state) {
  PinSetupPage page;
  page.step = state.step;
  switch (state.step) {
    case PinSetupStep::IDLE:
      page.isLoading = true;
      break;
    case PinSetupStep::INTRO:
      page.iconName = QStringLiteral("ic_lock");
      page.headline = pinSetupIntroHeadline(state.mode);
      page.description = introText();
      // On the intro a failure goes to errorMessage; on the digit steps the same state field can
      // end up in entryErrorText, through pinSetupEntryErrorText.
      if (state.errorMessage) page.errorMessage = QString::fromStdString(*state.errorMessage);
      page.acknowledged = state.acknowledged;
      page.continueDisabled = !state.canContinueFromIntro();
      break;
    case PinSetupStep::CREATE:
    case PinSetupStep::CONFIRM: {
      const bool create = state.step == PinSetupStep::CREATE;
      page.headline = create ? QStringLiteral("Choose a 6-digit PIN") : QStringLiteral("Retype your PIN");
      page.description = create ? QStringLiteral("You’ll enter it to get back into your chats on a new device.")
                                : QStringLiteral("Enter the same six digits again.");
      page.showsDigits = true;
      page.digitsLabel = create ? QStringLiteral("PIN") : QStringLiteral("Retype PIN");
      page.entryErrorText = pinSetupEntryErrorText(state);
      break;
    }
    case PinSetupStep::SAVING:
      page.iconName = QStringLiteral("ic_lock");
      page.headline = state.saved ? QStringLiteral("PIN saved") : QStringLiteral("Saving your PIN");
      page.description = state.saved ? QStringLiteral("Only you know it. Keep it somewhere safe.")
                                     : QStringLiteral("This takes a few seconds.");
      page.saved = state.saved;
      // saved outranks saveStage: once it is true both lines are done, whatever the stage says.
      // Before that, LOCKING gives active and waiting, and SAVING gives done and active.
      page.saveSteps = {
          {QStringLiteral("Locking your keys with your PIN"),
           state.saveStage == PinSaveStage::LOCKING && !state.saved ? SetupStepState::ACTIVE : SetupStepState::DONE},
          {QStringLiteral("Saving to your account"), state.saved                              ? SetupStepState::DONE
                                                     : state.saveStage == PinSaveStage::SAVING ? SetupStepState::ACTIVE
                                                                                               : SetupStepState::WAITING},
      };
      break;
    case PinSetupStep::DONE:
      page.iconName = QStringLiteral("ic_check_circle");
      page.headline = state.mode == PinSetupMode::AFTER_RESET ? QStringLiteral("Your new PIN is set")
                                                              : QStringLiteral("Your PIN is changed");
      page.description = introText();
      page.showsDone = true;
      break;
  }
  return page;
}

// ---- QML values ----

QVariantList toQml(const std::vector<SetupStepLine>& steps) {
  // Each row carries the same three keys; detail is present but holds an invalid QVariant, as
  // SetupStepLine supplies only a title and a state here. The state goes out by name, for example
  // "ACTIVE".
  QVariantList list;
  for (const auto& step : steps) {
    list.append(QVariantMap{{"title", step.title}, {"detail", QVariant()}, {"state", nameOf(step.state)}});
  }
  return list;
}

// The keys are the contract with QML and the compiler doesn't check them: a key renamed only here
// reads as undefined there. Optional fields keep their keys and carry an invalid value when
// absent.
QVariantMap toQml(const PinEntryPage& page) {
  return {
      {"showsCodeInput", page.showsCodeInput},
      {"iconName", optionalText(page.iconName)},
      {"headline", page.headline},
      {"description", page.description},
      {"codeDisabled", page.codeDisabled},
      {"incorrectMessage", optionalText(page.incorrectMessage)},
      {"statusLine", optionalText(page.statusLine)},
      {"announcement", optionalText(page.announcement)},
      {"isRecovering", page.isRecovering},
      {"sceneStage", page.sceneStage},
      {"steps", toQml(page.steps)},
      {"startOverLeads", page.startOverLeads},
      {"showsTryAgain", page.showsTryAgain},
      {"showsForgot", page.showsForgot},
      {"isSubmitting", page.isSubmitting},
      {"startOverTitle", page.startOverTitle},
      {"forgotTitle", page.forgotTitle},
  };
}

QVariantMap toQml(const NoRecoveryPage& page) {
  return {{"headline", page.headline}, {"description", page.description}, {"showsTryAgain", page.showsTryAgain}};
}

QVariantMap toQml(const PersonalResetPage& page) {
  return {
      {"headline", page.headline},
      {"description", page.description},
      {"errorMessage", optionalText(page.errorMessage)},
      {"sessionStale", page.sessionStale},
      {"note", optionalText(page.note)},
      {"acknowledgment", page.acknowledgment},
      {"acknowledged", page.acknowledged},
      {"continueDisabled", page.continueDisabled},
      {"actionTitle", page.actionTitle},
  };
}

// The step travels as its enumerator name, the same form that pinSetupStateFrom accepts.
QVariantMap toQml(const PinSetupPage& page) {
  return {
      {"step", nameOf(page.step)},
      {"isLoading", page.isLoading},
      {"iconName", optionalText(page.iconName)},
      {"headline", page.headline},
      {"description", page.description},
      {"errorMessage", optionalText(page.errorMessage)},
      {"showsDigits", page.showsDigits},
      {"digitsLabel", page.digitsLabel},
      {"entryErrorText", optionalText(page.entryErrorText)},
      {"acknowledged", page.acknowledged},
      {"continueDisabled", page.continueDisabled},
      {"saveSteps", toQml(page.saveSteps)},
      {"saved", page.saved},
      {"showsDone", page.showsDone},
  };
}

// An empty map is a normal result: PIN setup and loading have no values here, and
// accountSetupPageKind tells them apart. A variant holds one alternative, so the order of the
// tests doesn't matter.
QVariantMap accountSetupPageData(const AccountSetupUiState& state) {
  if (const auto* entry = std::get_if<account_setup::PinEntry>(&state)) return toQml(pinEntryPage(*entry));
  if (const auto* none = std::get_if<account_setup::NoRecovery>(&state)) return toQml(noRecoveryPage(*none));
  if (const auto* reset = std::get_if<account_setup::PersonalResetConfirmation>(&state))
    return toQml(personalResetPage(*reset));
  if (const auto* error = std::get_if<account_setup::Error>(&state))
    return {{"message", QString::fromStdString(error->message)}};
  return {};
}

// ---- Pages from descriptions ----

account_setup::PinEntry pinEntryFrom(const QVariantMap& d) {
  account_setup::PinEntry state;
  const QString kind = d.value("entry").toString();
  // Without the key the count is MAX_ATTEMPTS, so a plain Ready description gets no status line. A
  // value that isn't a number turns into 0.
  const auto attempts = static_cast<std::int32_t>(d.value("attemptsRemaining", family::PinSchedule::MAX_ATTEMPTS).toInt());
  // The kind has to match exactly, and anything else, including no kind at all, ends as Preparing.
  // A missing deadline is 0 for Waiting but stays empty for Incorrect, and an unknown reason
  // becomes UNREACHABLE.
  if (kind == "Ready") state.entry = pin_entry::Ready{attempts};
  else if (kind == "Checking") state.entry = pin_entry::Checking{};
  else if (kind == "Incorrect") state.entry = pin_entry::Incorrect{attempts, optionalInteger(d.value("untilMonotonicMs"))};
  else if (kind == "Waiting") state.entry = pin_entry::Waiting{optionalInteger(d.value("untilMonotonicMs")).value_or(0), attempts};
  else if (kind == "Locked") state.entry = pin_entry::Locked{d.value("hasTrustedDevices").toBool()};
  else if (kind == "Unavailable")
    state.entry = pin_entry::Unavailable{enumFrom<PinUnavailableReason>(d.value("reason")).value_or(PinUnavailableReason::UNREACHABLE)};
  else if (kind == "Recovering") state.entry = pin_entry::Recovering{};
  else state.entry = pin_entry::Preparing{};
  // The countdown has its own key and isn't worked out from untilMonotonicMs: a Waiting
  // description without secondsRemaining has no status line.
  state.secondsRemaining = optionalInteger(d.value("secondsRemaining"));
  state.hasTrustedDevices = d.value("hasTrustedDevices").toBool();
  state.isSubmitting = d.value("isSubmitting").toBool();
  state.recoveryStage = enumFrom<PinRecoveryStage>(d.value("recoveryStage"));
  return state;
}

PinSetupUiState pinSetupStateFrom(const QVariantMap& d) {
  PinSetupUiState state;
  // A missing or unknown step gives the loading page. Mode and entry error stay empty instead,
  // since the page texts treat their absence as a case of its own.
  state.step = enumFrom<PinSetupStep>(d.value("step")).value_or(PinSetupStep::IDLE);
  state.mode = enumFrom<PinSetupMode>(d.value("mode"));
  state.acknowledged = d.value("acknowledged").toBool();
  state.entryError = enumFrom<PinEntryError>(d.value("entryError"));
  // A null has to stay "no message". Converted without this test it would become an empty string
  // inside a set optional, and the page would carry an error with no text.
  if (d.contains("errorMessage") && !d.value("errorMessage").isNull())
    state.errorMessage = d.value("errorMessage").toString().toStdString();
  state.saveStage = enumFrom<PinSaveStage>(d.value("saveStage"));
  state.saved = d.value("saved").toBool();
  return state;
}

QVariantMap AccountSetupPages::pinEntry(const QVariantMap& description) const {
  return toQml(pinEntryPage(pinEntryFrom(description)));
}

// A missing key reads as false, which gives the page for an account with no other device and no
// try-again button.
QVariantMap AccountSetupPages::noRecovery(const QVariantMap& description) const {
  return toQml(noRecoveryPage({description.value("hasTrustedDevices").toBool()}));
}

QVariantMap AccountSetupPages::personalReset(const QVariantMap& description) const {
  // Absent flags read as false, and that includes allowed: an empty description gives the NONE
  // text together with the "isn’t available" error. The page without that error needs allowed or
  // sessionStale set to true.
  account_setup::PersonalResetConfirmation state;
  state.preview.familyMode =
      enumFrom<family::PersonalResetFamilyMode>(description.value("familyMode")).value_or(family::PersonalResetFamilyMode::NONE);
  state.preview.allowed = description.value("allowed").toBool();
  state.preview.sessionStale = description.value("sessionStale").toBool();
  state.preview.otherDeviceSignedIn = description.value("otherDeviceSignedIn").toBool();
  state.acknowledged = description.value("acknowledged").toBool();
  return toQml(personalResetPage(state));
}

// For example, step "CONFIRM" with entryError "MISMATCH" gives the headline "Retype your PIN" and
// the mismatch text in entryErrorText.
QVariantMap AccountSetupPages::pinSetup(const QVariantMap& description) const {
  return toQml(pinSetupPage(pinSetupStateFrom(description)));
}

}  // namespace vorla::app
