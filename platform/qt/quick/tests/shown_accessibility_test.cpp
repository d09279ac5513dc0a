// What a screen reader is told of what is not shown: nothing. A popup never opened, one opened and
// closed again, a hidden part of a shown page, a hidden part torn down and a button hidden from
// readers as it is loaded tell nothing of their names, descriptions, states or showing, while a shown button beside them is heard renamed; what
// changed while hidden is told as it shows again; a popup that closes is heard going; a page made in
// a shown window tells nothing of its parts as they are made.
#include "platform/qt/quick/shown_accessibility.hpp"

#include <gtest/gtest.h>

#include <QPointer>
#include <QVariant>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::shown_accessibility_test {
namespace {

using platform::ShownAccessibility;
namespace uitest = platform::uitest;
using uitest::findItem;
using uitest::waitUntil;

// A shown button beside a popup, a hidden holder and a hidden part made by a loader, each holding
// a button named and described after a label of its own, and a part made later whose holder is
// hidden by a binding of its own (worked out, as every binding of what is made together, after
// those of the things it holds: its button is named while the holder is not yet hidden).
constexpr const char* kScene = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
Item {
    id: root
    width: 400; height: 400
    property string label: "One"
    property string popupLabel: "One"
    property string heldLabel: "One"
    property string partLabel: "One"
    property bool made: true
    property bool laterMade: false
    property bool laterShows: false
    property string wrappedLabel: "One"
    property bool copyMade: false
    // A button's own item hidden from readers, around the button that speaks its caller's words.
    Item {
        objectName: "wrapper"
        x: 250; width: 100; height: 40
        Accessible.ignored: true
        Accessible.name: "Wrapped " + root.wrappedLabel
        Accessible.description: "About " + root.wrappedLabel
        Button {
            objectName: "wrappedButton"; anchors.fill: parent; checkable: true
            text: parent.Accessible.name; Accessible.description: parent.Accessible.description
        }
    }
    Button { objectName: "shownButton"; text: "Shown " + root.label; Accessible.description: "About " + root.label }
    // A button a loader makes and, once loaded, hides from readers (as a control laid over it
    // speaks for it), in the turn it shows.
    Loader {
        objectName: "copy"
        y: 350; width: 200; height: 40
        active: root.copyMade
        sourceComponent: T.AbstractButton {
            property bool heard: true
            objectName: "copyButton"
            Accessible.role: Accessible.Button
            Accessible.name: "Copy " + root.label
            Accessible.ignored: !heard
        }
        onLoaded: item.heard = false
    }
    T.Popup {
        objectName: "popup"
        width: 200; height: 200
        contentItem: Column {
            Button {
                objectName: "popupButton"; text: "In the popup " + root.popupLabel; checkable: true
                Accessible.description: "About " + root.popupLabel
            }
            Text { text: "Message " + root.popupLabel; Accessible.role: Accessible.StaticText; Accessible.name: text }
        }
    }
    Item {
        objectName: "holder"
        visible: false
        y: 100; width: 200; height: 100
        Button {
            objectName: "heldButton"; text: "Held " + root.heldLabel; checkable: true
            Accessible.description: "About " + root.heldLabel
        }
    }
    Loader {
        objectName: "part"
        y: 300; width: 200; height: 100
        active: root.made
        sourceComponent: Item {
            visible: false
            Button { objectName: "partButton"; text: "Part " + root.partLabel }
        }
    }
    Loader {
        objectName: "later"
        y: 200; width: 200; height: 100
        active: root.laterMade
        sourceComponent: Column {
            visible: root.laterShows
            Button {
                objectName: "laterButton"; text: "Later " + root.label; checkable: true; checked: root.laterMade
                Accessible.description: "About later " + root.label
            }
        }
    }
}
)";

struct Hidden {
  const char* name;
  // Brings the hidden thing about (the popup opened and closed); nothing: as the scene starts.
  std::function<void(uitest::QmlView&)> before;
  // The change made while it is hidden.
  std::function<void(uitest::QmlView&)> change;
  friend void PrintTo(const Hidden& row, std::ostream* out) { *out << row.name; }
};

