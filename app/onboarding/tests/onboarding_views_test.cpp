// The story screen and the terms screen on screen (offscreen): pages, keys through the hub, the
// drag, the accessible slider, announcements and haptics; the terms' ticks, Continue and the
// document rows. The story's state is also driven alone over a recording view.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlContext>
#include <QQmlExpression>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/mascot/tests/fake_animation_view.hpp"
#include "app/onboarding/legal_acknowledgment.hpp"
#include "app/onboarding/onboarding_story_state.hpp"
#include "app/shell/mac_announcements.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/haptics.hpp"
#include "platform/qt/testing/temporary_folder.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::onboarding_views_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// The text size is stored in the user's settings: these tests keep theirs in a folder of their own.
const bool kPrivateSettings = platform::uitest::useTemporaryFolderFor("VORLA_CONFIG_HOME", "vorla-onboarding-tests");

class CountingHaptics final : public platform::IHapticPlayer {
 public:
  void playNotification(platform::HapticNotification) override {}
  void playImpact(platform::HapticImpactFlexibility, double) override {}
  void playSelection() override { ++selections; }
  int selections = 0;
};

// Announcements and haptics heard while a test runs.
struct Listening {
  Listening() {
    MacAnnouncements::setPosterForTesting([this](MacAnnouncementAlert& alert) { heard.append(alert.text()); });
    platform::installHapticPlayer(haptics);
    OnboardingStoryState::hearFirstPageAgain();
  }
  ~Listening() {
    MacAnnouncements::setPosterForTesting(nullptr);
    platform::installHapticPlayer(nullptr);
  }
  QStringList heard;
  std::shared_ptr<CountingHaptics> haptics = std::make_shared<CountingHaptics>();
};

// What `expression` gives in the context `item` was made in (its ids in scope).
QVariant evaluate(QQuickItem* item, const char* expression) {
  QQmlExpression expr(qmlContext(item), item, QString::fromUtf8(expression));
  return expr.evaluate();
}

double drawnSize(const QFont& font) { return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0; }

// ---- The story's state over a recording view --------------------------------------------

struct StoryStateTest : ::testing::Test {
  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  QTemporaryDir folder;
  testing::FakeAnimationView* view = nullptr;
  std::unique_ptr<OnboardingStoryState> story;
  Listening listening;
  int getStarted = 0;

  void SetUp() override {
    std::ofstream(folder.path().toStdString() + "/onboarding_story.json")
        << platform::uitest::lottieJson({{"life_in", 0, 60}, {"life_loop", 60, 30}, {"to_tidy", 90, 30},
                                         {"tidy_loop", 120, 30}, {"to_chats", 150, 30}, {"chats_loop", 180, 30},
                                         {"to_host", 210, 30}},
                                        300);
    auto fake = std::make_unique<testing::FakeAnimationView>(main);
    view = fake.get();
    const std::string dir = folder.path().toStdString();
    story = std::make_unique<OnboardingStoryState>(OnboardingStoryPlayer::create(
        {std::move(fake), [dir](std::string_view name) -> std::optional<std::filesystem::path> {
           return std::filesystem::path(dir) / (std::string(name) + ".json");
         }}));
    QObject::connect(story.get(), &OnboardingStoryState::getStarted, [this] { ++getStarted; });
  }
  void toPage(int page) {
    while (story->page() < page) story->goForward();
  }
};

