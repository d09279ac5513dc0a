#pragma once
// What the account-setup pages show, from the shared account-setup and PIN setup states: the
// PIN entry (headline, description, the status line under the digits, the recovery steps and
// which actions it offers), the no-recovery and personal-reset pages, the error page and the
// PIN setup page of each step. The screens draw these as they are; numbers are plain digits.
// The typed PIN is never part of a page.

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "shared/sharedviewmodel/auth/account_setup_ui_state.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/setup_step_state.hpp"

namespace vorla::app {

// ---- Texts of the PIN entry ----

// Below 60 "<s> seconds" (1 reads "1 second"); from 60 on minutes, a colon and two-digit
// seconds (125 reads "2:05").
QString waitText(std::int64_t seconds);
// "1 attempt left", else "<n> attempts left".
QString attemptsLeftText(std::int64_t attempts);
// For Incorrect: "That PIN isn’t right. " then the attempts left and a full stop; else none.
std::optional<QString> incorrectMessage(const family::PinEntryState& entry);
// The wait wins, then "Getting ready…", "Checking…", then the attempts left of a Ready entry
// below the full count; else none.
std::optional<QString> pinEntryStatusLine(const sharedviewmodel::account_setup::PinEntry& state);
// What a reader is told of the page in this state, where nothing else says it (the keyboard
// stays in the digits, or the digits go): while Checking its status line (none under a wait,
// whose line counts down); while Locked,
// Unavailable or Recovering (no digits) the headline, a full stop and the description; else
// none (a wrong PIN is told by the line under the digits).
std::optional<QString> pinEntryAnnouncement(const sharedviewmodel::account_setup::PinEntry& state);

// ---- Pages ----

struct SetupStepLine {
  QString title;
  sharedviewmodel::SetupStepState state = sharedviewmodel::SetupStepState::WAITING;
  bool operator==(const SetupStepLine&) const = default;
};

struct PinEntryPage {
  bool showsCodeInput = true;
  std::optional<QString> iconName;
  QString headline;
  QString description;
  bool codeDisabled = false;  // the digits take no input
  std::optional<QString> incorrectMessage;
  std::optional<QString> statusLine;
  std::optional<QString> announcement;
  // Recovering: the mascot's stage and the four steps.
  bool isRecovering = false;
  QString sceneStage;
  std::vector<SetupStepLine> steps;
  // Starting over leads: it is the prominent action and "Try again" a text button.
  bool startOverLeads = false;
  bool showsTryAgain = false;  // the prominent "Try again" (when starting over does not lead)
  bool showsForgot = false;    // the "Forgot your PIN? Start over" text button
  bool isSubmitting = false;
  QString startOverTitle;
  QString forgotTitle;
};
PinEntryPage pinEntryPage(const sharedviewmodel::account_setup::PinEntry& state);

// The description of the PIN entry for its entry state.
QString pinEntryDescription(const family::PinEntryState& entry);

struct NoRecoveryPage {
  QString headline;
  QString description;
  bool showsTryAgain = false;
};
NoRecoveryPage noRecoveryPage(const sharedviewmodel::account_setup::NoRecovery& state);

struct PersonalResetPage {
  QString headline;
  QString description;
  std::optional<QString> errorMessage;
  bool sessionStale = false;
  std::optional<QString> note;  // the stale note, or the other-device note
  QString acknowledgment;
  bool acknowledged = false;
  bool continueDisabled = true;
  QString actionTitle;  // "Sign in again" while stale, else "Continue"
};
PersonalResetPage personalResetPage(const sharedviewmodel::account_setup::PersonalResetConfirmation& state);

// The page of the account-setup view for a state: "pinSetup", "pinEntry", "noRecovery",
// "personalReset", "error", or "loading" (Idle and Working: the working message is not shown).
QString accountSetupPageKind(const sharedviewmodel::AccountSetupUiState& state);

struct PinSetupPage {
  flowcoordinator::PinSetupStep step = flowcoordinator::PinSetupStep::IDLE;
  bool isLoading = false;  // IDLE
  std::optional<QString> iconName;
  QString headline;
  QString description;
  std::optional<QString> errorMessage;  // the hero's (the intro's)
  bool showsDigits = false;
  QString digitsLabel;
  std::optional<QString> entryErrorText;
  // INTRO
  bool acknowledged = false;
  bool continueDisabled = true;
  // SAVING
  std::vector<SetupStepLine> saveSteps;
  bool saved = false;
  // DONE
  bool showsDone = false;
};
PinSetupPage pinSetupPage(const sharedviewmodel::PinSetupUiState& state);
QString pinSetupIntroHeadline(std::optional<flowcoordinator::PinSetupMode> mode);
// The error under the digits: the refused entry, else the save's message.
std::optional<QString> pinSetupEntryErrorText(const sharedviewmodel::PinSetupUiState& state);

// ---- QML values ----

QVariantList toQml(const std::vector<SetupStepLine>& steps);
QVariantMap toQml(const PinEntryPage& page);
QVariantMap toQml(const NoRecoveryPage& page);
QVariantMap toQml(const PersonalResetPage& page);
QVariantMap toQml(const PinSetupPage& page);
// The page of `state` for its kind (see accountSetupPageKind); empty for loading and PIN setup.
QVariantMap accountSetupPageData(const sharedviewmodel::AccountSetupUiState& state);

// Pages from plain descriptions, for the screens' galleries and tests: the fields of the
// shared records by name, enumerations by their names ({entry: "Incorrect", attemptsRemaining: 1}).
class AccountSetupPages : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  // entry, attemptsRemaining, untilMonotonicMs, hasTrustedDevices (of Locked), reason,
  // secondsRemaining, isSubmitting, recoveryStage.
  Q_INVOKABLE QVariantMap pinEntry(const QVariantMap& description) const;
  // hasTrustedDevices.
  Q_INVOKABLE QVariantMap noRecovery(const QVariantMap& description) const;
  // familyMode, allowed, sessionStale, otherDeviceSignedIn, acknowledged.
  Q_INVOKABLE QVariantMap personalReset(const QVariantMap& description) const;
  // step, mode, acknowledged, entryError, errorMessage, saveStage, saved.
  Q_INVOKABLE QVariantMap pinSetup(const QVariantMap& description) const;
};

// The same descriptions as records.
sharedviewmodel::account_setup::PinEntry pinEntryFrom(const QVariantMap& description);
sharedviewmodel::PinSetupUiState pinSetupStateFrom(const QVariantMap& description);

}  // namespace vorla::app