QObject* popupOf(uitest::QmlView& view) { return view.root()->findChild<QObject*>(QStringLiteral("popup")); }

// The item named `name` in the scene or in the popup's content.
QQuickItem* named(uitest::QmlView& view, const char* name) {
  if (QQuickItem* found = findItem(view.root(), QString::fromLatin1(name))) return found;
  return findItem(popupOf(view)->property("contentItem").value<QQuickItem*>(), QString::fromLatin1(name));
}

// The shown button and the place `label` names renamed (their buttons' names and descriptions
// change), and `button` checked.
void renameAndCheck(uitest::QmlView& view, const char* label, const char* button) {
  view.root()->setProperty("label", QStringLiteral("Two"));
  view.root()->setProperty(label, QStringLiteral("Two"));
  if (button != nullptr) named(view, button)->setProperty("checked", true);
}

void openAndClose(uitest::QmlView& view) {
  QObject* popup = popupOf(view);
  QMetaObject::invokeMethod(popup, "open");
  ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); })) << "the popup did not open";
  QMetaObject::invokeMethod(popup, "close");
  ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); })) << "the popup did not close";
}

// The scene, shown, with the application's rule and a screen reader behind it.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application's rule, before its first window.
    ShownAccessibility::install();
    ASSERT_TRUE(view.loadText(kScene)) << view.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view.window()));
  }
  uitest::ScreenReader reader;
  uitest::QmlView view;
};

class ShownAccessibilityTest : public SceneTest, public ::testing::WithParamInterface<Hidden> {};

TEST_P(ShownAccessibilityTest, NothingOfItIsToldWhileAShownButtonIsHeardRenamed) {
  const Hidden& row = GetParam();
  if (row.before) {
    ASSERT_NO_FATAL_FAILURE(row.before(view));
  }
  uitest::nextMainTurns();
  reader.clear();
  row.change(view);
  uitest::nextMainTurns();
  QQuickItem* shownButton = findItem(view.root(), QStringLiteral("shownButton"));
  bool renamedHeard = false;
  for (const uitest::Told& told : reader.told()) {
    EXPECT_TRUE(told.shown) << "told of what is not shown: " << uitest::describe(told);
    EXPECT_FALSE(ShownAccessibility::hiddenFromReaders(told.object)) << "told of what is hidden from readers: " << uitest::describe(told);
    // (What was shown only while it was being made, before its own rules hid it, never showed.)
    if (told.type != QAccessible::ObjectHide && !told.object.isNull()) {
      EXPECT_TRUE(uitest::shownToAReaderNow(told.object)) << "told of what does not show: " << uitest::describe(told);
    }
    if (told.object == shownButton && told.type == QAccessible::NameChanged &&
        told.spoken.name == QStringLiteral("Shown Two") && told.spoken.description == QStringLiteral("About Two"))
      renamedHeard = true;
  }
  EXPECT_TRUE(renamedHeard) << "the shown button's new name was not heard";
}

