// The catalogue rows and columns and the category picker on screen (offscreen): what a row's
// second line says, a row without one, clicks anywhere in a row (through the selection ring),
// a row's height once a list makes it, the column widths, the sizes at a larger text scale; the
// picker's rows, search, check mark and choice.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>

#include "app/connectors/connector_category_filter.hpp"
#include "app/designkit/design_colors.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/qt/fonts.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::catalog_views_ui_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// A font's size in the points the design kit sizes text in.
double drawnSize(const QFont& font) { return font.pointSizeF() * platform::primaryLogicalDpi() / 72.0; }

// Reads an attached Accessible property by name. The item's own QML context is passed because the
// "Accessible." prefix is resolved through the imports in force there; a name that cannot be
// resolved reads as an invalid QVariant.
QVariant accessible(QQuickItem* item, const char* name) {
  return QQmlProperty(item, QStringLiteral("Accessible.") + QLatin1String(name), qmlContext(item)).read();
}

// The root's properties are the levers of the tests: `status` feeds the connector's row and also
// decides `connected`, `withSubtitle` takes the plain row's second line away by making it null,
// and `clicks` counts the runs of the action. The description holds markup so that a test can see
// it shown literally.
constexpr const char* kRowsHarness = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Connectors
Item {
  id: root
  width: 360; height: 600
  Environment.theme: AppTheme.theme
  property int clicks: 0
  property string status
  property bool selected: false
  property bool withSubtitle: true
  Column {
    width: parent.width
    spacing: 10
    ConnectorCatalogRow {
      objectName: "connectorRow"
      connector: ({ id: "gmail", name: "Gmail", description: "Mail from <b>Google</b>", logoUrl: null })
      status: root.status
      connected: root.status.length > 0
      isSelected: root.selected
      action: () => root.clicks += 1
    }
    CatalogRow {
      objectName: "plainRow"
      title: "Search"
      subtitle: root.withSubtitle ? "The web" : null
      isActive: true
      logo: Component { Rectangle { width: 24; height: 24; color: "gray" } }
    }
  }
  MacCatalogEmptyDetail {
    objectName: "emptyDetail"
    y: 300; width: 300; height: 300
    icon: "ic_blocks"; title: "Choose a connector"; message: "Pick one from the list to see what it can do."
  }
}
)";

// Loads the harness afresh for each test. The text scale lives in a shared object that outlasts
// the view, so it is put back to 1.0 both before and after a test; otherwise the larger scale set
// by one test would change the sizes seen by the next.
class CatalogRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    ASSERT_TRUE(view.loadText(kRowsHarness)) << view.errors().toStdString();
  }
  void TearDown() override { MacTextSize::shared().setScale(1.0); }
  QQuickItem* item(QQuickItem* within, const char* name) const { return findItem(within, QString::fromLatin1(name)); }
  QQuickItem* row() const { return findItem(view.root(), "connectorRow"); }
  // Takes a point in the item's own coordinates and sends the click to the window at the matching
  // scene position. The window then decides which item gets it, so an item lying on top can take
  // the click, which the ring test depends on.
  void clickAt(QQuickItem* within, QPointF point) {
    QTest::mouseClick(view.window(), Qt::LeftButton, {}, within->mapToScene(point).toPoint());
  }

  QmlView view;
};

// The status starts empty, so the description shows first. The accessible name joins the title and
// the second line with a comma and has to follow when the status replaces the description.
TEST_F(CatalogRowsTest, TheSecondLineIsTheStatusOrElseTheDescription) {
  QQuickItem* subtitle = item(row(), "catalogRowSubtitle");
  ASSERT_NE(subtitle, nullptr);
  EXPECT_TRUE(subtitle->isVisible());
  EXPECT_EQ(subtitle->property("text").toString(), "Mail from <b>Google</b>");
  EXPECT_EQ(subtitle->property("textFormat").toInt(), Qt::PlainText);
  EXPECT_EQ(accessible(item(row(), "catalogRowButton"), "name").toString(), "Gmail, Mail from <b>Google</b>");
  EXPECT_EQ(accessible(item(row(), "catalogRowButton"), "description").toString(), "View connector details");
  // Kept from the unconnected state, so that the colour after connecting is compared with it and
  // not with a fixed value.
  const QColor secondary = subtitle->property("color").value<QColor>();

  view.root()->setProperty("status", "Connected");
  EXPECT_EQ(subtitle->property("text").toString(), "Connected");
  EXPECT_EQ(accessible(item(row(), "catalogRowButton"), "name").toString(), "Gmail, Connected");
  // Connected: the status in the accent colour.
  EXPECT_NE(subtitle->property("color").value<QColor>(), secondary);
  EXPECT_EQ(subtitle->property("maximumLineCount").toInt(), 2);
}

