// The e-mail change screens over a scripted shared e-mail change view model: the field's change
// rule (a text taken from the shared state is never sent back), "Update" and Return, the delayed
// focus, the "Error" alert's two dismissals, and the confirmation naming the address unchanged.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/mac_text_size.hpp"
#include "app/signin/edit_email_view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::edit_email_views_test {
namespace {

using namespace std::chrono_literals;
using platform::uitest::findItem;
using platform::uitest::nextMainTurns;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using sharedviewmodel::EditEmailUiState;

// Runs both e-mail change view models against one table of lambdas that stand for the shared side.
// A call such as setEmail is appended to log and may write the state stream shared; the stream
// then carries the new state back to the view model, and from there to the QML items that screen()
// and load() set up. That return trip can take turns of the main loop, so the tests use waitUntil
// or nextMainTurns before they read it. Building an EditEmailViewModel already logs a call, so
// tests that check later calls clear log first.
QByteArray screen(const char* body) {
  return QByteArray(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn
Item {
  id: root
  width: 560; height: 700
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
  required property var model
)") + body + "\n}\n";
}

// What the shared view model does with each call, as far as these screens see it: it keeps the
// typed address without line breaks, answers validity as "has an @ and is not the present one".
class EditEmailScreens : public ::testing::Test {
 protected:
  // The text scale belongs to the process, not to the fixture, so a scale set by another test
  // would otherwise carry over.
  void SetUp() override { MacTextSize::shared().setScale(1.0); }

  // The lambdas hold this, so a view model built from the table must go before the fixture does;
  // here the models are locals of the test bodies. Two tables from two calls share the same log
  // and state.
  EditEmailCalls calls() {
    return EditEmailCalls{
        .uiState = shared.asStateStream(),
        .prepareForEditing = [this] { log.push_back("prepareForEditing"); },
        .setEmail =
            [this](const std::string& email) {
              log.push_back("setEmail " + email);
              auto next = shared.value();
              next.email.clear();
              for (char c : email) {
                if (c != '\n') next.email.push_back(c);
              }
              shared.set(next);
            },
        .isEmailValid = [](const std::string& email,
                           const std::string& current) { return email.find('@') != std::string::npos && email != current; },
        .continueToConfirmation = [this] { log.push_back("continueToConfirmation"); },
        .confirmEmailChange = [this] { log.push_back("confirmEmailChange"); },
        .dismissError = [this] { log.push_back("dismissError"); },
    };
  }
  // A load failure is recorded and gives null, because gtest's ASSERT macros cannot be used in a
  // function that returns a value; callers stop on the null themselves.
  QQuickItem* load(QmlView& view, const char* body, QObject* model) {
    if (!view.loadText(screen(body), {{"model", QVariant::fromValue(model)}})) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    return qobject_cast<QQuickItem*>(view.root());
  }
  void advance(std::chrono::milliseconds by) {
    // Work already queued runs before time moves, and work the clock releases runs before the
    // caller checks.
    nextMainTurns();
    clock->advanceBy(by);
    nextMainTurns();
  }

