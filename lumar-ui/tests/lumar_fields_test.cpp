/*
 * Checks the kit's text input from three sides: the input hints and echo mode worked out for each
 * content type, what typing does to the field and to its caller, and how the field is laid out,
 * coloured, ringed and read aloud. Each test loads QML into its own view, looks up the inner items
 * by object name, then drives them with real key presses, clicks or property writes. A signal spy
 * on the outer input counts reported edits, while the inner field is read for what is really held.
 * Several tests share one QML scene, so a change to that scene reaches them all.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "lumar-ui/lumar_text_input.hpp"
#include "lumar-ui/lumar_theme.hpp"
#include "lumar-ui/tests/kit_test_support.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace lumar::ui::lumar_fields_test {
namespace {

using kittest::accessibleText;
using kittest::drawnOpacity;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::waitUntil;

// Key presses of each character of `text` into the window's focus item.
void typeText(QWindow* window, const char* text) {
  // Each char becomes a full press and release, so a caller expects one reported edit per
  // character. The walk goes byte by byte, so the text must be plain ASCII.
  for (const char* c = text; *c != 0; ++c) QTest::keyClick(window, *c);
}

constexpr int kNormalEcho = 0;
constexpr int kPasswordEcho = 2;

TEST(LumarTextInputTraits, EveryKindPlainAndSecure) {
  using Kind = LumarTextInputContentType;
  // Secure entry adds these hints to those of the kind and never replaces them. A hint the kind
  // already has, such as no prediction for a username, is simply kept.
  const Qt::InputMethodHints secure = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
  struct Row {
    int qmlKind;
    std::optional<Kind> kind;
    Qt::InputMethodHints plain;
  };
  // Each row ties the number QML uses for a kind to its C++ counterpart. No kind at all is an
  // empty optional in C++ but still a value of its own in QML.
  const std::vector<Row> rows{
      {qml_content_type::None, std::nullopt, Qt::ImhNone},
      {qml_content_type::Username, Kind::username, Qt::ImhNoPredictiveText},
      {qml_content_type::Password, Kind::password, Qt::ImhSensitiveData},
      {qml_content_type::NewPassword, Kind::newPassword, Qt::ImhSensitiveData},
      {qml_content_type::EmailAddress, Kind::emailAddress, Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText},
  };
  // Only the username and e-mail kinds are expected to give a result here. No kind and the
  // password kind give an empty one, and isEmail tells the two others apart.
  EXPECT_FALSE(credentialTraits(std::nullopt));
  EXPECT_FALSE(credentialTraits(Kind::password));
  EXPECT_FALSE(credentialTraits(Kind::username)->isEmail);
  EXPECT_TRUE(credentialTraits(Kind::emailAddress)->isEmail);

  // The same table through the field itself.
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import LumarUI
Column {
  width: 300
  property alias kind: input.contentType
  property alias secure: input.isSecure
  LumarTextInput { id: input; label: "E-mail" }
})")) << view.errors().toStdString();
  // One field serves all rows, so the loop also proves that hints and echo mode follow a kind or
  // security change at run time, not just the values at creation.
  QQuickItem* field = findItem(view.root(), "inputField");
  for (const Row& row : rows) {
    for (bool isSecure : {false, true}) {
      // For example, a secure e-mail entry expects four flags: e-mail characters only and no
      // prediction from its kind, plus hidden text and sensitive data.
      const Qt::InputMethodHints expected = isSecure ? row.plain | secure : row.plain;
      const LumarTextInputTraits traits = textInputTraits(row.kind, isSecure);
      EXPECT_EQ(traits.hints, expected) << row.qmlKind << isSecure;
      EXPECT_EQ(traits.passwordEcho, isSecure);
      // These root properties are aliases, so writing them changes the input itself. The field is
      // read only after both writes, as in between it mixes the new kind with the previous
      // security setting.
      view.root()->setProperty("kind", row.qmlKind);
      view.root()->setProperty("secure", isSecure);
      EXPECT_EQ(field->property("inputMethodHints").toInt(), static_cast<int>(expected.toInt())) << row.qmlKind << isSecure;
      EXPECT_EQ(field->property("echoMode").toInt(), isSecure ? kPasswordEcho : kNormalEcho);
    }
  }
}

// The text of "plain" is bound one way to the root's email: typing does not write back to it.
// "contained" is disabled only through its parent item, and the dark scheme is set on "withIcon"
// alone.
constexpr char kInputs[] = R"(
import QtQuick
import PlatformUI
import LumarUI
Column {
  width: 360
  spacing: 8
  property string email: "first@example.com"
  property alias disabled: plain.isDisabled
  LumarTextInput { id: plain; objectName: "plain"; label: "E-mail"; text: parent.email }
  LumarTextInput { objectName: "withIcon"; label: "Search"; icon: "ic_x"; Environment.colorScheme: Environment.Dark }
  LumarTextInput { objectName: "missingIcon"; label: "Other"; icon: "no_such_icon" }
  LumarTextInput { objectName: "secret"; label: "Password"; text: "hunter2"; isSecure: true }
  Item {
    width: parent.width; height: 70
    enabled: false
    LumarTextInput { objectName: "contained"; width: parent.width; label: "Inside" }
  }
}
)";

// A reader hears a field by its name, never described by the placeholder drawn in it (Qt's
// text field makes the placeholder it is given its description): the rename alert's field, named
// by its alert and showing "New chat" while empty, and a field named by its label.
TEST(LumarTextInput, AReaderHearsTheFieldByItsNameNotDescribedByItsPlaceholder) {
  struct Row {
    const char* field;
    QString name;
  };
  // The first row has a label that differs from its accessible name, so the wrong source would
  // show. The second has no accessible name and must fall back to its label.
  const std::vector<Row> rows{{R"(LumarTextInput { label: "New chat"; accessibleName: "Rename Chat" })", "Rename Chat"},
                              {R"(LumarTextInput { label: "Their email address" })", "Their email address"}};
  // Made ahead of the views and outliving them, so it is present while each field is built.
  platform::uitest::ScreenReader reader;
  for (const Row& row : rows) {
    platform::uitest::QmlView view;
    ASSERT_TRUE(view.loadText(QByteArray("import QtQuick\nimport LumarUI\nColumn {\n  width: 300\n  ") + row.field +
                              "\n}"))
        << view.errors().toStdString();
    QQuickItem* field = findItem(view.root(), "inputField");
    ASSERT_NE(field, nullptr) << row.field;
    EXPECT_EQ(accessibleText(field, QAccessible::Name).toStdString(), row.name.toStdString()) << row.field;
    EXPECT_EQ(accessibleText(field, QAccessible::Description).toStdString(), "") << row.field;
    // The placeholder is still drawn while the field is empty.
    QQuickItem* placeholder = findItem(view.root(), "inputPlaceholder");
    ASSERT_NE(placeholder, nullptr);
    // Without these checks, a field that had lost its placeholder altogether would pass the
    // description check too.
    EXPECT_TRUE(placeholder->isVisible()) << row.field;
    EXPECT_FALSE(placeholder->property("text").toString().isEmpty()) << row.field;
  }
}

TEST(LumarTextInput, TypingReportsTheTextAndTheCallersValueWins) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kInputs)) << view.errors().toStdString();
  QObject* root = view.root();
  QQuickItem* input = findItem(root, "plain");
  QQuickItem* field = findItem(input, "inputField");
  QSignalSpy edits(input, SIGNAL(textEdited(QString)));
  field->forceActiveFocus();
  // Moves the cursor to the end so that typed characters are appended; the reported strings below
  // depend on it.
  field->setProperty("cursorPosition", field->property("length"));
  typeText(view.window(), "ab");
  // Stops the test on a wrong count, since the next lines index into the recorded edits.
  ASSERT_EQ(edits.count(), 2);
  EXPECT_EQ(edits.at(0).at(0).toString(), "first@example.coma");
  EXPECT_EQ(edits.at(1).at(0).toString(), "first@example.comab");
  // The caller's change replaces the field's text.
  root->setProperty("email", "second@example.com");
  EXPECT_EQ(field->property("text").toString(), "second@example.com");
  // Return submits nothing and changes nothing.
  QTest::keyClick(view.window(), Qt::Key_Return);
  // Still two, which also shows that the caller's own change of the text was not reported as an
  // edit.
  EXPECT_EQ(edits.count(), 2);

  // Disabled, by itself or by its container: no edit, no report, no dimming of the kit's own.
  root->setProperty("disabled", true);
  // The keys go to the window, where the field had focus until it was disabled.
  typeText(view.window(), "zz");
  EXPECT_EQ(edits.count(), 2);
  EXPECT_EQ(field->property("text").toString(), "second@example.com");
  EXPECT_DOUBLE_EQ(drawnOpacity(field), 1.0);
  QQuickItem* contained = findItem(root, "contained");
  QSignalSpy containedEdits(contained, SIGNAL(textEdited(QString)));
  click(contained);
  findItem(contained, "inputField")->forceActiveFocus();
  typeText(view.window(), "zz");
  EXPECT_EQ(containedEdits.count(), 0);
  EXPECT_EQ(findItem(contained, "inputField")->property("text").toString(), "");
}

// A blank typed into an e-mail address is taken before the field shows it, so a reader is told of
// nothing the field drops: a space was heard inserted, then deleted at the next key as the caller's
// trimmed address came back. Other fields take it; a shortcut with a blank passes on.
TEST(LumarTextInput, ABlankTypedIntoAnEmailAddressIsNeitherShownNorTold) {
  struct Row {
    const char* field;
    bool drops;
  };
  // The address kind is reached both through the ready-made e-mail input and through the content
  // type. The last row shows that a credential kind alone does not drop blanks.
  const std::vector<Row> rows{{"LumarEmailInput { objectName: \"input\" }", true},
                              {"LumarTextInput { objectName: \"input\"; contentType: LumarTextInputContentType.EmailAddress }", true},
                              {"LumarTextInput { objectName: \"input\" }", false},
                              {"LumarTextInput { objectName: \"input\"; contentType: LumarTextInputContentType.Username }", false}};
  for (const Row& row : rows) {
    platform::uitest::QmlView view;
    // The second input gives the closing Tab press somewhere to move the focus.
    ASSERT_TRUE(view.loadText(QByteArray("import QtQuick\nimport LumarUI\nColumn {\n  width: 300\n  ") + row.field +
                              "\n  LumarTextInput { objectName: \"next\" }\n}"))
        << view.errors().toStdString();
    platform::FocusChain::install(view.window());
    ASSERT_TRUE(platform::uitest::activate(view.window()));
    QQuickItem* input = findItem(view.root(), "input");
    QQuickItem* field = findItem(input, "inputField");
    field->forceActiveFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    QSignalSpy edits(input, SIGNAL(textEdited(QString)));
    // Created after the field has focus and anew for each row, so what it hears starts with the
    // keys below.
    platform::uitest::ScreenReader reader;
    QTest::keyClick(view.window(), Qt::Key_Space, Qt::NoModifier);
    typeText(view.window(), "a");
    QTest::keyClick(view.window(), Qt::Key_Space, Qt::NoModifier);
    platform::uitest::nextMainTurns();
    const QString typed = row.drops ? QStringLiteral("a") : QStringLiteral(" a ");
    EXPECT_EQ(field->property("text").toString(), typed) << row.field;
    std::string told;
    // A plus sign marks each change, so three insertions of blank, a, blank read "+ +a+ ". A blank
    // shown and then removed would leave a trace here even though the final text looked right.
    for (const platform::uitest::TextHeard& heard : reader.textChanges()) told += "+" + heard.inserted.toStdString();
    EXPECT_EQ(told, row.drops ? "+a" : "+ +a+ ") << row.field;
    // A dropped blank must not reach the caller either: of three keys, only the letter is
    // reported.
    EXPECT_EQ(edits.count(), row.drops ? 1 : 3) << row.field;
    // Tab still leaves the field.
    QTest::keyClick(view.window(), Qt::Key_Tab, Qt::NoModifier);
    EXPECT_FALSE(field->hasActiveFocus()) << row.field;
  }
}

TEST(LumarTextInput, LayoutColoursAndTheSecureEntry) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kInputs)) << view.errors().toStdString();
  QObject* root = view.root();
  QQuickItem* plain = findItem(root, "plain");
  QQuickItem* withIcon = findItem(root, "withIcon");
  // The scene gives this input no width, so it must take the column's 360 by itself.
  EXPECT_EQ(plain->width(), 360);
  EXPECT_GE(plain->height(), 44);
  EXPECT_DOUBLE_EQ(findItem(plain, "inputField")->mapToItem(plain, QPointF()).x(), 16);
  // 48 is the 16 inset, the 20 wide icon frame and a gap of 12.
  EXPECT_DOUBLE_EQ(findItem(withIcon, "inputField")->mapToItem(withIcon, QPointF()).x(), 48);
  EXPECT_DOUBLE_EQ(findItem(withIcon, "inputIconFrame")->mapToItem(withIcon, QPointF()).x(), 16);
  // A name without an image keeps its empty frame.
  QQuickItem* missing = findItem(root, "missingIcon");
  EXPECT_EQ(findItem(missing, "inputIconFrame")->size(), QSizeF(20, 20));
  EXPECT_DOUBLE_EQ(findItem(missing, "inputField")->mapToItem(missing, QPointF()).x(), 48);

  // Dark: surface, text, icon and ring colours; both background layers are there.
  EXPECT_EQ(findItem(withIcon, "inputSurface")->property("color").value<QColor>(), QColor(0x2C2C2E));
  EXPECT_EQ(findItem(withIcon, "inputOverlay")->property("color").value<QColor>(), LumarPalette::dark().inputOverlay);
  EXPECT_EQ(findItem(withIcon, "inputField")->property("color").value<QColor>(), QColor(0xE0E0E0));
  // The tint travels in the image's URL, where %23 is an encoded hash sign: opaque A0A0A0.
  EXPECT_TRUE(findItem(withIcon, "inputIcon")->property("source").toUrl().toString().contains("color=%23ffa0a0a0"))
      << findItem(withIcon, "inputIcon")->property("source").toUrl().toString().toStdString();
  QQuickItem* ring = findItem(withIcon, "inputFocusRing");
  // The border is a grouped QML property, so its colour and width are reached through the object
  // it returns.
  EXPECT_EQ(ring->property("border").value<QObject*>()->property("color").value<QColor>(), QColor(0x14B8A6));
  EXPECT_EQ(ring->property("border").value<QObject*>()->property("width").toDouble(), 2);
  EXPECT_EQ(ring->property("radius").toDouble(), 16);
  EXPECT_EQ(accessibleText(findItem(withIcon, "inputField"), QAccessible::Name), "Search");

  // The secure entry is masked, and nothing offers to reveal it.
  QQuickItem* secret = findItem(root, "secret");
  QQuickItem* secretField = findItem(secret, "inputField");
  EXPECT_EQ(secretField->property("echoMode").toInt(), kPasswordEcho);
  // displayText is what gets painted, while the text property would still hold the real entry.
  EXPECT_NE(secretField->property("displayText").toString(), "hunter2");
  EXPECT_EQ(kittest::countItems(secret, [](QQuickItem* item) { return item->inherits("QQuickAbstractButton"); }), 0);
}

TEST(LumarTextInput, TheRingFollowsFocusInTheActiveWindow) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kInputs)) << view.errors().toStdString();
  view.window()->requestActivate();
  // An item has active focus only in an active window, so the ring checks must wait for this.
  ASSERT_TRUE(waitUntil([&] { return view.window()->isActive(); }));
  QQuickItem* input = findItem(view.root(), "plain");
  QQuickItem* ring = findItem(input, "inputFocusRing");
  QQuickItem* field = findItem(input, "inputField");
  EXPECT_FALSE(ring->isVisible());
  click(field);
  EXPECT_TRUE(field->hasActiveFocus());
  EXPECT_TRUE(ring->isVisible());
  {
    // The second window lives only for this block, and the first is active again before it closes.
    kittest::OtherWindow other;
    ASSERT_TRUE(waitUntil([&] { return !view.window()->isActive(); }));
    EXPECT_FALSE(ring->isVisible());
    EXPECT_TRUE(field->hasFocus()) << "the field keeps its focus in its window";
    view.window()->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return view.window()->isActive(); }));
  }
  // The ring returns without another click because the field kept its focus meanwhile.
  EXPECT_TRUE(ring->isVisible());
  // The window stays active here, so losing focus is by itself enough to hide the ring.
  field->setFocus(false);
  EXPECT_FALSE(ring->isVisible());
}

}  // namespace
}  // namespace lumar::ui::lumar_fields_test
