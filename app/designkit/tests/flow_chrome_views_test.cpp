// The sheet and flow chrome on screen (offscreen): header buttons and their keys, the refresh
// button and the menu's "Refresh", the modal navigation header and scaffold, sheets sized by
// their form and their window, the hero screen, the inputs, the focus ring and the alert.
// With VORLA_UI_SNAPSHOT_DIR set, the focused search field is also written there, light and dark.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>

#include "app/designkit/app_theme.hpp"
#include "app/designkit/design_colors.hpp"
#include "app/designkit/flow_chrome.hpp"
#include "app/shell/mac_key_window_action.hpp"
#include "app/shell/mac_text_size.hpp"
#include "lumar-ui/lumar_theme.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/quick/shown_accessibility.hpp"
#include "platform/qt/quick/template_icon_provider.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/temporary_folder.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::flow_chrome_views_test {
namespace {

using platform::ColorScheme;
using platform::uitest::activate;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::nextMainTurns;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// The text size is stored in the user's settings: these tests keep theirs in a folder of their own.
const bool kPrivateSettings = platform::uitest::useTemporaryFolderFor("VORLA_CONFIG_HOME", "vorla-flow-chrome-tests");

double drawnSize(const QFont& font) { return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0; }

QString accessibleName(QObject* item) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  return accessible != nullptr ? accessible->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

QColor colorOf(QObject* object, const char* property = "color") { return object->property(property).value<QColor>(); }

// A QML body under a root that installs the application theme, counts what the chrome calls
// and presents its subtree (the environment's "dismiss").
QByteArray themed(const char* body) {
  return QByteArray(R"(
import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
Item {
  id: root
  width: 800; height: 700
  property int scheme: Environment.Light
  property int backs: 0
  property int actions: 0
  property int dismissals: 0
  Environment.theme: AppTheme.theme
  Environment.colorScheme: root.scheme
  QtObject { id: presenter; function dismiss() { root.dismissals += 1 } }
  Component.onCompleted: root.Environment.named.dismiss = presenter
)") + body + "\n}\n";
}

class FlowChromeViews : public ::testing::Test {
 protected:
  void SetUp() override { MacTextSize::shared().setScale(1.0); }
  void TearDown() override { MacTextSize::shared().setScale(1.0); }

  QQuickItem* load(const char* body) {
    if (!view.loadText(themed(body))) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    return qobject_cast<QQuickItem*>(view.root());
  }
  QQuickItem* item(const char* name) { return findItem(view.root(), name); }
  QQuickItem* itemIn(const char* within, const char* name) { return findItem(item(within), name); }
  int count(const char* name) const { return view.root()->property(name).toInt(); }
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(view.window(), static_cast<Qt::Key>(key), modifiers);
  }
  // Opens the loaded scene's popup "sheet"; the dialog a reader meets (the sheet's content's
  // holder), or null.
  QQuickItem* openTheSheet() {
    if (!activate(view.window())) return nullptr;
    QObject* sheet = view.root()->findChild<QObject*>(QStringLiteral("sheet"));
    if (sheet == nullptr) return nullptr;
    QMetaObject::invokeMethod(sheet, "open");
    if (!waitUntil([&] { return sheet->property("opened").toBool(); })) return nullptr;
    return sheet->property("contentItem").value<QQuickItem*>()->parentItem();
  }
  // Gives the keyboard to the control of that name in the window's overlay once it is made; the
  // control, or null.
  QQuickItem* keyboardOnTheOverlays(const char* name) {
    QQuickItem* control = nullptr;
    if (!waitUntil([&] { return (control = findItem(view.window()->contentItem(), name)) != nullptr; })) return nullptr;
    control->forceActiveFocus();
    return control;
  }

  QmlView view;
};

// Popups live in the window's overlay: they are found from there.
QQuickItem* overlayItem(QQuickWindow* window, const char* name) { return findItem(window->contentItem(), name); }

// ---- Sheets as assistive technologies see them ----

// A sheet is a dialog named after the page it shows: each step is a panel named by its title
// (a scaffold's) or headline (a hero screen's), and the sheet takes the name of the one that holds
// the keyboard, else of the first one.
TEST_F(FlowChromeViews, ASheetIsADialogNamedAfterThePageThatHoldsTheKeyboard) {
  ASSERT_NE(load(R"(
  T.Popup {
    id: sheet
    objectName: "sheet"
    modal: true
    focus: true
    width: 600; height: 600
    SheetAccessibleName { popup: sheet }
    contentItem: Row {
      ModalFlowScaffold {
        objectName: "legalPage"
        width: 300; height: 600
        navigation: FlowChrome.pushed("Legal")
        T.Button { objectName: "legalRow"; y: 200; width: 100; height: 30; text: "Privacy Policy" }
      }
      HeroFlowScreen {
        objectName: "pinPage"
        width: 300; height: 600
        headline: "Create a PIN"
        actions: T.Button { objectName: "pinButton"; width: 100; height: 30; text: "Continue" }
      }
    }
  })"), nullptr);
  QQuickItem* dialog = openTheSheet();
  ASSERT_NE(dialog, nullptr) << "the sheet did not open";
  EXPECT_EQ(accessibleName(overlayItem(view.window(), "legalPage")), QStringLiteral("Legal"));
  EXPECT_EQ(accessibleName(overlayItem(view.window(), "pinPage")), QStringLiteral("Create a PIN"));
  for (const auto& [control, page] : {std::pair{"pinButton", "Create a PIN"}, std::pair{"legalRow", "Legal"}}) {
    SCOPED_TRACE(control);
    QQuickItem* button = overlayItem(view.window(), control);
    ASSERT_NE(button, nullptr);
    button->forceActiveFocus();
    EXPECT_TRUE(waitUntil([&] { return accessibleName(dialog) == QString::fromUtf8(page); }))
        << "the sheet is named \"" << accessibleName(dialog).toStdString() << "\"";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog)->role(), QAccessible::Dialog);
  }
}

