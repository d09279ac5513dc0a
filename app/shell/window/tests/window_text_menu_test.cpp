// Every kind of text field of the application has the one right-click menu (LumarTextMenu): a
// right press on the field opens Undo, Redo, Cut, Copy, Paste, Delete and Select All, each
// enabled only when it can act on the field (empty, with a selection, read-only, masked), each
// showing its key as the window's Edit menu does; an entry acts on that field, and the keyboard
// stays in the field however the menu closes.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell/shortcut/mac_shortcut_keys.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::window_text_menu_test {
namespace {

using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// The menu's entries, in its order, with the key each shows (Qt's portable form).
struct Entry {
  const char* name;
  const char* title;
  const char* keys;
};
const std::vector<Entry>& entries() {
  static const std::vector<Entry> all{
      {"textMenuUndo", "Undo", "Ctrl+Z"},       {"textMenuRedo", "Redo", "Ctrl+Shift+Z"},
      {"textMenuCut", "Cut", "Ctrl+X"},         {"textMenuCopy", "Copy", "Ctrl+C"},
      {"textMenuPaste", "Paste", "Ctrl+V"},     {"textMenuDelete", "Delete", "Del"},
      {"textMenuSelectAll", "Select All", "Ctrl+A"},
  };
  return all;
}
using Enabled = std::map<std::string, bool>;

QPoint centreOf(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

QObject* menuOf(QQuickItem* field) { return field->findChild<QObject*>(QStringLiteral("textMenu")); }

QQuickItem* entryOf(QObject* menu, const char* name) {
  return menu == nullptr ? nullptr : menu->findChild<QQuickItem*>(QString::fromLatin1(name));
}

// A right press and release in the middle of `field`; its menu, once open, or null.
QObject* rightClick(QQuickWindow* window, QQuickItem* field) {
  QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, centreOf(field));
  QObject* menu = menuOf(field);
  if (menu == nullptr) {
    ADD_FAILURE() << "the field has no menu";
    return nullptr;
  }
  if (!waitUntil([&] { return menu->property("opened").toBool(); })) {
    ADD_FAILURE() << "a right click opened no menu";
    return nullptr;
  }
  return menu;
}

Enabled enabledOf(QObject* menu) {
  Enabled shown;
  for (const Entry& entry : entries()) {
    QQuickItem* item = entryOf(menu, entry.name);
    if (item == nullptr) {
      ADD_FAILURE() << "no entry " << entry.title;
      continue;
    }
    shown[entry.title] = item->isEnabled();
  }
  return shown;
}

Enabled expected(bool undo, bool cut, bool copy, bool paste, bool remove, bool selectAll) {
  return Enabled{{"Undo", undo},   {"Redo", false},         {"Cut", cut},
                 {"Copy", copy},   {"Paste", paste},        {"Delete", remove},
                 {"Select All", selectAll}};
}

// Chooses `name` in the open `menu` with the pointer; true once the menu has closed.
bool choose(QQuickWindow* window, QObject* menu, const char* name) {
  QQuickItem* entry = entryOf(menu, name);
  if (entry == nullptr || !waitUntil([&] { return entry->isVisible() && entry->width() > 0; })) return false;
  QTest::mouseMove(window, centreOf(entry));
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(entry));
  return waitUntil([&] { return !menu->property("visible").toBool(); });
}

void select(QQuickItem* field, int start, int end) {
  QMetaObject::invokeMethod(field, "select", Q_ARG(int, start), Q_ARG(int, end));
}
QString textOf(QQuickItem* field) { return field->property("text").toString(); }

struct Field {
  const char* name;
  const char* imports;
  const char* qml;        // the field's own item, or its window
  const char* fieldName;  // the editing item's objectName
  const char* sample;     // typed into an editable field; a read-only one shows it
  bool readOnly = false;
  bool masked = false;
};
void PrintTo(const Field& field, std::ostream* out) { *out << field.name; }

// The row's field in a window with room for the menu below it; a window of its own as it is.
QByteArray qmlOf(const Field& row) {
  const QByteArray imports = QByteArray("import QtQuick\n") + row.imports + "\n";
  if (QByteArray(row.qml).contains("Window {")) return imports + row.qml;
  return imports + "Item { width: 640; height: 480\n" + row.qml + "\n}";
}

class TextMenuTest : public ::testing::TestWithParam<Field> {};

