/*
 * Drives the expanding text input with Qt events and checks what its owner hears and what the
 * owner can change in it. Tests of a single field use a FieldScene: they send keys, clipboard data
 * or input method events, then compare the draft, the document and the recorded calls, with
 * clearCalls cutting off what the set-up caused. The drop tests load a scene with a drop target
 * around one of two fields, and the last tests put two fields over one focus flag, in one window
 * or in two. A lost focus is reported a main turn later, so the focus tests settle the scene
 * before they read the flag.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTextDocument>
#include <QUrl>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <QDragEnterEvent>
#include <QDropEvent>

#include "app/composer/composer_text_view.hpp"
#include "app/composer/drop_targets.hpp"
#include "app/composer/tests/text_input_fixtures.hpp"
#include "platform/qt/fonts.hpp"

namespace vorla::app::expanding_text_input_ui_test {
namespace {

using namespace vorla::app::testing;
using platform::uitest::findItem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kReturnKey = ExpandingTextKey::ReturnKey;

// --- keys ---

TEST(ExpandingTextInputKeys, ReturnSubmitsAndModifiedReturnBreaksTheLine) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    // Without callbacks nobody can take a submit, so a plain Return breaks the line instead.
    bool withCallbacks;
    // Suppresses the line break: a Return that would have given "hi\n" leaves "hi".
    bool noReturn;
    QString text;           // the draft after the key, from "hi"
    QStringList calls;      // what the owner heard, cursor reports left out
  };
  // The key is offered to the owner first and the submit follows; the comparison checks that order
  // too.
  const QStringList submitted{"key:" + QString::number(kReturnKey), "submit"};
  const Case cases[] = {
      {"Return", Qt::Key_Return, Qt::NoModifier, true, false, "hi", submitted},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true, false, "hi", submitted},
      {"Ctrl+Return (Command)", Qt::Key_Return, Qt::ControlModifier, true, false, "hi", submitted},
      {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, true, false, "hi\n", {}},
      {"Alt+Return (Option)", Qt::Key_Return, Qt::AltModifier, true, false, "hi\n", {}},
      {"Meta+Return (Control)", Qt::Key_Return, Qt::MetaModifier, true, false, "hi\n", {}},
      {"Shift+Return without Return", Qt::Key_Return, Qt::ShiftModifier, true, true, "hi", {}},
      {"Return without callbacks", Qt::Key_Return, Qt::NoModifier, false, false, "hi\n", {}},
      {"Return without callbacks or Return", Qt::Key_Return, Qt::NoModifier, false, true, "hi", {}},
  };
  for (const Case& c : cases) {
    // A new scene for each case, so neither the draft nor the undo history carries over.
    FieldScene scene({{"withCallbacks", c.withCallbacks}, {"noReturn", c.noReturn}});
    scene.focus();
    scene.type("hi");
    scene.clearCalls();
    scene.key(c.key, c.modifiers, "\r");
    EXPECT_EQ(scene.draft(), c.text) << c.name;
    QStringList heard = scene.calls();
    // A line break moves the caret and so reports a cursor, which would spoil the cases that
    // expect no calls.
    heard.removeIf([](const QString& call) { return call.startsWith("cursor:"); });
    EXPECT_EQ(heard, c.calls) << c.name;
  }
}

TEST(ExpandingTextInputKeys, AReturnThatConfirmsACompositionNeverSubmits) {
  FieldScene scene;
  scene.focus();
  // A preedit text without a commit string leaves the composition open, as when an input method is
  // still offering candidates.
  QInputMethodEvent composing(QStringLiteral("ka"), {});
  QCoreApplication::sendEvent(scene.area, &composing);
  // Without an open composition the Return below would be an ordinary one, and the test would
  // prove nothing.
  ASSERT_EQ(scene.area->property("preeditText").toString(), "ka");
  scene.clearCalls();
  scene.key(Qt::Key_Return, Qt::NoModifier, "\r");
  // Only the submit is ruled out; other calls the key may cause are left open.
  EXPECT_FALSE(scene.calls().contains("submit"));
}

TEST(ExpandingTextInputKeys, SpecialKeysGoToTheOwnerFirst) {
  FieldScene scene;
  scene.focus();
  scene.type("a");
  scene.clearCalls();
  // Ctrl+. is Command-period.
  scene.key(Qt::Key_Period, Qt::ControlModifier, ".");
  EXPECT_THAT(scene.calls(), ElementsAre("key:" + QString::number(ExpandingTextKey::CommandPeriod)));
  // The period must not reach the text although the key event carries one.
  EXPECT_EQ(scene.draft(), "a");

  // Handled keys stop there; an unhandled Tab moves the focus on.
  scene.set("handledKeys", QVariantList{ExpandingTextKey::Tab, ExpandingTextKey::Up});
  scene.clearCalls();
  scene.key(Qt::Key_Up);
  scene.key(Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_THAT(scene.calls(), ElementsAre("key:" + QString::number(ExpandingTextKey::Up),
                                         "key:" + QString::number(ExpandingTextKey::Tab)));
  // Both keys were handled, so Tab neither moved the focus nor typed a tab character.
  EXPECT_TRUE(scene.area->hasActiveFocus());
  EXPECT_EQ(scene.draft(), "a");

  scene.set("handledKeys", QVariantList{});
  scene.clearCalls();
  // Escape is offered to the owner even when the owner handles no keys.
  scene.key(Qt::Key_Escape);
  EXPECT_THAT(scene.calls(), ElementsAre("key:" + QString::number(ExpandingTextKey::Escape)));
  scene.key(Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_FALSE(scene.area->hasActiveFocus());
  EXPECT_TRUE(findItem(scene.view.root(), "other")->hasActiveFocus());
  EXPECT_EQ(scene.draft(), "a");
  EXPECT_FALSE(scene.view.root()->property("focused").toBool());  // the loss reported upward
}

// --- clipboard ---

void mentionMail(FieldScene& scene, ScopedMentionLogos& logos) {
  logos.loader().answer("https://logos.vorla.app/mail.png", solidLogo(Qt::red));
  scene.set("draft", "hi @Mail x");
  // The range excludes its end: in "hi @Mail x" the @ is at 3 and the l at 7, so end is 8.
  scene.set("mentions", mentionsToQml({{.capability = mailCapability(), .start = 3, .end = 8}}));
  // The logo arrives asynchronously. It has been drawn once the document holds an object
  // replacement character where the @ was, and callers rely on that state.
  ASSERT_TRUE(platform::uitest::waitUntil([&] {
    scene.settle();
    return scene.document().toRawText().at(3) == QChar::ObjectReplacementCharacter;
  }));
}

TEST(ExpandingTextInputClipboard, CopyingALogoPutsTheMentionAsPlainText) {
  ScopedMentionLogos logos;
  FieldScene scene;
  mentionMail(scene, logos);
  scene.focus();
  // A known text makes it visible whether the next copy touches the clipboard.
  QGuiApplication::clipboard()->setText("before");

  QMetaObject::invokeMethod(scene.area, "select", Q_ARG(int, 3), Q_ARG(int, 3));
  scene.key(Qt::Key_C, Qt::ControlModifier, "c");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");  // nothing selected: untouched

  // Document positions match those of the draft, so 3 to 8 covers the whole mention, logo
  // included.
  QMetaObject::invokeMethod(scene.area, "select", Q_ARG(int, 3), Q_ARG(int, 8));
  scene.key(Qt::Key_C, Qt::ControlModifier, "c");
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->text(), "@Mail");
  // With plain text as the only format, no rich text can carry the logo's placeholder character
  // into another application.
  EXPECT_THAT(copied->formats(), ElementsAre("text/plain"));

  // Copying left the selection in place, so the cut acts on the same range.
  scene.key(Qt::Key_X, Qt::ControlModifier, "x");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "@Mail");
  // Removing the five characters of "@Mail" leaves the spaces from both sides of it next to each
  // other.
  EXPECT_EQ(scene.draft(), "hi  x");
}

TEST(ExpandingTextInputClipboard, PastePrefersFilesThenAnImageThenText) {
  const QImage picture = solidLogo(Qt::blue, 8);
  struct Case {
    const char* name;
    bool withCallbacks;
    // Builds a new object for each case, because the clipboard takes ownership of the data it is
    // given.
    std::function<QMimeData*()> clipboard;
    QString draft;
    QString heard;  // the paste callback's report, or empty
  };
  // Text wins when it comes with an image: it is inserted and no image is reported. An image alone
  // goes to the callback and leaves the draft empty, and without callbacks it does nothing. For
  // files only the start of the report is compared, so the case fixes that the local one comes
  // first.
  const Case cases[] = {
      {"text and an image", true, [&] {
         auto* data = new QMimeData();
         data->setText("pasted");
         data->setImageData(picture);
         return data;
       }, "pasted", {}},
      {"an image alone", true, [&] {
         auto* data = new QMimeData();
         data->setImageData(picture);
         return data;
       }, "", "image:"},
      {"local files", true, [&] {
         auto* data = new QMimeData();
         data->setUrls({QUrl::fromLocalFile("/tmp/a.pdf"), QUrl("https://example.com/b")});
         return data;
       }, "", "files:file:///tmp/a.pdf"},
      {"text without callbacks", false, [&] {
         auto* data = new QMimeData();
         data->setText("pasted");
         return data;
       }, "pasted", {}},
      {"an image without callbacks", false, [&] {
         auto* data = new QMimeData();
         data->setImageData(picture);
         return data;
       }, "", {}},
  };
  for (const Case& c : cases) {
    FieldScene scene({{"withCallbacks", c.withCallbacks}});
    scene.focus();
    // From here the clipboard owns the data and deletes it when it is replaced.
    QGuiApplication::clipboard()->setMimeData(c.clipboard());
    scene.clearCalls();
    scene.key(Qt::Key_V, Qt::ControlModifier, "v");
    EXPECT_EQ(scene.draft(), c.draft) << c.name;
    QStringList heard = scene.calls();
    heard.removeIf([](const QString& call) { return call.startsWith("cursor:"); });
    if (c.heard.isEmpty()) {
      EXPECT_THAT(heard, IsEmpty()) << c.name;
    } else {
      // Fatal, because the next line indexes the list.
      ASSERT_EQ(heard.size(), 1) << c.name;
      EXPECT_TRUE(heard[0].startsWith(c.heard)) << c.name << ": " << heard[0].toStdString();
    }
  }
}

TEST(ExpandingTextInputClipboard, APastedImageArrivesAsPng) {
  FieldScene scene;
  scene.focus();
  auto* data = new QMimeData();
  data->setImageData(solidLogo(Qt::blue, 8));
  QGuiApplication::clipboard()->setMimeData(data);
  // An image on the clipboard is enough to offer attachments for pasting, before any paste
  // happens.
  EXPECT_TRUE(scene.bridge->canPasteAttachments());
  scene.key(Qt::Key_V, Qt::ControlModifier, "v");
  const QByteArray png = scene.view.root()->property("png").toByteArray();
  ASSERT_FALSE(png.isEmpty());
  // These are the first four bytes of the PNG signature. The hex escape ends at the P, which is no
  // hex digit.
  EXPECT_TRUE(png.startsWith("\x89PNG"));
  const QImage decoded = QImage::fromData(png, "PNG");
  EXPECT_EQ(decoded.size(), QSize(8, 8));
  // PNG is lossless, so the colour can be compared exactly.
  EXPECT_EQ(decoded.pixelColor(4, 4), QColor(Qt::blue));
}

// --- height, placeholder and the owner ---

double frameOf(FieldScene& scene) { return scene.field->height(); }

TEST(ExpandingTextInputHeight, MinimumLinesAndTheTenLineCap) {
  const double line = composerLineHeight(1.0);
  // A minimum of 0 still shows one line. The height is rounded up once for the whole field: if a
  // line were 20.4 high, four would give 82, whereas rounding each line would give 84.
  for (const auto& [lines, expected] : std::vector<std::pair<int, double>>{
           {0, std::ceil(line)}, {1, std::ceil(line)}, {4, std::ceil(4 * line)}}) {
    FieldScene scene({{"lines", lines}});
    EXPECT_DOUBLE_EQ(frameOf(scene), expected) << lines;
  }

  FieldScene scene;
  QStringList twelve;
  // Twelve lines are two more than the cap, so the field has to scroll.
  for (int i = 0; i < 12; ++i) twelve << QString("line %1").arg(i);
  scene.set("draft", twelve.join("\n"));
  EXPECT_DOUBLE_EQ(frameOf(scene), std::ceil(10 * line));
  EXPECT_TRUE(scene.bridge->showsScroller());
  EXPECT_TRUE(findItem(scene.view.root(), "composerScroller")->isVisible());
  // The caret at the end is scrolled into view, and every line is drawn there.
  auto* flickable = findItem(scene.view.root(), "composerFlickable");
  scene.area->setProperty("cursorPosition", static_cast<int>(twelve.join("\n").size()));
  scene.settle();
  // The bottom edge of the visible part meets the end of the text, give or take a pixel of
  // rounding.
  EXPECT_NEAR(flickable->property("contentY").toDouble() + flickable->height(), scene.area->height(), 1.0);

  // Five lines fit under the cap, so the field shrinks back and the scroller goes.
  scene.set("draft", twelve.mid(0, 5).join("\n"));
  EXPECT_FALSE(scene.bridge->showsScroller());
  EXPECT_FALSE(findItem(scene.view.root(), "composerScroller")->isVisible());
  // Bounds instead of an exact height allow for rounding but not for a sixth line.
  EXPECT_GE(frameOf(scene), 5 * line);
  EXPECT_LT(frameOf(scene), 6 * line);
}

TEST(ExpandingTextInputHeight, TheTextScaleEnlargesFontMinimumAndCap) {
  FieldScene scene({{"scale", 1.3}, {"lines", 4}});
  const QFont font = scene.area->property("font").value<QFont>();
  // Turns points into pixels through the screen's dpi, so the check doesn't depend on the machine.
  // The result, 23.4, is 18 scaled by 1.3.
  EXPECT_NEAR(font.pointSizeF() * platform::primaryLogicalDpi() / 72, 23.4, 1e-9);
  EXPECT_DOUBLE_EQ(frameOf(scene), std::ceil(4 * composerLineHeight(1.3)));
  // Guards the line above: if composerLineHeight ignored the scale, that comparison could pass
  // without any enlargement.
  EXPECT_GT(frameOf(scene), std::ceil(4 * composerLineHeight(1.0)));
  QStringList many(14, "x");
  // Fourteen lines exceed the cap, so the height shows the cap itself growing with the scale.
  scene.set("draft", many.join("\n"));
  EXPECT_DOUBLE_EQ(frameOf(scene), std::ceil(10 * composerLineHeight(1.3)));
}

TEST(ExpandingTextInputOwner, PlaceholderShowsOnlyWhileEmpty) {
  FieldScene scene;
  auto* placeholder = findItem(scene.view.root(), "composerPlaceholder");
  EXPECT_TRUE(placeholder->isVisible());
  // A disabled item takes no mouse events, so a click on the placeholder reaches the text area.
  EXPECT_FALSE(placeholder->isEnabled());
  scene.focus();
  scene.type("a");
  EXPECT_FALSE(placeholder->isVisible());
  // Deleting the last character by hand brings the placeholder back, without the owner setting
  // anything.
  scene.key(Qt::Key_Backspace);
  EXPECT_EQ(scene.draft(), "");
  EXPECT_TRUE(placeholder->isVisible());
}

TEST(ExpandingTextInputOwner, ClearingAfterASendEmptiesTheFieldForGood) {
  FieldScene scene;
  scene.focus();
  scene.type("sent text");
  ASSERT_EQ(scene.draft(), "sent text");
  // Follows a send: the edits are reset, then the caret is set, and the empty draft comes last.
  scene.bridge->resetEdits();
  scene.set("cursor", 0);
  scene.set("draft", "");
  EXPECT_EQ(scene.document().toRawText(), "");
  EXPECT_EQ(scene.cursorPosition(), 0);
  // Undo must not bring the sent text back into the field or the draft.
  scene.key(Qt::Key_Z, Qt::ControlModifier, "z");
  EXPECT_EQ(scene.document().toRawText(), "");
  EXPECT_EQ(scene.draft(), "");
}

TEST(ExpandingTextInputOwner, AnInsertedMentionShowsItsLogoWithTheCaretBehindIt) {
  ScopedMentionLogos logos;
  FieldScene scene;
  scene.focus();
  scene.type("hi ");
  logos.loader().answer("https://logos.vorla.app/mail.png", solidLogo(Qt::red));
  // The caret and the mention are set before the draft they belong to. Position 9 is the end of
  // "hi @Mail ", while the field still shows the three characters of "hi ".
  scene.set("cursor", 9);
  scene.set("mentions", mentionsToQml({{.capability = mailCapability(), .start = 3, .end = 8}}));
  scene.set("draft", "hi @Mail ");
  ASSERT_TRUE(platform::uitest::waitUntil([&] {
    scene.settle();
    return scene.document().toRawText().at(3) == QChar::ObjectReplacementCharacter;
  }));
  // The logo doesn't shift positions: the caret is still counted in characters of the draft.
  EXPECT_EQ(scene.cursorPosition(), 9);
  EXPECT_EQ(scene.draft(), "hi @Mail ");
  scene.type("x");
  // The draft keeps the mention spelled out although the document shows a logo.
  EXPECT_EQ(scene.draft(), "hi @Mail x");
}

TEST(ExpandingTextInputOwner, FocusFollowsTheBindingBothWays) {
  FieldScene scene;
  platform::uitest::activate(scene.view.window());
  // Raising and lowering the flag is the owner's way to give and take the focus.
  scene.set("focused", true);
  EXPECT_TRUE(scene.area->hasActiveFocus());
  scene.set("focused", false);
  EXPECT_FALSE(scene.area->hasActiveFocus());

  scene.set("disabled", true);
  scene.set("focused", true);
  // The flag is up, but a disabled field doesn't act on it.
  EXPECT_FALSE(scene.area->hasActiveFocus());

  // The user's focus is reported upward.
  scene.set("disabled", false);
  // Lowers the flag first, so that the true at the end can only come from the field's own report.
  scene.set("focused", false);
  scene.area->forceActiveFocus();
  scene.settle();
  EXPECT_TRUE(scene.view.root()->property("focused").toBool());
}

TEST(ExpandingTextInputOwner, EditsAndCaretMovesAreReported) {
  FieldScene scene;
  scene.focus();
  scene.clearCalls();
  scene.type("ab");
  EXPECT_EQ(scene.draft(), "ab");
  // Typing two letters may report the caret more than once, so only the final position is looked
  // for.
  EXPECT_TRUE(scene.calls().contains("cursor:2"));
  scene.clearCalls();
  scene.key(Qt::Key_Left);
  // A caret move without an edit gives exactly one report, here from 2 to 1.
  EXPECT_THAT(scene.calls(), ElementsAre("cursor:1"));
}

// --- drops ---

constexpr const char* kDropScene = R"(
import QtQuick
import PlatformUI
import Vorla.Composer
Rectangle {
  id: scene
  width: 360; height: 200; color: "white"
  property bool disabled: false
  MacComposerDropTarget {
    objectName: "composer"
    x: 10; y: 10; width: 340; height: 120
    ExpandingTextInput { objectName: "field"; x: 10; y: 10; width: 320; isDisabled: scene.disabled }
  }
  ExpandingTextInput { objectName: "loneField"; x: 10; y: 150; width: 320 }
})";

// Sends hand-made drag events to the window and collects the files the composer passes on. "field"
// sits inside the drop target and "loneField" outside it.
struct DropScene {
  DropScene() {
    // An expectation and not an assertion: gtest's fatal assertions return from the function,
    // which a constructor doesn't allow.
    EXPECT_TRUE(view.loadText(kDropScene)) << view.errors().toStdString();
    composer = qobject_cast<MacComposerDropTarget*>(findItem(view.root(), "composer"));
    EXPECT_NE(composer, nullptr);
    // The callback holds this, so the scene must stay where it was built; the mutex member already
    // rules out copying and moving.
    composer->setPerform([this](const std::vector<std::filesystem::path>& files) {
      std::lock_guard lock(mutex);
      for (const auto& file : files) received.push_back(file.string());
    });
  }
  // Looks up the field first, because each input has a text area of the same name inside it.
  QQuickItem* area(const char* field) { return findItem(findItem(view.root(), field), "composerTextArea"); }
  // Drag events sent to the window need positions in its coordinates, not in the item's own.
  QPoint middleOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  }
  // An enter has to come before a move, as in a real drag. The answer is taken from the move, so
  // it tells whether the drag is still accepted at that point.
  bool dragOver(QQuickItem* target, QMimeData& data) {
    QDragEnterEvent enter(middleOf(target), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.window(), &enter);
    QDragMoveEvent move(middleOf(target), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.window(), &move);
    return move.isAccepted();
  }
  // Expects a dragOver on the same target first, since a drop ends a drag that has already
  // entered.
  bool drop(QQuickItem* target, QMimeData& data) {
    QDropEvent drop(middleOf(target), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.window(), &drop);
    return drop.isAccepted();
  }
  // Ends a drag that wasn't dropped, so the next dragOver starts afresh.
  void leave() {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view.window(), &leave);
  }
  // The order matters: the join waits for the intake work, the main turns let its results be
  // delivered, and only then is the list read, under the same lock the callback takes.
  std::vector<std::string> files() {
    attachmentIntakeScope().join();
    platform::uitest::nextMainTurns();
    std::lock_guard lock(mutex);
    return received;
  }

  platform::uitest::QmlView view;
  MacComposerDropTarget* composer = nullptr;
  // Guards received, which the callback fills and files() copies.
  std::mutex mutex;
  std::vector<std::string> received;
};

TEST(ExpandingTextInputDrops, FilesDroppedOnTheFieldGoToTheComposer) {
  const std::string file = (std::filesystem::temp_directory_path() / "dropped-note.txt").string();
  { std::ofstream(file) << "note"; }
  DropScene scene;
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
  files.setText(QString::fromStdString(file));  // file managers offer the path as text too
  EXPECT_TRUE(scene.dragOver(scene.area("field"), files));
  // While the drag hovers over the text area the composer knows that its field is the target, and
  // it highlights itself for it.
  EXPECT_TRUE(scene.composer->isFieldTargeted());
  EXPECT_TRUE(scene.composer->showsHighlight());
  EXPECT_TRUE(scene.drop(scene.area("field"), files));
  // The drop must clear the targeting, or the highlight would stay after the drag has ended.
  EXPECT_FALSE(scene.composer->isFieldTargeted());
  EXPECT_THAT(scene.files(), ElementsAre(file));
  // Dropping files also puts the keyboard in the field, so the user can type on.
  EXPECT_TRUE(scene.area("field")->hasActiveFocus());
  std::filesystem::remove(file);
}

TEST(ExpandingTextInputDrops, TextDragsDisabledFieldsAndFieldsWithoutAComposerTakeNothing) {
  DropScene scene;
  QMimeData text;
  text.setText("words");
  EXPECT_FALSE(scene.dragOver(scene.area("field"), text));
  EXPECT_FALSE(scene.composer->isFieldTargeted());
  // Even a refused drag has entered the window and has to be ended before the next one.
  scene.leave();

  QMimeData image;
  image.setImageData(solidLogo(Qt::blue, 8));
  EXPECT_FALSE(scene.dragOver(scene.area("loneField"), image));  // no composer around it
  scene.leave();
  EXPECT_TRUE(scene.dragOver(scene.area("field"), image));
  scene.leave();
  // Leaving clears the targeting just as a drop does.
  EXPECT_FALSE(scene.composer->isFieldTargeted());

  scene.view.root()->setProperty("disabled", true);
  // Passes if the drag is refused or if the field isn't the target. It leaves open whether the
  // composer around the disabled field takes the drag itself.
  EXPECT_FALSE(scene.dragOver(scene.area("field"), image) && scene.composer->isFieldTargeted());
  scene.leave();
}

TEST(ExpandingTextInputOwner, UndoStepsBackThroughTheUsersTyping) {
  FieldScene scene;
  scene.focus();
  scene.type("ab");
  scene.key(Qt::Key_Z, Qt::ControlModifier, "z");
  // Letters typed one after another form a single undo step, so one undo removes both.
  EXPECT_EQ(scene.draft(), "");
  // A mention's content rebuilt for the owner is no step of the user's.
  scene.set("draft", "other");
  scene.key(Qt::Key_Z, Qt::ControlModifier, "z");
  EXPECT_EQ(scene.draft(), "other");
}

// An owner whose echoes lag (a view model that publishes later): updates for other inputs
// meanwhile, then the older echoes, never take the field back.
TEST(ExpandingTextInputOwner, LateEchoesNeverTakeTheFieldBack) {
  // Without echo the scene doesn't write typed text back to the draft, so the test plays the slow
  // owner itself.
  FieldScene scene({{"echo", false}});
  scene.focus();
  scene.type("abc");
  ASSERT_EQ(scene.field->property("text").toString(), "abc");
  // The bound draft is still empty here. An update that applied it would wipe "abc".
  scene.set("cursor", 1);     // an update for another input
  scene.set("lines", 2);
  // Both are texts the field went through while "abc" was typed, so they count as late echoes and
  // not as new text.
  for (const char* echo : {"a", "ab"}) {
    scene.set("draft", echo);
    EXPECT_EQ(scene.document().toRawText(), "abc") << echo;
  }
  // The echo that matches the current text changes nothing either.
  scene.set("draft", "abc");
  EXPECT_EQ(scene.document().toRawText(), "abc");
  scene.set("draft", "restored");  // a text the field never produced goes through
  EXPECT_EQ(scene.document().toRawText(), "restored");
}

// An owner that never echoed the typing replaces it with its own text, the one it bound before
// (a send's clear): the field takes it for good, and the next typing starts from it.
TEST(ExpandingTextInputOwner, AReplacedTextShowsThoughTheBoundTextNeverChanged) {
  FieldScene scene({{"echo", false}});
  scene.focus();
  scene.type("sent text");
  ASSERT_EQ(scene.document().toRawText(), "sent text");
  // The bound text was empty all along, so no change of text can announce the clear. The changed
  // number does.
  scene.field->setProperty("textReplacement", 1);
  scene.settle();
  EXPECT_EQ(scene.document().toRawText(), "");
  EXPECT_EQ(scene.cursorPosition(), 0);
  // Had the old text lingered in the field's state, this would read "sent textnext".
  scene.type("next");
  EXPECT_EQ(scene.field->property("text").toString(), "next");
}

TEST(ExpandingTextInputOwner, ACompositionKeepsTheOwnersTextOutButNotItsSettings) {
  FieldScene scene;
  scene.focus();
  scene.type("ab");
  QInputMethodEvent composing(QStringLiteral("ka"), {});
  // Opens a composition after "ab"; the preedit isn't part of the document's text until it is
  // committed.
  QCoreApplication::sendEvent(scene.area, &composing);
  scene.bridge->resetEdits();
  scene.set("draft", "other");
  // Replacing the document now would break the running composition, so the owner's text is held
  // back.
  EXPECT_EQ(scene.document().toRawText(), "ab");
  scene.set("disabled", true);
  // Settings don't touch the text, so the field turns read-only at once.
  EXPECT_TRUE(scene.area->property("readOnly").toBool());
}

TEST(ExpandingTextInputKeys, ShiftTabAlwaysMovesTheFocusBack) {
  FieldScene scene;
  scene.focus();
  // The owner claims Tab, which must not extend to Shift+Tab.
  scene.set("handledKeys", QVariantList{ExpandingTextKey::Tab});
  scene.key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(findItem(scene.view.root(), "other")->hasActiveFocus());
  // The key isn't even offered to the owner, so a keyboard user can always leave the field
  // backwards.
  EXPECT_THAT(scene.calls(), IsEmpty());
}

TEST(ExpandingTextInputOwner, AFocusThatComesStraightBackIsNoLoss) {
  FieldScene scene;
  scene.focus();
  ASSERT_TRUE(scene.view.root()->property("focused").toBool());
  auto* other = findItem(scene.view.root(), "other");
  // Both moves happen in one turn, so the focus is back before its loss would be reported.
  other->forceActiveFocus();
  scene.area->forceActiveFocus();
  scene.settle();
  EXPECT_TRUE(scene.view.root()->property("focused").toBool());
  other->forceActiveFocus();
  EXPECT_TRUE(scene.view.root()->property("focused").toBool());  // reported a main turn later
  scene.settle();
  // Once the turns have run, a focus that stayed away is reported.
  EXPECT_FALSE(scene.view.root()->property("focused").toBool());
}

TEST(ExpandingTextInputOwner, AnUpdateDueAsTheKeyboardLeavesDoesNotTakeItBack) {
  FieldScene scene;
  scene.focus();
  ASSERT_TRUE(scene.view.root()->property("focused").toBool());
  // An update runs (a new state for the field) and its focus check is on its way when a click
  // elsewhere takes the keyboard, before the loss is reported.
  scene.view.root()->setProperty("scale", 1.25);
  // Runs only the calls queued for the bridge. Events posted to other objects stay queued, which
  // holds the scene between the update and the report of the loss.
  QCoreApplication::sendPostedEvents(scene.bridge, QEvent::MetaCall);
  auto* other = findItem(scene.view.root(), "other");
  other->forceActiveFocus();
  scene.settle();
  // The pending focus check has to notice that the keyboard has moved on, although the flag was
  // still up when the update ran.
  EXPECT_TRUE(other->hasActiveFocus());
  EXPECT_FALSE(scene.area->hasActiveFocus());
  EXPECT_FALSE(scene.view.root()->property("focused").toBool());
}

TEST(ExpandingTextInputOwner, AFieldThatMayNotTakeTheKeyboardLeavesItUntilClicked) {
  FieldScene scene;
  platform::uitest::activate(scene.view.window());
  // Withholds the right to take the keyboard because of the flag, but not the right to receive it
  // from the user.
  scene.field->setProperty("canTakeKeyboard", false);
  scene.set("focused", true);
  EXPECT_FALSE(scene.area->hasActiveFocus());
  // A click still gives it the keyboard, and it keeps it.
  platform::uitest::click(scene.area);
  scene.settle();
  EXPECT_TRUE(scene.area->hasActiveFocus());
  EXPECT_TRUE(scene.view.root()->property("focused").toBool());
  // Allowed again with its flag up, it takes the keyboard itself.
  findItem(scene.view.root(), "other")->forceActiveFocus();
  scene.settle();
  // The loss has lowered the flag, so it is raised again while the field still may not act on it.
  // That leaves the permission below as the only trigger.
  scene.set("focused", true);
  scene.field->setProperty("canTakeKeyboard", true);
  scene.settle();
  EXPECT_TRUE(scene.area->hasActiveFocus());
}

// Two composers over one chat's focus flag (the feed's bar and a chat card's, one taking over
// from the other as the card opens or closes), each in a loader as the composer bar's input is.
constexpr const char* kTwoComposers = R"(
import QtQuick
import PlatformUI
import Vorla.Composer
Rectangle {
  id: scene
  width: 360; height: 400; color: "white"
  property bool focused: false
  property bool showsFirst: true
  property int reportsOfLoss: 0
  Column {
    Loader {
      objectName: "firstLoader"
      active: scene.showsFirst
      sourceComponent: ExpandingTextInput {
        objectName: "first"
        width: 320
        isFocused: scene.focused
        onIsFocusedChanged: { if (!isFocused) scene.reportsOfLoss += 1; scene.focused = isFocused }
      }
    }
    Loader {
      objectName: "secondLoader"
      sourceComponent: ExpandingTextInput {
        objectName: "second"
        width: 320
        isFocused: scene.focused
        onIsFocusedChanged: { if (!isFocused) scene.reportsOfLoss += 1; scene.focused = isFocused }
      }
    }
  }
  Rectangle { objectName: "other"; y: 300; width: 100; height: 40; focus: false }
})";

// The two composers' scene, shown in an active window.
struct TwoComposers {
  TwoComposers() {
    EXPECT_TRUE(view.loadText(kTwoComposers)) << view.errors().toStdString();
    platform::uitest::activate(view.window());
  }
  // One report can set off an update that takes a further turn, so several turns are run.
  // processEvents then handles what is still posted, and the last turn covers what that queued.
  void settle() {
    for (int i = 0; i < 4; ++i) platform::uitest::nextMainTurns();
    QCoreApplication::processEvents();
    platform::uitest::nextMainTurns();
  }
  QQuickItem* area(const char* field) const { return findItem(findItem(view.root(), field), "composerTextArea"); }

  platform::uitest::QmlView view;
};

TEST(ExpandingTextInputOwner, AComposerThatTakesTheKeyboardFromAnotherOfTheSameFlagKeepsIt) {
  TwoComposers scene;
  scene.area("first")->forceActiveFocus();
  scene.settle();
  ASSERT_TRUE(scene.view.root()->property("focused").toBool());

  // The second takes the keyboard: the flag stays up, no loss is reported, and the first asks for
  // it no more (its next update leaves the keyboard where it is).
  scene.area("second")->forceActiveFocus();
  scene.settle();
  EXPECT_TRUE(scene.view.root()->property("focused").toBool());
  EXPECT_EQ(scene.view.root()->property("reportsOfLoss").toInt(), 0);
  // Any property change makes the first composer update. If it still claimed the focus for the
  // raised flag, it would pull the keyboard back here.
  findItem(scene.view.root(), "first")->setProperty("placeholder", QStringLiteral("an update"));
  scene.settle();
  EXPECT_TRUE(scene.area("second")->hasActiveFocus());

  // The first goes (the card closes): the second still holds the keyboard.
  scene.view.root()->setProperty("showsFirst", false);
  scene.settle();
  ASSERT_NE(scene.area("second"), nullptr);
  EXPECT_TRUE(scene.area("second")->hasActiveFocus());
  // Destroying the first composer must not report a loss through the flag it shares with the
  // second.
  EXPECT_TRUE(scene.view.root()->property("focused").toBool());

  // A focus that leaves the composers is still a loss.
  findItem(scene.view.root(), "other")->forceActiveFocus();
  scene.settle();
  EXPECT_FALSE(scene.view.root()->property("focused").toBool());
  // Exactly one loss over the whole test: neither the handover nor the closing added to the count.
  EXPECT_EQ(scene.view.root()->property("reportsOfLoss").toInt(), 1);
}

TEST(ExpandingTextInputOwner, WhenTheComposerHoldingTheKeyboardGoesTheOtherOfTheSameFlagTakesIt) {
  TwoComposers scene;
  // The feed's bar has the keyboard; the card's composer takes it over as the card opens.
  scene.area("second")->forceActiveFocus();
  scene.settle();
  scene.area("first")->forceActiveFocus();
  scene.settle();
  ASSERT_TRUE(scene.view.root()->property("focused").toBool());
  findItem(scene.view.root(), "second")->setProperty("placeholder", QStringLiteral("an update"));
  scene.settle();
  // The composer that gave the keyboard up leaves it alone when it updates.
  EXPECT_TRUE(scene.area("first")->hasActiveFocus());

  // What the card's composer took last reaches the bar as its owner's text, and the card closes
  // with the flag still up, all in one turn: the bar takes the keyboard back at once, showing
  // that text, so the next key typed lands in it after that text, and nothing was lost.
  QQuickItem* bar = findItem(scene.view.root(), "second");
  // Position 4 is the end of "cook", so the next letter is appended to it.
  bar->setProperty("cursor", 4);
  bar->setProperty("text", QStringLiteral("cook"));
  // Marks the text as the owner's replacement, so the bar takes it whatever it showed before.
  bar->setProperty("textReplacement", 1);
  scene.view.root()->setProperty("showsFirst", false);
  // Checked without settling: a key pressed in the same turn must already find the bar focused.
  EXPECT_TRUE(scene.area("second")->hasActiveFocus());
  // Sent to the window and not to an item, so it lands wherever the keyboard really is. An s after
  // "cook" gives "cooks".
  QTest::keyClick(scene.view.window(), 's');
  scene.settle();
  EXPECT_TRUE(scene.area("second")->hasActiveFocus());
  EXPECT_EQ(scene.area("second")->property("text").toString(), QStringLiteral("cooks"));
  EXPECT_TRUE(scene.view.root()->property("focused").toBool());
  // The count covers the whole test, so neither handover was reported as a loss.
  EXPECT_EQ(scene.view.root()->property("reportsOfLoss").toInt(), 0);
}

// A composer in the window and one in a second window of the application over the same flag (the
// main window's chat card and the quick chat's panel over the same chat).
constexpr const char* kComposersInTwoWindows = R"(
import QtQuick
import QtQuick.Window
import PlatformUI
import Vorla.Composer
Rectangle {
  id: scene
  width: 360; height: 200; color: "white"
  property bool focused: false
  property int reportsOfLoss: 0
  property alias panel: panel
  property alias bare: bare
  ExpandingTextInput {
    objectName: "main"
    width: 320
    isFocused: scene.focused
    onIsFocusedChanged: { if (!isFocused) scene.reportsOfLoss += 1; scene.focused = isFocused }
  }
  Window {
    id: panel
    width: 360; height: 120; visible: true
    ExpandingTextInput {
      objectName: "inPanel"
      width: 320
      isFocused: scene.focused
      onIsFocusedChanged: { if (!isFocused) scene.reportsOfLoss += 1; scene.focused = isFocused }
    }
  }
  // A window of the application with nothing that takes typing.
  Window { id: bare; width: 100; height: 100; visible: true }
})";

TEST(ExpandingTextInputOwner, AComposerWhoseWindowGivesTheKeyboardToAComposerOfTheSameFlagInAnotherReportsNoLoss) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kComposersInTwoWindows)) << view.errors().toStdString();
  // Runs turns in the same way as TwoComposers::settle, for a view that the test holds itself.
  const auto settle = [] {
    for (int i = 0; i < 4; ++i) platform::uitest::nextMainTurns();
    QCoreApplication::processEvents();
    platform::uitest::nextMainTurns();
  };
  const auto area = [&](const char* field) { return findItem(findItem(view.root(), field), "composerTextArea"); };
  // The scene exposes its windows through aliases, because they are separate top-level windows
  // that have to be activated one by one.
  auto* panel = view.root()->property("panel").value<QQuickWindow*>();
  auto* bare = view.root()->property("bare").value<QQuickWindow*>();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(bare, nullptr);
  // Fatal, because the focus checks below mean nothing unless the window really became active.
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  area("main")->forceActiveFocus();
  settle();
  ASSERT_TRUE(view.root()->property("focused").toBool());
  ASSERT_TRUE(area("main")->hasActiveFocus());

  // The second window takes the keyboard, its composer holding it for the flag: the flag stays
  // up and the composer keeps it there, whatever is typed.
  ASSERT_TRUE(platform::uitest::activate(panel));
  settle();
  EXPECT_TRUE(area("inPanel")->hasActiveFocus());
  EXPECT_TRUE(view.root()->property("focused").toBool());
  // The main composer lost the keyboard, but another one holds it for the same flag, so it stays
  // silent.
  EXPECT_EQ(view.root()->property("reportsOfLoss").toInt(), 0);
  // A typed letter causes an update in both composers' owner; the keyboard must still be in the
  // panel afterwards.
  QTest::keyClick(panel, 'a');
  settle();
  EXPECT_EQ(area("inPanel")->property("text").toString(), QStringLiteral("a"));
  EXPECT_TRUE(area("inPanel")->hasActiveFocus());

  // The keyboard going to a window of ours where nothing takes typing is still a loss.
  ASSERT_TRUE(platform::uitest::activate(bare));
  settle();
  // No composer of the flag holds the keyboard any more, so this time the flag goes down.
  EXPECT_FALSE(view.root()->property("focused").toBool());
  EXPECT_FALSE(area("inPanel")->hasActiveFocus());
}

}  // namespace
}  // namespace vorla::app::expanding_text_input_ui_test
