/*
 * Lets tests drive the composer's text field as a user would and read back what it reported.
 * FieldScene loads the QML scene, finds the field, its text area and its ComposerTextView, and
 * sends keys through the window, while the scene's callbacks append strings to one list that the
 * test reads. Focus, property changes and keys sent through FieldScene end in settle, so queued
 * work has run before the next check. Logos are independent of the scene: ScopedMentionLogos
 * installs a shared store over a fake loader for as long as it lives.
 */
#pragma once
// What the text input's tests share: capabilities and mentions, a logo loader that counts its
// calls, a QML host for the field that records its callbacks, and real key events.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextDocument>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/composer/composer_text_view.hpp"
#include "app/composer/mention_logos.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/model/agent_tool/draft_tool_mention.hpp"

namespace vorla::app::testing {

// Carries a logo address while weatherCapability has none, so tests can cover a mention with a
// logo and one without.
inline model::ToolCapability mailCapability() {
  return {.id = "connector:mail", .name = "Mail", .detail = "Your inbox", .iconName = "mail",
          .logoUrl = std::string("https://logos.vorla.app/mail.png")};
}
inline model::ToolCapability weatherCapability() {
  return {.id = "weather", .name = "Weather", .detail = "Forecasts", .iconName = "cloud_sun", .logoUrl = std::nullopt};
}

inline QImage solidLogo(QColor color, int side = 64) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

// A logo loader: each address answers its image, or none when it is listed as failing.
class FakeLogoLoader {
 public:
  // A later answer for the same address replaces the earlier one. An address that was given no
  // answer fails to load, which is how a test gets a failing logo.
  void answer(const std::string& url, QImage image) {
    std::lock_guard lock(mutex_);
    images_[url] = std::move(image);
  }
  int calls(const std::string& url) {
    std::lock_guard lock(mutex_);
    // An address that was never asked for reads as 0; the lookup adds the entry, so the method
    // cannot be const.
    return calls_[url];
  }
  MentionLogoLoader loader() {
    // The returned function keeps a pointer to this object, which must outlive every load. The
    // lock lets loads run on other threads while the test adds answers or reads counts.
    return [this](const std::optional<std::string>& url, bool) -> std::optional<QImage> {
      std::lock_guard lock(mutex_);
      if (!url) return std::nullopt;
      // Counted before the lookup, so failed loads count too; a request without an address does
      // not.
      ++calls_[*url];
      const auto found = images_.find(*url);
      if (found == images_.end()) return std::nullopt;
      return found->second;
    };
  }

 private:
  std::mutex mutex_;
  std::map<std::string, QImage> images_;
  std::map<std::string, int> calls_;
};

// Installs fresh shared logos over a fake loader for the test's lifetime.
class ScopedMentionLogos {
 public:
  ScopedMentionLogos() : logos_(std::make_shared<MentionLogos>(loader_.loader())) {
    MentionLogos::setShared(logos_);
  }
  ~ScopedMentionLogos() {
    // Loads still running use loader_, so they are waited for first. The main turns then let work
    // they queued run while these logos are still the shared ones.
    logos_->awaitIdle();
    platform::uitest::nextMainTurns();
    MentionLogos::setShared(nullptr);
  }
  FakeLogoLoader& loader() { return loader_; }
  MentionLogos& logos() { return *logos_; }