TEST_F(StoryStateTest, ADragScrubsTheOutgoingTransitionAndReleasesOnePageOrBack) {
  story->appear();
  toPage(2);
  view->frames.clear();
  story->dragMoved(-331, 1000);
  EXPECT_NEAR(story->drag(), 0.473, 5e-4);
  EXPECT_TRUE(story->scrubbing());
  ASSERT_EQ(view->frames.size(), 1U);
  EXPECT_NEAR(view->frames.back(), 224.19, 0.01);
  // The first layout (no width) changes nothing.
  story->dragMoved(-900, 0);
  EXPECT_NEAR(story->drag(), 0.473, 5e-4);
  // Arrows are ignored while scrubbing.
  EXPECT_FALSE(story->arrow(true));
  EXPECT_FALSE(story->arrow(false));
  story->dragEnded();
  EXPECT_EQ(story->page(), 3);
  EXPECT_EQ(story->drag(), 0);
  EXPECT_FALSE(story->scrubbing());

  // Within a third: the same page, the scrubbed transition played back.
  view->plays.clear();
  story->dragMoved(231, 1000);  // -0.33
  story->dragEnded();
  EXPECT_EQ(story->page(), 3);
  ASSERT_FALSE(view->plays.empty());
  // The full way: exactly one page.
  story->dragMoved(-5000, 1000);
  EXPECT_EQ(story->drag(), 1);
  story->dragEnded();
  EXPECT_EQ(story->page(), 4);
}

TEST_F(StoryStateTest, EdgesOfTheStoryNeitherDragNorScrubAndAReturnedFingerLoopsTheRest) {
  story->appear();
  story->dragMoved(300, 1000);  // rightwards on the first page
  EXPECT_EQ(story->drag(), 0);
  EXPECT_FALSE(story->scrubbing());
  EXPECT_TRUE(view->frames.empty());
  story->dragEnded();
  EXPECT_EQ(story->page(), 0);

  story->dragMoved(-100, 1000);
  EXPECT_TRUE(story->scrubbing());
  view->plays.clear();
  story->dragMoved(0, 1000);  // back to the start
  story->dragEnded();
  EXPECT_FALSE(story->scrubbing());
  ASSERT_EQ(view->plays.size(), 1U);
  EXPECT_EQ(view->plays[0].loop, platform::AnimationLoop::Loop);
  EXPECT_EQ(view->plays[0].from, 60);

  toPage(4);
  story->dragMoved(-300, 1000);  // leftwards on the last page
  EXPECT_EQ(story->drag(), 0);
  EXPECT_FALSE(story->arrow(true));
  story->goForward();
  EXPECT_EQ(getStarted, 1);
  EXPECT_EQ(story->page(), 4);
}

// A page is announced as its headline and its text: at each change, and at the first appearance
// (the keyboard starts on "Next", so nothing else reads the first page); a later appearance
// announces nothing.
TEST_F(StoryStateTest, EachPageChangeTicksAndAnnouncesItsWordsOnceAndOnlyTheFirstAppearance) {
  const auto spoken = [](int page) { return OnboardingStoryState::spokenPage(page); };
  EXPECT_EQ(spoken(0), "Life is a lot. Schedules, groceries, appointments, and chores big and small that never stop.");
  EXPECT_EQ(spoken(4), "Vorla. Private AI for your home.");
  story->appear();
  EXPECT_EQ(listening.heard, QStringList{spoken(0)});
  story->appear();
  EXPECT_EQ(listening.heard, QStringList{spoken(0)});
  listening.heard.clear();
  EXPECT_EQ(listening.haptics->selections, 0);
  EXPECT_FALSE(story->arrow(false));  // page 0: passes on
  EXPECT_TRUE(story->arrow(true));
  story->adjustSlider(3);  // one page only
  EXPECT_EQ(story->page(), 2);
  EXPECT_EQ(story->pageValueText(), QStringLiteral("3 of 5"));
  story->goBack();
  EXPECT_EQ(story->pageValueText(), QStringLiteral("2 of 5"));
  EXPECT_EQ(listening.heard, (QStringList{spoken(1), spoken(2), spoken(1)}));
  EXPECT_EQ(listening.haptics->selections, 3);
  // Motion turned off and on again while shown: still frames, then the current page's loop.
  story->setStill(true);
  EXPECT_EQ(view->frames.back(), 120);
  view->plays.clear();
  story->setStill(false);
  ASSERT_EQ(view->plays.size(), 1U);
  EXPECT_EQ(view->plays[0].from, 120);
  EXPECT_EQ(view->plays[0].loop, platform::AnimationLoop::Loop);
}

