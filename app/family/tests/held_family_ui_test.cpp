// The held family access: the view model mirroring the shared one (its state at construction,
// each delivered state, one call per action) and the card on screen (offscreen): nothing without
// a card, the header included; each card's message and buttons; the error line; every button
// disabled while an action runs; each button one handler call.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/family/held_family_access_view_model.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"

namespace vorla::app::held_family_ui_test {
namespace {

using family::FamilyAccessRequest;
using family::FamilyAccessRequestState;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using sharedviewmodel::HeldFamilyAccessSharedViewModel;
using sharedviewmodel::HeldFamilyCard;
using sharedviewmodel::testing_support::FakeAuthRepo;
using sharedviewmodel::testing_support::FakeFamilyRepo;

// The request's state is the one thing that varies between the states built here. When a test
// publishes PENDING and then DECLINED, the card change therefore comes from the request alone and
// not from the account, the family or the held flag. The request's id "request-1" is the value the
// tests expect back under requestId.
family::FamilyState held(FamilyAccessRequestState request) {
  family::FamilyState state;
  state.accountId = "me";
  state.familyId = "family-1";
  state.held = true;
  state.statusRead = true;
  state.request = FamilyAccessRequest{"request-1", request, "c", "e", std::nullopt};
  return state;
}

// The real shared view model runs over fake repositories, so a test drives it by publishing a
// family state and observes it by counting repository calls. Members are built in declaration
// order: auth, family and scope must stay above shared, whose initializer uses them. The sign-in
// is in the constructor body, so it happens after the shared view model exists.
class HeldFamilyAccessViewModelTest : public ::testing::Test {
 protected:
  HeldFamilyAccessViewModelTest() { auth->signIn("me", "ada@example.test"); }
  // Drops the fixture's reference while scope, family and auth still exist. A test's own
  // HeldFamilyAccessViewModel is a local of the test body, so it has already been destroyed by
  // this point.
  ~HeldFamilyAccessViewModelTest() override { shared.reset(); }

  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<FakeFamilyRepo> family = std::make_shared<FakeFamilyRepo>();
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<HeldFamilyAccessSharedViewModel> shared = std::make_shared<HeldFamilyAccessSharedViewModel>(
      family, auth, std::make_shared<lumar::NoOpAnalyticsService>(), scope);
};

TEST_F(HeldFamilyAccessViewModelTest, StartsFromTheSharedStateThenFollowsIt) {
  family->published.set(held(FamilyAccessRequestState::PENDING));
  // The shared view model must show the card before the wrapper is built. Otherwise the comparison
  // after construction could match two empty states and prove nothing about the initial read.
  ASSERT_TRUE(waitUntil([&] { return shared->uiState().value().card == HeldFamilyCard::PENDING; }));

  HeldFamilyAccessViewModel viewModel(shared);
  // Before any delivery: the current value, read at construction.
  EXPECT_EQ(viewModel.uiState(), shared->uiState().value());
  // QML gets the card as a string and not as the enum: PENDING becomes "pending", DECLINED
  // "declined", and no card becomes null.
  EXPECT_EQ(viewModel.uiStateForQml().value("card").toString(), "pending");
  EXPECT_EQ(viewModel.uiStateForQml().value("requestId").toString(), "request-1");
  // QVariantMap::value gives an invalid QVariant for an absent key, and that is null too, so this
  // holds whether the key is missing or carries null.
  EXPECT_TRUE(viewModel.uiStateForQml().value("errorMessage").isNull());
  EXPECT_EQ(viewModel.shared(), shared);

  // From here on the wrapper already exists, so a new card can reach it only as a delivered
  // change. The wait is on the wrapper itself, because the shared view model may hold the new
  // state earlier.
  family->published.set(held(FamilyAccessRequestState::DECLINED));
  ASSERT_TRUE(waitUntil([&] { return viewModel.uiState().card == HeldFamilyCard::DECLINED; }));
  // Read by property name through the meta-object, the way a QML binding gets it, and not through
  // the C++ getter used above.
  EXPECT_EQ(viewModel.property("uiState").toMap().value("card").toString(), "declined");

  // A default FamilyState carries none of the values set by held(), and the card goes back to an
  // empty optional.
  family->published.set(family::FamilyState{});
  ASSERT_TRUE(waitUntil([&] { return !viewModel.uiState().card; }));
  EXPECT_TRUE(viewModel.uiStateForQml().value("card").isNull());
}

TEST_F(HeldFamilyAccessViewModelTest, EachActionIsOneCallOfTheSharedViewModel) {
  HeldFamilyAccessViewModel viewModel(shared);
  // Each action waits at a gate until the view model shows it working, so "not working" after it
  // is its end and not the state from before it started (an action is refused while one runs).
  const auto runGated = [&](const std::string& operation, const std::function<void()>& act) {
    // The gate has to be installed before act() runs. Without it the fake could finish at once,
    // and isWorking might go true and false again before the first wait looked at it.
    auto gate = std::make_shared<sharedviewmodel::testing_support::Gate>();
    family->gate(operation, gate);
    act();
    // Returns once the repository call has reached the gate, which shows that the action got
    // through to the repository. The call then stays there until the gate opens, so isWorking can
    // be observed.
    ASSERT_TRUE(gate->awaitWaiter());
    ASSERT_TRUE(waitUntil([&] { return viewModel.uiState().isWorking; }));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !viewModel.uiState().isWorking; }));
  };
  family->published.set(held(FamilyAccessRequestState::PENDING));
  ASSERT_TRUE(waitUntil([&] { return viewModel.uiState().card == HeldFamilyCard::PENDING; }));
  runGated("cancelRequest", [&] { viewModel.cancelRequest(); });
  EXPECT_EQ(family->count("cancelRequest"), 1u);

  // Asking again belongs to the declined card, so that card is put in place before the action
  // runs.
  family->published.set(held(FamilyAccessRequestState::DECLINED));
  ASSERT_TRUE(waitUntil([&] { return viewModel.uiState().card == HeldFamilyCard::DECLINED; }));
  runGated("askAgain", [&] { viewModel.askAgain(); });
  EXPECT_EQ(family->count("askAgain"), 1u);

  // The names differ by layer: leaveFamily on the view model arrives at the repository as
  // "leaveHeld", and the gate and the counter use the repository's name.
  runGated("leaveHeld", [&] { viewModel.leaveFamily(); });
  EXPECT_TRUE(viewModel.uiState().leftFamily);
  EXPECT_EQ(family->count("leaveHeld"), 1u);
  // The earlier counters are read again at the end, so a leave that also cancelled or asked again
  // would show up as a 2.
  EXPECT_EQ(family->count("cancelRequest"), 1u);
  EXPECT_EQ(family->count("askAgain"), 1u);
}