 private:
  // Declared before logos_, so it exists when the logos take its loader function and is destroyed
  // after this object lets go of them.
  FakeLogoLoader loader_;
  std::shared_ptr<MentionLogos> logos_;
};

// Sends a key press and release to `window`, as a keyboard would.
inline void pressKey(QQuickWindow* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const QString& text = {}) {
  // sendEvent returns only after the event is handled, so events on the stack are fine and the
  // press is done before the release goes out.
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(window, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QCoreApplication::sendEvent(window, &release);
}

inline void typeText(QQuickWindow* window, const QString& text) {
  // Every character but the space goes out as Key_A, with the real character in the event's text:
  // "b c" becomes Key_A "b", Key_Space " ", Key_A "c". Keys that matter by their code, such as
  // Return, have to go through pressKey.
  for (const QChar c : text) pressKey(window, c.unicode() == ' ' ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier, QString(c));
}

// The field in a window, with every callback recording into `calls` ("submit", "key:<n>",
// "cursor:<n>", "image:<bytes>", "files:<urls>") unless the scene leaves it out.
constexpr const char* kFieldScene = R"(
import QtQuick
import PlatformUI
import Vorla.Composer
Rectangle {
  id: scene
  width: 360; height: 400; color: "white"
  property var calls: []
  property var handledKeys: []
  property string draft: ""
  property var mentions: []
  property var cursor: null
  property bool withCallbacks: true
  property bool disabled: false
  property bool noReturn: false
  property int lines: 1
  property real scale: 1.0
  property bool focused: false
  property bool echo: true
  ExpandingTextInput {
    id: field
    objectName: "field"
    width: 320
    placeholder: "Ask anything"
    text: scene.draft
    onTextChanged: if (scene.echo) scene.draft = field.text
    isFocused: scene.focused
    onIsFocusedChanged: scene.focused = field.isFocused
    isDisabled: scene.disabled
    disableReturnKey: scene.noReturn
    minLines: scene.lines
    textScale: scene.scale
    mentions: scene.mentions
    cursor: scene.cursor
    submitAction: scene.withCallbacks ? (() => { scene.calls = scene.calls.concat(["submit"]) }) : null
    keyAction: scene.withCallbacks ? ((key) => { scene.calls = scene.calls.concat(["key:" + key]); return scene.handledKeys.indexOf(key) >= 0 }) : null
    cursorChangeAction: (position) => { scene.calls = scene.calls.concat(["cursor:" + position]) }
    pasteImageAction: scene.withCallbacks ? ((png) => { scene.calls = scene.calls.concat(["image:" + png.byteLength]); scene.png = png }) : null
    pasteFilesAction: scene.withCallbacks ? ((urls) => { scene.calls = scene.calls.concat(["files:" + urls.join(",")]) }) : null
  }
  property var png: null
  Rectangle { objectName: "other"; y: 300; width: 100; height: 40; activeFocusOnTab: true; focus: false }
})";

// The raw pointers refer to objects of the scene held by view, so they are valid only while this
// object lives.
struct FieldScene {
  explicit FieldScene(const QVariantMap& properties = {}) {
    EXPECT_TRUE(view.loadText(kFieldScene, properties)) << view.errors().toStdString();
    field = platform::uitest::findItem(view.root(), "field");
    area = platform::uitest::findItem(view.root(), "composerTextArea");
    // A missing field gives a null bridge here, so the expectation below reports it instead of a
    // crash.
    bridge = field ? field->property("view").value<ComposerTextView*>() : nullptr;
    EXPECT_TRUE(field && area && bridge);
    settle();
  }

  // Lets the queued updates, height writes and focus checks run.
  void settle() {
    // Work done in one turn can queue more for the next, so a single turn would not be enough.
    for (int i = 0; i < 4; ++i) platform::uitest::nextMainTurns();
    QCoreApplication::processEvents();
    platform::uitest::nextMainTurns();
  }
  void focus() {
    // The window comes first, because an item gets active focus only in a window that has focus
    // itself.
    platform::uitest::activate(view.window());
    area->forceActiveFocus();
    settle();
  }
  QStringList calls() const { return view.root()->property("calls").toStringList(); }
  // Does not settle, so a callback still queued at this point lands in the emptied list.
  void clearCalls() { view.root()->setProperty("calls", QVariantList()); }
  QString draft() const { return view.root()->property("draft").toString(); }
  void set(const char* name, const QVariant& value) {
    // The name must be a property declared on the scene's root, from where bindings carry it to
    // the field; any other name would become a dynamic property that no binding reads.
    view.root()->setProperty(name, value);
    settle();
  }
  QTextDocument& document() const { return *bridge->document(); }
  int cursorPosition() const { return area->property("cursorPosition").toInt(); }
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    // The window passes the key to whichever item has focus, so call focus() first.
    pressKey(view.window(), key, modifiers, text);
    settle();
  }
  void type(const QString& text) {
    // Settles once after the whole text, unlike repeated key() calls, so the characters reach the
    // field back to back.
    typeText(view.window(), text);
    settle();
  }

  platform::uitest::QmlView view;
  QQuickItem* field = nullptr;
  QQuickItem* area = nullptr;
  ComposerTextView* bridge = nullptr;
};

}  // namespace vorla::app::testing