// ---- The screens on screen -----------------------------------------------------------------

QByteArray themed(const char* body) {
  return QByteArray(R"(
import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Onboarding
Item {
  id: root
  width: 480; height: 760
  property int started: 0
  property var passed: []
  property var opened: []
  property bool reduce: true
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
  Environment.reduceMotion: root.reduce
  QtObject {
    id: opener
    function open(url) { root.opened = root.opened.concat([url]); return true }
  }
  Environment.openUrl: opener
  Keys.onPressed: (event) => { root.passed = root.passed.concat([event.key]) }
)") + body + "\n}\n";
}

class OnboardingViews : public ::testing::Test {
 protected:
  void SetUp() override { MacTextSize::shared().setScale(1.0); }
  void TearDown() override {
    MacTextSize::shared().setScale(1.0);
    LegalAcknowledgment::setAcknowledgeForTesting(nullptr);
  }
  QQuickItem* load(const char* body) {
    if (!view.loadText(themed(body))) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    EXPECT_TRUE(platform::uitest::activate(view.window()));
    return qobject_cast<QQuickItem*>(view.root());
  }
  QQuickItem* item(const char* name) { return findItem(view.root(), name); }
  OnboardingStoryState* story() { return item("onboardingStoryView")->property("story").value<OnboardingStoryState*>(); }
  QVariantList passed() { return view.root()->property("passed").toList(); }
  void key(Qt::Key key) { QTest::keyClick(view.window(), key); }

  QmlView view;
};

constexpr const char* kStory = R"(
  OnboardingStoryView { onGetStarted: root.started += 1 }
)";

// The story's first page is heard where the story first shows; a story made anew later (for a
// moment, as the flow passes over it between two sheets' pages, or after signing out) says
// nothing of itself: its dialog's name and its "Next" are what a reader hears.
TEST_F(OnboardingViews, TheStorysFirstPageIsHeardOnlyWhereTheStoryFirstShows) {
  Listening listening;
  ASSERT_NE(load(R"(
  property bool shows: true
  Loader { objectName: "storyLoader"; anchors.fill: parent; active: root.shows; sourceComponent: OnboardingStoryView { } }
)"),
            nullptr);
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return item("onboardingStoryView") != nullptr; }));
  EXPECT_EQ(listening.heard, QStringList{OnboardingStoryState::spokenPage(0)});
  struct Row {
    const char* name;
    bool aTurnApart;  // gone and made again a turn later, else within the same turn
  };
  for (const Row& row : {Row{"made anew within a turn", false}, Row{"made anew later", true}}) {
    SCOPED_TRACE(row.name);
    listening.heard.clear();
    view.root()->setProperty("shows", false);
    if (row.aTurnApart) platform::uitest::nextMainTurns();
    view.root()->setProperty("shows", true);
    ASSERT_TRUE(platform::uitest::waitUntil([&] { return item("onboardingStoryView") != nullptr; }));
    platform::uitest::nextMainTurns();
    EXPECT_TRUE(listening.heard.isEmpty()) << listening.heard.join(" | ").toStdString();
  }
}