// Right-clicked empty, then with a selection: each entry enabled only when it can act; Copy,
// Select All, Cut, Paste, Delete and Undo act on the field; Escape or an entry leaves the
// keyboard in the field.
TEST_P(TextMenuTest, EachEntryIsEnabledWhenItCanActAndActsOnTheField) {
  const Field& row = GetParam();
  QmlView view;
  ASSERT_TRUE(view.loadText(qmlOf(row))) << view.errors().toStdString();
  QQuickWindow* window = view.window();
  ASSERT_TRUE(platform::uitest::activate(window));
  QQuickItem* field = platform::uitest::findItem(view.root(), QString::fromLatin1(row.fieldName));
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(waitUntil([&] { return field->isVisible() && field->width() > 0; }));
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("pasted"));
  const QString sample = QString::fromUtf8(row.sample);
  const bool editable = !row.readOnly;

  // As it first shows: empty (an editable field) or its text unselected (a read-only one).
  QObject* menu = rightClick(window, field);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(enabledOf(menu), expected(false, false, false, editable, false, row.readOnly)) << "as it first shows";
  QTest::keyClick(window, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
  EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); })) << "Escape left the field without the keyboard";

  if (editable) {
    for (const char c : std::string(row.sample)) QTest::keyClick(window, c);
    ASSERT_TRUE(waitUntil([&] { return textOf(field) == sample; })) << textOf(field).toStdString();
  }
  // Its first three letters selected.
  select(field, 0, 3);
  menu = rightClick(window, field);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(enabledOf(menu), expected(editable, editable && !row.masked, !row.masked, editable, editable, true))
      << "with a selection";
  if (row.masked) {
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
  } else {
    ASSERT_TRUE(choose(window, menu, "textMenuCopy"));
    EXPECT_EQ(clipboard->text(), sample.left(3));
  }
  EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); })) << "the keyboard left the field";

  menu = rightClick(window, field);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(choose(window, menu, "textMenuSelectAll"));
  EXPECT_EQ(field->property("selectedText").toString(), sample);
  EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  menu = rightClick(window, field);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(enabledOf(menu)["Select All"]) << "everything is selected";
  QTest::keyClick(window, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
  if (!editable || row.masked) return;

  // Cut the first three letters, paste them at the end, delete the first letter, then undo.
  select(field, 0, 3);
  menu = rightClick(window, field);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(choose(window, menu, "textMenuCut"));
  EXPECT_EQ(clipboard->text(), sample.left(3));
  const QString rest = sample.mid(3);
  EXPECT_TRUE(waitUntil([&] { return textOf(field) == rest; })) << textOf(field).toStdString();
  field->setProperty("cursorPosition", rest.size());
  menu = rightClick(window, field);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(choose(window, menu, "textMenuPaste"));
  const QString pasted = rest + sample.left(3);
  EXPECT_TRUE(waitUntil([&] { return textOf(field) == pasted; })) << textOf(field).toStdString();
  select(field, 0, 1);
  menu = rightClick(window, field);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(choose(window, menu, "textMenuDelete"));
  EXPECT_TRUE(waitUntil([&] { return textOf(field) == pasted.mid(1); })) << textOf(field).toStdString();
  EXPECT_EQ(clipboard->text(), sample.left(3)) << "Delete wrote to the clipboard";
  menu = rightClick(window, field);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(choose(window, menu, "textMenuUndo"));
  EXPECT_TRUE(waitUntil([&] { return textOf(field) == pasted; })) << textOf(field).toStdString();
  EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
}

constexpr const char* kUpdateNotes = R"(MacUpdateWindow {
    visible: true
    height: 480
    updateWindow: QtObject {
        property string heading: "Vorla 2.0 is available"
        property string detail: ""
        property string notes: "hello world"
        property bool offersDownload: false
        function close() {}
        function openDownloadPage() {}
    }
})";

INSTANTIATE_TEST_SUITE_P(
    EveryField, TextMenuTest,
    ::testing::Values(
        Field{"KitInput", "import LumarUI", "LumarTextInput { width: 320; label: \"Name\" }", "inputField", "hello world"},
        Field{"KitSecureInput", "import LumarUI", "LumarTextInput { width: 320; isSecure: true }", "inputField",
              "hello world", false, true},
        Field{"KitEmailInput", "import LumarUI", "LumarEmailInput { width: 320 }", "inputField", "me@example.com"},
        Field{"KitCodeInput", "import LumarUI", "LumarOTPInput { }", "codeField", "123456"},
        Field{"DesignKitInput", "import Vorla.DesignKit", "TextInput { width: 320; placeholder: \"Rename\" }",
              "inputField", "hello world"},
        Field{"EmailInput", "import Vorla.Components", "EmailTextInput { width: 320 }", "inputField",
              "me@example.com"},
        Field{"SearchField", "import Vorla.DesignKit", "MacSearchField { width: 320; prompt: \"Search\" }",
              "searchInput", "hello world"},
        Field{"SidebarSearch", "import Vorla.Sidebar", "MacSearchFieldText { width: 320 }", "macSearchFieldText",
              "hello world"},
        Field{"Composer", "import Vorla.Composer", "ExpandingTextInput { width: 320; placeholder: \"Ask\" }",
              "composerTextArea", "hello world"},
        Field{"AttachmentPreviewText", "import Vorla.Composer",
              "AttachmentPreviewWindow { visible: true; kind: \"text\"; text: \"hello world\" }",
              "attachmentPreviewText", "hello world", true},
        Field{"UpdateNotes", "import Vorla.Shell", kUpdateNotes, "macUpdateNotes", "hello world", true}),
    [](const ::testing::TestParamInfo<Field>& info) { return std::string(info.param.name); });

// Each entry shows its title and its key as the window's Edit menu writes the same key.
TEST(TextMenuKeysTest, EachEntryShowsItsKeyAsTheEditMenuDoes) {
  QmlView view;
  ASSERT_TRUE(view.loadText("import QtQuick\nimport LumarUI\nItem { width: 640; height: 480\nLumarTextInput { width: 320 }\n}"))
      << view.errors().toStdString();
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* field = platform::uitest::findItem(view.root(), QStringLiteral("inputField"));
  ASSERT_NE(field, nullptr);
  QObject* menu = rightClick(view.window(), field);
  ASSERT_NE(menu, nullptr);
  for (const Entry& entry : entries()) {
    SCOPED_TRACE(entry.title);
    QQuickItem* item = entryOf(menu, entry.name);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(waitUntil([&] { return item->isVisible() && item->width() > 0; }));
    auto* title = item->findChild<QQuickItem*>(QStringLiteral("textMenuEntryTitle"));
    auto* key = item->findChild<QQuickItem*>(QStringLiteral("textMenuEntryKey"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(title->property("text").toString(), QString::fromUtf8(entry.title));
    EXPECT_EQ(key->property("text").toString(), macKeySequenceText(QString::fromLatin1(entry.keys)));
  }
  QTest::keyClick(view.window(), Qt::Key_Escape);
}

}  // namespace
}  // namespace vorla::app::window_text_menu_test