INSTANTIATE_TEST_SUITE_P(
    Hidden, ShownAccessibilityTest,
    ::testing::Values(
        Hidden{"APopupNeverOpened", nullptr, [](uitest::QmlView& view) { renameAndCheck(view, "popupLabel", "popupButton"); }},
        Hidden{"APopupOpenedAndClosed", openAndClose,
               [](uitest::QmlView& view) { renameAndCheck(view, "popupLabel", "popupButton"); }},
        Hidden{"AButtonsItemHiddenFromReaders", nullptr,
               [](uitest::QmlView& view) { renameAndCheck(view, "wrappedLabel", "wrappedButton"); }},
        Hidden{"AHiddenPartOfAShownPage", nullptr, [](uitest::QmlView& view) { renameAndCheck(view, "heldLabel", "heldButton"); }},
        Hidden{"AHiddenPartTornDown", nullptr,
               [](uitest::QmlView& view) {
                 QPointer<QObject> button = named(view, "partButton");
                 ASSERT_FALSE(button.isNull());
                 view.root()->setProperty("made", false);
                 renameAndCheck(view, "partLabel", nullptr);
                 ASSERT_TRUE(waitUntil([&] { return button.isNull(); })) << "the part was not torn down";
               }},
        Hidden{"AButtonHiddenFromReadersOnceLoaded", nullptr,
               [](uitest::QmlView& view) {
                 renameAndCheck(view, "label", nullptr);
                 view.root()->setProperty("copyMade", true);
                 ASSERT_NE(named(view, "copyButton"), nullptr) << "the button was not made";
               }},
        Hidden{"APartMadeHiddenByItsOwnBinding", nullptr,
               [](uitest::QmlView& view) {
                 renameAndCheck(view, "label", nullptr);
                 view.root()->setProperty("laterMade", true);
                 ASSERT_NE(named(view, "laterButton"), nullptr) << "the part was not made";
               }}),
    [](const ::testing::TestParamInfo<Hidden>& info) { return std::string(info.param.name); });

// A part hidden after a reader had read it, changed while hidden (renamed, described anew,
// checked) and shown again: nothing is told while it is hidden, and as it shows again the reader
// is told of each change, so it does not say what it read before.
struct ShownAgain {
  const char* name;
  const char* button;
  const char* label;
  std::function<void(uitest::QmlView&, bool)> show;
  friend void PrintTo(const ShownAgain& row, std::ostream* out) { *out << row.name; }
};

class ShownAgainTest : public SceneTest, public ::testing::WithParamInterface<ShownAgain> {};

TEST_P(ShownAgainTest, ItsChangesAreToldAsItShowsAgain) {
  const ShownAgain& row = GetParam();
  row.show(view, true);
  uitest::nextMainTurns();
  row.show(view, false);
  uitest::nextMainTurns();
  reader.clear();
  view.root()->setProperty(row.label, QStringLiteral("Two"));
  named(view, row.button)->setProperty("checked", true);
  uitest::nextMainTurns();
  for (const uitest::Told& told : reader.told()) {
    if (told.type != QAccessible::ObjectHide) ADD_FAILURE() << "told while hidden: " << uitest::describe(told);
  }
  reader.clear();
  row.show(view, true);
  uitest::nextMainTurns();
  QObject* button = named(view, row.button);
  bool renamed = false, described = false, checked = false;
  for (const uitest::Told& told : reader.told()) {
    if (told.object != button) continue;
    EXPECT_TRUE(told.shown) << uitest::describe(told);
    renamed |= told.type == QAccessible::NameChanged && told.spoken.name.endsWith(QStringLiteral("Two"));
    described |= told.type == QAccessible::DescriptionChanged && told.spoken.description == QStringLiteral("About Two");
  }
  for (const uitest::CheckedHeard& heard : reader.checkedChanges()) checked |= heard.object == button && heard.checked;
  EXPECT_TRUE(renamed) << "the new name was not told as it showed again";
  EXPECT_TRUE(described) << "the new description was not told as it showed again";
  EXPECT_TRUE(checked) << "its checked state was not told as it showed again";
}

INSTANTIATE_TEST_SUITE_P(
    Hidden, ShownAgainTest,
    ::testing::Values(ShownAgain{"APartOfAShownPage", "heldButton", "heldLabel",
                                 [](uitest::QmlView& view, bool shown) {
                                   findItem(view.root(), QStringLiteral("holder"))->setVisible(shown);
                                 }},
                      ShownAgain{"APopupOpenedAgain", "popupButton", "popupLabel",
                                 [](uitest::QmlView& view, bool shown) {
                                   QObject* popup = popupOf(view);
                                   QMetaObject::invokeMethod(popup, shown ? "open" : "close");
                                   ASSERT_TRUE(waitUntil([&] {
                                     return shown ? popup->property("opened").toBool() : !popup->property("visible").toBool();
                                   }));
                                 }}),
    [](const ::testing::TestParamInfo<ShownAgain>& info) { return std::string(info.param.name); });

