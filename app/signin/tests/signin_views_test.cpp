// The sign-in screens on screen (offscreen), with their real view models over the shared
// sign-in view models and the local backend: an address sent, the mailed code typed into the
// digits, "Verified" shown and reported seen. With VORLA_SIGNIN_SHOTS set to a folder, the
// screens are also written there as pictures, light and dark, for people to look at.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstring>

#include "app/shell/mac_announcements.hpp"
#include "app/shell/mac_text_size.hpp"
#include "app/signin/email_auth_view_model.hpp"
#include "app/signin/email_client.hpp"
#include "app/signin/email_verification_view_model.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/quick/shown_accessibility.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/workspace/workspace.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/sharedviewmodel/auth/email_auth_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/sign_in_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::app::signin_views_test {
namespace {

using flowcoordinator::LoginFlowCoordinator;
using flowcoordinator::LoginFlowOrigin;
using flowcoordinator::LoginFlowStep;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
namespace support = sharedviewmodel::testing_support;

QByteArray screen(const char* scheme, const char* body) {
  return QByteArray(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn
import QtQuick.Templates as T
Item {
  id: root
  width: 520; height: 760
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.)") + scheme + "\n" + body + "\n}\n";
}

class SignInViews : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    auto workspace = std::make_shared<platform::FakeWorkspace>();
    workspace->handlers["mailto"] = {"org.example.Mail.desktop", "Mail"};
    OpenEmailButtonModel::setWorkspaceForTesting(workspace);
  }
  void TearDown() override {
    OpenEmailButtonModel::setWorkspaceForTesting(nullptr);
    scope.job()->cancelAndJoin();
  }
  QQuickItem* load(QmlView& view, const QByteArray& qml, const QVariantMap& properties) {
    if (!view.loadText(qml, properties)) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    return qobject_cast<QQuickItem*>(view.root());
  }
  void shoot(QmlView& view, const char* name) {
    const QString folder = qEnvironmentVariable("VORLA_SIGNIN_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    platform::uitest::nextMainTurns();
    EXPECT_TRUE(platform::uitest::saveWindowPng(view.window(), folder + "/" + name + ".png"));
  }

  // The email page's shared view model over the local account, for one who was not invited.
  std::shared_ptr<sharedviewmodel::EmailAuthSharedViewModel> emailForm(
      std::shared_ptr<lumar::IAnalyticsService> analytics = std::make_shared<lumar::NoOpAnalyticsService>()) {
    return std::make_shared<sharedviewmodel::EmailAuthSharedViewModel>(
        sharedviewmodel::EmailAuthSharedViewModel::Collaborators{.authRepo = local.auth,
                                                                 .loginCoordinator = login,
                                                                 .analytics = std::move(analytics),
                                                                 .scope = scope,
                                                                 .invited = platform::flowOf<bool>({false}),
                                                                 .invalidInvite = platform::flowOf<bool>({false})});
  }

  // The address typed and sent on the e-mail page, shown in `view` over `form`, as a person sends
  // it: the flow at the code step, the code mailed.
  void sendTheAddress(QmlView& view, EmailAuthViewModel& form) {
    ASSERT_NE(load(view, screen("Light", "EmailAuthView { viewModel: root.model; anchors.fill: parent }\n"
                                         "required property var model"),
                   {{"model", QVariant::fromValue<QObject*>(&form)}}),
              nullptr);
    QMetaObject::invokeMethod(findItem(view.root(), "emailAuthField"), "textEdited",
                              Q_ARG(QString, QStringLiteral("ada@example.test")));
    ASSERT_TRUE(waitUntil([&] { return findItem(view.root(), "emailAuthSend")->property("isDisabled") == false; }));
    QMetaObject::invokeMethod(findItem(view.root(), "emailAuthSend"), "action");
    ASSERT_TRUE(waitUntil([&] { return login->currentState().currentStep == LoginFlowStep::OTP_VERIFICATION; },
                          std::chrono::seconds(20)));
  }

  // The code page for that address shown in `view` over `verification`, in a window with the
  // application's focus chain (which brings what a reader is told), its digits to be typed by hand
  // ("Enter code manually"), the keyboard in them.
  void typeTheCodeByHand(QmlView& view, EmailVerificationSignInViewModel& verification) {
    ASSERT_NE(load(view, screen("Light", "EmailVerificationView { viewModel: root.model; anchors.fill: parent }\n"
                                         "required property var model"),
                   {{"model", QVariant::fromValue<QObject*>(&verification)}}),
              nullptr);
    platform::FocusChain::install(view.window());
    ASSERT_TRUE(platform::uitest::activate(view.window()));
    ASSERT_TRUE(waitUntil([&] { return verification.uiState().email == "ada@example.test"; }));
    QMetaObject::invokeMethod(findItem(view.root(), "verificationManual"), "action");
    auto* codeField = findItem(view.root(), "codeField");
    ASSERT_NE(codeField, nullptr);
    ASSERT_TRUE(waitUntil([&] { return codeField->hasActiveFocus(); }));
  }

  support::LocalAccount local;
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<LoginFlowCoordinator> login = std::make_shared<LoginFlowCoordinator>();
};

// What a caller gives a button of either kit as its Accessible.name and Accessible.description is
// read on the button a reader reaches, and nothing around it inside the button's own item is an
// object of a reader's: "Open email" was heard as a filler holding the name and the hint, around a
// button with neither, and the composer's send button with no hint beside a nameless filler.
TEST_F(SignInViews, ANameAndHintGivenToAButtonAreTheShownButtonsAndNothingAroundItIsHeard) {
  platform::uitest::ScreenReader reader;
  const struct {
    const char* name;
    const char* qml;
    const char* shown;
    QAccessible::Role role;
    QString spoken;
    QString hint;
  } rows[] = {
      {"prominent", R"(ProminentButton { title: "Send"; Accessible.name: "Send the code"; Accessible.description: "Mails a code" })",
       "prominentButton", QAccessible::Button, "Send the code", "Mails a code"},
      {"prominent with its hint", R"(ProminentButton { title: "Update"; hint: "Restarts Vorla" })", "prominentButton",
       QAccessible::Button, "Update", "Restarts Vorla"},
      {"secondary", R"(SecondaryButton { title: "Revoke access"; Accessible.description: "Asks first" })", "secondaryButton",
       QAccessible::Button, "Revoke access", "Asks first"},
      {"circular", R"(CircularButton { icon: "ic_arrow_up"; accessibilityLabel: "Send"; Accessible.description: "Sends it" })",
       "circularButton", QAccessible::Button, "Send", "Sends it"},
      {"circle icon", R"(MacCircleIconButton { icon: "ic_arrow_up"; title: "Search"; Accessible.description: "Finds a chat" })",
       "macCircleIconButtonControl", QAccessible::Button, "Search", "Finds a chat"},
      {"small chip", R"(SmallChip { text: "Family"; Accessible.description: "Seen by your family" })", "chipLabel",
       QAccessible::StaticText, "Family", "Seen by your family"},
      {"text", R"(TextButton { title: "Resend"; Accessible.name: "Resend the code"; Accessible.description: "Mails it again" })",
       "textButton", QAccessible::Button, "Resend the code", "Mails it again"},
      {"kit prominent", R"(LumarProminentButton { title: "Go"; Accessible.name: "Go on"; Accessible.description: "Next step" })",
       "prominentButton", QAccessible::Button, "Go on", "Next step"},
      {"kit secondary", R"(LumarSecondaryButton { title: "Skip"; Accessible.name: "Skip this"; Accessible.description: "Later" })",
       "secondaryButton", QAccessible::Button, "Skip this", "Later"},
      {"kit text", R"(LumarTextButton { title: "Back"; Accessible.name: "Go back"; Accessible.description: "Returns" })",
       "textButton", QAccessible::Button, "Go back", "Returns"},
      {"open email", R"(OpenEmailButton {})", "prominentButton", QAccessible::Button, "Open email",
       "Opens an email app outside Vorla."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // (Each row on its own: a row that fails to find its button leaves the others to run.)
    [&] {
      QmlView view;
      const QByteArray body = QByteArray("Item { objectName: \"holder\"; width: 400; height: 200\n  ") + row.qml + "\n}";
      QByteArray qml = screen("Light", body.constData());
      qml.replace("import QtQuick.Templates as T", "import QtQuick.Templates as T\nimport LumarUI");
      QQuickItem* top = load(view, qml, {});
      ASSERT_NE(top, nullptr);
      platform::uitest::nextMainTurns();
      QQuickItem* holder = findItem(top, "holder");
      ASSERT_NE(holder, nullptr);
      ASSERT_FALSE(holder->childItems().isEmpty());
      QQuickItem* wrapper = holder->childItems().front();
      ASSERT_NE(wrapper, nullptr);
      QQuickItem* button = findItem(wrapper, row.shown);
      ASSERT_NE(button, nullptr);
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
      ASSERT_NE(face, nullptr);
      EXPECT_EQ(face->role(), row.role);
      EXPECT_EQ(face->text(QAccessible::Name).toStdString(), row.spoken.toStdString());
      EXPECT_EQ(face->text(QAccessible::Description).toStdString(), row.hint.toStdString());
      // Every shown object a reader meets from the window down: none lies in the button's own item but
      // the button and what it holds.
      std::vector<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(view.window())};
      while (!todo.empty()) {
        QAccessibleInterface* at = todo.back();
        todo.pop_back();
        if (at == nullptr) continue;
        for (int i = 0; i < at->childCount(); ++i) todo.push_back(at->child(i));
        auto* item = qobject_cast<QQuickItem*>(at->object());
        // (What does not show, a text button's hidden inline twin, a reader passes over.)
        if (item == nullptr || item == button || button->isAncestorOf(item) || at->state().invisible) continue;
        if (item == wrapper || wrapper->isAncestorOf(item)) {
          ADD_FAILURE() << "a reader meets " << item->metaObject()->className() << " \"" << item->objectName().toStdString()
                        << "\" (role " << at->role() << ") named \"" << at->text(QAccessible::Name).toStdString()
                        << "\", described \"" << at->text(QAccessible::Description).toStdString() << "\" around the button";
        }
      }
    }();
  }
}

