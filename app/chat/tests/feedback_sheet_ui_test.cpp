// The feedback sheet and its view model over a shared feedback view model that reaches no
// backend: the view model's seed and derived values, the reason table, both modes of the sheet,
// the submission watch with its toast, the error alert and the delayed focus.

#include <gtest/gtest.h>

#include <QAccessible>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <variant>

#include "app/chat/feedback_sheet_view_model.hpp"
#include "app/chat/sheet_focus_delay.hpp"
#include "app/chat/tests/feedback_stand_ins.hpp"
#include "app/shell/mac_text_size.hpp"
#include "lumar-ui/lumar_kit.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/model/presentation/toasts.hpp"

namespace vorla::app::chat::feedback_sheet_ui_test {
namespace {

using namespace std::chrono_literals;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::nextMainTurns;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using sharedviewmodel::FeedbackUiState;
using Editing = sharedviewmodel::feedback_ui_state::Editing;
using Submitted = sharedviewmodel::feedback_ui_state::Submitted;

const Editing* formOf(const FeedbackUiState& state) { return std::get_if<Editing>(&state); }

model::ResponseReportContext reply() { return {"conversation-1", "reply-1", "Question?", "Answer."}; }

class FeedbackSheetViewModelThreads : public ::testing::Test {
 protected:
  ~FeedbackSheetViewModelThreads() override {
    viewModel.reset();
    stand.shared.reset();
  }
  // Waits for the view model's mirror (not the shared state) to hold.
  bool mirrors(const std::function<bool(const FeedbackUiState&)>& done) {
    return waitUntil([&] { return done(viewModel->uiState()); });
  }