// A shown button renamed in the turn it hides (as a failure line whose words go as it hides):
// a reader hears it go, and its new name only as it shows again.
TEST_F(SceneTest, ANameChangedAsItsItemHidesIsToldOnlyAsItShowsAgain) {
  findItem(view.root(), QStringLiteral("holder"))->setVisible(true);
  uitest::nextMainTurns();
  QQuickItem* button = findItem(view.root(), QStringLiteral("heldButton"));
  ASSERT_NE(button, nullptr);
  reader.clear();
  view.root()->setProperty("heldLabel", QStringLiteral("Two"));
  button->setVisible(false);
  uitest::nextMainTurns();
  for (const uitest::Told& told : reader.told()) {
    if (told.type != QAccessible::ObjectHide && !told.shown) ADD_FAILURE() << "told of what is not shown: " << uitest::describe(told);
  }
  reader.clear();
  button->setVisible(true);
  uitest::nextMainTurns();
  bool renamed = false;
  for (const uitest::Told& told : reader.told()) {
    renamed |= told.object == button && told.type == QAccessible::NameChanged && told.spoken.name.endsWith(QStringLiteral("Two"));
  }
  EXPECT_TRUE(renamed) << "the new name was not told as it showed again";
}

// What passes in one turn of the application (the bindings of one change worked out, as a rename's
// end sets a title to "" for a moment before the stored name, or a page's controls show for a
// moment as it loses what it showed) is not told: a reader hears each shown item as it settles,
// and not again what it was last told of it.
struct InPassing {
  const char* name;
  // The changes, made in one turn.
  std::function<void(uitest::QmlView&)> change;
  // What the reader must have been told once the turn is over.
  std::function<void(uitest::QmlView&, const uitest::ScreenReader&)> check;
  friend void PrintTo(const InPassing& row, std::ostream* out) { *out << row.name; }
};

class InPassingTest : public SceneTest, public ::testing::WithParamInterface<InPassing> {};

TEST_P(InPassingTest, OnlyWhatSettlesIsTold) {
  uitest::nextMainTurns();
  reader.clear();
  GetParam().change(view);
  uitest::nextMainTurns();
  GetParam().check(view, reader);
}

// Whether `object` is `holder` or lies in it.
bool liesIn(const QObject* object, const QQuickItem* holder) {
  for (const auto* item = qobject_cast<const QQuickItem*>(object); item != nullptr; item = item->parentItem()) {
    if (item == holder) return true;
  }
  return false;
}