// A page renamed in place while the keyboard stays on its control (a story's next page under the
// same "Next" button): the sheet follows its name.
TEST_F(FlowChromeViews, ASheetFollowsThePageThatHoldsTheKeyboardAsItIsRenamedInPlace) {
  ASSERT_NE(load(R"(
  property string pageTitle: "Life is a lot."
  T.Popup {
    id: sheet
    objectName: "sheet"
    modal: true
    focus: true
    width: 600; height: 600
    SheetAccessibleName { popup: sheet }
    contentItem: HeroFlowScreen {
      objectName: "storyPage"
      width: 300; height: 600
      headline: root.pageTitle
      actions: T.Button { objectName: "nextButton"; width: 100; height: 30; text: "Next" }
    }
  })"), nullptr);
  QQuickItem* dialog = openTheSheet();
  ASSERT_NE(dialog, nullptr) << "the sheet did not open";
  QQuickItem* next = overlayItem(view.window(), "nextButton");
  ASSERT_NE(next, nullptr);
  next->forceActiveFocus();
  ASSERT_TRUE(waitUntil([&] { return accessibleName(dialog) == QStringLiteral("Life is a lot."); }));
  for (const char* title : {"Vorla keeps it together.", "Vorla."}) {
    SCOPED_TRACE(title);
    view.root()->setProperty("pageTitle", QString::fromUtf8(title));
    EXPECT_TRUE(waitUntil([&] { return accessibleName(dialog) == QString::fromUtf8(title); }))
        << "the sheet is named \"" << accessibleName(dialog).toStdString() << "\"";
  }
}

// A sheet's page giving way, the keyboard on its control, to a loading view (hidden beside it, as
// the PIN setup's spinner; made in its place, as the account setup's; saying what it loads) or to
// nothing yet (the next page not made): the sheet is named after the loading view, else keeps its
// name, and a reader is never told a nameless dialog.
TEST_F(FlowChromeViews, ASheetGivingWayToALoadingViewOrToNothingIsNeverANamelessDialog) {
  // The window's rules, as the application's.
  platform::ShownAccessibility::install();
  platform::PopupPointerRule::install();
  ASSERT_NE(load(R"(
  property string mode: "page"
  T.Popup {
    id: sheet
    objectName: "sheet"
    modal: true
    focus: true
    width: 600; height: 600
    SheetAccessibleName { popup: sheet }
    contentItem: Item {
      Loader {
        anchors.fill: parent
        sourceComponent: root.mode === "page" || root.mode === "beside" ? savedPage
                         : root.mode === "inPlace" ? loading
                         : root.mode === "labelled" ? labelled : null
      }
      LoadingView { anchors.fill: parent; visible: root.mode === "beside" }
    }
  }
  Component {
    id: savedPage
    HeroFlowScreen {
      visible: root.mode === "page"
      headline: "PIN saved"
      actions: T.Button { objectName: "doneButton"; width: 100; height: 30; text: "Done" }
    }
  }
  Component { id: loading; LoadingView {} }
  Component { id: labelled; LoadingView { label: "Loading notices" } }
  )"), nullptr);
  platform::FocusChain::install(view.window());
  QQuickItem* dialog = openTheSheet();
  ASSERT_NE(dialog, nullptr) << "the sheet did not open";
  struct Row {
    const char* what;
    const char* mode;
    const char* named;
  };
  const Row rows[] = {
      {"a loading view beside the page, the page hidden", "beside", "Loading"},
      {"a loading view made in the page's place", "inPlace", "Loading"},
      {"a loading view saying what it loads", "labelled", "Loading notices"},
      {"nothing in the page's place yet", "nothing", "PIN saved"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    view.root()->setProperty("mode", QStringLiteral("page"));
    ASSERT_NE(keyboardOnTheOverlays("doneButton"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return accessibleName(dialog) == QStringLiteral("PIN saved"); }))
        << "the sheet is named \"" << accessibleName(dialog).toStdString() << "\"";
    platform::uitest::ScreenReader reader;
    view.root()->setProperty("mode", QString::fromLatin1(row.mode));
    // The sheet follows the page a turn later; a container's focus is told once held that long.
    EXPECT_TRUE(waitUntil([&] { return accessibleName(dialog) == QString::fromUtf8(row.named); }))
        << "the sheet is named \"" << accessibleName(dialog).toStdString() << "\"";
    waitUntil([] { return false; }, platform::FocusLanding::kHold + std::chrono::milliseconds(200));
    EXPECT_EQ(accessibleName(dialog).toStdString(), row.named);
    for (const platform::uitest::Told& told : reader.told()) {
      if (told.object == dialog && told.type == QAccessible::NameChanged) {
        EXPECT_FALSE(told.spoken.name.isEmpty()) << "told " << platform::uitest::describe(told);
      }
    }
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
      EXPECT_FALSE(move.focused.name.isEmpty()) << "heard " << platform::uitest::describe(move);
      for (const platform::uitest::Spoken& around : move.dialogs) {
        EXPECT_FALSE(around.name.isEmpty()) << "heard " << platform::uitest::describe(move);
      }
    }
  }
}

// A flow passing through pages that show no control or hold the keyboard handed to them, each for
// a turn or two ("PIN saved", a loading view, the flow's first page), on its way to the page a person lands on (Terms): the sheet is told by that
// page's name, once; a page that shows no control and stays (a loading view left alone) is told
// once it has rested (FocusLanding::kHold), once. The onboarding sheet was told "Loading", its
// story's "Vorla." and then "Terms & Privacy" as it passed, each in a turn of its own.
TEST_F(FlowChromeViews, ASheetIsToldByThePageTheFlowRestsOnOncePassingPagesUntold) {
  platform::ShownAccessibility::install();
  platform::PopupPointerRule::install();
  ASSERT_NE(load(R"(
  property string mode: "pin"
  T.Popup {
    id: sheet
    objectName: "sheet"
    modal: true
    focus: true
    width: 600; height: 600
    SheetAccessibleName { popup: sheet }
    contentItem: Item {
      Loader {
        anchors.fill: parent
        sourceComponent: root.mode === "pin" ? pinPage : root.mode === "saved" ? savedPage
                         : root.mode === "loading" ? loading : root.mode === "terms" ? termsPage
                         : root.mode === "digits" ? digitsPage : root.mode === "first" ? firstPage : null
      }
    }
  }
  Component {
    id: pinPage
    HeroFlowScreen {
      headline: "Retype your PIN"
      actions: T.Button { objectName: "pinButton"; width: 100; height: 30; text: "Continue" }
    }
  }
  Component { id: savedPage; HeroFlowScreen { headline: "PIN saved" } }
  // A flow's first page, shown for a moment between two steps, the keyboard handed to the page.
  Component {
    id: firstPage
    HeroFlowScreen {
      headline: "Vorla."
      actions: T.Button { width: 100; height: 30; text: "Get started" }
      Component.onCompleted: forceActiveFocus()
    }
  }
  Component { id: loading; LoadingView {} }
  // A page whose field takes the keyboard from code (no stop of the loop), renamed in place.
  property string digitsHeadline: "Choose a 6-digit PIN"
  Component {
    id: digitsPage
    HeroFlowScreen {
      headline: root.digitsHeadline
      mainContent: TextInput { objectName: "digitsField"; width: 100; height: 30 }
    }
  }
  Component {
    id: termsPage
    HeroFlowScreen {
      headline: "Terms & Privacy"
      actions: T.Button { objectName: "termsButton"; width: 100; height: 30; text: "Continue" }
    }
  }
  )"), nullptr);
  platform::FocusChain::install(view.window());
  QQuickItem* dialog = openTheSheet();
  ASSERT_NE(dialog, nullptr) << "the sheet did not open";
  struct Row {
    const char* what;
    std::vector<const char*> passing;
    const char* restsOn;
    std::vector<std::string> told;
  };
  const Row rows[] = {
      {"through a page at rest and a loading view to Terms", {"saved", "loading"}, "terms", {"Terms & Privacy"}},
      {"through a loading view to Terms", {"loading"}, "terms", {"Terms & Privacy"}},
      {"through the flow's first page to Terms", {"saved", "first", "loading"}, "terms", {"Terms & Privacy"}},
      {"to a loading view left alone", {"saved"}, "loading", {"Loading"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    view.root()->setProperty("mode", QStringLiteral("pin"));
    ASSERT_NE(keyboardOnTheOverlays("pinButton"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return accessibleName(dialog) == QStringLiteral("Retype your PIN"); }));
    waitUntil([] { return false; }, platform::FocusLanding::kHold + std::chrono::milliseconds(100));
    platform::uitest::ScreenReader reader;
    for (const char* passing : row.passing) {
      view.root()->setProperty("mode", QString::fromLatin1(passing));
      nextMainTurns();
      nextMainTurns();
    }
    view.root()->setProperty("mode", QString::fromLatin1(row.restsOn));
    // A page with a control gives it the keyboard as it comes (the layer's first focus).
    if (std::string(row.restsOn) == "terms") {
      ASSERT_NE(keyboardOnTheOverlays("termsButton"), nullptr);
    }
    waitUntil([] { return false; }, platform::FocusLanding::kHold * 2 + std::chrono::milliseconds(200));
    std::vector<std::string> told;
    for (const platform::uitest::Told& each : reader.told()) {
      if (each.object == dialog && each.type == QAccessible::NameChanged) told.push_back(each.spoken.name.toStdString());
    }
    EXPECT_EQ(told, row.told);
    EXPECT_EQ(accessibleName(dialog).toStdString(), row.told.back());
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
      for (const platform::uitest::Spoken& around : move.dialogs) {
        EXPECT_EQ(around.name.toStdString(), row.told.back()) << "heard " << platform::uitest::describe(move);
      }
    }
  }
  // A page renamed in place with the keyboard in its field ("Choose a 6-digit PIN" asking again) is
  // a page with a control: the sheet takes its new name at once, the turn it changes.
  view.root()->setProperty("mode", QStringLiteral("digits"));
  ASSERT_NE(keyboardOnTheOverlays("digitsField"), nullptr);
  ASSERT_TRUE(waitUntil([&] { return accessibleName(dialog) == QStringLiteral("Choose a 6-digit PIN"); }));
  view.root()->setProperty("digitsHeadline", QStringLiteral("Retype your PIN"));
  nextMainTurns();
  nextMainTurns();
  EXPECT_EQ(accessibleName(dialog).toStdString(), "Retype your PIN");
}

// A step whose form scrolls under its pinned header, the keyboard coming into the header by the
// loop's keys: round from the page's last row by Tab, back from its first row by Shift+Tab (the
// page scrolled a little, as a row revealed leaves it). The page shows from its top under the
// header: the form's first row is drawn whole below the header, where a person sees it (it stayed
// under the header, the page scrolled where the last row had left it).
TEST_F(FlowChromeViews, TheKeyboardComingIntoAStepsHeaderByTheLoopShowsThePageFromItsTop) {
  ASSERT_NE(load(R"(
  ModalFlowScaffold {
    objectName: "page"
    width: 400; height: 360
    navigation: FlowChrome.pushed("Family")
    FlowForm {
      objectName: "form"
      Rectangle { objectName: "topMark"; width: 200; height: 40; color: "#ff00ff" }
      Repeater {
        model: 12
        T.Button {
          required property int index
          objectName: "row" + index
          width: 200; height: 44
          text: "Row " + index
          focusPolicy: Qt.StrongFocus
        }
      }
    }
  })"), nullptr);
  platform::FocusChain::install(view.window());
  ASSERT_TRUE(activate(view.window()));
  QQuickItem* form = item("form");
  QQuickItem* header = item("scaffoldHeaderBar");
  QQuickItem* mark = item("topMark");
  QQuickItem* back = item("modalHeaderBack");
  ASSERT_TRUE(form && header && mark && back);
  struct Row {
    const char* what;
    const char* from;  // the row that has the keyboard before the key
    qreal scrolledBy;  // past the top, before the key; negative: to the end
    int key;
  };
  const Row rows[] = {
      {"Tab round from the page's last row", "row11", -1, Qt::Key_Tab},
      {"Shift+Tab from the page's first row, the page scrolled a little", "row0", 30, Qt::Key_Backtab},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const qreal top = -form->property("topMargin").toReal();
    const qreal end = form->property("contentHeight").toReal() - form->height();
    ASSERT_GT(end, top + 100) << "the form does not scroll";
    item(row.from)->forceActiveFocus(Qt::TabFocusReason);
    form->setProperty("contentY", row.scrolledBy < 0 ? end : top + row.scrolledBy);
    nextMainTurns();
    ASSERT_GT(form->property("contentY").toReal(), top);
    QTest::keyClick(view.window(), static_cast<Qt::Key>(row.key), row.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    ASSERT_TRUE(waitUntil([&] { return view.window()->activeFocusItem() == back; })) << "the keyboard is not on Back";
    nextMainTurns();
    // Drawn whole below the header, inside the step.
    const QRectF drawn = mark->mapRectToScene(QRectF(0, 0, mark->width(), mark->height()));
    const QRectF headerRect = header->mapRectToScene(QRectF(0, 0, header->width(), header->height()));
    EXPECT_GE(drawn.top(), headerRect.bottom()) << "the page's first row lies under the header, at " << drawn.top();
    const QImage shown = view.window()->grabWindow();
    ASSERT_FALSE(shown.isNull());
    const qreal ratio = shown.devicePixelRatio();
    for (const QPointF at : {drawn.center(), QPointF(drawn.center().x(), drawn.top() + 2)}) {
      EXPECT_EQ(shown.pixelColor((at * ratio).toPoint()), QColor("#ff00ff"))
          << "the page's first row is not seen at " << at.y();
    }
  }
}

// ---- Header buttons ----

TEST_F(FlowChromeViews, TheBackButtonsKeysAndClicksFollowTheOneRule) {
  ASSERT_NE(load(R"(
  Row {
    MacBackButton { objectName: "back"; iconName: "ic_chevron_left"; title: "Back"; onBack: root.backs += 1 }
  })"), nullptr);
  ASSERT_TRUE(activate(view.window()));
  QQuickItem* back = item("back");
  EXPECT_EQ(accessibleName(back), "Back");

  key(Qt::Key_Escape);
  EXPECT_EQ(count("backs"), 1);
  key(Qt::Key_Period, Qt::ControlModifier);  // Command-period: closes a sheet, never steps back
  EXPECT_EQ(count("backs"), 1);
  key(Qt::Key_Escape, Qt::ShiftModifier);  // not a cancel key
  EXPECT_EQ(count("backs"), 1);
  click(back);
  EXPECT_EQ(count("backs"), 2);

  back->setProperty("iconName", "ic_x");
  key(Qt::Key_Period, Qt::ControlModifier);
  EXPECT_EQ(count("backs"), 3);
  key(Qt::Key_Escape);
  EXPECT_EQ(count("backs"), 4);

  // A disabled button takes no keys.
  back->setEnabled(false);
  key(Qt::Key_Escape);
  EXPECT_EQ(count("backs"), 4);
}

// Every sheet's Back or close button, as each header makes it: a field of the step holds the
// keyboard.
struct SheetButton {
  const char* name;
  const char* body;    // the step, its field "field"
  const char* button;  // the button's objectName
  const char* ran;     // the count its click raises
};

void PrintTo(const SheetButton& row, std::ostream* out) { *out << row.name; }

class SheetButtonTest : public FlowChromeViews, public ::testing::WithParamInterface<SheetButton> {};

// A click on it does its work and leaves the keyboard where it was (a screen reader hears only
// where the keyboard rests once the step or sheet is gone, and what the keyboard goes back to shows
// no ring after a click); Tab reaches it, and Space on it does the same work.
TEST_P(SheetButtonTest, AClickLeavesTheKeyboardWhereItIsAndTabReachesIt) {
  const SheetButton& row = GetParam();
  ASSERT_NE(load(row.body), nullptr);
  ASSERT_TRUE(activate(view.window()));
  QQuickItem* button = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (button = item(row.button)) != nullptr && button->isVisible(); }));
  QQuickItem* field = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (field = item("field")) != nullptr; }));
  field->forceActiveFocus(Qt::TabFocusReason);
  QQuickItem* held = view.window()->activeFocusItem();
  ASSERT_NE(held, nullptr);
  click(button);
  EXPECT_EQ(count(row.ran), 1);
  EXPECT_EQ(view.window()->activeFocusItem(), held) << "the click took the keyboard";
  for (int tab = 0; tab < 8 && !button->hasActiveFocus(); ++tab) key(Qt::Key_Tab);
  ASSERT_TRUE(button->hasActiveFocus()) << "Tab does not reach it";
  key(Qt::Key_Space);
  EXPECT_EQ(count(row.ran), 2);
}