TEST_F(OnboardingViews, TheStoryPagesByKeysThroughTheHubAndOnlyActedOnKeysAreTaken) {
  Listening listening;
  ASSERT_NE(load(kStory), nullptr);
  QQuickItem* back = item("storyBackButton");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->opacity(), 0);
  EXPECT_FALSE(back->isEnabled());
  EXPECT_TRUE(evaluate(back, "back.Accessible.ignored").toBool());
  EXPECT_EQ(listening.heard, QStringList{OnboardingStoryState::spokenPage(0)}) << "the first page, as it appears";
  listening.heard.clear();

  key(Qt::Key_Left);  // page 0: passes on
  EXPECT_EQ(passed().size(), 1);
  EXPECT_EQ(story()->page(), 0);
  key(Qt::Key_Right);
  EXPECT_EQ(story()->page(), 1);
  EXPECT_EQ(passed().size(), 1) << "a key acted on is taken";
  EXPECT_EQ(back->opacity(), 1);
  EXPECT_TRUE(back->isEnabled());
  EXPECT_FALSE(evaluate(back, "back.Accessible.ignored").toBool());
  platform::uitest::click(back);
  EXPECT_EQ(story()->page(), 0);
  EXPECT_FALSE(back->hasActiveFocus());
  // The disabled button gave up the focus; the keys still reach the story through the hub.
  key(Qt::Key_Right);
  EXPECT_EQ(story()->page(), 1);
  key(Qt::Key_Left);
  EXPECT_EQ(story()->page(), 0);
  item("onboardingStoryView")->forceActiveFocus();

  // While scrubbing both arrows pass on.
  story()->dragMoved(-200, 480);
  key(Qt::Key_Right);
  key(Qt::Key_Left);
  EXPECT_EQ(passed().size(), 3);
  story()->dragEnded();  // released beyond a third
  EXPECT_EQ(story()->page(), 1);
  const auto spoken = [](int page) { return OnboardingStoryState::spokenPage(page); };
  EXPECT_EQ(listening.heard, (QStringList{spoken(1), spoken(0), spoken(1), spoken(0), spoken(1)}));
}

TEST_F(OnboardingViews, TheLastPageReadsGetStartedAndItsClickOrReturnStartsOnce) {
  ASSERT_NE(load(kStory), nullptr);
  QQuickItem* next = findItem(item("storyNextButton"), "prominentKitButton");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(item("storyNextButton")->property("title").toString(), QStringLiteral("Next"));
  for (int i = 0; i < 4; ++i) key(Qt::Key_Return);
  EXPECT_EQ(story()->page(), 4);
  EXPECT_EQ(item("storyNextButton")->property("title").toString(), QStringLiteral("Get started"));
  EXPECT_EQ(view.root()->property("started").toInt(), 0);
  key(Qt::Key_Right);  // not handled on the last page
  EXPECT_EQ(passed().size(), 1);
  platform::uitest::click(next);
  EXPECT_EQ(view.root()->property("started").toInt(), 1);
  key(Qt::Key_Return);
  EXPECT_EQ(view.root()->property("started").toInt(), 2);
  EXPECT_EQ(story()->page(), 4);

  // The wordmark is the heavy 52-point face; the other headlines the 32-point bold one.
  auto* wordmark = item("storyHeadline4");
  auto* headline = item("storyHeadline0");
  ASSERT_NE(wordmark, nullptr);
  const QFont big = wordmark->property("font").value<QFont>();
  EXPECT_EQ(big.weight(), QFont::Black);
  EXPECT_EQ(headline->property("font").value<QFont>().weight(), QFont::Bold);
  EXPECT_NEAR(drawnSize(big), 52, 0.5);
  EXPECT_NEAR(drawnSize(headline->property("font").value<QFont>()), 32, 0.5);
  EXPECT_EQ(wordmark->property("text").toString(), QStringLiteral("~ vorla"));
  EXPECT_EQ(wordmark->property("textFormat").toInt(), Qt::PlainText);
  // Only the current page's texts show and are read.
  EXPECT_EQ(item("storyPage4")->opacity(), 1);
  EXPECT_EQ(item("storyPage3")->opacity(), 0);
}

// The story is a step named by the page it shows, as a sheet's pages are: the sheet holding it
// takes that name.
TEST_F(OnboardingViews, TheStoryIsAPanelNamedByThePageItShows) {
  ASSERT_NE(load(kStory), nullptr);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item("onboardingStoryView"));
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Pane);
  EXPECT_EQ(accessible->text(QAccessible::Name), item("storyHeadline0")->property("text").toString());
  key(Qt::Key_Right);
  EXPECT_EQ(accessible->text(QAccessible::Name), item("storyHeadline1")->property("text").toString());
  for (int i = 0; i < 3; ++i) key(Qt::Key_Right);
  EXPECT_EQ(story()->page(), 4);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Vorla.")) << "the wordmark is read as a word";
}