// The names told of `object`, in order.
std::vector<std::string> namesToldOf(const uitest::ScreenReader& reader, QObject* object) {
  std::vector<std::string> names;
  for (const uitest::Told& told : reader.told()) {
    if (told.object == object && told.type == QAccessible::NameChanged) names.push_back(told.spoken.name.toStdString());
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(
    OneTurn, InPassingTest,
    ::testing::Values(
        InPassing{"ANameThroughEmpty",
                  [](uitest::QmlView& view) {
                    view.root()->setProperty("label", QString());
                    findItem(view.root(), QStringLiteral("shownButton"))->setProperty("text", QString());
                    view.root()->setProperty("label", QStringLiteral("Two"));
                    findItem(view.root(), QStringLiteral("shownButton"))->setProperty("text", QStringLiteral("Shown Two"));
                  },
                  [](uitest::QmlView& view, const uitest::ScreenReader& reader) {
                    QObject* button = findItem(view.root(), QStringLiteral("shownButton"));
                    EXPECT_EQ(namesToldOf(reader, button), std::vector<std::string>{"Shown Two"});
                    for (const uitest::Told& told : reader.told()) {
                      if (told.object == button && told.type == QAccessible::DescriptionChanged)
                        EXPECT_EQ(told.spoken.description.toStdString(), "About Two") << uitest::describe(told);
                    }
                  }},
        // Told "Shown Two", then in a turn of its own through another name back to it (a chat's
        // row named anew with the name told as its rename was saving): nothing new is told.
        InPassing{"ANameBackToTheOneLastTold",
                  [](uitest::QmlView& view) {
                    view.root()->setProperty("label", QStringLiteral("Two"));
                    uitest::nextMainTurns();
                    view.root()->setProperty("label", QString());
                    view.root()->setProperty("label", QStringLiteral("Two"));
                  },
                  [](uitest::QmlView& view, const uitest::ScreenReader& reader) {
                    QObject* button = findItem(view.root(), QStringLiteral("shownButton"));
                    EXPECT_EQ(namesToldOf(reader, button), std::vector<std::string>{"Shown Two"});
                  }},
        InPassing{"APartShownAndHiddenAgain",
                  [](uitest::QmlView& view) {
                    QQuickItem* holder = findItem(view.root(), QStringLiteral("holder"));
                    holder->setVisible(true);
                    view.root()->setProperty("heldLabel", QStringLiteral("Two"));
                    holder->setVisible(false);
                  },
                  [](uitest::QmlView& view, const uitest::ScreenReader& reader) {
                    QQuickItem* holder = findItem(view.root(), QStringLiteral("holder"));
                    for (const uitest::Told& told : reader.told()) {
                      // (Where it lies is no part of what a reader says.)
                      if (told.type == QAccessible::LocationChanged) continue;
                      EXPECT_FALSE(liesIn(told.object, holder)) << "told of a part that never settled shown: " << uitest::describe(told);
                    }
                  }},
        InPassing{"ACheckGoneAndBack",
                  [](uitest::QmlView& view) {
                    QQuickItem* shown = findItem(view.root(), QStringLiteral("shownButton"));
                    shown->setProperty("checkable", true);
                    shown->setProperty("checked", true);
                    shown->setProperty("checked", false);
                  },
                  [](uitest::QmlView&, const uitest::ScreenReader& reader) {
                    for (const uitest::CheckedHeard& heard : reader.checkedChanges())
                      ADD_FAILURE() << "a check that came back was told: " << uitest::describe(heard);
                  }}),
    [](const ::testing::TestParamInfo<InPassing>& info) { return std::string(info.param.name); });

// A shown item renamed and described anew in one turn (a sheet turned to another page, a PIN's field
// turned to "Retype PIN" and emptied): a reader reads what it is not told of from what it read
// before, so each of the two heard is heard with the other as the reader had it. Neither is ever
// heard with the other page's words: the new name with the old description, or the old name with a
// new one where there was none. (A reader is told a description, then the item is renamed and
// described anew.)
struct Together {
  const char* name;
  // The item's words before and after: its name and description.
  const char* nameBefore;
  const char* describedBefore;
  const char* nameAfter;
  const char* describedAfter;
  // What a reader hears, each told change with the other as it had it: name, description.
  std::vector<std::pair<std::string, std::string>> heard;
  friend void PrintTo(const Together& row, std::ostream* out) { *out << row.name; }
};

class TogetherTest : public ::testing::TestWithParam<Together> {};

TEST_P(TogetherTest, NeitherIsHeardWithTheOtherPagesWords) {
  const Together& row = GetParam();
  ShownAccessibility::install();
  uitest::ScreenReader reader;
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 300; height: 200
    property string label: "Page"
    property string about: ""
    Button { objectName: "item"; text: parent.label; Accessible.description: parent.about }
})")) << view.errors().toStdString();
  ASSERT_TRUE(uitest::activate(view.window()));
  QQuickItem* item = findItem(view.root(), QStringLiteral("item"));
  ASSERT_NE(item, nullptr);
  // The words before, told.
  view.root()->setProperty("label", QString::fromUtf8(row.nameBefore));
  view.root()->setProperty("about", QString::fromUtf8(row.describedBefore));
  uitest::nextMainTurns();
  reader.clear();
  view.root()->setProperty("label", QString::fromUtf8(row.nameAfter));
  view.root()->setProperty("about", QString::fromUtf8(row.describedAfter));
  uitest::nextMainTurns();
  // A reader keeping what it read: told a new name, it reads it anew and takes the description it
  // had; told a new description, likewise.
  std::string name = row.nameBefore;
  std::string described = row.describedBefore;
  std::vector<std::pair<std::string, std::string>> heard;
  for (const uitest::Told& told : reader.told()) {
    if (told.object != item) continue;
    if (told.type == QAccessible::NameChanged) name = told.spoken.name.toStdString();
    else if (told.type == QAccessible::DescriptionChanged) described = told.spoken.description.toStdString();
    else continue;
    heard.emplace_back(name, described);
  }
  EXPECT_EQ(heard, row.heard);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TogetherTest,
    ::testing::Values(
        Together{"ADescriptionComing", "Settings", "", "Sign out of Vorla?", "This removes synced chats.",
                 {{"Sign out of Vorla?", ""}, {"Sign out of Vorla?", "This removes synced chats."}}},
        Together{"ADescriptionGoing", "Sign out of Vorla?", "This removes synced chats.", "Settings", "",
                 {{"Sign out of Vorla?", ""}, {"Settings", ""}}},
        Together{"ADescriptionChanging", "PIN", "5 of 6 digits entered", "Retype PIN", "0 of 6 digits entered",
                 {{"PIN", "0 of 6 digits entered"}, {"Retype PIN", "0 of 6 digits entered"}}}),
    [](const ::testing::TestParamInfo<Together>& info) { return std::string(info.param.name); });