  testing::StandInFeedback stand;
  model::ToastManager toasts;
  std::unique_ptr<FeedbackSheetViewModel> viewModel;
};

TEST_F(FeedbackSheetViewModelThreads, StartsFromTheSharedStateBeforeAnyDeliveryThenFollowsIt) {
  stand.account->signIn();
  stand.shared->openResponseReport(reply());
  // Once the shared view model's own work on the form (the sign-in, the diagnostics) is done.
  ASSERT_TRUE(waitUntil([&] {
    const FeedbackUiState state = stand.shared->uiState().value();
    const Editing* form = formOf(state);
    return form && form->isSignedIn && !form->metadata.empty();
  }));
  stand.shared->setDescription("late");
  const FeedbackUiState current = stand.shared->uiState().value();
  viewModel = std::make_unique<FeedbackSheetViewModel>(stand.shared, &toasts);
  EXPECT_EQ(viewModel->uiState(), current);
  EXPECT_EQ(viewModel->form().value("descriptionText").toString(), "late");
  EXPECT_TRUE(viewModel->form().value("isResponseReport").toBool());

  stand.shared->setDescription("later");
  ASSERT_TRUE(mirrors([](const FeedbackUiState& s) { return formOf(s) && formOf(s)->descriptionText == "later"; }));
}

TEST_F(FeedbackSheetViewModelThreads, DerivedValuesComeFromTheFormAndAreNoneWhileSubmitted) {
  viewModel = std::make_unique<FeedbackSheetViewModel>(stand.shared, &toasts);
  stand.shared->openResponseReport(reply());
  // Signed out: the sign-in message, and no reason yet.
  ASSERT_TRUE(mirrors([](const FeedbackUiState& s) { return formOf(s) && formOf(s)->isResponseReport; }));
  EXPECT_EQ(viewModel->signInMessage(), std::string(sharedviewmodel::FeedbackSharedViewModel::SIGN_IN_MESSAGE));
  EXPECT_EQ(viewModel->selectedReason(), std::nullopt);
  EXPECT_TRUE(viewModel->property("selectedReason").isNull());

  stand.account->signIn();
  stand.shared->setReason(model::ResponseReportReason::OUTDATED);
  ASSERT_TRUE(mirrors([](const FeedbackUiState& s) { return formOf(s) && formOf(s)->canSubmit(); }));
  stand.repo->script(vorla::chat::feedback_submit_result::Failure{"Couldn’t reach the server. Please try again."});
  stand.shared->submit();
  ASSERT_TRUE(mirrors([](const FeedbackUiState& s) { return formOf(s) && formOf(s)->submissionError; }));
  EXPECT_EQ(viewModel->submissionError(), "Couldn’t reach the server. Please try again.");
  EXPECT_EQ(viewModel->property("submissionError").toString(), "Couldn’t reach the server. Please try again.");
  EXPECT_EQ(viewModel->signInMessage(), std::nullopt);
  EXPECT_EQ(viewModel->selectedReason(), FeedbackReason::outdated);
  EXPECT_EQ(viewModel->property("selectedReason").toInt(), 2);
  EXPECT_TRUE(viewModel->form().value("canSubmit").toBool());

  // A Submitted state arriving after a form with every derived value present.
  stand.shared->dismissSubmissionError();
  stand.account->signOut();
  ASSERT_TRUE(mirrors([](const FeedbackUiState& s) { return formOf(s) && !formOf(s)->isSignedIn; }));
  ASSERT_TRUE(viewModel->signInMessage().has_value());
  stand.account->signIn();
  ASSERT_TRUE(mirrors([](const FeedbackUiState& s) { return formOf(s) && formOf(s)->isSignedIn; }));
  stand.shared->submit();
  ASSERT_TRUE(mirrors([](const FeedbackUiState& s) { return std::holds_alternative<Submitted>(s); }));
  EXPECT_TRUE(viewModel->isSubmitted());
  EXPECT_EQ(viewModel->selectedReason(), std::nullopt);
  EXPECT_EQ(viewModel->signInMessage(), std::nullopt);
  EXPECT_EQ(viewModel->submissionError(), std::nullopt);
  for (const char* name : {"selectedReason", "signInMessage", "submissionError"}) {
    EXPECT_TRUE(viewModel->property(name).isNull()) << name;
  }
  // The form reads as an empty one: nothing to send, nothing in flight.
  const QVariantMap form = viewModel->form();
  EXPECT_FALSE(form.value("canSubmit").toBool());
  EXPECT_FALSE(form.value("isSubmitting").toBool());
  EXPECT_FALSE(form.value("isResponseReport").toBool());
  EXPECT_EQ(form.value("descriptionText").toString(), "");
}

// The sheet's alert reads the error at once after its OK: the shared state's clear comes
// through a queue, and an alert that still read the error then would open again over the text.
TEST_F(FeedbackSheetViewModelThreads, AnErrorTheUserDismissedIsNoneAtOnceAndASecondFailureShowsItAgain) {
  viewModel = std::make_unique<FeedbackSheetViewModel>(stand.shared, &toasts);
  stand.account->signIn();
  stand.shared->openResponseReport(reply());
  stand.shared->setReason(model::ResponseReportReason::OUTDATED);
  ASSERT_TRUE(mirrors([](const FeedbackUiState& s) { return formOf(s) && formOf(s)->canSubmit(); }));
  const std::string error = "Couldn’t reach the server. Please try again.";
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    stand.repo->script(vorla::chat::feedback_submit_result::Failure{error});
    stand.shared->submit();
    ASSERT_TRUE(mirrors([](const FeedbackUiState& s) { return formOf(s) && formOf(s)->submissionError; }));
    EXPECT_EQ(viewModel->submissionError(), error);

    viewModel->dismissSubmissionError();
    // Before the shared state's clear is delivered.
    ASSERT_TRUE(formOf(viewModel->uiState())->submissionError.has_value());
    EXPECT_EQ(viewModel->submissionError(), std::nullopt);
    EXPECT_TRUE(viewModel->property("submissionError").isNull());
    ASSERT_TRUE(mirrors([](const FeedbackUiState& s) { return formOf(s) && !formOf(s)->submissionError; }));
    EXPECT_EQ(viewModel->submissionError(), std::nullopt);
  }
}

TEST_F(FeedbackSheetViewModelThreads, AReplyToReportArrivesAsItsValueOrAsTheChatStatesQmlForm) {
  stand.account->signIn();
  model::ResponseReportContext context = reply();
  context.rating = model::HumanRatingValue::UP;
  context.generationTraceJsonl = "{}\n";
  context.generationMetadata = model::GenerationMetadata{};
  context.generationMetadata->modelDisplayName = "Model A";
  context.generationMetadata->usedTools = {"web_search"};
  context.generationMetadata->outputTokens = 12;
  context.generationMetadata->tokensPerSecond = 41.5;
  context.generationMetadata->generatedAt = 1766275200000;
  context.generationMetadata->finishReason = model::GenerationFinishReason::MAX_TOKENS;
  viewModel = std::make_unique<FeedbackSheetViewModel>(stand.shared, &toasts);
  const std::pair<const char*, QVariant> forms[] = {{"value", QVariant::fromValue(context)},
                                                    {"qml", platform::toQml(context)}};
  int sent = 0;
  for (const auto& [name, form] : forms) {
    SCOPED_TRACE(name);
    stand.shared->open(std::nullopt);
    viewModel->openResponseReport(form);
    ASSERT_TRUE(formOf(stand.shared->uiState().value())->isResponseReport);
    stand.shared->setReason(model::ResponseReportReason::INCORRECT);
    ASSERT_TRUE(waitUntil([&] { return formOf(stand.shared->uiState().value())->canSubmit(); }));
    stand.shared->submit();
    ++sent;
    ASSERT_TRUE(waitUntil([&] { return stand.repo->submissions().size() == static_cast<std::size_t>(sent); }));
    EXPECT_EQ(stand.repo->reportedReply(), context);
  }
  // Anything else opens nothing.
  stand.shared->open(std::nullopt);
  for (const QVariant& other : {QVariant(), QVariant(QStringLiteral("reply-1")), QVariant(QVariantMap{{"prompt", "Q"}})}) {
    viewModel->openResponseReport(other);
    EXPECT_FALSE(formOf(stand.shared->uiState().value())->isResponseReport);
  }
}

TEST_F(FeedbackSheetViewModelThreads, TheReasonTableMapsEachPlaceToItsSharedEntryAndBack) {
  struct Row {
    int index;
    model::ResponseReportReason shared;
    const char* id;
    const char* title;
  };
  const Row rows[] = {
      {0, model::ResponseReportReason::INCORRECT, "incorrect", "Incorrect"},
      {1, model::ResponseReportReason::DID_NOT_FOLLOW_REQUEST, "did_not_follow_request", "Didn’t follow request"},
      {2, model::ResponseReportReason::OUTDATED, "outdated", "Outdated"},
      {3, model::ResponseReportReason::OTHER, "other", "Other"},
  };
  viewModel = std::make_unique<FeedbackSheetViewModel>(stand.shared, &toasts);
  stand.shared->openResponseReport(reply());
  const QVariantList reasons = viewModel->feedbackReasons();
  ASSERT_EQ(reasons.size(), 4);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    ASSERT_EQ(feedbackReasonAt(row.index), static_cast<FeedbackReason>(row.index));
    EXPECT_EQ(sharedReasonOf(*feedbackReasonAt(row.index)), row.shared);
    EXPECT_EQ(feedbackReasonOf(row.shared), static_cast<FeedbackReason>(row.index));
    EXPECT_EQ(model::id(row.shared), row.id);
    EXPECT_EQ(reasons[row.index].toMap().value("index").toInt(), row.index);
    EXPECT_EQ(reasons[row.index].toMap().value("title").toString(), QString::fromUtf8(row.title));

    viewModel->setReason(row.index);
    EXPECT_EQ(formOf(stand.shared->uiState().value())->selectedReason, row.shared);
    ASSERT_TRUE(mirrors([&](const FeedbackUiState&) { return viewModel->selectedReason() == feedbackReasonAt(row.index); }));
  }
  // Outside the table nothing is chosen.
  for (int outside : {-1, 4}) {
    EXPECT_EQ(feedbackReasonAt(outside), std::nullopt);
    viewModel->setReason(outside);
    EXPECT_EQ(formOf(stand.shared->uiState().value())->selectedReason, model::ResponseReportReason::OTHER);
  }
}