TEST_F(CatalogRowsTest, ARowWithoutSubtitleHasOneLineAndItsTitleAsLabel) {
  QQuickItem* plain = findItem(view.root(), "plainRow");
  // Read while the subtitle still shows, as the height the row must fall below. The wait further
  // down gives the layout time to settle after the subtitle goes.
  const double twoLines = plain->height();
  view.root()->setProperty("withSubtitle", false);
  EXPECT_FALSE(item(plain, "catalogRowSubtitle")->isVisible());
  ASSERT_TRUE(waitUntil([&] { return plain->height() < twoLines; }));
  // The taller of the 24 high logo and the title decides: with a title of 24 or less the row
  // stands at 28 + 24 = 52.
  EXPECT_EQ(plain->height(), 28 + std::max(24.0, item(plain, "catalogRowTitle")->height()));
  EXPECT_EQ(accessible(item(plain, "catalogRowButton"), "name").toString(), "Search");
}

TEST_F(CatalogRowsTest, AClickAnywhereRunsTheActionAndTheRingLetsItThrough) {
  QQuickItem* r = row();
  // The empty space between the texts and the trailing edge.
  clickAt(r, QPointF(r->width() - 6, r->height() / 2));
  EXPECT_EQ(view.root()->property("clicks").toInt(), 1);

  view.root()->setProperty("selected", true);
  QQuickItem* ring = item(r, "catalogSelectionRing");
  ASSERT_TRUE(ring->isVisible());
  // `border` is a grouped property, so it is read as an object first and its colour is then read
  // from that.
  EXPECT_EQ(ring->property("border").value<QObject*>()->property("color").value<QColor>(),
            DesignColorsQml().asset("accent", 0));
  EXPECT_TRUE(accessible(item(r, "catalogRowButton"), "selected").toBool());
  // This click lands in the middle of the row while the ring is visible. A count of 2 shows that
  // the ring did not keep it from the row.
  clickAt(r, QPointF(r->width() / 2, r->height() / 2));
  EXPECT_EQ(view.root()->property("clicks").toInt(), 2);
  QTest::mouseMove(view.window(), r->mapToScene(QPointF(20, r->height() / 2)).toPoint());
  // Hover arrives through event delivery, so the test waits for it before looking at the wash.
  ASSERT_TRUE(waitUntil([&] { return item(r, "catalogRowHover")->property("isHovered").toBool(); }));
  EXPECT_TRUE(findItem(item(r, "catalogRowHover"), "macRowHoverWash")->isVisible());
}

TEST_F(CatalogRowsTest, AtTextScaleOnePointSixTheTitleGrowsAndTheEmptyIconDoesNot) {
  MacTextSize::shared().setScale(1.6);
  const QFont font = item(row(), "catalogRowTitle")->property("font").value<QFont>();
  // 27.2 is 17 × 1.6, the text's size at scale 1 times the scale. The tolerance absorbs the
  // rounding of the conversion between points and pixels in drawnSize.
  EXPECT_NEAR(drawnSize(font), 27.2, 1e-9);
  QQuickItem* icon = findItem(view.root(), "emptyDetailIcon");
  // The icon has to stay at 32 while the message beside it grows with the scale.
  EXPECT_EQ(icon->width(), 32);
  EXPECT_EQ(icon->height(), 32);
  const QFont message = findItem(view.root(), "emptyDetailMessage")->property("font").value<QFont>();
  EXPECT_NEAR(drawnSize(message), 27.2, 1e-9);
  EXPECT_EQ(findItem(view.root(), "emptyDetailTitle")->property("text").toString(), "Choose a connector");
}