// Each page's heading is read as the story names the page: the wordmark's drawn "~ vorla" is
// heard as the word "Vorla.", not as its letters and the tilde.
TEST_F(OnboardingViews, EachHeadingIsReadAsTheStoryNamesItsPage) {
  ASSERT_NE(load(kStory), nullptr);
  QAccessibleInterface* story = QAccessible::queryAccessibleInterface(item("onboardingStoryView"));
  ASSERT_NE(story, nullptr);
  for (int page = 0; page < 5; ++page) {
    SCOPED_TRACE(page);
    if (page > 0) key(Qt::Key_Right);
    QAccessibleInterface* heading =
        QAccessible::queryAccessibleInterface(item(("storyHeadline" + std::to_string(page)).c_str()));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Name).toStdString(), story->text(QAccessible::Name).toStdString());
  }
  EXPECT_EQ(story->text(QAccessible::Name), QStringLiteral("Vorla."));
}

TEST_F(OnboardingViews, TheSliderReadsThePageAndEachAdjustmentMovesOnePage) {
  MacTextSize::shared().setScale(1.3);
  ASSERT_NE(load(kStory), nullptr);
  key(Qt::Key_Right);
  QQuickItem* slider = item("storyPageSlider");
  ASSERT_NE(slider, nullptr);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Slider);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Page"));
  EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("2 of 5"));
  QAccessibleValueInterface* value = accessible->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 1);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 4);
  value->setCurrentValue(3);
  EXPECT_EQ(story()->page(), 2);
  EXPECT_EQ(slider->property("value").toDouble(), 2);
  EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("3 of 5"));
  // Scaled text follows the app's text size.
  EXPECT_NEAR(drawnSize(item("storyHeadline0")->property("font").value<QFont>()), 32 * 1.3, 0.5);
  // The dots: the current one 22 wide, the others 8.
  EXPECT_EQ(item("storyDot2")->width(), 22);
  EXPECT_EQ(item("storyDot1")->width(), 8);
}

TEST_F(OnboardingViews, ADragWithTheMouseMovesOnePageAndTheButtonsKeepWorking) {
  ASSERT_NE(load(kStory), nullptr);
  QQuickWindow* window = view.window();
  const QPoint from(400, 400);
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
  bool halfway = false;
  for (int x = 390; x >= 100; x -= 30) {
    QTest::mouseMove(window, QPoint(x, 400));
    if (halfway || story()->drag() < 0.4) continue;
    halfway = true;
    // Both pages show as they slide past each other (and only they: a reader hears what is seen).
    EXPECT_TRUE(item("storyPage0")->isVisible()) << "drag " << story()->drag();
    EXPECT_TRUE(item("storyPage1")->isVisible()) << "drag " << story()->drag();
    EXPECT_FALSE(item("storyPage2")->isVisible());
  }
  EXPECT_TRUE(halfway);
  EXPECT_TRUE(story()->scrubbing());
  EXPECT_GT(story()->drag(), 0.33);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 400));
  EXPECT_EQ(story()->page(), 1);
  EXPECT_EQ(story()->drag(), 0);
  EXPECT_FALSE(story()->scrubbing());
  EXPECT_FALSE(item("storyPage0")->isVisible()) << "the page slid out of view";
  EXPECT_TRUE(item("storyPage1")->isVisible());
  platform::uitest::click(findItem(item("storyNextButton"), "prominentKitButton"));
  EXPECT_EQ(story()->page(), 2);
}

constexpr const char* kTerms = R"(
  LegalAcknowledgmentView {}
)";