constexpr const char* kSheetHarness = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat
Item {
  id: root
  width: 600; height: 900
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
  property FeedbackSheetViewModel viewModel: null
  property var context: null
  property var conversation: null
  property bool shown: false
  property int dismissals: 0
  readonly property var sheet: loader.item
  QtObject {
    id: presenter
    function dismiss() { root.dismissals += 1 }
  }
  Component.onCompleted: root.Environment.named.dismiss = presenter
  Loader {
    id: loader
    active: root.shown
    sourceComponent: FeedbackSheet {
      viewModel: root.viewModel
      responseReportContext: root.context
      conversation: root.conversation
    }
  }
}
)";

class FeedbackSheetThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    (void)lumar::ui::dismissEnvironmentKey();
    SheetFocusDelay::setClockForTesting(clock);
    stand.account->signIn();
    viewModel = std::make_unique<FeedbackSheetViewModel>(stand.shared, &toasts);
    ASSERT_TRUE(view.loadText(kSheetHarness, {{"viewModel", QVariant::fromValue(viewModel.get())}}))
        << view.errors().toStdString();
  }
  void TearDown() override {
    SheetFocusDelay::setClockForTesting(nullptr);
    platform::Container::resetGlobalForTesting();
  }
  ~FeedbackSheetThreads() override {
    stand.repo->release();
    view.root()->setProperty("shown", false);
    viewModel.reset();
    stand.shared.reset();
  }

  // Shows the sheet for a reply (or for general feedback) and waits for the form it opens.
  void present(bool forReply, QVariant conversation = {}) {
    // As the chat state gives it.
    view.root()->setProperty("context", forReply ? platform::toQml(reply()) : QVariant());
    view.root()->setProperty("conversation", conversation);
    view.root()->setProperty("shown", true);
    ASSERT_NE(sheet(), nullptr);
    // The form this sheet opened, with its diagnostics, and not the one a sheet before left.
    const bool forConversation = conversation.isValid();
    ASSERT_TRUE(waitUntil([&] {
      const Editing* form = formOf(viewModel->uiState());
      return form != nullptr && form->isResponseReport == forReply && form->hasConversation == forConversation &&
             !form->metadata.empty() && viewModel->uiState() == stand.shared->uiState().value();
    }));
    nextMainTurns();
  }
  QQuickItem* sheet() const { return qobject_cast<QQuickItem*>(view.root()->property("sheet").value<QObject*>()); }
  QQuickItem* item(const char* name) const { return findItem(sheet(), QString::fromLatin1(name)); }
  QString textOf(const char* name) const { return item(name)->property("text").toString(); }
  QString title() const { return textOf("navigationTitle"); }
  QQuickItem* sendButton() const { return item("feedbackSend"); }
  bool canSend() const { return !sendButton()->property("isDisabled").toBool(); }
  int dismissals() const { return view.root()->property("dismissals").toInt(); }
  QQuickItem* textArea() const { return findItem(item("feedbackTextInput"), QStringLiteral("composerTextArea")); }
  std::optional<std::string> toast() const {
    const auto notice = toasts.toastState().value();
    if (!notice) return std::nullopt;
    return notice->content().message + " " + notice->content().icon;
  }
  void type(const QString& text) {
    textArea()->forceActiveFocus();
    for (const QChar c : text) QTest::keyClick(view.window(), c.toLatin1());
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  testing::StandInFeedback stand;
  model::ToastManager toasts;
  std::unique_ptr<FeedbackSheetViewModel> viewModel;
  QmlView view;
};