TEST_F(SignInViews, TheLoginFlowViewPlacesTheScreenOfEachStepAndTheSetupViewFollowsItsStep) {
  QmlView view;
  ASSERT_NE(load(view, screen("Light", "LoginFlowView { id: flow; objectName: \"flow\"; anchors.fill: parent;"
                                       " step: \"PIN_SETUP\" }"),
                 {}),
            nullptr);
  auto* flow = findItem(view.root(), "flow");
  auto* setup = findItem(view.root(), "accountSetupView");
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->property("step").toString(), QStringLiteral("PIN_SETUP"));
  flow->setProperty("step", QStringLiteral("NO_RECOVERY"));  // the same view, the new step
  EXPECT_EQ(findItem(view.root(), "accountSetupView"), setup);
  EXPECT_EQ(setup->property("step").toString(), QStringLiteral("NO_RECOVERY"));
  // Without the shared objects the name screen has no view model and stays empty.
  flow->setProperty("step", QStringLiteral("PREFERRED_NAME"));
  ASSERT_TRUE(waitUntil([&] { return findItem(view.root(), "accountSetupView") == nullptr; }));
  flow->setProperty("step", QStringLiteral("DISMISS"));
  ASSERT_TRUE(waitUntil([&] {
    return !findItem(view.root(), "preferredNameView") && !findItem(view.root(), "accountSetupView");
  }));
}

TEST_F(SignInViews, AnAddressSentAndTheMailedCodeTypedShowVerifiedAndReportItSeen) {
  login->start(LoginFlowOrigin::ONBOARDING, "views");
  auto analytics = std::make_shared<lumar::NoOpAnalyticsService>();
  auto sharedForm = emailForm(analytics);
  auto sharedCode = std::make_shared<sharedviewmodel::SignInVerificationSharedViewModel>(local.auth, local.profile,
                                                                                         login, analytics, scope);

  for (const char* scheme : {"Light", "Dark"}) {
    EmailAuthViewModel form(sharedForm, login);
    QmlView view;
    ASSERT_NE(load(view, screen(scheme, "EmailAuthView { viewModel: root.model; anchors.fill: parent }\n"
                                        "required property var model"),
                   {{"model", QVariant::fromValue<QObject*>(&form)}}),
              nullptr);
    auto* send = findItem(view.root(), "emailAuthSend");
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(findItem(view.root(), "emailAuthField")->property("text").toString(), QString());
    shoot(view, (std::string("email-") + scheme).c_str());
  }

  EmailAuthViewModel form(sharedForm, login);
  QmlView view;
  ASSERT_NE(load(view, screen("Light", "EmailAuthView { viewModel: root.model; anchors.fill: parent }\n"
                                       "required property var model"),
                 {{"model", QVariant::fromValue<QObject*>(&form)}}),
            nullptr);
  auto* field = findItem(view.root(), "emailAuthField");
  QMetaObject::invokeMethod(field, "textEdited", Q_ARG(QString, QStringLiteral("ada@example.test")));
  ASSERT_TRUE(waitUntil([&] { return findItem(view.root(), "emailAuthSend")->property("isDisabled") == false; }));
  QMetaObject::invokeMethod(findItem(view.root(), "emailAuthSend"), "action");
  ASSERT_TRUE(waitUntil([&] { return login->currentState().currentStep == LoginFlowStep::OTP_VERIFICATION; }, std::chrono::seconds(20)));
  ASSERT_EQ(local.backend.mailbox("ada@example.test").size(), 1u);
  const std::string code = local.backend.latestCode("ada@example.test").value();

  for (const char* scheme : {"Light", "Dark"}) {
    EmailVerificationSignInViewModel linkMode(sharedCode);
    QmlView shot;
    ASSERT_NE(load(shot, screen(scheme, "EmailVerificationView { viewModel: root.model; anchors.fill: parent }\n"
                                        "required property var model"),
                   {{"model", QVariant::fromValue<QObject*>(&linkMode)}}),
              nullptr);
    EXPECT_TRUE(findItem(shot.root(), "verificationHandoffCard")->isVisible());
    shoot(shot, (std::string("verification-link-") + scheme).c_str());
    // With a mail handler, "Open email" offers the web site and the default app in the chooser.
    QMetaObject::invokeMethod(findItem(shot.root(), "openEmailProminent"), "action");
    ASSERT_TRUE(waitUntil([&] {
      auto* mail = findItem(shot.window(), "openEmailChoice_defaultMail");
      return mail && mail->isVisible();
    }));
    EXPECT_EQ(findItem(shot.window(), "openEmailChoice_gmailWeb")->property("title").toString(),
              QStringLiteral("mail.google.com"));
    EXPECT_EQ(findItem(shot.window(), "openEmailChoice_defaultMail")->property("title").toString(),
              QStringLiteral("Default mail app"));
    shoot(shot, (std::string("mail-chooser-") + scheme).c_str());
    QMetaObject::invokeMethod(findItem(shot.window(), "openEmailCancel"), "action");
    ASSERT_TRUE(waitUntil([&] {
      auto* mail = findItem(shot.window(), "openEmailChoice_defaultMail");
      return !mail || !mail->isVisible();
    }));
  }

  EmailVerificationSignInViewModel verification(sharedCode);
  QmlView codeView;
  ASSERT_NE(load(codeView, screen("Light", "EmailVerificationView { viewModel: root.model; anchors.fill: parent }\n"
                                           "required property var model"),
                 {{"model", QVariant::fromValue<QObject*>(&verification)}}),
            nullptr);
  // The hidden digits of link mode never take the keyboard; shown, their field takes it, named.
  auto* codeField = findItem(codeView.root(), "codeField");
  ASSERT_NE(codeField, nullptr);
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(codeField->hasActiveFocus());
  QMetaObject::invokeMethod(findItem(codeView.root(), "verificationManual"), "action");
  ASSERT_TRUE(waitUntil([&] { return verification.uiState().showManualEntry; }));
  EXPECT_TRUE(waitUntil([&] { return codeField->hasActiveFocus(); }));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(codeField)->text(QAccessible::Name), "Verification code");
  // The resend button counts down on screen; it is named once, without the seconds.
  auto* resend = findItem(findItem(codeView.root(), "verificationResend"), "textButton");
  ASSERT_NE(resend, nullptr);
  EXPECT_TRUE(findItem(resend, "textButtonLabel")->property("text").toString().startsWith("Resend email ("));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(resend)->text(QAccessible::Name), "Resend email");
  auto* digits = findItem(codeView.root(), "verificationDigits");
  ASSERT_NE(digits, nullptr);
  for (std::size_t i = 1; i <= code.size(); ++i) {
    QMetaObject::invokeMethod(digits, "codeEdited", Q_ARG(QString, QString::fromStdString(code.substr(0, i))));
  }
  ASSERT_TRUE(waitUntil([&] { return verification.code() == code; }));
  QMetaObject::invokeMethod(digits, "codeComplete", Q_ARG(QString, QString::fromStdString(code)));
  ASSERT_TRUE(waitUntil([&] {
    auto* line = findItem(codeView.root(), "codeEntryFeedbackSuccess");
    return line && line->isVisible();
  }, std::chrono::seconds(20)));
  // Seen for 0.9 s, the success is reported and the flow moves on.
  ASSERT_TRUE(waitUntil([&] { return login->currentState().currentStep == LoginFlowStep::PREFERRED_NAME; },
                        std::chrono::seconds(20)));
}

// The code page on its way out keeps what it showed: as its step is left (the code accepted) the
// shared verifier is reset and blanks its state, which emptied the digits (a reader was told the
// code deleted) and the address while the page still stood.
TEST_F(SignInViews, TheCodePageKeepsItsCodeAndAddressAsItsStepIsLeft) {
  login->start(LoginFlowOrigin::ONBOARDING, "views");
  auto analytics = std::make_shared<lumar::NoOpAnalyticsService>();
  auto sharedForm = emailForm(analytics);
  auto sharedCode = std::make_shared<sharedviewmodel::SignInVerificationSharedViewModel>(local.auth, local.profile,
                                                                                         login, analytics, scope);
  EmailAuthViewModel form(sharedForm, login);
  QmlView view;
  sendTheAddress(view, form);
  if (HasFatalFailure()) return;
  const std::string code = local.backend.latestCode("ada@example.test").value();

  EmailVerificationSignInViewModel verification(sharedCode);
  QmlView codeView;
  typeTheCodeByHand(codeView, verification);
  if (HasFatalFailure()) return;
  auto* codeField = findItem(codeView.root(), "codeField");
  auto* digits = findItem(codeView.root(), "verificationDigits");
  QMetaObject::invokeMethod(digits, "codeEdited", Q_ARG(QString, QString::fromStdString(code)));
  ASSERT_TRUE(waitUntil([&] { return codeField->property("text").toString() == QString::fromStdString(code); }));
  platform::uitest::ScreenReader reader;
  QMetaObject::invokeMethod(digits, "codeComplete", Q_ARG(QString, QString::fromStdString(code)));
  ASSERT_TRUE(waitUntil([&] { return login->currentState().currentStep == LoginFlowStep::PREFERRED_NAME; },
                        std::chrono::seconds(20)));
  // The reset comes off the main thread, and the page takes the blank state some turns later:
  // the page's work ended is what it shows then.
  ASSERT_TRUE(waitUntil([&] { return sharedCode->uiState().value().email.empty(); })) << "the verifier was never reset";
  ASSERT_TRUE(waitUntil([&] { return !verification.isBusy(); }));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(codeField->property("text").toString(), QString::fromStdString(code)) << "the digits were emptied on the way out";
  EXPECT_EQ(verification.code(), code);
  EXPECT_EQ(verification.uiState().email, "ada@example.test");
  EXPECT_TRUE(verification.uiState().showManualEntry);
  for (const platform::uitest::TextHeard& heard : reader.textChanges())
    ADD_FAILURE() << "a reader heard " << platform::uitest::describe(heard);
}