// A button is a pair of its title and the name of the handler it calls. The vectors are compared
// in order, so for DECLINED "Ask again" must come before "Leave family".
TEST(HeldFamilyCardContent, MessageAndButtonsByCard) {
  struct Case {
    HeldFamilyCard card;
    const char* message;
    std::vector<HeldFamilyCardButton> buttons;
  };
  const std::vector<Case> cases{
      {HeldFamilyCard::PENDING, "Shared chats are locked on this device until someone in your family approves it.",
       {{"Cancel request", "cancelRequest"}}},
      {HeldFamilyCard::DECLINED,
       "A family member declined. Shared chats stay locked. You can ask again or leave the family.",
       {{"Ask again", "askAgain"}, {"Leave family", "leaveFamily"}}},
      {HeldFamilyCard::ASK_AGAIN, "The request expired.", {{"Ask again", "askAgain"}}},
  };
  for (const auto& c : cases) {
    const auto content = heldFamilyCardContent(c.card);
    EXPECT_EQ(content.message, QString::fromUtf8(c.message));
    EXPECT_EQ(content.buttons, c.buttons) << c.message;
  }
}

// The root item stands in for the screen that hosts the card: C++ writes its state property, which
// the card binds to, and reads its calls property. Handlers assign the result of concat because a
// new array makes the property change, while pushing into the old one would not notify.
constexpr const char* kCardHarness = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Family
Item {
  width: 360; height: 600
  Environment.theme: AppTheme.theme
  property var state: ({})
  property var calls: []
  HeldFamilyCardView {
    objectName: "card"; width: parent.width; state: parent.state
    onCancelRequest: parent.calls = parent.calls.concat(["cancelRequest"])
    onAskAgain: parent.calls = parent.calls.concat(["askAgain"])
    onLeaveFamily: parent.calls = parent.calls.concat(["leaveFamily"])
  }
}
)";

class HeldFamilyCardViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text scale lives in a shared object outside the view, so it is set before each load to
    // keep a scale left by another test from changing the layout.
    MacTextSize::shared().setScale(1.0);
    // A fatal failure in SetUp keeps the test body from running, so the helpers below can rely on
    // view.root().
    ASSERT_TRUE(view.loadText(kCardHarness)) << view.errors().toStdString();
  }
  // Replaces the whole state map, so a key left out does not keep its earlier value. The main-loop
  // turns afterwards let deferred QML updates finish before the caller checks anything.
  void show(const QVariantMap& state) {
    view.root()->setProperty("state", state);
    platform::uitest::nextMainTurns();
  }
  // Gives nullptr for an item that is absent, hidden or has no height. QQuickItem::isVisible is
  // false when an ancestor is hidden, so a header inside a hidden card counts as not shown even
  // though the item still exists.
  QQuickItem* shown(const char* name) const {
    QQuickItem* item = findItem(view.root(), QString::fromLatin1(name));
    return item != nullptr && item->isVisible() && item->height() > 0 ? item : nullptr;
  }
  // The card's buttons, left to right.
  std::vector<QQuickItem*> buttons() const {
    std::vector<QQuickItem*> found;
    // A std::function and not auto, because the lambda has to call itself by name. It follows
    // childItems, the visual tree, and not the QObject children.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName() == "heldFamilyButton" && item->isVisible()) found.push_back(item);
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(qobject_cast<QQuickItem*>(view.root()));
    // x() is measured in the parent's coordinates, so this gives the screen order for buttons that
    // share one parent.
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
    return found;
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (QQuickItem* button : buttons()) out.push_back(button->property("title").toString().toStdString());
    return out;
  }
  QStringList calls() const { return view.root()->property("calls").toStringList(); }

  QmlView view;
};