TEST_F(FeedbackSheetThreads, AReportNeedsAReasonAndKeepsTheChosenChipWhenClickedAgain) {
  present(true);
  EXPECT_EQ(title(), "Report response");
  EXPECT_EQ(sendButton()->property("title").toString(), "Send report");
  EXPECT_FALSE(canSend());
  EXPECT_TRUE(item("feedbackReportForm")->isVisible());
  EXPECT_FALSE(item("feedbackGeneralForm")->isVisible());
  EXPECT_EQ(textOf("feedbackReasonHeading"), "What went wrong?");
  const char* titles[] = {"Incorrect", "Didn’t follow request", "Outdated", "Other"};
  for (int index = 0; index < 4; ++index) {
    QQuickItem* chip = item(("feedbackReason" + std::to_string(index)).c_str());
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->property("text").toString(), QString::fromUtf8(titles[index]));
    EXPECT_FALSE(chip->property("isSelected").toBool());
  }

  QQuickItem* chip = item("feedbackReason1");
  click(chip);
  ASSERT_TRUE(waitUntil([&] { return chip->property("isSelected").toBool(); }));
  EXPECT_EQ(formOf(stand.shared->uiState().value())->selectedReason, model::ResponseReportReason::DID_NOT_FOLLOW_REQUEST);
  EXPECT_TRUE(canSend());
  click(chip);
  nextMainTurns();
  EXPECT_TRUE(chip->property("isSelected").toBool());
  EXPECT_TRUE(canSend());

  // The note is optional and goes with the report.
  type("Off by one");
  ASSERT_TRUE(waitUntil([&] { return formOf(viewModel->uiState())->descriptionText == "Off by one"; }));
  click(sendButton());
  ASSERT_TRUE(waitUntil([&] { return dismissals() == 1; }));
  EXPECT_EQ(stand.repo->submissions(), std::vector<std::string>{"report did_not_follow_request Off by one"});
  EXPECT_EQ(toast(), "Report sent check_circle");
}