  // Both addresses are equal at the start, so isEmailValid is false until a test changes the text.
  platform::MutableStateStream<EditEmailUiState> shared{
      EditEmailUiState{.currentEmail = "ada@example.test", .email = "ada@example.test"}};
  std::vector<std::string> log;
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
};

TEST_F(EditEmailScreens, ASharedTextReplacesTheFieldAndIsNeverSentBack) {
  EditEmailViewModel model(calls(), clock);
  // Prepared first; the prefilled address is the field's first text.
  ASSERT_GE(log.size(), 1u);
  EXPECT_EQ(log.front(), "prepareForEditing");
  EXPECT_EQ(model.email(), "ada@example.test");
  log.clear();
  model.setEmail("new@example.test\n");
  EXPECT_EQ(log, std::vector<std::string>{"setEmail new@example.test\n"});
  // The shared text has lost the line break, so it differs from what was typed and must replace
  // it.
  ASSERT_TRUE(waitUntil([&] { return model.email() == "new@example.test"; }));
  // Gives a text wrongly sent back the chance to arrive; without these turns a second log entry
  // could come after the check.
  nextMainTurns();
  EXPECT_EQ(log, std::vector<std::string>{"setEmail new@example.test\n"});
  EXPECT_TRUE(model.isEmailValid());
}

TEST_F(EditEmailScreens, ThePresentAddressDisablesUpdateAndReturnDoesNothingUntilANewOneIsTyped) {
  EditEmailViewModel model(calls(), clock);
  QmlView view;
  auto* root = load(view, "EditEmailView { anchors.fill: parent; viewModel: root.model }", &model);
  ASSERT_NE(root, nullptr);
  auto* field = findItem(root, "editEmailField");
  auto* update = findItem(root, "editEmailUpdateButton");
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("ada@example.test"));
  EXPECT_TRUE(update->property("isDisabled").toBool());
  log.clear();
  // Return follows the same validity rule as the button: the address equals currentEmail, so
  // nothing is logged.
  QMetaObject::invokeMethod(field, "submit");
  EXPECT_TRUE(log.empty());
  QMetaObject::invokeMethod(field, "textEdited", Q_ARG(QString, QStringLiteral("new@example.test")));
  ASSERT_TRUE(waitUntil([&] { return !update->property("isDisabled").toBool(); }));
  QMetaObject::invokeMethod(field, "submit");
  EXPECT_EQ(log, (std::vector<std::string>{"setEmail new@example.test", "continueToConfirmation"}));
  // Saving: the field and the button are locked and Return does nothing.
  shared.set(EditEmailUiState{.currentEmail = "ada@example.test", .email = "new@example.test", .isSaving = true});
  ASSERT_TRUE(waitUntil([&] { return field->property("isDisabled").toBool(); }));
  EXPECT_TRUE(update->property("isDisabled").toBool());
  QMetaObject::invokeMethod(field, "submit");
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(EditEmailScreens, TheFieldTakesTheFocusHalfASecondAfterAppearingUnlessTheScreenWent) {
  EditEmailViewModel model(calls(), clock);
  model.appear();
  // 499 ms and then 1 ms more pin the delay to exactly 500 ms.
  advance(499ms);
  EXPECT_FALSE(model.isEmailFieldFocused());
  advance(1ms);
  EXPECT_TRUE(model.isEmailFieldFocused());
  model.setEmailFieldFocused(false);
  model.appear();
  advance(300ms);
  model.disappear();
  // 800 ms have passed since the second appearance, well beyond its 500 ms, so the wait was
  // dropped and not just late.
  advance(500ms);
  EXPECT_FALSE(model.isEmailFieldFocused());
}

TEST_F(EditEmailScreens, OKDismissesTheErrorFocusesTheFieldAndTheClosingDismissesAgain) {
  // The error is in the state before the view model exists, so the alert has to open without a
  // change to react to.
  shared.set(EditEmailUiState{.currentEmail = "ada@example.test", .email = "ada@example.test",
                              .errorMessage = "Enter a different email address."});
  EditEmailViewModel model(calls(), clock);
  QmlView view;
  auto* root = load(view, "EditEmailView { anchors.fill: parent; viewModel: root.model }", &model);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  auto* alert = root->findChild<QObject*>("editEmailErrorAlert");
  ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
  EXPECT_EQ(findItem(view.window(), "errorAlertTitle")->property("text").toString(), QStringLiteral("Error"));
  EXPECT_EQ(findItem(view.window(), "errorAlertMessage")->property("text").toString(),
            QStringLiteral("Enter a different email address."));
  log.clear();
  QMetaObject::invokeMethod(findItem(view.window(), "errorAlertButton0"), "action");
  // One entry comes from the button's action and one from the alert closing as a result, so
  // dismissError must bear a second call.
  EXPECT_EQ(log, (std::vector<std::string>{"dismissError", "dismissError"}));
  EXPECT_TRUE(model.isEmailFieldFocused());
}

TEST_F(EditEmailScreens, TheConfirmationNamesTheEditedAddressUnchangedConfirmsOnceAndOffersNoBackWhileSaving) {
  EditEmailViewModel edit(calls(), clock);
  // Capitals and the plus part would show up any lower-casing or trimming on the way to the second
  // screen.
  edit.setEmail("Very.Long.Name+settings@Example.Test");
  EmailChangeConfirmationViewModel confirmation(calls());
  QmlView view;
  auto* root = load(view, "EmailChangeConfirmationView { anchors.fill: parent; viewModel: root.model }", &confirmation);
  ASSERT_NE(root, nullptr);
  auto* address = findItem(root, "emailChangeConfirmationAddress");
  EXPECT_EQ(address->property("text").toString(), QStringLiteral("Very.Long.Name+settings@Example.Test"));
  log.clear();
  QMetaObject::invokeMethod(findItem(root, "emailChangeConfirmButton"), "action");
  EXPECT_EQ(log, std::vector<std::string>{"confirmEmailChange"});
  shared.set(EditEmailUiState{.email = "Very.Long.Name+settings@Example.Test", .isSaving = true});
  ASSERT_TRUE(waitUntil([&] { return confirmation.isSaving(); }));
  EXPECT_TRUE(findItem(root, "emailChangeConfirmButton")->property("isDisabled").toBool());
  EXPECT_TRUE(findItem(root, "emailChangeConfirmButton")->property("isLoading").toBool());
  // "Back" is out of the way while it saves, and back once it no longer does.
  QQuickItem* back = findItem(root, "heroBackButton");
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->isVisible() || back->isEnabled()) << "Back is offered while the change is saved";
  shared.set(EditEmailUiState{.email = "Very.Long.Name+settings@Example.Test"});
  ASSERT_TRUE(waitUntil([&] { return !confirmation.isSaving(); }));
  EXPECT_TRUE(back->isVisible() && back->isEnabled());
}

}  // namespace
}  // namespace vorla::app::edit_email_views_test