// The same on the way back (Back with digits typed): the reset is in the very turn of the key,
// before the blank state reaches the page, and the digits the page is handed stay the typed ones.
TEST_F(SignInViews, TheCodePageKeepsItsDigitsAsItIsLeftBack) {
  login->start(LoginFlowOrigin::ONBOARDING, "back");
  auto analytics = std::make_shared<lumar::NoOpAnalyticsService>();
  auto sharedForm = emailForm(analytics);
  auto sharedCode = std::make_shared<sharedviewmodel::SignInVerificationSharedViewModel>(local.auth, local.profile,
                                                                                         login, analytics, scope);
  EmailAuthViewModel form(sharedForm, login);
  QmlView view;
  sendTheAddress(view, form);
  if (HasFatalFailure()) return;

  EmailVerificationSignInViewModel verification(sharedCode);
  QmlView codeView;
  typeTheCodeByHand(codeView, verification);
  if (HasFatalFailure()) return;
  auto* codeField = findItem(codeView.root(), "codeField");
  QMetaObject::invokeMethod(findItem(codeView.root(), "verificationDigits"), "codeEdited",
                            Q_ARG(QString, QStringLiteral("647")));
  ASSERT_TRUE(waitUntil([&] { return codeField->property("text").toString() == QStringLiteral("647"); }));
  platform::uitest::ScreenReader reader;
  sharedCode->back();
  EXPECT_EQ(verification.code(), "647") << "the page was handed the reset verifier's empty code";
  ASSERT_TRUE(waitUntil([&] { return login->currentState().currentStep == LoginFlowStep::EMAIL_ENTRY; }));
  ASSERT_TRUE(waitUntil([&] { return sharedCode->uiState().value().email.empty(); }));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(codeField->property("text").toString(), QStringLiteral("647"));
  EXPECT_EQ(verification.uiState().email, "ada@example.test");
  for (const platform::uitest::TextHeard& heard : reader.textChanges())
    ADD_FAILURE() << "a reader heard " << platform::uitest::describe(heard);
}

TEST_F(SignInViews, AWrongCodeShowsTheErrorInManualMode) {
  login->start(LoginFlowOrigin::ONBOARDING, "wrong");
  auto analytics = std::make_shared<lumar::NoOpAnalyticsService>();
  auto sharedCode =
      std::make_shared<sharedviewmodel::SignInVerificationSharedViewModel>(local.auth, local.profile, login, analytics, scope);
  login->onOtpSent("ada@example.test");
  ASSERT_TRUE(waitUntil([&] { return sharedCode->uiState().value().email == "ada@example.test"; }));
  for (const char* scheme : {"Light", "Dark"}) {
    EmailVerificationSignInViewModel verification(sharedCode);
    QmlView view;
    ASSERT_NE(load(view, screen(scheme, "EmailVerificationView { viewModel: root.model; anchors.fill: parent }\n"
                                        "required property var model"),
                   {{"model", QVariant::fromValue<QObject*>(&verification)}}),
              nullptr);
    verification.enterCodeManually();
    verification.writeCode("000000");
    verification.verifyCode();
    ASSERT_TRUE(waitUntil([&] {
      auto* error = findItem(view.root(), "codeEntryFeedbackError");
      return error && error->isVisible() && error->property("opacity").toDouble() == 1.0;
    }, std::chrono::seconds(20)));
    EXPECT_TRUE(verification.shownError().has_value());
    shoot(view, (std::string("verification-manual-error-") + scheme).c_str());
  }
}

TEST_F(SignInViews, ReturnWithNoAddressShowsTheKitsErrorAlertAndOKClearsItAndRefocuses) {
  login->start(LoginFlowOrigin::ONBOARDING, "alert");
  auto sharedForm = emailForm();
  EmailAuthViewModel form(sharedForm, login);
  QmlView view;
  ASSERT_NE(load(view, screen("Light", "EmailAuthView { viewModel: root.model; anchors.fill: parent }\n"
                                       "required property var model"),
                 {{"model", QVariant::fromValue<QObject*>(&form)}}),
            nullptr);
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QMetaObject::invokeMethod(findItem(view.root(), "emailAuthField"), "submit");
  auto* alert = view.root()->findChild<QObject*>("emailAuthErrorAlert");
  ASSERT_NE(alert, nullptr);
  ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
  EXPECT_EQ(findItem(view.window(), "errorAlertTitle")->property("text").toString(), QStringLiteral("Error"));
  EXPECT_EQ(findItem(view.window(), "errorAlertMessage")->property("text").toString(),
            QStringLiteral("Enter a valid email address."));
  form.setEmailFieldFocused(false);
  QMetaObject::invokeMethod(findItem(view.window(), "errorAlertOK"), "action");
  // Closed at once, and not opened again while the cleared error is on its way.
  EXPECT_FALSE(alert->property("opened").toBool());
  ASSERT_TRUE(waitUntil([&] { return !form.uiState().errorMessage.has_value(); }));
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(alert->property("opened").toBool());
  ASSERT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); }));
  EXPECT_TRUE(form.isEmailFieldFocused());
  EXPECT_TRUE(waitUntil([&] { return findItem(view.root(), "emailTextInputField")->property("activeFocus").toBool(); }));
}

TEST_F(SignInViews, ThePinInputCompletesWhenEnabledAgainAndNeverWithoutAHandler) {
  const QByteArray qml = screen("Light", R"(
  property int completions: 0
  property string completed
  PINDigitInput {
    objectName: "pin"
    code: "123456"
    isDisabled: true
    hasCompletionHandler: root.handled
    onCodeComplete: pin => { root.completions += 1; root.completed = pin }
  }
  required property bool handled)");
  for (const bool handled : {true, false}) {
    QmlView view;
    ASSERT_NE(load(view, qml, {{"handled", handled}}), nullptr);
    auto* pin = findItem(view.root(), "pin");
    // The check runs once the change that started it has settled.
    auto* check = pin->findChild<QObject*>("pinCompletionCheck");
    ASSERT_NE(check, nullptr);
    const auto settled = [&] { return !check->property("running").toBool(); };
    ASSERT_TRUE(waitUntil(settled));
    EXPECT_EQ(view.root()->property("completions").toInt(), 0) << "disabled on appearing";
    pin->setProperty("isDisabled", false);
    ASSERT_TRUE(waitUntil(settled));
    EXPECT_EQ(view.root()->property("completions").toInt(), handled ? 1 : 0);
    if (handled) EXPECT_EQ(view.root()->property("completed").toString(), QStringLiteral("123456"));
    pin->setProperty("isDisabled", true);
    pin->setProperty("code", QStringLiteral("12345"));
    pin->setProperty("isDisabled", false);  // five digits: nothing
    ASSERT_TRUE(waitUntil(settled));
    EXPECT_EQ(view.root()->property("completions").toInt(), handled ? 1 : 0);
  }
}

// Digits typed into a code box are told to a reader as they go in: a PIN box (sign-up's and
// Settings' PIN pages) by the count in its description, told as a description change while the
// field keeps the keyboard and never the digits; the e-mail code box by its text, the digits
// themselves.
TEST_F(SignInViews, TypedDigitsAreToldAsTheyGoInByEveryCodeBox) {
  struct Row {
    const char* name;
    const char* input;
    const char* kitInput;
    const char* describedAfterTwo;
    bool textHoldsTheDigits;
  };
  const std::vector<Row> rows{
      {"PIN box", "PINDigitInput { objectName: \"input\"; label: \"PIN\"; code: root.code; onCodeEdited: c => root.code = c }",
       "pinKitInput", "2 of 6 digits entered", false},
      {"e-mail code box", "OTPDigitInput { objectName: \"input\"; code: root.code; onCodeEdited: c => root.code = c }",
       "otpKitInput", "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QByteArray body = QByteArray("  property string code\n  ") + row.input;
    QmlView view;
    ASSERT_NE(load(view, screen("Light", body.constData()), {}), nullptr);
    auto* field = findItem(findItem(view.root(), row.kitInput), "codeField");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    platform::uitest::ScreenReader reader;
    QTest::keyClick(view.window(), Qt::Key_4);
    QTest::keyClick(view.window(), Qt::Key_7);
    ASSERT_EQ(view.root()->property("code").toString(), QStringLiteral("47"));
    ASSERT_TRUE(field->hasActiveFocus());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(QGuiApplication::focusObject());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->object(), field);
    EXPECT_EQ(face->text(QAccessible::Description).toStdString(), row.describedAfterTwo);
    QString text = face->textInterface() != nullptr ? face->textInterface()->text(0, face->textInterface()->characterCount())
                                                    : QString();
    EXPECT_EQ(text.contains(QStringLiteral("47")), row.textHoldsTheDigits) << text.toStdString();
    if (*row.describedAfterTwo != '\0') {
      // Told as it changed, one count per key, and nothing told holds a digit.
      std::vector<std::string> counts;
      for (const auto& told : reader.told()) {
        if (told.type == QAccessible::DescriptionChanged && told.object == field) counts.push_back(told.spoken.description.toStdString());
        EXPECT_FALSE(told.spoken.name.contains(QLatin1Char('4')) || told.spoken.description.contains(QLatin1Char('4')) ||
                     told.spoken.name.contains(QLatin1Char('7')) || told.spoken.description.contains(QLatin1Char('7')))
            << platform::uitest::describe(told);
      }
      EXPECT_EQ(counts, (std::vector<std::string>{"1 of 6 digits entered", "2 of 6 digits entered"}));
      // Emptied, it says so.
      QTest::keyClick(view.window(), Qt::Key_Backspace);
      QTest::keyClick(view.window(), Qt::Key_Backspace);
      EXPECT_EQ(face->text(QAccessible::Description).toStdString(), "0 of 6 digits entered");
    }
  }
}