TEST_F(FeedbackSheetThreads, GeneralFeedbackNeedsADescriptionAndOffersTheConversationOnlyWithOne) {
  present(false);
  EXPECT_EQ(title(), "Send feedback");
  EXPECT_EQ(sendButton()->property("title").toString(), "Send");
  EXPECT_TRUE(item("feedbackGeneralForm")->isVisible());
  EXPECT_FALSE(item("feedbackReportForm")->isVisible());
  EXPECT_EQ(item("feedbackEmail")->property("placeholder").toString(), "Email");
  EXPECT_FALSE(item("feedbackIncludeConversation")->isVisible());
  EXPECT_FALSE(item("feedbackSignInMessage")->isVisible());

  // The diagnostics rows, collapsed until asked for.
  QQuickItem* disclosure = item("feedbackMetadata");
  EXPECT_TRUE(disclosure->isVisible());
  EXPECT_EQ(item("feedbackMetadataLabel"), nullptr);
  click(item("disclosureHeader"));
  ASSERT_TRUE(waitUntil([&] { return item("feedbackMetadataValue") != nullptr; }));
  EXPECT_TRUE(sheet()->property("showsMetadata").toBool());
  EXPECT_EQ(textOf("feedbackMetadataLabel"), "Platform");
  EXPECT_EQ(textOf("feedbackMetadataValue"), "Linux");

  type("   ");
  ASSERT_TRUE(waitUntil([&] { return formOf(viewModel->uiState())->descriptionText == "   "; }));
  EXPECT_FALSE(canSend());
  type("Dark mode");
  ASSERT_TRUE(waitUntil([&] { return canSend(); }));

  stand.account->signOut();
  ASSERT_TRUE(waitUntil([&] { return item("feedbackSignInMessage")->isVisible(); }));
  EXPECT_EQ(textOf("feedbackSignInMessage"), "Sign in from Settings to send feedback.");
  EXPECT_FALSE(canSend());

  // Opened for a conversation, the toggle offers to include it.
  view.root()->setProperty("shown", false);
  present(false, QStringLiteral("conversation-1"));
  QQuickItem* include = item("feedbackIncludeConversation");
  ASSERT_TRUE(include->isVisible());
  EXPECT_EQ(findItem(include, "toggleRowTitle")->property("text").toString(), "Include this conversation");
  click(findItem(include, "toggleKitSwitch"));
  ASSERT_TRUE(waitUntil([&] { return formOf(viewModel->uiState())->includeConversation; }));

  // "Close" dismisses the sheet and leaves the form as it is; nothing is sent.
  QQuickItem* close = item("modalHeaderBack");
  EXPECT_EQ(close->property("title").toString(), "Close");
  click(close);
  ASSERT_TRUE(waitUntil([&] { return dismissals() == 1; }));
  EXPECT_TRUE(formOf(stand.shared->uiState().value())->includeConversation);
  EXPECT_TRUE(stand.repo->submissions().empty());
  EXPECT_EQ(toast(), std::nullopt);
}