// Rows made by a list as its delegates, each kind as its screen makes it (a connector's row with
// its logo; a plain row with a logo of 44, as the agents' screen has them), in a column narrow
// enough for their second lines to wrap. Each row's height once made is noted.
constexpr const char* kListRowsHarness = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Connectors
Item {
  id: root
  width: 360; height: 700
  Environment.theme: AppTheme.theme
  property var heightsWhenMade: []
  ListView {
    objectName: "rows"
    width: 300; height: 700
    spacing: 12
    model: 5
    delegate: %1
  }
}
)";

// One case of the list test: `name` becomes the suffix of the test's name and `delegate` is the
// QML put in place of %1 in the harness. Both are plain pointers, so they must point at text that
// outlives the test run, as string literals do.
struct ListRow {
  const char* name;
  const char* delegate;
};
// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; without
// it a failure would show the struct as raw bytes.
void PrintTo(const ListRow& row, std::ostream* out) { *out << row.name; }

class CatalogRowsMadeByAListTest : public ::testing::TestWithParam<ListRow> {};

// A row stands at its laid-out height from the moment the list makes it. (Its texts were laid out
// by a positioner on the next polish: the row was made at its logo's height and grew after, which
// in a scrolled list moved the rows next to it, and the list dropped and made them again without
// end.)
TEST_P(CatalogRowsMadeByAListTest, EachRowStandsAtItsLaidOutHeightOnceMade) {
  // This fixture has no SetUp of its own, so the shared scale is set here before the view loads.
  MacTextSize::shared().setScale(1.0);
  QmlView view;
  ASSERT_TRUE(view.loadText(QString::fromLatin1(kListRowsHarness).arg(QLatin1String(GetParam().delegate)).toUtf8()))
      << view.errors().toStdString();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
  QQuickItem* list = findItem(view.root(), "rows");
  ASSERT_NE(list, nullptr);
  // Each delegate appends its height when it completes, so five entries mean that the five rows
  // have been made. Rows dropped and made again would add further entries.
  ASSERT_TRUE(waitUntil([&] { return view.root()->property("heightsWhenMade").toList().size() == 5; }));
  // Gives a late polish the chance to change a row's height before the noted heights are compared
  // with the current ones.
  for (int turn = 0; turn < 3; ++turn) platform::uitest::nextMainTurns();
  const QVariantList made = view.root()->property("heightsWhenMade").toList();
  for (int index = 0; index < 5; ++index) {
    QQuickItem* row = nullptr;
    // itemAtIndex belongs to the QML list type and is called by name through the meta-object. It
    // gives null for an index that has no item at the moment, hence the check that follows.
    ASSERT_TRUE(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index)));
    ASSERT_NE(row, nullptr);
    // Guards the premise of the test: only a second line that wraps, and so stands taller than the
    // title, makes the row's height depend on the text layout.
    EXPECT_GT(findItem(row, "catalogRowSubtitle")->height(), findItem(row, "catalogRowTitle")->height())
        << "the second line does not wrap";
    // The heights were noted in the order the delegates completed, and this comparison takes that
    // to be the index order.
    EXPECT_EQ(made[index].toReal(), row->height()) << "row " << index;
  }
}

// Every delegate here must append its height to root.heightsWhenMade, or the wait in the test runs
// out. The names go into the test names, so they must be unique and hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, CatalogRowsMadeByAListTest,
    ::testing::Values(
        ListRow{"AConnectorsRow", R"(ConnectorCatalogRow {
          required property int index
          width: ListView.view.width
          connector: ({ id: "issue_tracker", name: "Issue Tracker", description: "A local stand-in connector (issue_tracker).", logoUrl: null })
          Component.onCompleted: root.heightsWhenMade = root.heightsWhenMade.concat([height])
        })"},
        ListRow{"APlainRowWithALogo", R"(CatalogRow {
          required property int index
          width: ListView.view.width
          title: "Local agent"
          subtitle: "Personal notes, Family plans and the shared calendar"
          logo: Component { Rectangle { width: 44; height: 44; color: "gray" } }
          Component.onCompleted: root.heightsWhenMade = root.heightsWhenMade.concat([height])
        })"}),
    [](const ::testing::TestParamInfo<ListRow>& info) { return std::string(info.param.name); });

// The root is as wide as the largest case, 2400. The test sets the width of the columns item
// itself, so the 900 here is only its starting width.
constexpr const char* kColumnsHarness = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Connectors
Item {
  width: 2400; height: 600
  Environment.theme: AppTheme.theme
  MacCatalogColumns {
    objectName: "columns"
    width: 900; height: 600
    catalog: Component { Rectangle { color: "red" } }
    detail: Component { Rectangle { color: "blue" } }
  }
}
)";