INSTANTIATE_TEST_SUITE_P(
    EachHeader, SheetButtonTest,
    ::testing::Values(
        SheetButton{"PushedStepsBack", R"(
  ModalFlowScaffold {
    navigation: FlowChrome.pushed("Edit Preferred Name")
    TextInput { objectName: "field"; placeholder: "Preferred name" }
  })", "modalHeaderBack", "dismissals"},
        SheetButton{"ModalRootsClose", R"(
  ModalFlowScaffold {
    navigation: FlowChrome.modalRoot("Settings", "Close", function() { root.actions += 1 })
    TextInput { objectName: "field"; placeholder: "Search" }
  })", "modalHeaderBack", "actions"},
        SheetButton{"HeroStepsBack", R"(
  HeroFlowScreen {
    navigation: FlowChrome.pushed("Invite")
    headline: "Invite"
    entry: FlowChrome.Field
    mainContent: TextInput { objectName: "field"; placeholder: "E-mail" }
  })", "heroBackButton", "dismissals"},
        SheetButton{"HeroRootsClose", R"(
  HeroFlowScreen {
    navigation: FlowChrome.modalRoot("Invitation", "Close", function() { root.actions += 1 })
    headline: "Invitation"
    entry: FlowChrome.Field
    mainContent: TextInput { objectName: "field"; placeholder: "Code" }
  })", "heroBackButton", "actions"},
        SheetButton{"HeadersBack", R"(
  Column {
    MacModalNavigationHeader { objectName: "header"; width: 400; title: "Agent"; closeTitle: "Back"; icon: "ic_chevron_left"; onClose: root.backs += 1 }
    TextInput { objectName: "field"; width: 400; placeholder: "Name" }
  })", "modalHeaderBack", "backs"}),
    [](const ::testing::TestParamInfo<SheetButton>& info) { return std::string(info.param.name); });

TEST_F(FlowChromeViews, OnlyAnEnabledBackButtonOffersTheMenusBack) {
  ASSERT_NE(load(R"(
  Row {
    MacBackButton { objectName: "back"; iconName: "ic_x"; title: "Close"; onBack: root.backs += 1 }
  })"), nullptr);
  ASSERT_TRUE(activate(view.window()));
  MacKeyWindowAction& flowBack = MacKeyWindowAction::flowBack();
  QQuickItem* back = item("back");
  nextMainTurns();
  EXPECT_FALSE(flowBack.isAvailable());  // a close button never answers "Back"

  back->setProperty("iconName", "ic_chevron_left");
  ASSERT_TRUE(waitUntil([&] { return flowBack.isAvailable(); }));
  EXPECT_TRUE(flowBack.perform());
  EXPECT_EQ(count("backs"), 1);

  back->setEnabled(false);
  EXPECT_TRUE(waitUntil([&] { return !flowBack.isAvailable(); }));
  back->setEnabled(true);
  EXPECT_TRUE(waitUntil([&] { return flowBack.isAvailable(); }));
  back->setProperty("iconName", "ic_x");
  EXPECT_TRUE(waitUntil([&] { return !flowBack.isAvailable(); }));
}

TEST_F(FlowChromeViews, TheGlassIsRoundedByItsSmallerSideAndClicksReachTheButtonAbove) {
  ASSERT_NE(load(R"(
  Column {
    MacControlGlass { objectName: "square"; width: 36; height: 36 }
    MacControlGlass { objectName: "wide"; width: 120; height: 36 }
    MacControlGlass { objectName: "tall"; width: 20; height: 80 }
    MacCircleIconButton { objectName: "circle"; icon: "ic_plus"; title: "Add"; onAction: root.actions += 1 }
  })"), nullptr);
  EXPECT_EQ(item("square")->property("radius").toDouble(), 18);
  EXPECT_EQ(item("wide")->property("radius").toDouble(), 18);
  EXPECT_EQ(item("tall")->property("radius").toDouble(), 10);

  QQuickItem* circle = item("circle");
  QQuickItem* glass = findItem(circle, "macControlGlass");
  ASSERT_NE(glass, nullptr);
  EXPECT_EQ(glass->acceptedMouseButtons(), Qt::NoButton);
  click(glass);
  EXPECT_EQ(count("actions"), 1);
  EXPECT_EQ(accessibleName(findItem(circle, "macCircleIconButtonControl")), "Add");
  EXPECT_EQ(circle->width(), 34);

  QQuickItem* image = findItem(circle, "macCircleIconImage");
  EXPECT_DOUBLE_EQ(image->opacity(), 1.0);
  circle->setEnabled(false);
  EXPECT_DOUBLE_EQ(image->opacity(), 0.6);
}

TEST_F(FlowChromeViews, TheChromesIconsAreTheApplicationsOwn) {
  ASSERT_NE(load(""), nullptr);
  auto* provider = dynamic_cast<platform::TemplateIconProvider*>(view.engine().imageProvider("icon"));
  ASSERT_NE(provider, nullptr);
  for (const char* name : {"ic_refresh_cw", "ic_search", "ic_x", "ic_chevron_left"}) {
    const auto file = provider->fileOf(name);
    ASSERT_TRUE(file.has_value()) << name;
    EXPECT_TRUE(file->endsWith(QString("Resources/icons/%1.svg").arg(name))) << file->toStdString();
    QSize size;
    EXPECT_FALSE(provider->requestImage(name, &size, QSize(20, 20)).isNull()) << name;
  }
}

// ---- Refresh ----

// A refresh action that waits on a latch the test opens.
struct Latch {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> runs{0};
  MacRefreshAction action() {
    return MacRefreshAction([this, released = released] {
      ++runs;
      released.wait();
    });
  }
};

const char* kRefreshingSheet = R"(
  MacRefreshControl {
    objectName: "control"
    help: "Check again"
    ModalFlowScaffold {
      objectName: "outer"
      navigation: FlowChrome.modalRoot("Accounts", "Close", function() { root.actions += 1 })
      ModalFlowScaffold {
        objectName: "nested"
        navigation: FlowChrome.pushed("Inner")
      }
    }
  })";

using FlowChromeViewsThreads = FlowChromeViews;

TEST_F(FlowChromeViewsThreads, OneRefreshAtATimeFromTheButtonAndTheMenu) {
  ASSERT_NE(load(kRefreshingSheet), nullptr);
  ASSERT_TRUE(activate(view.window()));
  Latch latch;
  item("control")->setProperty("action", QVariant::fromValue(latch.action()));
  MacKeyWindowAction& flowRefresh = MacKeyWindowAction::flowRefresh();

  QQuickItem* button = itemIn("outer", "macRefreshHeaderButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(itemIn("nested", "macRefreshHeaderButton"), nullptr);  // only the step's own header
  EXPECT_EQ(accessibleName(button), "Refresh");
  EXPECT_TRUE(findItem(button, "refreshIcon")->isVisible());
  ASSERT_TRUE(waitUntil([&] { return flowRefresh.isAvailable(); }));

  click(button);
  click(button);
  ASSERT_TRUE(waitUntil([&] { return latch.runs.load() == 1; }));
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(findItem(button, "refreshSpinner")->isVisible());
  EXPECT_FALSE(findItem(button, "refreshIcon")->isVisible());
  EXPECT_EQ(accessibleName(button), "Refreshing");
  // The menu stays available while refreshing and its use is ignored.
  EXPECT_TRUE(flowRefresh.isAvailable());
  EXPECT_TRUE(flowRefresh.perform());
  nextMainTurns();
  EXPECT_EQ(latch.runs.load(), 1);

  // A change of the offer keeps the runner: still refreshing.
  item("control")->setProperty("help", "Reload");
  EXPECT_FALSE(itemIn("outer", "macRefreshHeaderButton")->isEnabled());

  latch.release.set_value();
  ASSERT_TRUE(waitUntil([&] { return itemIn("outer", "macRefreshHeaderButton")->isEnabled(); }));
  button = itemIn("outer", "macRefreshHeaderButton");
  EXPECT_EQ(accessibleName(button), "Refresh");
  EXPECT_TRUE(findItem(button, "refreshIcon")->isVisible());
  EXPECT_TRUE(flowRefresh.perform());
  EXPECT_TRUE(waitUntil([&] { return latch.runs.load() == 2; }));
  EXPECT_TRUE(waitUntil([&] { return itemIn("outer", "macRefreshHeaderButton")->isEnabled(); }));
}

TEST_F(FlowChromeViews, ADisabledOfferShowsADisabledIconAndLeavesTheMenu) {
  ASSERT_NE(load(kRefreshingSheet), nullptr);
  ASSERT_TRUE(activate(view.window()));
  std::atomic<int> runs{0};
  item("control")->setProperty("action", QVariant::fromValue(MacRefreshAction([&] { ++runs; })));
  item("control")->setProperty("isDisabled", true);
  MacKeyWindowAction& flowRefresh = MacKeyWindowAction::flowRefresh();
  nextMainTurns();
  EXPECT_FALSE(flowRefresh.isAvailable());
  QQuickItem* button = itemIn("outer", "macRefreshHeaderButton");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(findItem(button, "refreshIcon")->isVisible());
  EXPECT_FALSE(flowRefresh.perform());
  click(button);
  nextMainTurns();
  EXPECT_EQ(runs.load(), 0);
}

// ---- Header and scaffold ----

TEST_F(FlowChromeViews, APushedStepWithoutATitleGoesBackThroughTheDismissReadAtPressTime) {
  ASSERT_NE(load(R"(
  property bool swapPresenter: false
  QtObject { id: later; function dismiss() { root.dismissals += 10 } }
  onSwapPresenterChanged: root.Environment.named.dismiss = later
  ModalFlowScaffold {
    objectName: "scaffold"
    navigation: FlowChrome.pushed(null)
    Rectangle { objectName: "content"; width: 100; height: 100; color: "red" }
  })"), nullptr);
  EXPECT_EQ(item("navigationTitle")->property("text").toString(), "");
  QQuickItem* back = item("modalHeaderBack");
  EXPECT_EQ(back->property("iconName").toString(), "ic_chevron_left");
  EXPECT_EQ(accessibleName(back), "Back");
  EXPECT_EQ(item("modalHeaderRefreshSlot")->property("active").toBool(), false);
  EXPECT_TRUE(item("scaffoldPageKeys")->isVisible());

  // Replaced after creation: the press reads the one in place now.
  view.root()->setProperty("swapPresenter", true);
  click(back);
  EXPECT_EQ(count("dismissals"), 10);
}

TEST_F(FlowChromeViews, AModalRootRunsItsActionAndNeverDismisses) {
  ASSERT_NE(load(R"(
  ModalFlowScaffold {
    navigation: FlowChrome.modalRoot("Sign in", "Close", function() { root.actions += 1 })
  })"), nullptr);
  QQuickItem* back = item("modalHeaderBack");
  EXPECT_EQ(back->property("iconName").toString(), "ic_x");
  EXPECT_EQ(accessibleName(back), "Close");
  EXPECT_EQ(item("navigationTitle")->property("text").toString(), "Sign in");
  click(back);
  EXPECT_EQ(count("actions"), 1);
  EXPECT_EQ(count("dismissals"), 0);
}

TEST_F(FlowChromeViews, AnInheritedStepIsItsContentOverTheBackgroundAlone) {
  ASSERT_NE(load(R"(
  MacRefreshControl {
    ModalFlowScaffold {
      objectName: "scaffold"
      Rectangle { objectName: "content"; anchors.fill: parent; color: "red" }
      ModalFlowScaffold { objectName: "nested"; navigation: FlowChrome.pushed("Inner") }
    }
  })"), nullptr);
  EXPECT_FALSE(item("scaffoldHeaderBar")->isVisible());
  EXPECT_FALSE(item("scaffoldPageKeys")->isVisible());
  EXPECT_NE(item("screenBackground"), nullptr);
  QQuickItem* content = item("content");
  EXPECT_EQ(content->mapToItem(item("scaffold"), QPointF(0, 0)), QPointF(0, 0));
  EXPECT_EQ(content->height(), 700);
  // The refresh offer passes through an inherited step.
  EXPECT_NE(itemIn("nested", "macRefreshHeaderButton"), nullptr);
}

TEST_F(FlowChromeViews, TheHeaderIsReadBeforeTheContentAndPinnedOverIt) {
  ASSERT_NE(load(R"(
  ModalFlowScaffold {
    objectName: "scaffold"
    navigation: FlowChrome.modalRoot("Sign in", "Close", null)
    FlowForm {
      objectName: "form"
      Text { text: "First row"; textFormat: Text.PlainText; Accessible.role: Accessible.StaticText; Accessible.name: text }
      Repeater { model: 30; Rectangle { width: 100; height: 40; color: "red" } }
    }
  })"), nullptr);
  QQuickItem* headerBar = item("scaffoldHeaderBar");
  QQuickItem* form = item("form");
  EXPECT_GT(headerBar->z(), form->parentItem()->z());
  // The form starts below the header and scrolls under it.
  EXPECT_EQ(form->property("topMargin").toDouble(), headerBar->height());
  EXPECT_EQ(form->property("contentY").toDouble(), -headerBar->height());
  EXPECT_EQ(form->mapToItem(item("scaffold"), QPointF(0, 0)).y(), 0);

  // Assistive technologies meet the header's elements before the content's.
  QAccessibleInterface* scaffold = QAccessible::queryAccessibleInterface(view.window());
  ASSERT_NE(scaffold, nullptr);
  QStringList order;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* child = node->child(i);
      if (child == nullptr) continue;
      if (child->role() == QAccessible::Heading) order << "title";
      if (child->text(QAccessible::Name) == "First row") order << "form";
      walk(child);
    }
  };
  walk(scaffold);
  ASSERT_TRUE(order.contains("title") && order.contains("form")) << order.join(",").toStdString();
  EXPECT_LT(order.indexOf("title"), order.indexOf("form"));
}

TEST_F(FlowChromeViews, TheHeaderTextsFollowTheTextSizeOnOneElidedLine) {
  ASSERT_NE(load(R"(
  MacModalNavigationHeader {
    objectName: "header"
    width: 320
    title: "A title far too long to fit between the two header buttons of this narrow sheet"
    subtitle: "Updated now"
    subtitleImage: "ic_check"
  })"), nullptr);
  QQuickItem* title = item("navigationTitle");
  QQuickItem* subtitle = item("navigationSubtitle");
  QQuickItem* image = item("navigationSubtitleImage");
  EXPECT_EQ(title->property("elide").toInt(), Qt::ElideRight);
  EXPECT_EQ(title->property("maximumLineCount").toInt(), 1);
  EXPECT_LE(title->width(), 320 - 88);
  EXPECT_GE(item("modalHeaderTitleBlock")->x(), 44);
  EXPECT_GE(item("header")->height(), 36);
  EXPECT_EQ(image->width(), 16);

  struct Case {
    double scale, title, subtitle, image;
  };
  for (const Case& c : {Case{0.85, 18.7, 9.35, 13.6}, Case{1.6, 35.2, 17.6, 25.6}}) {
    MacTextSize::shared().setScale(c.scale);
    EXPECT_NEAR(drawnSize(title->property("font").value<QFont>()), c.title, 1e-9) << c.scale;
    EXPECT_NEAR(drawnSize(subtitle->property("font").value<QFont>()), c.subtitle, 1e-9) << c.scale;
    EXPECT_NEAR(image->width(), c.image, 1e-9) << c.scale;
  }
  EXPECT_EQ(title->property("font").value<QFont>().weight(), QFont::DemiBold);
}

TEST_F(FlowChromeViews, ASheetAsksOnceForTheTitleToTakeTheAccessibleFocus) {
  static std::vector<QObject*> focused;
  focused.clear();
  FlowChrome::setAccessibleFocusObserverForTesting([](QObject* object) { focused.push_back(object); });
  ASSERT_NE(load(R"(
  property bool focusesTitle: true
  Item {
    objectName: "sheet"
    width: 400; height: 100
    Component.onCompleted: Environment.named.macFocusesHeaderTitle = root.focusesTitle
    Connections { target: root; function onFocusesTitleChanged() { sheet.Environment.named.macFocusesHeaderTitle = root.focusesTitle } }
    id: sheet
    MacModalNavigationHeader { objectName: "header"; width: 400; title: "Receipt" }
  }
  MacModalNavigationHeader { objectName: "plain"; y: 200; width: 400; title: "Other" })"), nullptr);
  QQuickItem* title = findItem(item("header"), "navigationTitle");
  QQuickItem* plainTitle = findItem(item("plain"), "navigationTitle");
  const auto to = [&](QQuickItem* target) { return std::count(focused.begin(), focused.end(), target); };
  nextMainTurns();
  nextMainTurns();
  EXPECT_EQ(to(title), 1);
  EXPECT_EQ(to(plainTitle), 0);
  EXPECT_TRUE(title->hasActiveFocus() == false);
  // A later change of the flag starts nothing; showing the header again asks again.
  view.root()->setProperty("focusesTitle", false);
  view.root()->setProperty("focusesTitle", true);
  nextMainTurns();
  EXPECT_EQ(to(title), 1);
  item("header")->setVisible(false);
  item("header")->setVisible(true);
  nextMainTurns();
  EXPECT_EQ(to(title), 2);
  FlowChrome::setAccessibleFocusObserverForTesting(nullptr);
}

// ---- Sheets ----

const char* kFittedSheet = R"(
  property real rowHeight: 300
  T.Popup {
    objectName: "popup"
    visible: true
    padding: 0
    implicitWidth: contentWidth
    implicitHeight: contentHeight
    MacFittedSheet {
      objectName: "sheet"
      ModalFlowScaffold {
        navigation: FlowChrome.modalRoot("Form", "Close", null)
        FlowForm {
          objectName: "form"
          spacing: 0
          Rectangle { objectName: "row"; width: 100; height: root.rowHeight; color: "red" }
        }
      }
    }
  })";

TEST_F(FlowChromeViews, AFittedSheetGrowsWithItsFormUpToItsWindow) {
  ASSERT_NE(load(kFittedSheet), nullptr);
  QQuickItem* sheet = overlayItem(view.window(), "sheet");
  ASSERT_NE(sheet, nullptr);
  QQuickItem* form = overlayItem(view.window(), "form");
  ASSERT_TRUE(waitUntil([&] { return sheet->property("windowSize").isValid() && !sheet->property("windowSize").isNull(); }));
  const double header = form->property("topMargin").toDouble();
  EXPECT_GT(header, 36);
  EXPECT_EQ(sheet->width(), 460);
  EXPECT_DOUBLE_EQ(sheet->height(), 300 + 32 + header);

  // The form's column lays out on the next frame.
  view.root()->setProperty("rowHeight", 400);
  EXPECT_TRUE(waitUntil([&] { return sheet->height() == 400 + 32 + header; })) << sheet->height();
  view.root()->setProperty("rowHeight", 2000);
  EXPECT_TRUE(waitUntil([&] { return sheet->height() == 700 - 40; })) << sheet->height();
  view.window()->resize(800, 600);
  EXPECT_TRUE(waitUntil([&] { return sheet->height() == 600 - 40; })) << sheet->height();
  view.root()->setProperty("rowHeight", 10);
  EXPECT_TRUE(waitUntil([&] { return sheet->height() == 280; })) << sheet->height();
}

TEST_F(FlowChromeViews, AFlowSheetFollowsItsWindowAndASheetOutsideAPopupHearsNothing) {
  ASSERT_NE(load(R"(
  T.Popup {
    visible: true
    padding: 0
    implicitWidth: contentWidth
    implicitHeight: contentHeight
    MacFlowSheet { objectName: "sheet"; sheetWidth: 560; sheetHeight: 640; minWidth: 420 }
  }
  MacFittedSheet { objectName: "loose" })"), nullptr);
  QQuickItem* sheet = overlayItem(view.window(), "sheet");
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(waitUntil([&] { return sheet->property("windowSize").isValid() && !sheet->property("windowSize").isNull(); }));
  EXPECT_EQ(sheet->width(), 560);
  EXPECT_EQ(sheet->height(), 640);

  struct Case {
    int width, height;
    double sheetWidth, sheetHeight;
  };
  for (const Case& c : {Case{1180, 800, 560, 640}, Case{500, 800, 460, 640}, Case{400, 800, 420, 640},
                        Case{1180, 500, 560, 460}, Case{1180, 250, 560, 280}}) {
    view.window()->resize(c.width, c.height);
    EXPECT_TRUE(waitUntil([&] { return sheet->width() == c.sheetWidth && sheet->height() == c.sheetHeight; }))
        << c.width << "x" << c.height << " gave " << sheet->width() << "x" << sheet->height();
  }
  // Bringing the window to the front measures again.
  QSignalSpy reports(overlayItem(view.window(), "flowSheetReader"), SIGNAL(change(QSizeF)));
  QmlView other;
  ASSERT_TRUE(other.loadText("import QtQuick\nItem { width: 50; height: 50 }"));
  ASSERT_TRUE(activate(other.window()));
  ASSERT_TRUE(activate(view.window()));
  EXPECT_TRUE(waitUntil([&] { return reports.count() >= 1; }));
  EXPECT_EQ(reports.last().at(0).toSizeF(), QSizeF(1180, 250));

  // Outside a popup the reader never reports: no limit, the form's height or 480.
  QQuickItem* loose = item("loose");
  nextMainTurns();
  EXPECT_FALSE(loose->property("windowSize").isValid() && !loose->property("windowSize").isNull());
  EXPECT_EQ(loose->height(), 480);
  EXPECT_EQ(loose->width(), 460);
}

// ---- Hero screen ----

const char* kHero = R"(
  HeroFlowScreen {
    objectName: "hero"
    navigation: FlowChrome.pushed("Code")
    iconName: "ic_mail"
    headline: "Check your e-mail"
    description: "We sent a code"
    descriptionTone: FlowChrome.Error
    entry: FlowChrome.Digits
    mainContent: Column {
      objectName: "entry"
      Text { objectName: "callerText"; text: "caller"; textFormat: Text.PlainText; color: Lumar.resolve(Environment.theme).paletteFor(Environment.colorScheme).secondaryText }
      OTPDigitInput { objectName: "otp" }
    }
    actions: ProminentButton { objectName: "continue"; title: "Continue" }
  })";

TEST_F(FlowChromeViews, TheHeroScreenCapsItsDigitsAndTintsOnlyItsDescription) {
  const std::string body = std::string("Item { objectName: \"outer\"; anchors.fill: parent\n") + kHero + "\n}";
  ASSERT_NE(load(body.c_str()), nullptr);
  // The outer theme says 40 for `section`; the hero screen still spaces by 28.
  lumar::ui::LumarTheme outer = appTheme(1.0);
  outer.layout.section = 40;
  platform::EnvironmentValues::of(item("outer"))->setTheme(QVariant::fromValue(outer));
  QQuickItem* entry = item("entry");
  ASSERT_NE(entry, nullptr);
  struct Case {
    double scale, width;
  };
  for (const Case& c : {Case{1.0, 328}, Case{0.85, 284.8}, Case{1.6, 500.8}}) {
    MacTextSize::shared().setScale(c.scale);
    EXPECT_NEAR(entry->width(), c.width, 1e-9) << c.scale;
  }
  MacTextSize::shared().setScale(1.0);

  const auto kitTheme = item("heroKitScreen")->property("theme").value<lumar::ui::LumarTheme>();
  EXPECT_EQ(kitTheme.layout.section, 28);
  EXPECT_EQ(item("hero")->property("outerTheme").value<lumar::ui::LumarTheme>().layout.section, 40);
  const NamedColor error = DesignColors::asset("errorColor");
  const NamedColor secondary = DesignColors::asset("secondaryTextColor");
  for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
    view.root()->setProperty("scheme", static_cast<int>(scheme));
    EXPECT_EQ(colorOf(item("heroDescription")), error.in(scheme));
    EXPECT_EQ(colorOf(item("callerText")), secondary.in(scheme));
  }
  EXPECT_EQ(item("hero")->property("scrollsActions").toBool(), true);

  // A pushed step's "Back" dismisses the screen.
  click(item("heroBackButton"));
  EXPECT_EQ(count("dismissals"), 1);
}

TEST_F(FlowChromeViews, AHeroRootClosesThroughItsActionAndASheetCanPinItsActions) {
  ASSERT_NE(load(R"(
  MacFlowSheet {
    objectName: "sheet"
    keepsActionsAtFoot: true
    HeroFlowScreen {
      objectName: "hero"
      navigation: FlowChrome.modalRoot("Sign in", "Close", function() { root.actions += 1 })
      headline: "Sign in"
      entry: FlowChrome.Field
      mainContent: TextInput { objectName: "field"; placeholder: "E-mail" }
      actions: ProminentButton { objectName: "continue"; title: "Continue" }
    }
  })"), nullptr);
  QQuickItem* hero = item("hero");
  EXPECT_FALSE(hero->property("scrollsActions").toBool());
  // The field sits at the bottom of the spare height, right above the pinned actions.
  QQuickItem* field = item("field");
  QQuickItem* actions = item("continue");
  const double fieldBottom = field->mapToItem(hero, QPointF(0, field->height())).y();
  const double actionsTop = actions->mapToItem(hero, QPointF(0, 0)).y();
  EXPECT_GT(fieldBottom, hero->height() / 2);
  EXPECT_LT(actionsTop - fieldBottom, 100);

  EXPECT_EQ(accessibleName(item("heroBackButton")), "Close");
  click(item("heroBackButton"));
  EXPECT_EQ(count("actions"), 1);
  EXPECT_EQ(count("dismissals"), 0);

  item("sheet")->setProperty("keepsActionsAtFoot", false);
  EXPECT_TRUE(hero->property("scrollsActions").toBool());
}

// ---- Inputs ----

TEST_F(FlowChromeViews, TheTextInputIsTheKitsInputInTheCompactTheme) {
  ASSERT_NE(load(R"(
  Column {
    width: 400
    TextInput { objectName: "mail"; placeholder: "E-mail"; textContentType: "emailAddress"; leadingIcon: "ic_mail" }
    TextInput { objectName: "code"; placeholder: "Code"; textContentType: "oneTimeCode" }
    LumarTextInput { objectName: "kit"; label: "Kit" }
  })"), nullptr);
  QQuickItem* mail = item("mail");
  QQuickItem* kitInput = findItem(mail, "textInputKitView");
  EXPECT_EQ(kitInput->property("contentType").toInt(), static_cast<int>(lumar::ui::LumarTextInputContentType::emailAddress));
  EXPECT_EQ(findItem(item("code"), "textInputKitView")->property("contentType").toInt(), lumar::ui::qml_content_type::None);
  const QFont font = findItem(mail, "inputField")->property("font").value<QFont>();
  EXPECT_EQ(font.family(), "Figtree");
  EXPECT_EQ(font.weight(), QFont::Normal);
  EXPECT_NEAR(drawnSize(font), 17, 1e-9);
  EXPECT_EQ(findItem(mail, "inputSurface")->property("radius").toDouble(), 10);
  EXPECT_GE(mail->height(), 34);
  EXPECT_LT(mail->height(), item("kit")->height());
  EXPECT_EQ(findItem(mail, "inputField")->x(), 20 + 8);  // the icon, then `medium` 8
  // The kit's own input keeps the installed theme.
  EXPECT_EQ(findItem(item("kit"), "inputSurface")->property("radius").toDouble(), 16);

  QSignalSpy edits(mail, SIGNAL(textEdited(QString)));
  findItem(mail, "inputField")->forceActiveFocus();
  ASSERT_TRUE(activate(view.window()));
  QTest::keyClick(view.window(), Qt::Key_A);
  QTest::keyClick(view.window(), Qt::Key_B);
  EXPECT_EQ(edits.count(), 2);
}

TEST_F(FlowChromeViews, AFieldTakesTheFocusHalfASecondAfterItsScreenUnlessItWentFirst) {
  auto clock = std::make_shared<platform::VirtualClock>();
  FocusAfterDelay::setClockForTesting(clock);
  ASSERT_NE(load(R"(
  property bool showsLeaving: true
  Column {
    TextInput { id: kept; objectName: "kept"; placeholder: "E-mail"; FocusAfterDelay { target: kept } }
    TextInput { id: other; objectName: "other"; placeholder: "Name" }
    // A screen that goes within the half second: its delay goes with it.
    Loader {
      active: root.showsLeaving
      sourceComponent: Item { objectName: "leaving"; FocusAfterDelay { target: other } }
    }
  })"), nullptr);
  ASSERT_TRUE(activate(view.window()));
  QQuickItem* kept = item("kept");
  ASSERT_NE(item("leaving"), nullptr);
  clock->advanceBy(std::chrono::milliseconds(300));
  nextMainTurns();
  EXPECT_FALSE(kept->hasActiveFocus());
  view.root()->setProperty("showsLeaving", false);
  clock->advanceBy(std::chrono::milliseconds(200));
  nextMainTurns();
  EXPECT_TRUE(kept->hasActiveFocus());
  EXPECT_FALSE(item("other")->hasActiveFocus());
  FocusAfterDelay::setClockForTesting(nullptr);
}

// A sheet opened onto a page whose field takes the keyboard half a second later gives the field
// the keyboard as it opens, not its first button first (a reader would hear "Back", then the
// field).
TEST_F(FlowChromeViews, ASheetWhoseFieldTakesTheFocusLaterGivesItTheKeyboardAsItOpens) {
  platform::PopupPointerRule::install();
  auto clock = std::make_shared<platform::VirtualClock>();  // never moved: the half second never ends
  FocusAfterDelay::setClockForTesting(clock);
  const auto restore = qScopeGuard([] { FocusAfterDelay::setClockForTesting(nullptr); });
  ASSERT_NE(load(R"(
  T.Popup {
    id: sheet
    objectName: "sheet"
    modal: true
    focus: true
    width: 600; height: 400
    contentItem: Item {
      Item { objectName: "filler"; focus: true; width: 10; height: 10 }
      T.Button { objectName: "back"; y: 20; width: 100; height: 30; text: "Back" }
      TextInput { id: name; objectName: "name"; y: 80; placeholder: "Preferred name"; FocusAfterDelay { target: name } }
      T.Button { objectName: "save"; y: 160; width: 100; height: 30; text: "Save" }
    }
  })"), nullptr);
  ASSERT_TRUE(activate(view.window()));
  QTest::keyClick(view.window(), Qt::Key_Shift);  // the window is followed from its first key
  QObject* sheet = view.root()->findChild<QObject*>(QStringLiteral("sheet"));
  ASSERT_NE(sheet, nullptr);
  QMetaObject::invokeMethod(sheet, "open");
  ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
  QQuickItem* field = findItem(overlayItem(view.window(), "name"), "inputField");
  ASSERT_NE(field, nullptr);
  const auto focusedName = [&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    return focus != nullptr ? focus->objectName().toStdString() : std::string("nothing");
  };
  EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); })) << "the keyboard is on " << focusedName();
}

TEST_F(FlowChromeViews, TheCodeInputWithoutAHandlerTakesAFullCodeSilently) {
  ASSERT_NE(load(R"(
  property string code
  property int completions: 0
  Column {
    OTPDigitInput { objectName: "otp"; code: root.code; onCodeEdited: edited => root.code = edited }
    OTPDigitInput { objectName: "reported"; onCodeComplete: root.completions += 1; code: "123456" }
  })"), nullptr);
  QQuickItem* otp = item("otp");
  // What takes the keyboard is what is named.
  EXPECT_EQ(accessibleName(findItem(otp, "codeField")), "Verification code");
  view.root()->setProperty("code", "12a3456");
  nextMainTurns();
  EXPECT_EQ(view.root()->property("code").toString(), "123456");
  EXPECT_EQ(count("completions"), 0);
}

TEST_F(FlowChromeViews, TheSearchFieldIsRingedOnlyInTheActiveWindow) {
  ASSERT_NE(load(R"(
  MacSearchField { objectName: "search"; width: 300; prompt: "Search chats" })"), nullptr);
  QQuickItem* search = item("search");
  QQuickItem* ring = findItem(search, "focusRing");
  EXPECT_GE(search->height(), 34);
  // The ring stands 3 outside the field's edge, its corners grown with it.
  EXPECT_EQ(ring->property("radius").toDouble(), 13);
  EXPECT_EQ(ring->property("border").value<QObject*>()->property("width").toDouble(), 2);
  EXPECT_EQ(findItem(search, "searchIcon")->width(), 20);

  // A click on the field reaches it through the ring.
  ASSERT_TRUE(activate(view.window()));
  click(findItem(search, "searchInput"));
  EXPECT_TRUE(findItem(search, "searchInput")->hasActiveFocus());
  EXPECT_TRUE(ring->isVisible());
  // Another window is key: focused, but no ring.
  QmlView other;
  ASSERT_TRUE(other.loadText("import QtQuick\nItem { width: 50; height: 50 }"));
  ASSERT_TRUE(activate(other.window()));
  EXPECT_FALSE(ring->isVisible());
  ASSERT_TRUE(activate(view.window()));
  EXPECT_TRUE(waitUntil([&] { return ring->isVisible(); }));
  EXPECT_EQ(ring->size(), search->size() + QSizeF(6, 6));

  MacTextSize::shared().setScale(1.6);
  QQuickItem* input = findItem(search, "searchInput");
  EXPECT_NEAR(drawnSize(input->property("font").value<QFont>()), 27.2, 1e-9);
  EXPECT_GE(search->height(), std::max(34.0, input->implicitHeight()));
  EXPECT_EQ(findItem(search, "searchIcon")->width(), 32);
  EXPECT_EQ(ring->size(), search->size() + QSizeF(6, 6));
  MacTextSize::shared().setScale(1.0);

  if (const char* dir = std::getenv("VORLA_UI_SNAPSHOT_DIR")) {
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
      view.root()->setProperty("scheme", static_cast<int>(scheme));
      view.window()->setColor(DesignColors::asset("backgroundColor").in(scheme));
      view.window()->resize(340, 60);
      search->setPosition({20, 13});
      const QString name = scheme == ColorScheme::Dark ? "search-field-dark.png" : "search-field-light.png";
      EXPECT_TRUE(platform::uitest::saveWindowPng(view.window(), QString::fromLocal8Bit(dir) + "/" + name));
    }
  }
}

TEST_F(FlowChromeViews, TheAlertClosesOnceByOKReturnOrEscapeAndShowsItsTextAsIs) {
  ASSERT_NE(load(R"(
  property var message: null
  property bool keepsMessage: false
  ErrorAlert {
    objectName: "alert"
    text: root.message
    onDismiss: {
      root.dismissals += 1
      if (!root.keepsMessage)
        root.message = null
    }
  }
  )"), nullptr);
  ASSERT_TRUE(activate(view.window()));
  QObject* alert = view.root()->findChild<QObject*>("alert");
  ASSERT_NE(alert, nullptr);
  EXPECT_FALSE(alert->property("visible").toBool());

  const auto show = [&] {
    view.root()->setProperty("message", "<b>x</b>");
    return waitUntil([&] { return alert->property("opened").toBool(); });
  };
  ASSERT_TRUE(show());
  QQuickItem* message = overlayItem(view.window(), "errorAlertMessage");
  EXPECT_EQ(message->property("text").toString(), "<b>x</b>");
  EXPECT_EQ(message->property("textFormat").toInt(), Qt::PlainText);
  EXPECT_FALSE(overlayItem(view.window(), "errorAlertTitle")->isVisible());  // no title given
  click(overlayItem(view.window(), "errorAlertOK"));
  EXPECT_EQ(count("dismissals"), 1);

  ASSERT_TRUE(show());
  key(Qt::Key_Return);
  EXPECT_EQ(count("dismissals"), 2);
  ASSERT_TRUE(show());
  key(Qt::Key_Escape);
  EXPECT_EQ(count("dismissals"), 3);
  EXPECT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); }));
  key(Qt::Key_Escape);
  EXPECT_EQ(count("dismissals"), 3);

  // A presenter that answers the button with another text shows that one.
  view.root()->setProperty("keepsMessage", true);
  ASSERT_TRUE(show());
  key(Qt::Key_Return);
  EXPECT_EQ(count("dismissals"), 4);
  view.root()->setProperty("message", "Try again later.");
  EXPECT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
  EXPECT_EQ(overlayItem(view.window(), "errorAlertMessage")->property("text").toString(), "Try again later.");
}

// Another text given while the alert shows (a second failure) is another alert: it closes and
// opens again on that text, so that a reader hears it as it opens, the keyboard on its OK; it is
// never changed in place unheard. Dismissed only by its button, once; the same text given again
// opens nothing more.
TEST_F(FlowChromeViews, AnotherTextWhileTheAlertShowsOpensItAgainOnThatText) {
  ASSERT_NE(load(R"(
  property var message: null
  ErrorAlert {
    objectName: "alert"
    title: "Couldn’t send"
    text: root.message
    onDismiss: {
      root.dismissals += 1
      root.message = null
    }
  }
  )"), nullptr);
  ASSERT_TRUE(activate(view.window()));
  QObject* alert = view.root()->findChild<QObject*>("alert");
  ASSERT_NE(alert, nullptr);
  view.root()->setProperty("message", "First failure.");
  ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
  nextMainTurns();
  QSignalSpy shown(alert, SIGNAL(aboutToShow()));
  platform::uitest::ScreenReader reader;
  view.root()->setProperty("message", "Second failure.");
  ASSERT_TRUE(waitUntil([&] { return shown.count() == 1 && alert->property("opened").toBool(); }))
      << "opened again " << shown.count() << " times";
  nextMainTurns();
  EXPECT_EQ(overlayItem(view.window(), "errorAlertMessage")->property("text").toString(), "Second failure.");
  std::string heard;
  bool heardOpening = false;
  for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
    heard += platform::uitest::describe(move) + " | ";
    heardOpening = heardOpening || (move.focused.name == "OK" && !move.dialogs.empty() &&
                                    move.dialogs.front().description == "Second failure.");
  }
  EXPECT_TRUE(heardOpening) << "heard: " << heard;
  QQuickItem* ok = overlayItem(view.window(), "errorAlertOK");
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->hasActiveFocus());
  EXPECT_EQ(count("dismissals"), 0);

  // The same text again: nothing more opens.
  view.root()->setProperty("message", "Second failure.");
  nextMainTurns();
  nextMainTurns();
  EXPECT_EQ(shown.count(), 1);
  key(Qt::Key_Return);
  EXPECT_EQ(count("dismissals"), 1);
  EXPECT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); }));
}