// The popup's own item is heard going as it closes (its parts, gone with it, are not told apart).
TEST(ShownAccessibilityClosingTest, APopupThatClosesIsHeardGoing) {
  ShownAccessibility::install();
  uitest::ScreenReader reader;
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kScene)) << view.errors().toStdString();
  ASSERT_TRUE(uitest::activate(view.window()));
  QObject* popup = popupOf(view);
  QMetaObject::invokeMethod(popup, "open");
  ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); })) << "the popup did not open";
  auto* popupItem = popup->property("contentItem").value<QQuickItem*>()->parentItem();
  // Shown to the reader: the turn it opened in is over.
  uitest::nextMainTurns();
  reader.clear();
  QMetaObject::invokeMethod(popup, "close");
  ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); })) << "the popup did not close";
  uitest::nextMainTurns();
  int hides = 0;
  for (const uitest::Told& told : reader.told()) {
    if (told.type != QAccessible::ObjectHide) continue;
    EXPECT_EQ(told.object, popupItem) << "a part told apart as the popup closed: " << uitest::describe(told);
    ++hides;
  }
  EXPECT_EQ(hides, 1) << "the popup's going was not heard once";
}


// A page made where a shown window shows it: in a loader, as a list's row, in a popup's loader as the
// popup shows. Its parts (a panel named by the page's title, a heading, a checked button named and
// described, a section that hides itself once made, as a section of requests without a request
// does) tell a reader nothing as they are made: it reads the page as it shows, and it hears the
// changes made to the page after.
constexpr const char* kPages = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
Item {
    id: root
    width: 400; height: 600
    property string label: "One"
    property bool made: false
    property var rows: []
    Loader {
        objectName: "loader"
        width: 400; height: 200
        sourceComponent: root.made ? page : null
    }
    Column {
        y: 200
        width: 400
        Repeater { model: root.rows; delegate: page }
    }
    T.Popup {
        id: popup
        objectName: "popup"
        y: 400
        width: 400; height: 200
        contentItem: Loader { active: popup.visible; sourceComponent: page }
    }
    Component {
        id: page
        Item {
            objectName: "page"
            width: 400; height: 200
            Accessible.role: Accessible.Pane
            Accessible.name: "Page " + root.label
            Column {
                Text { text: "Heading " + root.label; Accessible.role: Accessible.Heading; Accessible.name: text }
                Button {
                    objectName: "pageButton"; text: "Button " + root.label; checkable: true; checked: true
                    Accessible.description: "About " + root.label
                }
                Item {
                    objectName: "emptySection"
                    visible: root.rows.length > 1
                    width: 400; height: 40
                    Text { text: "Requests " + root.label; Accessible.role: Accessible.Heading; Accessible.name: text }
                }
            }
        }
    }
}
)";