TEST_F(SignInViews, AMailAppThatFailsToOpenShowsCouldntOpenEmailAndTheButtonWorksAfter) {
  auto workspace = std::make_shared<platform::FakeWorkspace>();  // nothing opens the web address
  OpenEmailButtonModel::setWorkspaceForTesting(workspace);
  QmlView view;
  ASSERT_NE(load(view, screen("Light", "OpenEmailButton { objectName: \"button\" }"), {}), nullptr);
  QMetaObject::invokeMethod(findItem(view.root(), "openEmailProminent"), "action");
  ASSERT_TRUE(waitUntil([&] {
    auto* title = findItem(view.window(), "openEmailFailureTitle");
    return title && title->isVisible();
  }));
  EXPECT_EQ(findItem(view.window(), "openEmailFailureTitle")->property("text").toString(),
            QStringLiteral("Couldn’t open email"));
  QMetaObject::invokeMethod(findItem(view.window(), "openEmailFailureOK"), "action");
  ASSERT_TRUE(waitUntil([&] { return !findItem(view.window(), "openEmailFailureTitle")->isVisible(); }));
  workspace->handlers["https"] = {"org.example.Browser.desktop", "Browser"};
  QMetaObject::invokeMethod(findItem(view.root(), "openEmailProminent"), "action");
  EXPECT_EQ(workspace->opened, std::vector<std::string>{"https://mail.google.com"});
  EXPECT_FALSE(findItem(view.window(), "openEmailFailureTitle")->isVisible());
}

// "Couldn’t open email" as a screen reader hears it: the keyboard lands on its "OK", said within
// a dialog named by its title and described by its message, and Return presses it.
TEST_F(SignInViews, CouldntOpenEmailIsADialogOfItsTitleAndMessageWithTheKeyboardOnOK) {
  platform::uitest::ScreenReader reader;
  auto workspace = std::make_shared<platform::FakeWorkspace>();  // nothing opens the web address
  OpenEmailButtonModel::setWorkspaceForTesting(workspace);
  QmlView view;
  ASSERT_NE(load(view, screen("Light", "OpenEmailButton { objectName: \"button\" }"), {}), nullptr);
  QMetaObject::invokeMethod(findItem(view.root(), "openEmailProminent"), "action");
  QQuickItem* ok = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (ok = findItem(view.window(), "openEmailFailureOK")) && ok->isVisible(); }));
  const auto heardOnOK = [&] {
    if (reader.focusMoves().empty()) return false;
    auto* heard = qobject_cast<QQuickItem*>(reader.focusMoves().back().object.data());
    for (QQuickItem* at = heard; at != nullptr; at = at->parentItem()) {
      if (at == ok) return true;
    }
    return false;
  };
  ASSERT_TRUE(waitUntil(heardOnOK)) << "the keyboard did not land on OK";
  const platform::uitest::FocusMove& heard = reader.focusMoves().back();
  EXPECT_EQ(heard.focused.role, QAccessible::Button) << platform::uitest::describe(heard);
  ASSERT_FALSE(heard.dialogs.empty()) << platform::uitest::describe(heard);
  EXPECT_EQ(heard.dialogs.front().name, QStringLiteral("Couldn’t open email"));
  EXPECT_EQ(heard.dialogs.front().description,
            QStringLiteral("Open your email app yourself, or enter the verification code manually."));
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return !findItem(view.window(), "openEmailFailureTitle")->isVisible(); }))
      << "Return did not close the alert";
}

// A code screen over a state the test hands it.
class HeldVerification final : public EmailVerificationViewModel {
 public:
  explicit HeldVerification(const lumar::EmailOtpState& state, std::shared_ptr<platform::TimerClock> clock = nullptr)
      : EmailVerificationViewModel(state, QStringLiteral("Sign in"), nullptr, std::move(clock)) {}
  void show(const lumar::EmailOtpState& state) { deliver(state); }
  void setCode(const std::string&) override {}
  void verify() override {}
  void resend() override {}
  void toggleManualEntry() override {}
  void confirmationShown() override {}
};

// "Email resent successfully!" shows for a few seconds under the code, where nothing else reads
// it: it is told as it shows, each time a resend answers, and not as it goes.
TEST_F(SignInViews, TheResentLineIsToldAsItShows) {
  QStringList heard;
  MacAnnouncements::setPosterForTesting([&heard](MacAnnouncementAlert& alert) { heard << alert.text(); });
  lumar::EmailOtpState state;
  state.email = "ada@example.test";
  state.showManualEntry = true;
  HeldVerification verification(state);
  QmlView view;
  ASSERT_NE(load(view, screen("Light", "EmailVerificationView { viewModel: root.model; anchors.fill: parent }\n"
                                       "required property var model"),
                 {{"model", QVariant::fromValue<QObject*>(&verification)}}),
            nullptr);
  auto* line = findItem(view.root(), "verificationResent");
  ASSERT_NE(line, nullptr);
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(heard.isEmpty()) << heard.join(" | ").toStdString();
  for (int resend = 1; resend <= 2; ++resend) {
    state.showResendSuccess = true;
    verification.show(state);
    ASSERT_TRUE(waitUntil([&] { return line->isVisible(); }));
    platform::uitest::nextMainTurns();
    EXPECT_EQ(heard, QStringList(resend, QStringLiteral("Email resent successfully!")));
    state.showResendSuccess = false;
    verification.show(state);
    ASSERT_TRUE(waitUntil([&] { return !line->isVisible(); }));
    platform::uitest::nextMainTurns();
    EXPECT_EQ(heard.size(), resend) << "told as it went";
  }
  MacAnnouncements::setPosterForTesting({});
}

// The code page in a dialog with the focus mark, its view model given as "model".
constexpr const char* kMarkedVerificationDialog =
    "Accessible.role: Accessible.Dialog\n"
    "EmailVerificationView { viewModel: root.model; anchors.fill: parent }\n"
    "MacKeyboardFocusMark { objectName: \"mark\" }\n"
    "required property var model";

// A resend typed from the digits' page answers with the link page: the actions go from the
// scrolling arrangement to the pinned one. The keyboard stays on "Resend email" it was on, told
// of no move (it never left) and ringed (it came by keys), with "Email resent successfully!"
// shown above the buttons; it rested on the dialog itself, told of nothing and ringed nowhere.
TEST_F(SignInViews, AResendFromTheDigitsKeepsTheKeyboardOnResendAsTheLinkPageShows) {
  platform::ShownAccessibility::install();
  platform::FocusLanding::install();
  lumar::EmailOtpState state;
  state.email = "ada@example.test";
  state.showManualEntry = true;
  state.code = "12";  // emptied by the answer, as a resend does
  state.resendSeconds = 0;
  HeldVerification verification(state);
  QmlView view;
  ASSERT_NE(load(view, screen("Light", kMarkedVerificationDialog),
                 {{"model", QVariant::fromValue<QObject*>(&verification)}}),
            nullptr);
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* resend = findItem(findItem(view.root(), "verificationResend"), "textButton");
  ASSERT_NE(resend, nullptr);
  ASSERT_TRUE(waitUntil([&] { return resend->isEnabled(); }));
  resend->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(view.window(), Qt::Key_Shift);
  ASSERT_TRUE(resend->hasActiveFocus());
  state.isResending = true;
  verification.show(state);
  ASSERT_TRUE(waitUntil([&] { return findItem(view.root(), "verificationResend")->property("isLoading").toBool(); }));
  platform::uitest::ScreenReader reader;
  state.isResending = false;
  state.code.clear();
  state.showManualEntry = false;
  state.showResendSuccess = true;
  state.resendSeconds = 60;
  verification.show(state);
  QQuickItem* manual = findItem(view.root(), "verificationManual");
  ASSERT_TRUE(waitUntil([&] { return manual->opacity() == 1.0 && !findItem(view.root(), "verificationShake")->isVisible(); }));
  // Longer than a container's focus is held back: had one been told of, it is heard by now.
  waitUntil([] { return false; }, platform::FocusLanding::kHold + std::chrono::milliseconds(200));
  QQuickItem* focus = view.window()->activeFocusItem();
  EXPECT_EQ(focus, resend) << "the keyboard is on "
                           << (focus ? focus->metaObject()->className() + std::string("(") +
                                           focus->objectName().toStdString() + ")"
                                     : std::string("nothing"));
  // It never left: a reader heard "Resend email" as the keyboard came to it, and nothing since.
  EXPECT_TRUE(reader.focusMoves().empty()) << platform::uitest::describe(reader.focusMoves().front());
  QObject* mark = view.root()->findChild<QObject*>(QStringLiteral("mark"));
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->property("target").value<QQuickItem*>(), resend) << "no ring on the button";
  QQuickItem* line = findItem(view.root(), "verificationResent");
  EXPECT_TRUE(line->isVisible());
  const QRectF shown = line->mapRectToScene(QRectF(0, 0, line->width(), line->height()));
  EXPECT_TRUE(QRectF(0, 0, view.window()->width(), view.window()->height()).contains(shown))
      << "the resent line lies outside the window";
}