TEST_F(OnboardingViews, ContinueNeedsBothTicksAndCallsTheCoordinatorOncePerActivation) {
  int acknowledged = 0;
  LegalAcknowledgment::setAcknowledgeForTesting([&] { ++acknowledged; });
  ASSERT_NE(load(kTerms), nullptr);
  QQuickItem* agreement = item("legalAgreement");
  QQuickItem* age = item("legalAge");
  QQuickItem* button = item("legalContinue");
  ASSERT_TRUE(agreement && age && button);
  EXPECT_EQ(agreement->property("label").toString(),
            QStringLiteral("I agree to the Terms of Service and acknowledge the Privacy Policy."));
  EXPECT_EQ(age->property("label").toString(), QString::fromUtf8("I\xE2\x80\x99m 18 or older."));
  QQuickItem* kit = findItem(button, "prominentKitButton");

  // None, then one tick: disabled, and neither a click nor Return calls.
  for (QQuickItem* tick : {static_cast<QQuickItem*>(nullptr), agreement}) {
    if (tick) platform::uitest::click(tick);
    EXPECT_TRUE(button->property("isDisabled").toBool());
    platform::uitest::click(kit);
    key(Qt::Key_Return);
    EXPECT_EQ(acknowledged, 0);
  }
  platform::uitest::click(age);
  EXPECT_FALSE(button->property("isDisabled").toBool());
  platform::uitest::click(kit);
  EXPECT_EQ(acknowledged, 1);
  key(Qt::Key_Return);
  EXPECT_EQ(acknowledged, 2);
  // Continue keeps the ticks; unticking one disables it again.
  EXPECT_TRUE(item("legalAcknowledgmentView")->property("legalAcknowledged").toBool());
  EXPECT_TRUE(item("legalAcknowledgmentView")->property("adultConfirmed").toBool());
  platform::uitest::click(agreement);
  EXPECT_TRUE(button->property("isDisabled").toBool());
  key(Qt::Key_Return);
  EXPECT_EQ(acknowledged, 2);

  // Without a started container the coordinator cannot be found: nothing escapes to QML and a
  // later Continue asks again.
  LegalAcknowledgment::setAcknowledgeForTesting(nullptr);
  platform::Container::resetGlobalForTesting();
  platform::uitest::click(agreement);
  key(Qt::Key_Return);
  LegalAcknowledgment::setAcknowledgeForTesting([&] { ++acknowledged; });
  key(Qt::Key_Return);
  EXPECT_EQ(acknowledged, 3);
}

TEST_F(OnboardingViews, EachDocumentRowOpensItsOwnAddressAndLeavesTheTicks) {
  ASSERT_NE(load(kTerms), nullptr);
  LegalAcknowledgment legal;
  platform::uitest::click(item("privacyRow"));
  platform::uitest::click(item("termsRow"));
  const QVariantList opened = view.root()->property("opened").toList();
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0].toString(), legal.privacyPolicyAddress());
  EXPECT_EQ(opened[1].toString(), legal.termsAddress());
  EXPECT_TRUE(opened[0].toString().endsWith("/privacy")) << opened[0].toString().toStdString();
  EXPECT_TRUE(opened[1].toString().endsWith("/terms")) << opened[1].toString().toStdString();
  EXPECT_FALSE(item("legalAcknowledgmentView")->property("legalAcknowledged").toBool());
  EXPECT_FALSE(item("legalAcknowledgmentView")->property("adultConfirmed").toBool());

  // An address that does not parse opens nothing; one that does goes to the same action.
  QQuickItem* screen = item("legalAcknowledgmentView");
  for (const char* unparsable : {"", "vorla.example/terms", "https://", "javascript:alert(1)"}) {
    EXPECT_FALSE(openLegalDocument(screen, unparsable)) << unparsable;
  }
  EXPECT_EQ(view.root()->property("opened").toList().size(), 2);
  EXPECT_TRUE(openLegalDocument(screen, "https://vorla.example/privacy"));
  EXPECT_EQ(view.root()->property("opened").toList().size(), 3);
}

}  // namespace
}  // namespace vorla::app::onboarding_views_test
