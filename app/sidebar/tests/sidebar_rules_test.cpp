// The sidebar chrome's rules without a window: item identity and hashing, the row's highlight and
// hover marker, the card slice's cut, the destination row's sizes, the search field's key
// decisions and the Tab loop's links.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QVariantMap>
#include <unordered_set>

#include "app/sidebar/sidebar_item.hpp"
#include "app/sidebar/sidebar_keys.hpp"

namespace vorla::app::sidebar_rules_test {
namespace {

using platform::FocusKind;
namespace kf = platform::keyflags;

// Equality takes in both the kind and the id, so a chat and a search result over one id stay
// apart. Kinds made without an id, such as home, equal themselves and differ from one another.
TEST(MacSidebarItem, ChatAndSearchResultOfOneIdAreDifferentItems) {
  EXPECT_EQ(MacSidebarItem::chat("a"), MacSidebarItem::chat("a"));
  EXPECT_NE(MacSidebarItem::chat("a"), MacSidebarItem::searchResult("a"));
  EXPECT_NE(MacSidebarItem::chat("a"), MacSidebarItem::chat("b"));
  EXPECT_EQ(MacSidebarItem::home(), MacSidebarItem::home());
  EXPECT_NE(MacSidebarItem::home(), MacSidebarItem::settings());
  // Unequal items may share a hash by the standard's rules, so this asks more than a hash set
  // needs: the kind has to feed the hash along with the id.
  EXPECT_NE(hashOf(MacSidebarItem::chat("a")), hashOf(MacSidebarItem::searchResult("a")));
  EXPECT_EQ(hashOf(MacSidebarItem::chat("a")), hashOf(MacSidebarItem::chat("a")));

  // Four items go in and chat("a") is there twice, so three stay. The set finds duplicates by hash
  // first and then by equality, so the two have to agree.
  const std::unordered_set<MacSidebarItem> items{MacSidebarItem::chat("a"), MacSidebarItem::searchResult("a"),
                                                 MacSidebarItem::chat("a"), MacSidebarItem::home()};
  EXPECT_EQ(items.size(), 3u);
}

TEST(MacSidebarItem, QmlFormRoundTripsAndRefusesWhatIsNoItem) {
  // QCoreApplication keeps a reference to argc, so the variable has to outlive it and can't be a
  // temporary.
  int argc = 0;
  const QCoreApplication application(argc, nullptr);  // for the script engine
  QJSEngine engine;
  for (const auto& item : {MacSidebarItem::home(), MacSidebarItem::connectors(), MacSidebarItem::agents(),
                           MacSidebarItem::settings(), MacSidebarItem::chat("c1"), MacSidebarItem::searchResult("c1")}) {
    const auto back = MacSidebarItem::fromVariant(item.toVariant());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, item);
    // As a row hands it back from QML: the script object the map became there.
    const auto fromScript = MacSidebarItem::fromVariant(QVariant::fromValue(engine.toScriptValue(item.toVariant())));
    ASSERT_TRUE(fromScript.has_value());
    EXPECT_EQ(*fromScript, item);
  }
  // An invalid variant, a map with an unknown kind and a bare string each yield an empty optional
  // rather than some default item.
  EXPECT_FALSE(MacSidebarItem::fromVariant(QVariant()).has_value());
  EXPECT_FALSE(MacSidebarItem::fromVariant(QVariantMap{{"kind", "nothing"}}).has_value());
  EXPECT_FALSE(MacSidebarItem::fromVariant(QString("home")).has_value());
}

// Selection wins over hover: a selected row has 0.12 wherever the pointer is, and 0.1 needs the
// hovered item to equal the row's own. A hovered search result "a" leaves chat "a" at 0, so
// comparing ids alone would fail. The opacities are compared exactly.
TEST(MacSidebarRow, TheHighlightTable) {
  const auto a = MacSidebarItem::chat("a");
  const auto b = MacSidebarItem::chat("b");
  struct Case {
    bool selected;
    std::optional<MacSidebarItem> hovered;
    double opacity;
  };
  for (const Case& c : {Case{true, a, 0.12}, Case{true, std::nullopt, 0.12}, Case{false, a, 0.1},
                        Case{false, b, 0}, Case{false, std::nullopt, 0},
                        Case{false, MacSidebarItem::searchResult("a"), 0}}) {
    EXPECT_EQ(sidebarrow::highlightOpacity(c.selected, c.hovered, a), c.opacity);
  }
}

// An entry replaces the marker outright, while an exit clears it only when it names the item now
// hovered. The result is then the same whether the new row's entry or the old row's exit comes
// first.
TEST(MacSidebarRow, AnExitClearsOnlyItsOwnItem) {
  const auto a = MacSidebarItem::chat("a");
  const auto b = MacSidebarItem::chat("b");
  // From A to B, B's entry first: A's late exit leaves B hovered.
  std::optional<MacSidebarItem> hovered = sidebarrow::afterEntry(a);
  hovered = sidebarrow::afterEntry(b);
  hovered = sidebarrow::afterExit(hovered, a);
  EXPECT_EQ(hovered, b);
  hovered = sidebarrow::afterExit(hovered, b);
  EXPECT_EQ(hovered, std::nullopt);
  EXPECT_EQ(sidebarrow::afterExit(std::nullopt, a), std::nullopt);
}

// The two flags say whether the row is first and last in its group. At an end of the card the
// reach is 0; where a row meets a neighbour the card runs 16 past the edge, as far as the corner
// radius, so the rounding falls outside the row. The first row has no divider, so three rows give
// two.
TEST(MacSidebarCardSlice, GroupsOfOneAndThree) {
  const auto lone = MacSidebarCardSliceGeometry::of({true, true});
  EXPECT_EQ(lone.topReach, 0);
  EXPECT_EQ(lone.bottomReach, 0);
  EXPECT_FALSE(lone.showsDivider);
  EXPECT_EQ(lone.cornerRadius, 16);

  const auto first = MacSidebarCardSliceGeometry::of({true, false});
  const auto middle = MacSidebarCardSliceGeometry::of({false, false});
  const auto last = MacSidebarCardSliceGeometry::of({false, true});
  EXPECT_EQ(first.topReach, 0);
  EXPECT_EQ(first.bottomReach, 16);
  EXPECT_FALSE(first.showsDivider);
  // The middle row: the card reaches 16 past both edges (no corners, no top or bottom line).
  EXPECT_EQ(middle.topReach, 16);
  EXPECT_EQ(middle.bottomReach, 16);
  EXPECT_TRUE(middle.showsDivider);
  EXPECT_EQ(middle.dividerInset, 12);
  EXPECT_EQ(last.topReach, 16);
  EXPECT_EQ(last.bottomReach, 0);
  EXPECT_TRUE(last.showsDivider);
}

// Both sizes grow linearly with the factor: 20 * 1.6 = 32 and 17 * 1.6 = 27.2. The scaled values
// allow for rounding, because 1.6 and 27.2 have no exact binary form.
TEST(MacSidebarDestinationRow, FollowsTheTextSize) {
  EXPECT_EQ(MacSidebarDestinationMetrics::at(1.0).iconSide, 20);
  EXPECT_EQ(MacSidebarDestinationMetrics::at(1.0).titleSize, 17);
  EXPECT_DOUBLE_EQ(MacSidebarDestinationMetrics::at(1.6).iconSide, 32);
  EXPECT_DOUBLE_EQ(MacSidebarDestinationMetrics::at(1.6).titleSize, 27.2);
}

// Each case is one key press with the state around it, and pass means the search doesn't take the
// key. Down is taken but Up passes, and for Return a Composer focus counts like the text field.
TEST(MacSearchFieldKeys, TheKeyTable) {
  struct Case {
    bool active;
    std::uint32_t flags;
    FocusKind focus;
    int key;
    SearchKeyAction expected;
    // The list holds the keyboard over the search's results.
    bool listOverResults = false;
  };
  // The last cases set active to false and listOverResults to true. There Escape counts only with
  // the focus on List, the reverse of the active search, where Escape over a List passes.
  const auto text = FocusKind::EditableText;
  for (const Case& c : {
           Case{true, 0, text, Qt::Key_Down, SearchKeyAction::down},
           // Plain arrows carry the keypad and function flags; Caps Lock does not count.
           Case{true, kf::numericPad | kf::function, text, Qt::Key_Down, SearchKeyAction::down},
           Case{true, kf::capsLock, text, Qt::Key_Down, SearchKeyAction::down},
           Case{true, kf::shift, text, Qt::Key_Down, SearchKeyAction::pass},
           Case{true, kf::option, text, Qt::Key_Down, SearchKeyAction::pass},
           Case{true, 0, text, Qt::Key_Return, SearchKeyAction::enter},
           Case{true, kf::numericPad, text, Qt::Key_Enter, SearchKeyAction::enter},
           Case{true, kf::command, text, Qt::Key_Return, SearchKeyAction::pass},
           Case{true, kf::control, text, Qt::Key_Return, SearchKeyAction::pass},
           Case{true, 0, text, Qt::Key_Up, SearchKeyAction::pass},
           Case{true, 0, text, Qt::Key_Escape, SearchKeyAction::escape},
           Case{true, kf::shift, text, Qt::Key_Escape, SearchKeyAction::pass},
           Case{true, 0, FocusKind::List, Qt::Key_Escape, SearchKeyAction::pass},
           Case{true, 0, text, Qt::Key_Tab, SearchKeyAction::pass},
           Case{true, 0, text, Qt::Key_A, SearchKeyAction::pass},
           Case{false, 0, text, Qt::Key_Down, SearchKeyAction::pass},
           Case{true, 0, FocusKind::List, Qt::Key_Down, SearchKeyAction::pass},
           Case{true, 0, FocusKind::None, Qt::Key_Return, SearchKeyAction::pass},
           Case{true, 0, FocusKind::Composer, Qt::Key_Return, SearchKeyAction::enter},
           // The list over the results: its Escape leaves the search; its arrows, Return and
           // Escape with a modifier are the list's.
           Case{false, 0, FocusKind::List, Qt::Key_Escape, SearchKeyAction::escape, true},
           Case{false, kf::numericPad | kf::capsLock, FocusKind::List, Qt::Key_Escape, SearchKeyAction::escape, true},
           Case{false, kf::shift, FocusKind::List, Qt::Key_Escape, SearchKeyAction::pass, true},
           Case{false, 0, FocusKind::List, Qt::Key_Down, SearchKeyAction::pass, true},
           Case{false, 0, FocusKind::List, Qt::Key_Return, SearchKeyAction::pass, true},
           Case{false, 0, FocusKind::None, Qt::Key_Escape, SearchKeyAction::pass, true},
           Case{false, 0, text, Qt::Key_Escape, SearchKeyAction::pass, true},
       }) {
    // All cases fail on this one line, so the streamed key, flags and list state help to tell
    // which one it was.
    EXPECT_EQ(searchKeyAction(c.active, c.listOverResults, c.flags, c.focus, c.key), c.expected)
        << c.key << " flags " << c.flags << " over results " << c.listOverResults;
  }
}

}  // namespace
}  // namespace vorla::app::sidebar_rules_test