// "Resend email" shows and tells itself at work ("Loading", the title faded) only once the new code
// has been asked for longer than a moment; an answer sooner shows and tells nothing between the
// press and itself, and the answer (the resent line, or the error) is told once either way. The
// button was drawn at work at once and told so only when the work outlasted the turn it began in:
// a quick answer was drawn at work for a moment and told nothing.
TEST_F(SignInViews, ResendIsShownAndToldAtWorkOnlyOnceItLastsAMoment) {
  platform::ShownAccessibility::install();
  struct Row {
    const char* name;
    std::chrono::milliseconds answerAfter;
    bool fails;
  };
  const auto moment = EmailVerificationViewModel::kResendWorkShownAfter;
  const Row rows[] = {
      {"resent at once", std::chrono::milliseconds(0), false},
      {"resent within the moment", moment - std::chrono::milliseconds(100), false},
      {"resent after the moment", moment + std::chrono::milliseconds(300), false},
      {"failing at once", std::chrono::milliseconds(0), true},
      {"failing after the moment", moment * 4, true},
  };
  const QString connect = QStringLiteral("Couldn’t connect. Check your internet connection and try again.");
  const QString resent = QStringLiteral("Email resent successfully!");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QStringList told;
    MacAnnouncements::setPosterForTesting([&told](MacAnnouncementAlert& alert) { told << alert.text(); });
    auto clock = std::make_shared<platform::VirtualClock>();
    lumar::EmailOtpState state;
    state.email = "ada@example.test";
    state.showManualEntry = true;
    state.code = "12";
    HeldVerification verification(state, clock);
    QmlView view;
    ASSERT_NE(load(view, screen("Light", kMarkedVerificationDialog),
                   {{"model", QVariant::fromValue<QObject*>(&verification)}}),
              nullptr);
    ASSERT_TRUE(platform::uitest::activate(view.window()));
    QQuickItem* resend = findItem(view.root(), "verificationResend");
    QQuickItem* button = findItem(resend, "textButton");
    ASSERT_NE(button, nullptr);
    button->forceActiveFocus(Qt::TabFocusReason);
    platform::uitest::nextMainTurns();
    platform::uitest::ScreenReader reader;
    // Drawn at work: the title faded and no press taken.
    QQuickItem* kit = findItem(resend, "kitTextButton");
    ASSERT_NE(kit, nullptr);
    const auto drawnAtWork = [&] { return !kit->property("atRest").toBool(); };
    // A change a reader is told of is told at the end of the turn it came in, which the turn
    // after the one that changed it has passed.
    const auto settle = [] {
      platform::uitest::nextMainTurns();
      platform::uitest::nextMainTurns();
    };
    const auto toldLoading = [&] {
      return std::count_if(reader.told().begin(), reader.told().end(), [&](const platform::uitest::Told& heard) {
        return heard.object == button && heard.type == QAccessible::DescriptionChanged &&
               heard.spoken.description == QStringLiteral("Loading");
      });
    };

    state.isResending = true;
    verification.show(state);
    settle();
    EXPECT_FALSE(drawnAtWork()) << "drawn at work as the resend began";
    EXPECT_EQ(toldLoading(), 0);
    const bool outlasts = row.answerAfter >= moment;
    if (row.answerAfter.count() > 0) {
      clock->advanceBy(row.answerAfter);
      settle();
      EXPECT_EQ(drawnAtWork(), outlasts) << "after " << row.answerAfter.count() << " ms";
      EXPECT_EQ(toldLoading(), outlasts ? 1 : 0) << "after " << row.answerAfter.count() << " ms";
      if (outlasts) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description), QStringLiteral("Loading"));
      }
    }

    state.isResending = false;
    if (row.fails) {
      state.errorMessage = connect.toStdString();
    } else {
      state.code.clear();
      state.showManualEntry = false;
      state.showResendSuccess = true;
      state.resendSeconds = 60;
    }
    verification.show(state);
    settle();
    clock->advanceBy(moment * 2);
    settle();
    EXPECT_FALSE(resend->property("isLoading").toBool()) << "at work after the answer";
    EXPECT_EQ(toldLoading(), outlasts ? 1 : 0) << "\"Loading\" told though never shown, or shown and not told";
    EXPECT_NE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description), QStringLiteral("Loading"));
    EXPECT_EQ(told, QStringList(row.fails ? connect : resent)) << told.join(" | ").toStdString();
    MacAnnouncements::setPosterForTesting({});
  }
}

// The stop of the loop that is (or is held by) the item named `name`, null when none.
QQuickItem* stopNamed(QmlView& view, const char* name) {
  QQuickItem* named = findItem(view.root(), name);
  if (named == nullptr) return nullptr;
  for (QQuickItem* stop : platform::FocusChain::stops(view.window())) {
    for (QQuickItem* at = stop; at != nullptr; at = at->parentItem())
      if (at == named) return stop;
  }
  return nullptr;
}

std::string nameOf(const QQuickItem* item) {
  if (item == nullptr) return "nothing";
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem())
    if (!at->objectName().isEmpty()) return at->objectName().toStdString();
  return item->metaObject()->className();
}

// A hero page whose content holds a control has it in the Tab loop where it stands, between the
// top row's "Back" and the actions below it: the code's digits are one stop (the field that takes
// the keyboard, named "Verification code", or the PIN's: the sign-in and the e-mail change's code
// page are the same view), Tab goes Back, the digits, the actions and
// round, Shift+Tab the exact reverse, and what is typed after Tab goes in the digits. The digits
// were no stop at all: from "Resend email" Shift+Tab went to "Back", and a person on "Resend email"
// (where a failed resend leaves the keyboard) could not get back to the digits by keys.
TEST_F(SignInViews, TheDigitsOfAHeroPageAreATabStopBetweenBackAndTheActions) {
  struct Row {
    const char* page;
    QByteArray body;
    std::vector<const char*> loop;  // the items holding the stops, in Tab's order
    size_t digits;  // where the digits stand in it
    const char* fieldName;
  };
  lumar::EmailOtpState state;
  state.email = "ada@example.test";
  state.showManualEntry = true;
  state.resendSeconds = 0;
  HeldVerification verification(state);
  const std::vector<Row> rows = {
      {"the sign-in code page",
       "EmailVerificationView { viewModel: root.model; anchors.fill: parent; navigation: FlowChrome.pushed(\"Verify\") }\n"
       "required property var model",
       {"heroBackButton", "codeField", "verificationResend"},
       1,
       "Verification code"},
      {"the PIN unlock page",
       "PinEntryScreen { anchors.fill: parent; page: ({ showsCodeInput: true, headline: \"Enter your PIN\", "
       "showsForgot: true, forgotTitle: \"Forgot your PIN? Start over\" }) }\n"
       "ProminentButton { objectName: \"after\"; width: 100; title: \"After\" }\n"
       "required property var model",
       {"codeField", "pinEntryForgot", "after"},
       0,
       "Enter your PIN"},
      {"the PIN setup page",
       "PinSetupContent { anchors.fill: parent; navigation: FlowChrome.pushed(\"PIN\"); page: ({ step: \"CREATE\", "
       "showsDigits: true, headline: \"Create a PIN\", digitsLabel: \"Create a PIN\" }) }\n"
       "required property var model",
       {"heroBackButton", "codeField"},
       1,
       "Create a PIN"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.page);
    QmlView view;
    ASSERT_NE(load(view, screen("Light", row.body.constData()), {{"model", QVariant::fromValue<QObject*>(&verification)}}),
              nullptr);
    platform::FocusChain::install(view.window());
    ASSERT_TRUE(platform::uitest::activate(view.window()));
    QQuickItem* field = findItem(view.root(), "codeField");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    std::vector<QQuickItem*> loop;
    for (const char* name : row.loop) {
      QQuickItem* stop = stopNamed(view, name);
      EXPECT_NE(stop, nullptr) << name << " is no stop of the loop";
      if (stop != nullptr) loop.push_back(stop);
    }
    if (loop.size() != row.loop.size()) continue;
    EXPECT_EQ(loop[row.digits], field) << "the digits' stop is " << nameOf(loop[row.digits]);
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->text(QAccessible::Name), QString::fromUtf8(row.fieldName));
    EXPECT_EQ(platform::FocusChain::stops(view.window()).size(), loop.size()) << "the loop holds other stops";
    for (const int key : {int(Qt::Key_Tab), int(Qt::Key_Backtab)}) {
      const bool forward = key == Qt::Key_Tab;
      for (size_t i = 0; i < loop.size(); ++i) {
        const size_t next = forward ? (i + 1) % loop.size() : (i + loop.size() - 1) % loop.size();
        loop[i]->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(loop[i]->hasActiveFocus());
        QTest::keyClick(view.window(), static_cast<Qt::Key>(key), forward ? Qt::NoModifier : Qt::ShiftModifier);
        EXPECT_EQ(view.window()->activeFocusItem(), loop[next])
            << (forward ? "Tab" : "Shift+Tab") << " from " << nameOf(loop[i]) << " went to "
            << nameOf(view.window()->activeFocusItem()) << ", not " << nameOf(loop[next]);
      }
    }
    // Typed after Tab, a digit goes in the digits.
    loop[(row.digits + loop.size() - 1) % loop.size()]->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(view.window(), Qt::Key_Tab);
    ASSERT_EQ(view.window()->activeFocusItem(), field);
    QTest::keyClick(view.window(), '4');
    EXPECT_TRUE(waitUntil([&] { return field->property("text").toString().size() == 1; }))
        << "the digit typed did not go in";
  }
}

