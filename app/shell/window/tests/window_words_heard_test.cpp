// The words a person reads on each screen reach a screen reader: every visible text of the screen
// is an object of its accessible tree that says it (a label, or a heading for a title), or its
// words are said by a control or row that holds it (a button named by its title, a row named by
// its words). Walked from the window down, as the desktop's accessibility bus serves the tree.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include <string>

#include "app/shell/mac_text_size.hpp"
#include "app/shell/window/tests/window_screen_rows.hpp"
#include "platform/qt/quick/shown_accessibility.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::window_words_heard_test {
namespace {

using platform::uitest::QmlView;

struct Screen {
  const char* name;
  // The screen, inside an item of the window's size.
  const char* qml;
  // An item the screen shows a moment after it loads (an alert opening, say): the walk waits for it.
  const char* shows = nullptr;
};

class WordsHeard : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    platform::ShownAccessibility::install();
  }
};

TEST_P(WordsHeard, EveryTextShownIsSaidToAReader) {
  const Screen& screen = GetParam();
  platform::uitest::ScreenReader reader;
  QmlView view;
  ASSERT_TRUE(window_screen_rows::loadScreen(view, screen.qml, screen.shows));
  for (const std::string& unreached : platform::uitest::wordsNoReaderReaches(view.window())) {
    ADD_FAILURE() << "shown, never said: " << unreached;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WordsHeard,
    ::testing::Values(
        // Onboarding and sign-in.
        Screen{"Story", R"(OnboardingStoryView { })"},
        Screen{"StoryLastPage", R"(OnboardingStoryView { resumePage: 4 })"},
        Screen{"TermsAndPrivacy", R"(LegalAcknowledgmentView { })"},
        Screen{"PreferredName", R"(PreferredNameContent { anchors.fill: parent; isSignup: true })"},
        Screen{"CodeError", R"(CodeEntryFeedback { width: 300; error: "That code didn\u2019t work." })"},
        Screen{"PinEntry", R"(PinEntryScreen { anchors.fill: parent })"},
        Screen{"PersonalReset", R"(PersonalResetScreen { anchors.fill: parent })"},
        Screen{"NoRecovery", R"(NoRecoveryScreen { anchors.fill: parent })"},
        Screen{"AccountSetupError", R"(AccountSetupErrorPage { anchors.fill: parent; message: "Vorla couldn\u2019t reach its service." })"},
        // The family and its invite.
        Screen{"InviteSomeone", R"(FillsSheetBackground { InviteEmailScreen { anchors.fill: parent } })"},
        Screen{"InviteSomeoneWithError", R"(FillsSheetBackground { InviteEmailScreen { anchors.fill: parent; state: ({ error: "That address doesn\u2019t look right." }) } })"},
        Screen{"InviteShare", R"(InviteShareScreen { anchors.fill: parent; email: "ana@family.example"; link: "https://vorla.example.test/join#k" })"},
        Screen{"InviteSent", R"(InviteSentScreen { anchors.fill: parent; share: ({ kind: "share", email: "ana@family.example", link: "https://vorla.example.test/join#k", emailStatus: "sent" }) })"},
        Screen{"FamilyStep", R"(FamilyStepScreen { anchors.fill: parent })"},
        Screen{"JoinInstead", R"(JoinInsteadScreen { anchors.fill: parent })"},
        Screen{"JoinInvitation", R"(JoinInvitationScreen { anchors.fill: parent })"},
        Screen{"HeldFamily", R"(HeldFamilyCardView { width: 600 })"},
        Screen{"LeaveFamily", R"(LeaveFamilyContent { anchors.fill: parent })"},
        // Settings.
        Screen{"PinAttention", R"(PinAttentionCard { width: 600 })"},
        Screen{"PushPermission", R"(PushPermissionContent { anchors.fill: parent })"},
        // Alerts and toasts.
        Screen{"Alert", R"(ErrorAlert { objectName: "alert"; title: "Couldn\u2019t save"; text: "Vorla couldn\u2019t save the note." })",
               "errorAlertMessage"},
        Screen{"Toast", R"(LumarToast { width: 400; message: "Conversation deleted"; icon: "ic_x"; actionTitle: "Undo"; action: () => {} })"},
        // Chats and the home.
        Screen{"NoMatches", R"(MacSearchStatusRow { width: 300; query: "tides" })"},
        Screen{"NoChatsYet", R"(ChatListEmptyHistory { width: 300; height: 400 })"},
        Screen{"FeedEmpty", R"(FeedEmptyState { width: 600 })"},
        Screen{"Greeting", R"(GreetingView { width: 600 })"},
        Screen{"ReplyActions", R"(MessageActionBar { width: 600; text: "Hello"; showsDisclaimer: true; isReported: true })"},
        Screen{"HomeFeed", R"(FixtureFeed { id: sample; sample: "feed"; chatInPanel: true }
  FeedView {
    anchors.fill: parent
    viewModel: sample.feed
    chatViewModel: ({ uiState: { threadsNeedAttention: false }, isInputFocused: false })
    ownsCloudSync: false
  })"},
        // Connectors, agents and notes.
        Screen{"CatalogEmpty", R"(MacCatalogEmptyDetail { anchors.fill: parent; icon: "ic_plug"; title: "No connector chosen"; message: "Choose a connector to see what it does." })"},
        Screen{"AgentSetup", R"(AgentSetupView { anchors.fill: parent; agent: ({ name: "Helper" }) })"},
        Screen{"CancelledEvent", R"(CancelledEventOffer { width: 600 })"},
        Screen{"Toggle", R"(VorlaToggle { width: 500; title: "Proactive"; subtitle: "Suggests notes from new mail" })"},
        Screen{"ProactiveSetting", R"(ProactiveSetting { width: 500; connector: ({ name: "Mail" }) })"},
        Screen{"AgentLinked", R"(AgentLinkDetailView { anchors.fill: parent; link: ({ title: "Helper", iconName: "ic_sparkles" }) })"},
        Screen{"Place", R"(PlaceCard { width: 400; place: ({ name: "Café Ost", address: "Oststrasse 1, Bern" }) })"},
        Screen{"Suggestion", R"(SuggestionCard {
    width: 400
    note: ({ id: "s/n", isFamily: false, isPinned: false, isNew: false, isSuggested: true, isReadOnly: false,
             sourceName: "Mail", parts: [], nextParts: [], moreOpenParts: 0, body: [], event: null, suggestion: null,
             face: { cover: { emoji: "🦷", headline: "Dentist", detail: null, color: "yellow" }, atMillis: null,
                     isAllDay: false, isEvent: false, isWritten: true, cardHeadline: "Dentist", cardLine: "Thursday at 3" } })
  })"},
        Screen{"DebugMetricsEmpty", R"(InferenceStatsEmpty { width: 400; height: 200 })"}),
    [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla::app::window_words_heard_test