TEST_F(FeedbackSheetThreads, ASubmittedStateLeftOverIsIgnoredAndANewOneToastsAndDismisses) {
  stand.shared->open(std::nullopt);
  stand.shared->setDescription("Earlier");
  stand.shared->submit();
  ASSERT_TRUE(waitUntil([&] { return viewModel->isSubmitted(); }));
  // A new sheet with a view model of its own, made while that state stands: its first delivery
  // (the state it found) is still on its way when the sheet opens the form.
  view.root()->setProperty("viewModel", QVariant::fromValue<QObject*>(nullptr));
  viewModel = std::make_unique<FeedbackSheetViewModel>(stand.shared, &toasts);
  ASSERT_TRUE(viewModel->isSubmitted());
  view.root()->setProperty("viewModel", QVariant::fromValue(viewModel.get()));

  present(true);
  EXPECT_EQ(dismissals(), 0);
  EXPECT_EQ(toast(), std::nullopt);
  EXPECT_EQ(title(), "Report response");

  click(item("feedbackReason3"));
  ASSERT_TRUE(waitUntil([&] { return canSend(); }));
  click(sendButton());
  ASSERT_TRUE(waitUntil([&] { return dismissals() == 1; }));
  // The toast follows the sheet's input; the form reads as a general one while Submitted.
  EXPECT_EQ(toast(), "Report sent check_circle");
  EXPECT_EQ(sendButton()->property("title").toString(), "Send");
  EXPECT_FALSE(canSend());
  EXPECT_FALSE(sendButton()->property("isLoading").toBool());
  // Going back to a form does nothing.
  stand.shared->open(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !viewModel->isSubmitted(); }));
  nextMainTurns();
  EXPECT_EQ(dismissals(), 1);
}

TEST_F(FeedbackSheetThreads, AFailedSendShowsItsErrorWhoseOKClearsItThenFocusesTheText) {
  stand.repo->script(vorla::chat::feedback_submit_result::Failure{"Couldn’t reach the server. Please try again."});
  present(false);
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  type("Crash on start");
  ASSERT_TRUE(waitUntil([&] { return canSend(); }));
  // While it is under way, the button shows it and takes no second press.
  stand.repo->hold();
  click(sendButton());
  ASSERT_TRUE(waitUntil([&] { return sendButton()->property("isLoading").toBool(); }));
  EXPECT_FALSE(canSend());
  stand.repo->release();
  QQuickItem* alert = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    alert = findItem(view.window()->contentItem(), QStringLiteral("errorAlertOK"));
    return alert != nullptr && alert->isVisible();
  }));
  EXPECT_EQ(findItem(view.window()->contentItem(), QStringLiteral("errorAlertTitle"))->property("text").toString(),
            "Couldn’t send feedback");
  EXPECT_EQ(findItem(view.window()->contentItem(), QStringLiteral("errorAlertMessage"))->property("text").toString(),
            "Couldn’t reach the server. Please try again.");
  // The alert took the focus; the text reports its loss a main turn later.
  EXPECT_FALSE(textArea()->hasActiveFocus());
  ASSERT_TRUE(waitUntil([&] { return !sheet()->property("descriptionFocused").toBool(); }));

  click(alert);
  ASSERT_TRUE(waitUntil([&] { return !formOf(stand.shared->uiState().value())->submissionError; }));
  EXPECT_TRUE(sheet()->property("descriptionFocused").toBool());
  ASSERT_TRUE(waitUntil([&] { return textArea()->hasActiveFocus(); }));
  EXPECT_EQ(dismissals(), 0);
  EXPECT_EQ(toast(), std::nullopt);
}