struct Made {
  const char* name;
  // Makes the page and waits until it shows.
  std::function<void(uitest::QmlView&)> make;
  friend void PrintTo(const Made& row, std::ostream* out) { *out << row.name; }
};

// The page made in the scene (the popup's, or the first one found), or null.
QQuickItem* madePage(uitest::QmlView& view) {
  if (QQuickItem* found = findItem(view.root(), QStringLiteral("page"))) return found;
  auto* content = popupOf(view)->property("contentItem").value<QQuickItem*>();
  return content != nullptr ? findItem(content, QStringLiteral("page")) : nullptr;
}

// Whether `object` is `page` or lies in it.
bool inPage(const QObject* object, const QQuickItem* page) {
  for (const auto* item = qobject_cast<const QQuickItem*>(object); item != nullptr; item = item->parentItem()) {
    if (item == page) return true;
  }
  return false;
}

class PageMadeTest : public ::testing::TestWithParam<Made> {
 protected:
  void SetUp() override {
    ShownAccessibility::install();
    ASSERT_TRUE(view.loadText(kPages)) << view.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view.window()));
  }
  uitest::ScreenReader reader;
  uitest::QmlView view;
};

TEST_P(PageMadeTest, ItsPartsAreNotToldAsTheyAreMadeButItsChangesAfterAre) {
  uitest::nextMainTurns();
  reader.clear();
  ASSERT_NO_FATAL_FAILURE(GetParam().make(view));
  uitest::nextMainTurns();
  QPointer<QQuickItem> page = madePage(view);
  ASSERT_FALSE(page.isNull()) << "no page was made";
  ASSERT_TRUE(page->isVisible());
  for (const uitest::Told& told : reader.told()) {
    const bool aboutAPart = told.type == QAccessible::NameChanged || told.type == QAccessible::DescriptionChanged ||
                            told.type == QAccessible::StateChanged;
    EXPECT_FALSE(aboutAPart && inPage(told.object, page)) << "told as the page was made: " << uitest::describe(told);
  }
  reader.clear();
  view.root()->setProperty("label", QStringLiteral("Two"));
  QQuickItem* button = findItem(page, QStringLiteral("pageButton"));
  ASSERT_NE(button, nullptr);
  button->setProperty("checked", false);
  uitest::nextMainTurns();
  bool renamed = false, described = false, unchecked = false;
  for (const uitest::Told& told : reader.told()) {
    if (told.object != button) continue;
    renamed |= told.type == QAccessible::NameChanged && told.spoken.name == QStringLiteral("Button Two");
    described |= told.type == QAccessible::DescriptionChanged && told.spoken.description == QStringLiteral("About Two");
  }
  for (const uitest::CheckedHeard& heard : reader.checkedChanges()) unchecked |= heard.object == button && !heard.checked;
  EXPECT_TRUE(renamed) << "the made page's button was not heard renamed";
  EXPECT_TRUE(described) << "the made page's button was not heard described anew";
  EXPECT_TRUE(unchecked) << "the made page's button was not heard unchecked";
}

INSTANTIATE_TEST_SUITE_P(
    Places, PageMadeTest,
    ::testing::Values(Made{"InALoader", [](uitest::QmlView& view) { view.root()->setProperty("made", true); }},
                      Made{"AsAListsRow",
                           [](uitest::QmlView& view) {
                             view.root()->setProperty("rows", QVariantList{1});
                           }},
                      Made{"InAPopupAsItOpens",
                           [](uitest::QmlView& view) {
                             QObject* popup = popupOf(view);
                             QMetaObject::invokeMethod(popup, "open");
                             ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }))
                                 << "the popup did not open";
                           }}),
    [](const ::testing::TestParamInfo<Made>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::shown_accessibility_test