TEST(CatalogColumns, TheListStaysBetween300And360AndTheDetailAtMost640Centred) {
  QmlView view;
  ASSERT_TRUE(view.loadText(kColumnsHarness)) << view.errors().toStdString();
  QQuickItem* columns = findItem(view.root(), "columns");
  // One point goes to the divider. At 660 the two halves are (660 − 1) / 2 = 329.5 each. At 500 a
  // half would be 249.5, so the list is held at 300 and the detail gets 199. At 760 a half would
  // be 379.5, so the list stops at 360 and the detail gets 399.
  const struct {
    double width;
    double list;
    double detail;
  } cases[] = {{500, 300, 199}, {660, 329.5, 329.5}, {760, 360, 399}, {900, 360, 539}, {2400, 360, 640}};
  // At 2400 the room beside the list is 2400 − 360 − 1 = 2039, so a detail of 640 starts near 361
  // + (2039 − 640) / 2 = 1060.5. The narrower cases fill their room and start right after the
  // divider.
  for (const auto& c : cases) {
    // The widths are read with no event turn in between, so both columns must follow a new width
    // at once.
    columns->setWidth(c.width);
    QQuickItem* list = findItem(columns, "catalogColumn");
    QQuickItem* detail = findItem(columns, "detailColumn");
    EXPECT_EQ(list->width(), c.list) << c.width;
    EXPECT_EQ(list->x(), 0);
    EXPECT_EQ(detail->width(), c.detail) << c.width;
    EXPECT_EQ(list->height(), 600);
    // Centred in what the list and the divider leave.
    const double room = c.width - c.list - 1;
    // (Anchoring puts the centred column on a whole point.)
    EXPECT_NEAR(detail->mapToItem(columns, QPointF()).x(), c.list + 1 + (room - c.detail) / 2, 0.5) << c.width;
  }
}

// The searched text may stand anywhere in the name, and an empty search matches. Case is ignored
// for accented letters too, but the accents count: "CAFÉ" finds "café" and "CAFE" does not.
TEST(CategoryFilter, NamesHoldingTheSearhIgnoringCase) {
  const struct {
    const char* name;
    const char* query;
    bool matches;
  } cases[] = {
      {"calendar", "", true},     {"calendar", "CAL", true},   {"team calendars", "cal", true},
      {"productivity", "cal", false}, {"café", "CAFE", false}, {"café", "CAFÉ", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(categoryMatches(QString::fromUtf8(c.name), QString::fromUtf8(c.query)), c.matches)
        << c.name << " / " << c.query;
  }
}

// Selections and dismissals are recorded in one list, so a test can check their order as well as
// their number. `selected` feeds the picker one way: picking a row only records the call and does
// not change it.
constexpr const char* kPickerHarness = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Connectors
Item {
  id: root
  width: 600; height: 800
  Environment.theme: AppTheme.theme
  property var calls: []
  property string selected
  ConnectorCategoryPicker {
    objectName: "picker"
    categories: [{ id: "c1", name: "calendar", title: "Calendar" },
                 { id: "c2", name: "productivity", title: "Productivity" },
                 { id: "c3", name: "team calendars", title: "Team calendars" }]
    selectedID: root.selected
    onSelect: id => root.calls = root.calls.concat(["select " + id])
    onDismiss: root.calls = root.calls.concat(["dismiss"])
  }
}
)";