// The first code's wait before "Resend email" can be pressed, run out second by second on the
// virtual clock.
void runTheResendWaitOut(platform::VirtualClock& clock, sharedviewmodel::SignInVerificationSharedViewModel& shared) {
  while (shared.uiState().value().resendSeconds > 0) {
    ASSERT_TRUE(clock.awaitPendingTimers(1));
    const auto before = shared.uiState().value().resendSeconds;
    clock.advanceBy(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return shared.uiState().value().resendSeconds < before; }));
  }
}

// The real sign-in flow's view-model side on a virtual clock, started from the onboarding as
// `startedAs`, in the container the flow's view finds it in, and what it tells a reader; all ended
// with it (after the view).
struct RealLoginFlow {
  explicit RealLoginFlow(const char* startedAs) {
    MacAnnouncements::setPosterForTesting([this](MacAnnouncementAlert& alert) { told << alert.text(); });
    login->start(LoginFlowOrigin::ONBOARDING, startedAs);
    shared = std::make_shared<sharedviewmodel::SignInVerificationSharedViewModel>(
        auth, std::make_shared<support::FakeProfileRepo>(), login, analytics, clocked);
    form = std::make_shared<sharedviewmodel::EmailAuthSharedViewModel>(
        sharedviewmodel::EmailAuthSharedViewModel::Collaborators{.authRepo = auth,
                                                                 .loginCoordinator = login,
                                                                 .analytics = analytics,
                                                                 .scope = clocked,
                                                                 .invited = platform::flowOf<bool>({false}),
                                                                 .invalidInvite = platform::flowOf<bool>({false})});
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    module->single<sharedviewmodel::SignInVerificationSharedViewModel>([s = shared](platform::Container&) { return s; });
    module->single<sharedviewmodel::EmailAuthSharedViewModel>([f = form](platform::Container&) { return f; });
    module->single<LoginFlowCoordinator>([l = login](platform::Container&) { return l; });
    platform::Container::startGlobal({module});
  }
  ~RealLoginFlow() {
    platform::Container::resetGlobalForTesting();
    form.reset();
    shared.reset();
    clocked.job()->cancelAndJoin();
    MacAnnouncements::setPosterForTesting({});
  }
  RealLoginFlow(const RealLoginFlow&) = delete;
  RealLoginFlow& operator=(const RealLoginFlow&) = delete;

  QStringList told;
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope clocked = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<support::FakeAuthRepo> auth = std::make_shared<support::FakeAuthRepo>();
  std::shared_ptr<LoginFlowCoordinator> login = std::make_shared<LoginFlowCoordinator>();
  std::shared_ptr<lumar::NoOpAnalyticsService> analytics = std::make_shared<lumar::NoOpAnalyticsService>();
  std::shared_ptr<sharedviewmodel::SignInVerificationSharedViewModel> shared;
  std::shared_ptr<sharedviewmodel::EmailAuthSharedViewModel> form;
};

// "Resend email" failing (the network gone) on the digits' page loses nothing: the error is told
// once, the digits typed stay as typed and the keyboard stays where it was, on "Resend email"
// ringed when it came by keys, where a click left it otherwise. The failure emptied the digits
// (a reader heard them deleted) and the digits, enabled again, took the keyboard. A second
// failing resend keeps them too, and with the network back the rest of the code typed (the
// digits clicked) verifies.
TEST_F(SignInViews, AFailedResendKeepsTheDigitsAndTheKeyboard) {
  platform::ShownAccessibility::install();
  platform::FocusLanding::install();
  struct Row {
    const char* typed;
    bool byKeys;
  };
  for (const Row& row : {Row{"12", true}, Row{"12", false}, Row{"", true}, Row{"", false}}) {
    SCOPED_TRACE(std::string("typed \"") + row.typed + "\", " + (row.byKeys ? "by keys" : "by a click"));
    QStringList told;
    MacAnnouncements::setPosterForTesting([&told](MacAnnouncementAlert& alert) { told << alert.text(); });
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::Scope clocked = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
    auto auth = std::make_shared<support::FakeAuthRepo>();
    auto login = std::make_shared<LoginFlowCoordinator>();
    login->start(LoginFlowOrigin::ONBOARDING, "resend");
    auto shared = std::make_shared<sharedviewmodel::SignInVerificationSharedViewModel>(
        auth, std::make_shared<support::FakeProfileRepo>(), login, std::make_shared<lumar::NoOpAnalyticsService>(),
        clocked);
    login->onOtpSent("ada@example.test");
    ASSERT_TRUE(waitUntil([&] { return shared->uiState().value().email == "ada@example.test"; }));
    runTheResendWaitOut(*clock, *shared);
    if (HasFatalFailure()) return;
    {
      EmailVerificationSignInViewModel verification(shared);
      QmlView view;
      ASSERT_NE(load(view, screen("Light", kMarkedVerificationDialog),
                     {{"model", QVariant::fromValue<QObject*>(&verification)}}),
                nullptr);
      ASSERT_TRUE(platform::uitest::activate(view.window()));
      QMetaObject::invokeMethod(findItem(view.root(), "verificationManual"), "action");
      auto* codeField = findItem(view.root(), "codeField");
      ASSERT_TRUE(waitUntil([&] { return codeField->hasActiveFocus(); }));
      for (const char* c = row.typed; *c != 0; ++c) QTest::keyClick(view.window(), *c);
      ASSERT_TRUE(waitUntil([&] { return verification.code() == row.typed; }));
      QQuickItem* resend = findItem(findItem(view.root(), "verificationResend"), "textButton");
      ASSERT_TRUE(waitUntil([&] { return resend->isEnabled(); }));
      QObject* mark = view.root()->findChild<QObject*>(QStringLiteral("mark"));
      const QString connect = QStringLiteral("Couldn’t connect. Check your internet connection and try again.");
      auth->resendResult = support::failed(connect.toStdString());
      for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("resend " + std::to_string(attempt));
        auto gate = std::make_shared<support::Gate>();
        auth->resendGate = gate;
        if (row.byKeys) {
          if (!resend->hasActiveFocus()) {
            resend->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(view.window(), Qt::Key_Shift);
          }
          QTest::keyClick(view.window(), Qt::Key_Return);
        } else {
          QTest::mouseClick(view.window(), Qt::LeftButton, {},
                            resend->mapToScene(QPointF(resend->width() / 2, resend->height() / 2)).toPoint());
        }
        ASSERT_TRUE(gate->awaitWaiter());
        platform::uitest::nextMainTurns();
        QQuickItem* left = view.window()->activeFocusItem();
        ASSERT_NE(left, nullptr);
        if (row.byKeys) EXPECT_EQ(left, resend);
        platform::uitest::ScreenReader reader;
        const qsizetype toldBefore = told.count(connect);
        gate->open();
        ASSERT_TRUE(waitUntil([&] { return !verification.uiState().isResending && verification.shownError(); }));
        waitUntil([] { return false; }, platform::FocusLanding::kHold + std::chrono::milliseconds(200));
        EXPECT_EQ(verification.shownError().value_or(""), connect.toStdString());
        EXPECT_EQ(told.count(connect) - toldBefore, 1) << told.join(" | ").toStdString();
        EXPECT_EQ(verification.code(), row.typed);
        EXPECT_EQ(shared->uiState().value().code, row.typed);
        EXPECT_EQ(codeField->property("text").toString(), QString::fromUtf8(row.typed));
        QQuickItem* focus = view.window()->activeFocusItem();
        EXPECT_EQ(focus, left) << "the keyboard is on "
                               << (focus ? focus->metaObject()->className() + std::string("(") +
                                               focus->objectName().toStdString() + ")"
                                         : std::string("nothing"));
        EXPECT_TRUE(reader.focusMoves().empty()) << platform::uitest::describe(reader.focusMoves().front());
        for (const platform::uitest::TextHeard& heard : reader.textChanges())
          ADD_FAILURE() << "a reader heard " << platform::uitest::describe(heard);
        if (row.byKeys) EXPECT_EQ(mark->property("target").value<QQuickItem*>(), resend) << "no ring on the button";
        if (!row.byKeys) EXPECT_NE(mark->property("target").value<QQuickItem*>(), resend) << "a click rang it";
      }
      // The network back: the rest of the code typed verifies.
      auth->resendGate.reset();
      auth->resendResult = support::ok();
      QTest::mouseClick(view.window(), Qt::LeftButton, {},
                        codeField->mapToScene(QPointF(codeField->width() / 2, codeField->height() / 2)).toPoint());
      ASSERT_TRUE(waitUntil([&] { return codeField->hasActiveFocus(); }));
      const std::string rest = std::string("123456").substr(std::strlen(row.typed));
      for (char c : rest) QTest::keyClick(view.window(), c);
      EXPECT_TRUE(waitUntil([&] {
        const auto calls = auth->recorded();
        return std::find(calls.begin(), calls.end(), "verifyOTP ada@example.test 123456") != calls.end();
      }));
      EXPECT_TRUE(waitUntil([&] { return verification.uiState().isVerified; }));
    }
    shared.reset();
    clocked.job()->cancelAndJoin();
    MacAnnouncements::setPosterForTesting({});
  }
}