TEST_F(FeedbackSheetThreads, WithoutAViewModelTheSheetMakesOneOverTheProcesssSharedOne) {
  platform::Container::resetGlobalForTesting();
  auto module = platform::Module::create();
  module->single<sharedviewmodel::FeedbackSharedViewModel>(
      [this](platform::Container&) -> std::shared_ptr<sharedviewmodel::FeedbackSharedViewModel> { return stand.shared; });
  platform::Container::startGlobal({module});
  view.root()->setProperty("viewModel", QVariant::fromValue<QObject*>(nullptr));
  view.root()->setProperty("context", platform::toQml(reply()));
  view.root()->setProperty("shown", true);
  ASSERT_NE(sheet(), nullptr);
  auto* made = qobject_cast<FeedbackSheetViewModel*>(sheet()->property("viewModel").value<QObject*>());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->sharedViewModel(), stand.shared);
  EXPECT_TRUE(formOf(stand.shared->uiState().value())->isResponseReport);
  ASSERT_TRUE(waitUntil([&] { return made->form().value("isResponseReport").toBool(); }));
  EXPECT_EQ(title(), "Report response");
  view.root()->setProperty("shown", false);
}

TEST_F(FeedbackSheetThreads, TheTextTakesTheFocusHalfASecondAfterTheSheetAppears) {
  present(true);
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  clock->advanceBy(499ms);
  nextMainTurns();
  EXPECT_FALSE(sheet()->property("descriptionFocused").toBool());
  clock->advanceBy(1ms);
  nextMainTurns();
  EXPECT_TRUE(sheet()->property("descriptionFocused").toBool());
  ASSERT_TRUE(waitUntil([&] { return textArea()->hasActiveFocus(); }));
  // Leaving the text reports back.
  item("feedbackReason0")->forceActiveFocus();
  ASSERT_TRUE(waitUntil([&] { return !sheet()->property("descriptionFocused").toBool(); }));
}

// The text a reader meets as the sheet gives it the keyboard is named by the heading above it, in
// both modes (it was named by its placeholder: "Tell us what went wrong, or what you’d like to
// see.", "Anything else we should know?").
TEST_F(FeedbackSheetThreads, TheTextIsNamedByItsHeadingNotItsPlaceholder) {
  struct Row {
    const char* name;
    bool forReply;
    QString heading;
  };
  for (const Row& row : {Row{"GeneralFeedback", false, QStringLiteral("What happened?")},
                         Row{"AReplysReport", true, QStringLiteral("Add a note (optional)")}}) {
    SCOPED_TRACE(row.name);
    view.root()->setProperty("shown", false);
    present(row.forReply);
    ASSERT_TRUE(platform::uitest::activate(view.window()));
    clock->advanceBy(500ms);
    ASSERT_TRUE(waitUntil([&] { return textArea() != nullptr && textArea()->hasActiveFocus(); }));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(textArea());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::EditableText);
    EXPECT_EQ(face->text(QAccessible::Name), row.heading);
  }
}