// The reader is declared before the view, so it is built first and destroyed last, and it is there
// for the view's whole life.
class CategoryPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    ASSERT_TRUE(view.loadText(kPickerHarness)) << view.errors().toStdString();
    picker = findItem(view.root(), "picker");
  }
  // The rows shown, top to bottom, by title; a checked row's title ends in " ✓".
  std::vector<std::string> rows() {
    // Lets pending changes to the selection or the query reach the rows before they are collected.
    platform::uitest::nextMainTurns();
    std::vector<QQuickItem*> found;
    // A std::function, so that the lambda can call itself by name. Hidden rows are left out of the
    // result.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName().startsWith("categoryRow_") && item->isVisible()) found.push_back(item);
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(picker);
    // y is relative to the parent, so this gives the order on screen as long as the rows share one
    // parent.
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    std::vector<std::string> out;
    for (QQuickItem* row : found) {
      std::string title = findItem(row, "categoryRowTitle")->property("text").toString().toStdString();
      const bool drawnChosen = findItem(row, "categoryRowCheck")->isVisible();
      if (drawnChosen) title += " ✓";
      // As a reader reads the row: a list's item, checked while it is the one drawn chosen.
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row);
      // Each check tests for null first, so a row without an accessible interface fails the test
      // instead of crashing it. EXPECT is used because the ASSERT macros cannot stand in a
      // function that returns a value.
      EXPECT_TRUE(face != nullptr && face->role() == QAccessible::ListItem) << title;
      EXPECT_TRUE(face != nullptr && face->state().checkable) << title;
      EXPECT_EQ(face != nullptr && face->state().checked, drawnChosen) << title;
      EXPECT_TRUE(row->activeFocusOnTab()) << title << " is no Tab stop";
      out.push_back(title);
    }
    return out;
  }
  QStringList calls() const { return view.root()->property("calls").toStringList(); }

  // Listening from the start, as a reader on the desktop.
  platform::uitest::ScreenReader reader;
  QmlView view;
  QQuickItem* picker = nullptr;
};

TEST_F(CategoryPickerTest, RowsChecksAndSearch) {
  EXPECT_EQ(findItem(picker, "scaffoldHeader")->property("title").toString(), "Categories");
  EXPECT_EQ(findItem(picker, "scaffoldHeader")->property("closeTitle").toString(), "Close categories");
  EXPECT_EQ(findItem(picker, "categorySearch")->property("prompt").toString(), "Find a category");
  EXPECT_EQ(rows(), (std::vector<std::string>{"All categories ✓", "Calendar", "Productivity", "Team calendars"}));

  // Drops what was heard while the view loaded and settled, so that only the effects of the next
  // change are counted.
  reader.clear();
  view.root()->setProperty("selected", "c2");
  EXPECT_EQ(rows(), (std::vector<std::string>{"All categories", "Calendar", "Productivity ✓", "Team calendars"}));
  // A reader is told of the choice that changed.
  std::vector<std::string> heard;
  for (const platform::uitest::CheckedHeard& each : reader.checkedChanges())
    heard.push_back(each.control.name.toStdString() + (each.checked ? " checked" : " not checked"));
  // Sorted because the order in which the two changes are announced is not part of the rule.
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"All categories not checked", "Productivity checked"}));
  view.root()->setProperty("selected", "unknown");
  // An id that belongs to no category checks no row; it does not fall back to "All categories".
  EXPECT_EQ(rows(), (std::vector<std::string>{"All categories", "Calendar", "Productivity", "Team calendars"}));

  picker->setProperty("query", "CAL");
  EXPECT_EQ(rows(), (std::vector<std::string>{"All categories", "Calendar", "Team calendars"}));
  // The selected one filtered out: no check anywhere.
  view.root()->setProperty("selected", "c2");
  EXPECT_EQ(rows(), (std::vector<std::string>{"All categories", "Calendar", "Team calendars"}));
  picker->setProperty("query", "zzz");
  // "All categories" is not subject to the search, so it remains when nothing matches.
  EXPECT_EQ(rows(), (std::vector<std::string>{"All categories"}));
}

TEST_F(CategoryPickerTest, PickingARowSelectsThenDismissesAndCloseOnlyDismisses) {
  view.root()->setProperty("selected", "c1");
  platform::uitest::nextMainTurns();
  platform::uitest::click(findItem(picker, "categoryRow_c1"));
  // The record is never cleared, so each expectation below repeats the whole history and adds what
  // the latest click did.
  EXPECT_EQ(calls(), (QStringList{"select c1", "dismiss"}));
  // The object name ends in the row's id. Here the id is empty, and the select call passes it on
  // as an empty string.
  platform::uitest::click(findItem(picker, "categoryRow_"));
  EXPECT_EQ(calls(), (QStringList{"select c1", "dismiss", "select ", "dismiss"}));
  // Closing adds a dismissal without a selection before it.
  platform::uitest::click(findItem(picker, "modalHeaderBack"));
  EXPECT_EQ(calls(), (QStringList{"select c1", "dismiss", "select ", "dismiss", "dismiss"}));
}

}  // namespace
}  // namespace vorla::app::catalog_views_ui_test