// A code page left (Back) goes with its page: the code page shown after it, the address sent again,
// is the only one that acts on the code entry. The page left went on following the verifier until
// the script engine collected it, and took the failed resend of the page after it for a failed
// check of its own, so the digits typed were emptied (one try in a few: the two pages' deliveries
// race, and the collection may have come first). Whatever the page left had under way answers late and changes nothing on the
// page shown: its check, its resend, failing or succeeding.
TEST_F(SignInViews, ACodePageLeftChangesNothingOnTheCodePageShownAfterIt) {
  enum class LeftWith { nothing, aWrongCode, itsCheckRunning, itsResendRunning };
  struct Row {
    const char* name;
    LeftWith left;
    bool lateAnswerFails;
  };
  const Row rows[] = {
      {"left at once", LeftWith::nothing, false},
      {"left after a wrong code", LeftWith::aWrongCode, false},
      {"left while its check runs, which fails late", LeftWith::itsCheckRunning, true},
      {"left while its check runs, which succeeds late", LeftWith::itsCheckRunning, false},
      {"left while its resend runs, which fails late", LeftWith::itsResendRunning, true},
      {"left while its resend runs, which succeeds late", LeftWith::itsResendRunning, false},
  };
  const std::string connect = "Couldn’t connect. Check your internet connection and try again.";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RealLoginFlow real("left");
    QStringList& told = real.told;
    platform::VirtualClock* clock = real.clock.get();
    support::FakeAuthRepo* auth = real.auth.get();
    LoginFlowCoordinator* login = real.login.get();
    sharedviewmodel::SignInVerificationSharedViewModel* shared = real.shared.get();
    {
      QmlView view;
      ASSERT_NE(load(view, screen("Light", "LoginFlowView { objectName: \"flow\"; anchors.fill: parent }"), {}), nullptr);
      QQuickItem* flow = findItem(view.root(), "flow");
      // The flow's step on screen, as the sheet places it.
      const auto place = [&] {
        flow->setProperty("step", QString::fromUtf8(boost::describe::enum_to_string(login->currentState().currentStep, "")));
      };
      const auto countdownOut = [&] { runTheResendWaitOut(*clock, *shared); };
      const auto page = [&]() -> EmailVerificationViewModel* {
        QQuickItem* shown = findItem(view.root(), "emailVerificationView");
        return shown ? qobject_cast<EmailVerificationViewModel*>(shown->property("viewModel").value<QObject*>()) : nullptr;
      };
      const auto act = [&](const char* name) { QMetaObject::invokeMethod(findItem(view.root(), name), "action"); };
      const auto type = [&](const std::string& digits) {
        for (std::size_t i = 1; i <= digits.size(); ++i) {
          QMetaObject::invokeMethod(findItem(view.root(), "verificationDigits"), "codeEdited",
                                    Q_ARG(QString, QString::fromStdString(digits.substr(0, i))));
        }
      };

      // The first code page, and what it has under way as it is left.
      login->onOtpSent("ada@example.test");
      place();
      ASSERT_TRUE(waitUntil([&] { return page() && page()->uiState().email == "ada@example.test"; }));
      act("verificationManual");
      ASSERT_TRUE(waitUntil([&] { return page()->uiState().showManualEntry; }));
      auto late = std::make_shared<support::Gate>();
      // A request held at the gate is let go however the row ends, so that the scope can end.
      struct OpenAtEnd {
        std::shared_ptr<support::Gate> gate;
        ~OpenAtEnd() { gate->open(); }
      } openAtEnd{late};
      switch (row.left) {
        case LeftWith::nothing:
          break;
        case LeftWith::aWrongCode:
          auth->verifyFailure = "Invalid code";
          // The digits report the code complete themselves once it reaches them, as typed digits
          // do: reported here as well, it was checked twice when the first check had failed by
          // the time the digits' own report came.
          type("111111");
          ASSERT_TRUE(waitUntil([&] { return auth->verifiesReturned == 1 && page()->shownError() && !page()->isBusy(); }))
              << "checks returned " << auth->verifiesReturned << " page verifying " << page()->uiState().isVerifying
              << " page code " << page()->uiState().code << " page error " << page()->shownError().value_or("none")
              << " shared verifying " << shared->uiState().value().isVerifying << " shared error "
              << shared->uiState().value().errorMessage.value_or("none") << " shared code "
              << shared->uiState().value().code << " step " << int(login->currentState().currentStep);
          break;
        case LeftWith::itsCheckRunning:
          auth->verifyGate = late;
          type("222222");
          ASSERT_TRUE(waitUntil([&] { return shared->uiState().value().isVerifying; }));
          ASSERT_TRUE(late->awaitWaiter());
          break;
        case LeftWith::itsResendRunning:
          countdownOut();
          if (HasFatalFailure()) return;
          auth->resendGate = late;
          act("verificationResend");
          ASSERT_TRUE(late->awaitWaiter());
          break;
      }
      auth->verifyGate.reset();
      auth->resendGate.reset();
      auth->verifyFailure.reset();
      login->back();
      ASSERT_TRUE(waitUntil([&] { return login->currentState().currentStep == LoginFlowStep::EMAIL_ENTRY; }));
      place();
      ASSERT_TRUE(waitUntil([&] { return findItem(view.root(), "emailAuthSend") != nullptr && page() == nullptr; }));

      // The address sent again: the code page shown after it, the digits typed, "Resend email"
      // failing twice (the network gone).
      QMetaObject::invokeMethod(findItem(view.root(), "emailAuthField"), "textEdited",
                                Q_ARG(QString, QStringLiteral("ada@example.test")));
      ASSERT_TRUE(waitUntil([&] { return findItem(view.root(), "emailAuthSend")->property("isDisabled") == false; }));
      act("emailAuthSend");
      ASSERT_TRUE(waitUntil([&] { return login->currentState().currentStep == LoginFlowStep::OTP_VERIFICATION; }));
      place();
      ASSERT_TRUE(waitUntil([&] { return page() && shared->uiState().value().email == "ada@example.test"; }));
      EmailVerificationViewModel* shown = page();
      told.clear();
      countdownOut();
      if (HasFatalFailure()) return;
      act("verificationManual");
      ASSERT_TRUE(waitUntil([&] { return shown->uiState().showManualEntry; }));
      type("12");
      ASSERT_TRUE(waitUntil([&] { return shown->code() == "12"; }));
      QQuickItem* codeField = findItem(view.root(), "codeField");
      const auto keptAsTyped = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(shown->code(), "12");
        EXPECT_EQ(shared->uiState().value().code, "12");
        EXPECT_EQ(codeField->property("text").toString(), QStringLiteral("12")) << "the digits were emptied";
        EXPECT_EQ(shown->shownError().value_or(""), connect);
        EXPECT_FALSE(shown->uiState().isVerified);
        EXPECT_EQ(login->currentState().currentStep, LoginFlowStep::OTP_VERIFICATION);
        EXPECT_EQ(told.count(QString::fromStdString(connect)), qsizetype(told.size())) << told.join(" | ").toStdString();
      };
      // Each failure is a new race of the two pages' deliveries: several of them find it. Each
      // fails once the page has shown the resend running, as one does with the network gone.
      auth->resendResult = support::failed(connect);
      constexpr int kFailedResends = 4;
      for (int attempt = 1; attempt <= kFailedResends; ++attempt) {
        SCOPED_TRACE("resend " + std::to_string(attempt));
        const int returned = auth->resendsReturned;
        auto gate = std::make_shared<support::Gate>();
        OpenAtEnd openGate{gate};
        auth->resendGate = gate;
        act("verificationResend");
        ASSERT_TRUE(gate->awaitWaiter());
        auth->resendGate.reset();
        ASSERT_TRUE(waitUntil([&] { return shown->uiState().isResending; }));
        gate->open();
        ASSERT_TRUE(waitUntil([&] { return auth->resendsReturned == returned + 1; }));
        ASSERT_TRUE(waitUntil([&] { return !shown->isBusy() && shown->shownError(); }))
            << "verifying " << shown->uiState().isVerifying << ", resending " << shown->uiState().isResending
            << ", shared resending " << shared->uiState().value().isResending << ", seconds "
            << shared->uiState().value().resendSeconds << ", error " << shown->shownError().value_or("none")
            << ", shared error " << shared->uiState().value().errorMessage.value_or("none") << ", shared code "
            << shared->uiState().value().code << ", told " << told.join(" | ").toStdString();
        platform::uitest::nextMainTurns();
        keptAsTyped("after the failed resend");
        EXPECT_EQ(told.size(), attempt) << told.join(" | ").toStdString();
      }

      // The first page's request answers now, late.
      if (row.left == LeftWith::itsCheckRunning || row.left == LeftWith::itsResendRunning) {
        if (row.left == LeftWith::itsCheckRunning && row.lateAnswerFails) auth->verifyFailure = "Invalid code";
        if (row.left == LeftWith::itsResendRunning && !row.lateAnswerFails) auth->resendResult = support::ok();
        const int checks = auth->verifiesReturned;
        const int resends = auth->resendsReturned;
        late->open();
        ASSERT_TRUE(waitUntil([&] { return auth->verifiesReturned + auth->resendsReturned == checks + resends + 1; }));
        platform::uitest::nextMainTurns();
        keptAsTyped("after the late answer");
        EXPECT_FALSE(shown->uiState().showResendSuccess);
        EXPECT_EQ(told.size(), kFailedResends) << told.join(" | ").toStdString();
      }
    }
  }
}