TEST_F(HeldFamilyCardViewTest, NothingWithoutACardHeaderIncluded) {
  // The error is filled in on purpose: a message alone must not bring up the card.
  show({{"card", QVariant()}, {"isWorking", false}, {"errorMessage", "Can’t reach Vorla right now"}});
  // Looked up with findItem and not shown(), because the card is expected to exist and be hidden,
  // and shown() would give nullptr for both.
  QQuickItem* card = findItem(view.root(), "card");
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->isVisible());
  EXPECT_EQ(card->height(), 0.0);
  EXPECT_EQ(shown("heldFamilyHeader"), nullptr);
  EXPECT_EQ(shown("heldFamilyMessage"), nullptr);
  EXPECT_TRUE(buttons().empty());

  // The same view now gets a card. Finding the header here proves that its object name is right,
  // so the nullptr above meant hidden and not misspelled.
  show({{"card", "pending"}, {"isWorking", false}, {"errorMessage", QVariant()}});
  ASSERT_NE(shown("heldFamilyHeader"), nullptr);
  EXPECT_EQ(shown("heldFamilyHeader")->property("title").toString(), "Shared chats");
  EXPECT_EQ(shown("heldFamilyError"), nullptr);
}

TEST_F(HeldFamilyCardViewTest, EachCardsTextsButtonsAndCalls) {
  struct Case {
    const char* card;
    QVariant error;
    const char* message;
    std::vector<std::string> titles;
    QStringList calls;  // a click on each button, left to right
  };
  const std::vector<Case> cases{
      {"pending", {}, "Shared chats are locked on this device until someone in your family approves it.",
       {"Cancel request"}, {"cancelRequest"}},
      {"declined", {}, "A family member declined. Shared chats stay locked. You can ask again or leave the family.",
       {"Ask again", "Leave family"}, {"askAgain", "leaveFamily"}},
      {"askAgain", QString::fromUtf8("Can’t reach Vorla right now"), "The request expired.", {"Ask again"},
       {"askAgain"}},
  };
  for (const auto& c : cases) {
    // One view serves all rows, so the calls recorded for the previous card are cleared first.
    view.root()->setProperty("calls", QStringList());
    show({{"card", c.card}, {"isWorking", false}, {"errorMessage", c.error}});
    ASSERT_NE(shown("heldFamilyMessage"), nullptr) << c.card;
    EXPECT_EQ(shown("heldFamilyMessage")->property("text").toString(), QString::fromUtf8(c.message));
    // A row with an empty QVariant expects no error item, and only the askAgain row sets a text.
    EXPECT_EQ(shown("heldFamilyError") != nullptr, !c.error.isNull()) << c.card;
    if (!c.error.isNull()) {
      EXPECT_EQ(shown("heldFamilyError")->property("text").toString(), c.error.toString());
    }
    EXPECT_EQ(titles(), c.titles) << c.card;
    // A button without width cannot be hit by a click, so layout has to finish first. The size
    // check comes before back() in the condition, which keeps back() off an empty vector.
    ASSERT_TRUE(waitUntil([&] { return buttons().size() == c.titles.size() && buttons().back()->width() > 0; }));
    for (QQuickItem* button : buttons()) platform::uitest::click(button);
    ASSERT_TRUE(waitUntil([&] { return calls().size() == c.calls.size(); })) << c.card;
    // The wait above ends as soon as the expected number of calls is in. These extra turns let a
    // surplus call arrive, so a button that fired twice fails the comparison below.
    platform::uitest::nextMainTurns();
    EXPECT_EQ(calls(), c.calls) << c.card;
  }
}

TEST_F(HeldFamilyCardViewTest, WorkingDisablesEveryButtonAndKeepsTheTexts) {
  show({{"card", "declined"}, {"isWorking", true}, {"errorMessage", "The last try failed"}});
  // Fatal, because the wait that follows calls back() on this list.
  ASSERT_EQ(buttons().size(), 2u);
  ASSERT_TRUE(waitUntil([&] { return buttons().back()->width() > 0; }));
  for (QQuickItem* button : buttons()) {
    EXPECT_TRUE(button->property("isDisabled").toBool());
    // The property alone would not prove that the handler is cut off, so the disabled buttons are
    // clicked as well.
    platform::uitest::click(button);
  }
  // There is no event to wait for when nothing should happen, so a late call gets a few turns to
  // show up before the list is checked for being empty.
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(calls().isEmpty());
  EXPECT_NE(shown("heldFamilyMessage"), nullptr);
  EXPECT_NE(shown("heldFamilyError"), nullptr);

  show({{"card", "declined"}, {"isWorking", false}, {"errorMessage", "The last try failed"}});
  for (QQuickItem* button : buttons()) EXPECT_FALSE(button->property("isDisabled").toBool());
}

}  // namespace
}  // namespace vorla::app::held_family_ui_test