// The draft the sheet shows again as it opens once more for the same form has its caret after it,
// in both modes, as a text field given back its text has on this desktop: the next key goes on from
// the end (the caret was before the text, and a key typed went in front of the draft).
TEST_F(FeedbackSheetThreads, ADraftShownAgainHasItsCaretAtItsEnd) {
  for (const auto& [name, forReply] : {std::pair{"GeneralFeedback", false}, std::pair{"AReplysReport", true}}) {
    SCOPED_TRACE(name);
    view.root()->setProperty("shown", false);
    present(forReply);
    ASSERT_TRUE(platform::uitest::activate(view.window()));
    type("Crash on send");
    ASSERT_TRUE(waitUntil([&] { return formOf(viewModel->uiState())->descriptionText == "Crash on send"; }));
    view.root()->setProperty("shown", false);
    present(forReply);
    ASSERT_TRUE(waitUntil([&] { return textArea() != nullptr && textArea()->property("text").toString() == "Crash on send"; }));
    nextMainTurns();
    EXPECT_EQ(textArea()->property("cursorPosition").toInt(), 13);
    EXPECT_EQ(textArea()->property("selectedText").toString().toStdString(), "");
    type(" twice");
    EXPECT_TRUE(waitUntil([&] { return formOf(viewModel->uiState())->descriptionText == "Crash on send twice"; }))
        << "the draft became \"" << formOf(viewModel->uiState())->descriptionText << "\"";
  }
}

// The general form opened from the keys over a page in a modal sheet, as Settings shows it: a
// reader hears one focus, the text under "What happened?", the sheet's first focus. (It heard
// "Close", the sheet's first stop, then the text half a second later as the form gave it the
// focus.) The form is made before the reader listens: Qt 6.4 loses the QML data a switch makes
// for itself as it is made while a reader listens.
TEST_F(FeedbackSheetThreads, OpenedFromTheKeysInASheetOnlyItsTextIsHeard) {
  platform::FocusLanding::install();
  platform::PopupPointerRule::install();
  QmlView sheetView;
  ASSERT_TRUE(sheetView.loadText(R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat
Item {
  id: root
  width: 700; height: 900
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
  property FeedbackSheetViewModel viewModel: null
  QtObject {
    id: presenter
    function dismiss() { sheet.close() }
  }
  Button { objectName: "sendFeedback"; text: "Send feedback"; onClicked: sheet.open() }
  Popup {
    id: sheet
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    contentItem: Item {
      id: holder
      implicitWidth: form.implicitWidth
      implicitHeight: form.implicitHeight
      Component.onCompleted: holder.Environment.named.dismiss = presenter
      Loader {
        id: form
        sourceComponent: FeedbackSheet { viewModel: root.viewModel }
      }
    }
  }
}
)",
                                 {{"viewModel", QVariant::fromValue(viewModel.get())}}))
      << sheetView.errors().toStdString();
  ASSERT_TRUE(platform::uitest::activate(sheetView.window()));
  platform::FocusChain::install(sheetView.window());
  QQuickItem* opener = findItem(sheetView.root(), "sendFeedback");
  ASSERT_NE(opener, nullptr);
  opener->forceActiveFocus(Qt::TabFocusReason);
  platform::uitest::ScreenReader reader;
  QTest::keyClick(sheetView.window(), Qt::Key_Space);
  const auto heard = [&] {
    std::string out;
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) out += platform::uitest::describe(move) + "; ";
    return out;
  };
  // The sheet's first focus heard, then the form's own half a second.
  ASSERT_TRUE(waitUntil([&] { return !reader.focusMoves().empty(); })) << "nothing heard";
  clock->advanceBy(500ms);
  QQuickItem* text = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* top = sheetView.window()->contentItem();
    while (top->parentItem() != nullptr) top = top->parentItem();
    QQuickItem* input = findItem(top, "feedbackTextInput");
    text = input != nullptr ? findItem(input, "composerTextArea") : nullptr;
    return text != nullptr && text->hasActiveFocus() && reader.focusMoves().back().object == text;
  })) << heard();
  nextMainTurns();
  ASSERT_EQ(reader.focusMoves().size(), 1u) << heard();
  EXPECT_EQ(reader.focusMoves().front().focused.name, QStringLiteral("What happened?")) << heard();
}

}  // namespace
}  // namespace vorla::app::chat::feedback_sheet_ui_test