// "Resend email" refused at once (the service's port closed) on the sign-in flow's code page, a
// few digits typed: each press's failure is shown under the digits, which stay as typed, and told
// once. A press right after the one before it showed and told nothing now and then, the
// verifier holding the error: the page's own drop of the error shown and the next failure, alike,
// both came before its follower looked again, which found nothing new.
TEST_F(SignInViews, AResendRefusedAtOnceStaysShownUnderTheKeptDigits) {
  const std::string connect = "Couldn’t connect. Check your internet connection and try again.";
  constexpr int kPresses = 6;
  for (const char* typed : {"1", "12", "12345"}) {
    SCOPED_TRACE(std::string("typed \"") + typed + "\"");
    RealLoginFlow real("refused");
    QStringList& told = real.told;
    platform::VirtualClock* clock = real.clock.get();
    support::FakeAuthRepo* auth = real.auth.get();
    LoginFlowCoordinator* login = real.login.get();
    sharedviewmodel::SignInVerificationSharedViewModel* shared = real.shared.get();
    {
      QmlView view;
      ASSERT_NE(load(view, screen("Light", "LoginFlowView { objectName: \"flow\"; anchors.fill: parent }"), {}), nullptr);
      login->onOtpSent("ada@example.test");
      findItem(view.root(), "flow")->setProperty("step", QStringLiteral("OTP_VERIFICATION"));
      const auto page = [&]() -> EmailVerificationViewModel* {
        QQuickItem* shown = findItem(view.root(), "emailVerificationView");
        return shown ? qobject_cast<EmailVerificationViewModel*>(shown->property("viewModel").value<QObject*>()) : nullptr;
      };
      ASSERT_TRUE(waitUntil([&] { return page() && page()->uiState().email == "ada@example.test"; }));
      EmailVerificationViewModel* shown = page();
      runTheResendWaitOut(*clock, *shared);
      if (HasFatalFailure()) return;
      QMetaObject::invokeMethod(findItem(view.root(), "verificationManual"), "action");
      ASSERT_TRUE(waitUntil([&] { return shown->uiState().showManualEntry; }));
      const std::string digits(typed);
      for (std::size_t i = 1; i <= digits.size(); ++i) {
        QMetaObject::invokeMethod(findItem(view.root(), "verificationDigits"), "codeEdited",
                                  Q_ARG(QString, QString::fromStdString(digits.substr(0, i))));
      }
      QQuickItem* codeField = findItem(view.root(), "codeField");
      QQuickItem* line = findItem(view.root(), "verificationFeedbackLine");
      ASSERT_TRUE(waitUntil([&] { return codeField->property("text").toString() == QString::fromStdString(digits); }));
      auth->resendResult = support::failed(connect);
      // Each press comes as soon as the failure before it shows, as a person pressing again does.
      for (int press = 1; press <= kPresses; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        QMetaObject::invokeMethod(findItem(view.root(), "verificationResend"), "action");
        ASSERT_TRUE(waitUntil([&] { return auth->resendsReturned == press && !shown->isBusy() && shown->shownError(); }))
            << "resending " << shown->uiState().isResending << ", shared resending "
            << shared->uiState().value().isResending << ", shared error "
            << shared->uiState().value().errorMessage.value_or("none") << ", told " << told.join(" | ").toStdString();
        EXPECT_EQ(shown->shownError().value_or(""), connect);
        EXPECT_EQ(shown->code(), digits);
      }
      platform::uitest::nextMainTurns();
      EXPECT_TRUE(line->isVisible());
      EXPECT_EQ(line->property("error").toString().toStdString(), connect);
      EXPECT_EQ(codeField->property("text").toString().toStdString(), digits) << "the digits were emptied";
      EXPECT_EQ(shared->uiState().value().code, digits);
      EXPECT_EQ(told.count(QString::fromStdString(connect)), kPresses) << told.join(" | ").toStdString();
      EXPECT_EQ(told.size(), kPresses) << told.join(" | ").toStdString();
    }
  }
}

// With the application's rule of what a reader is told, the button tells a reader nothing of
// its closed alerts (the mail chooser, "Couldn’t open email": their titles and buttons were told
// as the button was made), nor of "Couldn’t open email" once it has closed again; while it is
// open, it is told.
TEST_F(SignInViews, ItsClosedAlertsAreNotToldToAReader) {
  platform::ShownAccessibility::install();
  platform::uitest::ScreenReader reader;
  auto workspace = std::make_shared<platform::FakeWorkspace>();  // nothing opens the web address
  OpenEmailButtonModel::setWorkspaceForTesting(workspace);
  QmlView view;
  ASSERT_NE(load(view, screen("Light", "OpenEmailButton { objectName: \"button\" }"), {}), nullptr);
  platform::uitest::nextMainTurns();
  const auto expectAllShown = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const platform::uitest::Told& told : reader.told()) {
      if (told.type != QAccessible::ObjectHide)
        EXPECT_TRUE(told.shown) << "told of what is not shown: " << platform::uitest::describe(told);
    }
  };
  expectAllShown("as the button is made");
  reader.clear();
  QMetaObject::invokeMethod(findItem(view.root(), "openEmailProminent"), "action");
  QQuickItem* ok = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (ok = findItem(view.window(), "openEmailFailureOK")) && ok->isVisible(); }));
  platform::uitest::nextMainTurns();
  expectAllShown("as the alert opens");
  EXPECT_TRUE(std::any_of(reader.told().begin(), reader.told().end(), [](const platform::uitest::Told& told) {
    return told.shown && told.spoken.name == QStringLiteral("Couldn’t open email");
  })) << "the open alert was not told";
  QTest::keyClick(view.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !findItem(view.window(), "openEmailFailureTitle")->isVisible(); }));
  reader.clear();
  workspace->handlers["https"] = {"org.example.Browser.desktop", "Browser"};
  QMetaObject::invokeMethod(findItem(view.root(), "openEmailProminent"), "action");
  platform::uitest::nextMainTurns();
  expectAllShown("after the alert closed");
}

// Back from the code to the email page in a sheet (the page made anew, its view model's half
// second to give the field the keyboard not yet over): the field holds the keyboard as the page
// shows, and it is all a reader hears (not the sheet's first button first).
TEST_F(SignInViews, BackToTheEmailPageInASheetTheFieldHoldsTheKeyboardAsItShows) {
  platform::PopupPointerRule::install();
  login->start(LoginFlowOrigin::ONBOARDING, "back");
  auto sharedForm = emailForm();
  auto clock = std::make_shared<platform::VirtualClock>();  // never moved: the half second never ends
  EmailAuthViewModel form(sharedForm, login, clock);
  QmlView view;
  ASSERT_NE(load(view, screen("Light", R"(
  required property var model
  property bool showsEmail: false
  Accessible.role: Accessible.Client
  T.Popup {
    id: sheet
    objectName: "sheet"
    modal: true
    focus: true
    width: 500; height: 700
    closePolicy: T.Popup.NoAutoClose
    contentItem: Item {
      T.Button { objectName: "back"; width: 80; height: 30; text: "Back" }
      Loader {
        y: 40; width: 500; height: 660
        sourceComponent: root.showsEmail ? emailPage : codePage
      }
    }
  }
  Component { id: codePage; Item { T.Button { objectName: "resend"; width: 120; height: 30; text: "Resend" } } }
  Component { id: emailPage; EmailAuthView { viewModel: root.model } }
)"),
                 {{"model", QVariant::fromValue<QObject*>(&form)}}),
            nullptr);
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QTest::keyClick(view.window(), Qt::Key_Shift);  // the window is followed from its first key
  QObject* sheet = view.root()->findChild<QObject*>(QStringLiteral("sheet"));
  QMetaObject::invokeMethod(sheet, "open");
  ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
  QQuickItem* resend = findItem(view.window(), "resend");
  ASSERT_NE(resend, nullptr);
  resend->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(resend->hasActiveFocus());
  platform::uitest::ScreenReader reader;
  view.root()->setProperty("showsEmail", true);
  QQuickItem* field = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (field = findItem(view.window(), "emailTextInputField")) != nullptr; }));
  const auto focusedName = [&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    return focus != nullptr ? std::string(focus->metaObject()->className()) + "(" + focus->objectName().toStdString() + ")"
                            : std::string("nothing");
  };
  EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }, std::chrono::milliseconds(400)))
      << "the keyboard is on " << focusedName();
  // Longer than a container's focus is held back: had one been told of, it is heard by now.
  waitUntil([] { return false; }, platform::FocusLanding::kHold + std::chrono::milliseconds(200));
  ASSERT_FALSE(reader.focusMoves().empty());
  for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
    EXPECT_TRUE(platform::uitest::landsOnANamedControl(move) && move.focused.role == QAccessible::EditableText)
        << "heard " << platform::uitest::describe(move);
  }
}

}  // namespace
}  // namespace vorla::app::signin_views_test