// The text a person dismissed with a button is not shown again, however its presenter's clearing
// comes: through a queue some turns later (as the view models' states arrive), a moment later, or
// never. The alert opens again only on a text given anew: the same one once it was cleared,
// or another one.
TEST_F(FlowChromeViews, AnAlertDismissedByItsButtonIsNotShownAgainWhileItsPresentersClearingIsOnItsWay) {
  ASSERT_NE(load(R"(
  property var message: null
  property string clearing: ""
  function clear() { root.message = null }
  Timer { id: moment; interval: 150; onTriggered: root.clear() }
  ErrorAlert {
    objectName: "alert"
    title: "Couldn’t save"
    text: root.message
    buttons: root.clearing === "a moment later" ? [{ title: "Keep", role: "cancel" }, { title: "Discard", role: "destructive" }] : null
    onDismiss: {
      root.dismissals += 1
      if (root.clearing === "two turns later")
        Qt.callLater(() => Qt.callLater(root.clear))
      else if (root.clearing === "a moment later")
        moment.start()
    }
  }
  )"), nullptr);
  ASSERT_TRUE(activate(view.window()));
  QObject* alert = view.root()->findChild<QObject*>("alert");
  ASSERT_NE(alert, nullptr);
  const auto opened = [&] { return alert->property("opened").toBool(); };
  struct Row {
    const char* clearing;
    const char* button;  // pressed by a click, else by the key
    Qt::Key key;
  };
  for (const Row& row : {Row{"two turns later", "errorAlertOK", Qt::Key_unknown},
                         Row{"two turns later", nullptr, Qt::Key_Escape},
                         Row{"a moment later", "errorAlertButton1", Qt::Key_unknown},
                         Row{"a moment later", nullptr, Qt::Key_Return},
                         Row{"never", nullptr, Qt::Key_Return}}) {
    SCOPED_TRACE(std::string(row.clearing) + (row.button ? std::string(", ") + row.button : ", by the key"));
    view.root()->setProperty("clearing", row.clearing);
    view.root()->setProperty("message", "Your change didn’t save.");
    ASSERT_TRUE(waitUntil(opened));
    QSignalSpy shown(alert, SIGNAL(aboutToShow()));
    const int dismissals = count("dismissals");
    if (row.button != nullptr)
      click(overlayItem(view.window(), row.button));
    else
      key(row.key);
    EXPECT_EQ(count("dismissals"), dismissals + 1);
    EXPECT_FALSE(alert->property("visible").toBool());
    // Until the presenter has cleared its text, and some turns after.
    if (std::string(row.clearing) != "never")
      ASSERT_TRUE(waitUntil([&] { return view.root()->property("message").isNull(); }));
    nextMainTurns();
    nextMainTurns();
    EXPECT_EQ(shown.count(), 0) << "the alert showed again after its button";
    EXPECT_FALSE(alert->property("visible").toBool());
    // The same text given anew opens it again.
    view.root()->setProperty("message", QVariant());
    view.root()->setProperty("message", "Your change didn’t save.");
    EXPECT_TRUE(waitUntil(opened));
    view.root()->setProperty("clearing", "");
    key(Qt::Key_Escape);
    view.root()->setProperty("message", QVariant());
    ASSERT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); }));
  }
}

}  // namespace
}  // namespace vorla::app::flow_chrome_views_test
