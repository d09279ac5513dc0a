/*
 * Exercises the composer's input bar, its attachment tiles and its add menu, mostly through QML
 * scenes in a window that receives clicks and keys. The scenes log what reached their callbacks in
 * list properties, which the tests read back, while picks, previews and saves are driven on the
 * C++ objects directly. Results that come on a later turn are awaited with waitUntil(), and
 * nextMainTurns() lets queued work run before a check that nothing more happened. The default send
 * motion and the tab focus behaviour are process-wide, so the tests that change them put them
 * back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTest>

#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "app/composer/attachment_tile_actions.hpp"
#include "app/composer/chat_input_bar.hpp"
#include "app/composer/dropped_file_intake.hpp"
#include "app/composer/file_dialog_look.hpp"
#include "app/composer/mac_attach_menu.hpp"
#include "app/composer/tests/composer_fixtures.hpp"
#include "app/mascot/chat_quib_environment.hpp"
#include "app/mascot/chat_send_motion.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/menu_keys.hpp"
#include "platform/qt/quick/menu_placement.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"

namespace vorla::app::chat_input_bar_ui_test {
namespace {

using namespace vorla::app::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::uitest::findItem;

// The bar takes picks as URL text, so a plain path needs its file: scheme first.
QString fileUrl(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString(); }

// A bar state whose additions and toasts are written down: "add:<kind>", "toast:<text>".
struct PhotoBar {
  PhotoBar() {
    bar.setToast([this](const std::string& message) { lines.push_back("toast:" + message); });
    // Attachments cross to QML as maps; the "kind" entry tells an Image from a Document.
    QObject::connect(&bar, &ChatInputBarState::addAttachment, [this](const QVariant& attachment) {
      lines.push_back("add:" + attachment.toMap().value("kind").toString().toStdString());
    });
  }
  bool waitFor(std::size_t count) {
    // Waits for at least `count` lines, so one line too many passes here. Tests that care compare
    // the whole list afterwards.
    return platform::uitest::waitUntil([&] { return lines.size() >= count; }, std::chrono::seconds(20));
  }

  TemporaryHome home;
  ChatInputBarState bar;
  std::vector<std::string> lines;
};

TEST(ChatInputBarPhotoThreads, NoRoomToastsInsteadOfThePicker) {
  PhotoBar p;
  // Four is the limit, so the bar is full and the picker must not even open.
  p.bar.setAttachmentCount(4);
  p.bar.choosePhotos();
  EXPECT_FALSE(p.bar.showPhotosPicker());
  EXPECT_THAT(p.lines, ElementsAre("toast:You can attach up to 4 files to one message."));
  // With three of the four places taken, 4 - 3 = 1 photo may still be picked, and the same call
  // now opens the picker without another toast.
  p.bar.setAttachmentCount(3);
  EXPECT_EQ(p.bar.photoPickerMaximum(), 1);
  p.bar.choosePhotos();
  EXPECT_TRUE(p.bar.showPhotosPicker());
}

TEST(ChatInputBarPhotoThreads, MorePicksThanRoomToastOnceAndAddTheFirstThatFit) {
  PhotoBar p;
  const auto first = p.home.write("first.png", encoded(gradient(40, 30), "png"));
  const auto second = p.home.write("second.png", encoded(gradient(30, 40), "png"));
  const auto third = p.home.write("third.png", encoded(gradient(20, 20), "png"));
  // Leaves room for one, so of the three picks below the first is added and the other two share
  // one toast. The toast is expected ahead of the photo.
  p.bar.setAttachmentCount(3);
  // The width identifies the file: first.png is 40 wide, second.png 30 and third.png 20, so adding
  // the wrong one shows up as another number.
  QObject::connect(&p.bar, &ChatInputBarState::addAttachment, [&](const QVariant& attachment) {
    EXPECT_EQ(attachment.toMap().value("widthPx").toInt(), 40);
  });
  p.bar.handlePickedPhotos(QVariantList{fileUrl(first), fileUrl(second), fileUrl(third)});
  ASSERT_TRUE(p.waitFor(2));
  // Gives a second photo, wrongly kept, the time to arrive before the list is compared.
  platform::uitest::nextMainTurns();
  EXPECT_THAT(p.lines, ElementsAre("toast:You can attach up to 4 files to one message.", "add:Image"));
  // An empty selection (the picker emptied) does nothing.
  p.bar.handlePickedPhotos(QVariantList{});
  platform::uitest::nextMainTurns();
  EXPECT_EQ(p.lines.size(), 2u);
  // Nothing of the pick is kept: the two that did not fit never come, and the same three
  // picked again are a new pick.
  p.bar.handlePickedPhotos(QVariantList{fileUrl(first), fileUrl(second), fileUrl(third)});
  // Adding does not raise the attachment count here, as only the test sets it. There is still room
  // for one, so the repeated pick gives two more lines: 2 + 2 = 4.
  ASSERT_TRUE(p.waitFor(4));
  platform::uitest::nextMainTurns();
  EXPECT_THAT(p.lines, ElementsAre("toast:You can attach up to 4 files to one message.", "add:Image",
                                   "toast:You can attach up to 4 files to one message.", "add:Image"));
}

TEST(ChatInputBarPhotoThreads, AnUnreadableOrUnpreparablePhotoIsToldAndTheNextStillComes) {
  PhotoBar p;
  const auto notAnImage = p.home.write("broken.png", std::string("not an image"));
  const auto good = p.home.write("good.png", encoded(gradient(20, 20), "png"));
  // The three picks fail or succeed at different stages: the missing file cannot be read,
  // broken.png reads but holds no picture to prepare, and good.png passes both. The expected order
  // also shows that results are told in the order of the picks.
  p.bar.handlePickedPhotos(QVariantList{fileUrl(p.home.path() / "missing.png"), fileUrl(notAnImage), fileUrl(good)});
  ASSERT_TRUE(p.waitFor(3));
  EXPECT_THAT(p.lines, ElementsAre("toast:Couldn’t read that image.", "toast:Couldn’t prepare that image.", "add:Image"));
}

TEST(ChatInputBarFileThreads, PickedAndPastedFilesGoThroughTheBuilderWithTheCount) {
  PhotoBar p;
  const auto notes = p.home.write("notes.txt", std::string("hello"));
  p.bar.setAttachmentCount(3);
  // Replaces the file panel with one that answers at once, giving the same file twice. With room
  // for one, that makes one toast and one document, so a repeated path still counts as two picks.
  p.bar.setOpenPanel([&](std::function<void(std::vector<fs::path>)> onPick) { onPick({notes, notes}); });
  p.bar.chooseFiles();
  ASSERT_TRUE(p.waitFor(2));
  EXPECT_THAT(p.lines, ElementsAre("toast:You can attach up to 4 files to one message.", "add:Document"));
  // Room for four again, so neither paste below runs into the limit.
  p.bar.setAttachmentCount(0);
  p.bar.pasteFiles(QVariantList{fileUrl(notes)});
  // Temporaries live until the end of the full expression, so the pointer into the encoded picture
  // is still valid while std::string copies from it.
  p.bar.pasteImage(QByteArray::fromStdString(std::string(reinterpret_cast<const char*>(encoded(gradient(8, 8), "png").data()),
                                                         encoded(gradient(8, 8), "png").size())));
  ASSERT_TRUE(p.waitFor(4));
  // Checks that the pasted picture came, not its place relative to the pasted document.
  EXPECT_THAT(p.lines, ::testing::Contains("add:Image"));
}

// One tile per case: an image with and without a thumbnail, a sent document whose file is not
// kept, a kept one, and one that can only be removed. The loaders append to `asked`, except that
// of `kept`, which leaves no trace there. The lists are replaced with concat() because changing a
// var property's array in place sends no change signal.
constexpr const char* kTiles = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Composer
Item {
  id: scene
  width: 600; height: 300
  Environment.theme: AppTheme.theme
  property var asked: []
  property var thumbnail: null
  property var removed: []
  property var bytes: null
  AttachmentImageTile {
    objectName: "withThumbnail"
    thumbnailBytes: scene.thumbnail
    loadImage: (thumbnail, done) => { scene.asked = scene.asked.concat(["with:" + thumbnail]); done(scene.bytes) }
  }
  AttachmentImageTile {
    objectName: "withoutThumbnail"
    x: 70
    loadImage: (thumbnail, done) => { scene.asked = scene.asked.concat(["without:" + thumbnail]); done(null) }
  }
  AttachmentDocumentTile {
    objectName: "sent"
    y: 80
    fileName: "Document"
    keepsFile: false
    loadDocument: done => { scene.asked = scene.asked.concat(["sent"]); done(scene.bytes) }
  }
  AttachmentDocumentTile {
    id: kept
    objectName: "kept"
    y: 160
    fileName: "report.pdf"
    keepsFile: true
    loadDocument: done => done(scene.bytes)
  }
  AttachmentDocumentTile {
    id: removable
    objectName: "removable"
    y: 240
    fileName: "gone.txt"
    Component.onCompleted: removable.onRemove = () => { scene.removed = scene.removed.concat(["gone"]) }
  }
}
)";

struct TileScene {
  // The thumbnail is handed over with the scene's source, not set afterwards, since the tests
  // count what the tiles ask for from the start.
  TileScene() {
    EXPECT_TRUE(view.loadText(kTiles, {{"thumbnail", QByteArray("thumb")}})) << view.errors().toStdString();
  }
  // Reaches the C++ actions behind a tile by way of the QML properties `tile` and `actions`. The
  // name has to be an objectName of the scene, because the lookup result is used unchecked.
  MacAttachmentTileActions* actions(const char* tile) {
    auto* face = findItem(view.root(), tile);
    return qobject_cast<MacAttachmentTileActions*>(
        face->property("tile").value<QObject*>()->property("actions").value<QObject*>());
  }
  QStringList asked() { return view.root()->property("asked").toStringList(); }

  TemporaryHome home;
  platform::uitest::QmlView view;
};

TEST(AttachmentTiles, ThumbnailBytesSpareTheLoaderAndTheirAbsenceAsksOnce) {
  TileScene scene;
  platform::uitest::nextMainTurns();
  // One entry settles both halves: no "with:" line means the thumbnail spared its loader, and a
  // single "without:true" means the bare tile asked once, and for a thumbnail.
  EXPECT_EQ(scene.asked(), (QStringList{"without:true"}));
}

TEST(AttachmentTiles, ASentDocumentOffersNoPreviewOrSaveAndAlertsWithoutLoading) {
  TileScene scene;
  auto* sent = scene.actions("sent");
  // This tile keeps no file and has no remove handler, so nothing is left to offer.
  EXPECT_THAT(sent->menuItems(), IsEmpty());
  // Space on the focused tile, as the user presses it.
  ASSERT_TRUE(platform::uitest::activate(scene.view.window()));
  auto* sentTile = findItem(findItem(scene.view.root(), "sent"), "macAttachmentTile");
  ASSERT_NE(sentTile, nullptr);
  // Active focus needs an active window, which is why the window was activated first. The key
  // press then travels the same way as a user's.
  sentTile->forceActiveFocus();
  ASSERT_TRUE(sentTile->hasActiveFocus());
  QTest::keyClick(scene.view.window(), Qt::Key_Space);
  EXPECT_TRUE(sent->failed());
  // Read straight after the key, without waiting: the refusal is immediate and must not leave the
  // tile marked as opening.
  EXPECT_FALSE(sent->isOpening());
  auto* alert = findItem(scene.view.root(), "sent")->findChild<QObject*>("attachmentTileAlert");
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->property("title").toString(), "Couldn’t open this document");
  EXPECT_TRUE(alert->property("visible").toBool());
  // The list still holds only the image tile's question. A "sent" entry would mean that the
  // document's loader had been called.
  EXPECT_EQ(scene.asked(), (QStringList{"without:true"}));

  // The entries follow from what each tile was given: `kept` has a file but no remove handler,
  // `removable` a handler but no kept file.
  EXPECT_EQ(scene.actions("kept")->menuItems(), (QStringList{"Preview", "Save…"}));
  EXPECT_EQ(scene.actions("removable")->menuItems(), (QStringList{"Remove"}));
}

// A right click on a tile opens its menu, whose shown entries are what the tile offers, in
// that order, named as they act here.
TEST(AttachmentTiles, TheRightClickMenuShowsWhatTheTileOffers) {
  TileScene scene;
  ASSERT_TRUE(platform::uitest::activate(scene.view.window()));
  // The pair type is spelled out because it cannot be deduced from nested braces.
  for (const auto& [tile, entries] : {std::pair<const char*, QStringList>{"kept", {"Preview", "Save…"}},
                                      std::pair<const char*, QStringList>{"removable", {"Remove"}}}) {
    SCOPED_TRACE(tile);
    auto* item = findItem(findItem(scene.view.root(), tile), "macAttachmentTile");
    ASSERT_NE(item, nullptr);
    QObject* menu = item->findChild<QObject*>("attachmentTileMenu");
    ASSERT_NE(menu, nullptr);
    // The click needs a window position, so the tile's centre is mapped from its own coordinates
    // to the scene's.
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(scene.view.window(), Qt::RightButton, Qt::NoModifier, centre);
    ASSERT_TRUE(platform::uitest::waitUntil([&] { return menu->property("visible").toBool(); }));
    QStringList shown;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
      QQuickItem* entry = nullptr;
      // itemAt() is called by name through the meta-object, with no need for the menu's C++ type.
      // `entry` stays null when the index gives no item.
      QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
      // The menu's count includes hidden entries and separators, so what a user would see is
      // filtered out by visibility and class.
      if (entry != nullptr && entry->isVisible() && entry->inherits("QQuickMenuItem")) shown << entry->property("text").toString();
    }
    EXPECT_EQ(shown, entries);
    QStringList offered = scene.actions(tile)->menuItems();
    // "-" marks a separator in menuItems(), which the drawn list above has already left out.
    offered.removeAll(QStringLiteral("-"));
    EXPECT_EQ(shown, offered) << "the drawn menu and the tile's actions agree";
    QMetaObject::invokeMethod(menu, "close");
    // Waits until the menu is gone, so the next row's right click lands on its tile and not on a
    // menu still open.
    ASSERT_TRUE(platform::uitest::waitUntil([&] { return !menu->property("visible").toBool(); }));
  }
}

TEST(AttachmentTiles, AssistiveTechnologiesSeeOneButtonWithItsNamedActions) {
  TileScene scene;
  const auto accessible = [&](const char* tile) {
    // The interface belongs to the inner item named "macAttachmentTile", not to the outer tile
    // that carries the scene's objectName.
    return QAccessible::queryAccessibleInterface(findItem(findItem(scene.view.root(), tile), "macAttachmentTile"));
  };
  struct Case {
    const char* tile;
    QString name;
    QStringList actions;
  };
  const QString press = QAccessibleActionInterface::pressAction();
  // The press action stands for the menu's "Preview": `kept` offers Preview and Save… in its menu,
  // but press and Save… here. The sent tile has an empty menu and still a press, which leads to
  // its alert.
  for (const Case& c : {Case{"kept", "Document: report.pdf", {press, "Save…"}},
                        Case{"removable", "Document: gone.txt", {press, "Remove"}},
                        Case{"sent", "Document: Document", {press}}}) {
    QAccessibleInterface* tile = accessible(c.tile);
    ASSERT_NE(tile, nullptr) << c.tile;
    EXPECT_EQ(tile->role(), QAccessible::Button) << c.tile;
    EXPECT_EQ(tile->text(QAccessible::Name), c.name);
    // No children means the icon and the label inside are not read as items of their own.
    EXPECT_EQ(tile->childCount(), 0) << c.tile;
    ASSERT_NE(tile->actionInterface(), nullptr) << c.tile;
    EXPECT_EQ(tile->actionInterface()->actionNames(), c.actions) << c.tile;
    // A tile without a parent would hang outside the tree that assistive technologies walk.
    EXPECT_NE(tile->parent(), nullptr) << c.tile;
  }
  accessible("removable")->actionInterface()->doAction("Remove");
  EXPECT_EQ(scene.view.root()->property("removed").toStringList(), QStringList{"gone"});
  accessible("kept")->actionInterface()->doAction("Remove");  // not offered: nothing
  EXPECT_EQ(scene.view.root()->property("removed").toStringList(), QStringList{"gone"});
  // The default action is the preview: a sent document alerts without loading.
  accessible("sent")->actionInterface()->doAction(press);
  EXPECT_TRUE(scene.actions("sent")->failed());
  EXPECT_EQ(scene.asked(), (QStringList{"without:true"}));
  // "Save…" asks for the kept file's bytes, as the menu's entry does.
  int loads = 0;
  // The loader of `kept` leaves nothing in `asked`, so the request is counted at the signal.
  QObject::connect(scene.actions("kept"), &MacAttachmentTileActions::loadRequested, [&] { ++loads; });
  accessible("kept")->actionInterface()->doAction("Save…");
  EXPECT_EQ(loads, 1);
}

// A tile's actions over a loader that answers with `bytes` (null: nothing).
struct TileActions {
  TileActions() {
    actions.setFileName("report.pdf");
    actions.setKeepsFile(true);
    actions.setPreviewFiles(&files);
    // Connected directly, so loaded() runs inside the request, before the call that asked for the
    // bytes returns. A test that needs a late answer has to disconnect this first.
    QObject::connect(&actions, &MacAttachmentTileActions::loadRequested, [this] {
      ++loads;
      actions.loaded(bytes);
    });
  }
  TemporaryHome home;
  // Declared before `actions` and so destroyed after it: the actions are given a pointer to this
  // object. `home` comes first of all because the copies live inside it.
  AttachmentPreviewFiles files{home.path() / "previews"};
  MacAttachmentTileActions actions;
  QVariant bytes;
  int loads = 0;
};

TEST(AttachmentTileActionThreads, PreviewCopiesTheBytesAndClosingReleasesTheCopy) {
  TileActions tile;
  auto* kept = &tile.actions;
  tile.bytes = QByteArray("plain words");
  // The loader answers later: a second request meanwhile starts nothing.
  QObject::disconnect(kept, &MacAttachmentTileActions::loadRequested, nullptr, nullptr);
  QObject::connect(kept, &MacAttachmentTileActions::loadRequested, [&] { ++tile.loads; });
  kept->openPreview();
  EXPECT_TRUE(kept->isOpening());
  kept->openPreview();
  // Two calls, one request: the second openPreview() finds the first still waiting for its bytes.
  EXPECT_EQ(tile.loads, 1);
  kept->loaded(tile.bytes);
  // The URL appears only once the copy is written, which may be some turns after the bytes came.
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !kept->previewUrl().isEmpty(); }));
  // The path is kept aside, since closing the preview clears the URL and the file still has to be
  // looked for.
  const fs::path copy = kept->previewUrl().toLocalFile().toStdString();
  EXPECT_EQ(copy.filename(), "report.pdf");
  EXPECT_EQ(readText(copy), "plain words");
  EXPECT_FALSE(kept->isOpening());
  kept->closePreview();
  // Checked without waiting: the copy has to be gone when closePreview() returns.
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(kept->previewUrl().isEmpty());
  EXPECT_EQ(kept->previewKind(), "");
  // Opening again fetches the bytes again.
  kept->openPreview();
  // The count goes from 1 to 2, so the bytes were not held back from the first preview.
  EXPECT_EQ(tile.loads, 2);
}

TEST(AttachmentTileActionThreads, SavingProposesTheNameAndAFailedWriteToasts) {
  TileActions tile;
  auto& scene = tile;
  auto* kept = &tile.actions;
  std::vector<std::string> toasts;
  kept->setToast([&](const std::string& message) { toasts.push_back(message); });
  QStringList proposed;
  // Joins the name and the filters into one list: index 0 is the proposed name, 1 the filter for
  // its type, 2 the one for all files.
  QObject::connect(kept, &MacAttachmentTileActions::savePanelRequested,
                   [&](const QString& name, const QStringList& filters) { proposed = QStringList{name} + filters; });
  tile.bytes = QByteArray("%PDF");
  kept->saveCopy();
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !proposed.isEmpty(); }));
  EXPECT_EQ(proposed.value(0), "report.pdf");
  // Only the pattern is pinned; the words before it may change.
  EXPECT_TRUE(proposed.value(1).endsWith("(*.pdf)"));
  EXPECT_EQ(proposed.value(2), "All files (*)");
  EXPECT_EQ(kept->proposedSaveUrl().fileName(), "report.pdf");

  kept->finishSavePanel(QUrl::fromLocalFile(QString::fromStdString((scene.home.path() / "saved.pdf").string())));
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return fs::exists(scene.home.path() / "saved.pdf"); }));
  EXPECT_EQ(readText(scene.home.path() / "saved.pdf"), "%PDF");

  kept->saveCopy();
  // The parent folders do not exist, so this write fails. That there is exactly one toast also
  // shows that the good save before it said nothing.
  kept->finishSavePanel(QUrl::fromLocalFile(QString::fromStdString((scene.home.path() / "no" / "such" / "x.pdf").string())));
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !toasts.empty(); }));
  EXPECT_THAT(toasts, ElementsAre("Couldn’t save that file."));

  // No bytes: the alert, nothing to save.
  tile.bytes = QVariant();
  kept->saveCopy();
  EXPECT_TRUE(platform::uitest::waitUntil([&] { return kept->failed(); }));
}

// The field takes the keyboard at the start, so a test can tell whether it moved to the button.
// `textScale` hangs on the scene's property to let a test change it from outside.
constexpr const char* kMenuScene = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Composer
Item {
  id: scene
  width: 400; height: 300
  Environment.theme: AppTheme.theme
  property var calls: []
  property real textScale: 1.0
  TextField { objectName: "field"; x: 100; width: 200; focus: true }
  MacAttachMenu {
    objectName: "menu"
    y: 20
    width: 44; height: 44
    textScale: scene.textScale
    onPhotos: scene.calls = scene.calls.concat(["photos"])
    onFiles: scene.calls = scene.calls.concat(["files"])
  }
}
)";

// One menu at a time; its entries reach their callbacks; opened by a click, the keyboard stays on
// the button as the menu closes (the window's layers give it back to what opened them), unringed.
TEST(MacAttachMenu, OneMenuAtATimeWhoseEntriesReachTheirCallbacksAndTheKeyboardStaysOnTheButton) {
  platform::PopupPointerRule::install();
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kMenuScene)) << view.errors().toStdString();
  auto* menu = qobject_cast<MacAttachMenu*>(findItem(view.root(), "menu"));
  auto* field = findItem(view.root(), "field");
  field->forceActiveFocus();
  ASSERT_TRUE(field->hasActiveFocus());

  // The two passes start differently: the first click comes with the keyboard in the field, the
  // second with it already on the button, where the first pass left it.
  for (const char* entry : {"attachPhotos", "attachFiles"}) {
    platform::uitest::click(menu);
    ASSERT_TRUE(menu->isShowingMenu());
    QObject* popup = menu->menu();
    ASSERT_NE(popup, nullptr);
    // `opened` turns true only when the enter transition has ended, later than `visible`.
    EXPECT_TRUE(platform::uitest::waitUntil([&] { return popup->property("opened").toBool(); }));
    EXPECT_FALSE(menu->showsFocusRing());  // a click leaves no ring
    menu->showMenu();  // no second menu while one is up
    // Comparing the pointers shows that the second request kept the open menu and did not replace
    // it.
    EXPECT_EQ(menu->menu(), popup);
    auto* item = popup->findChild<QObject*>(entry);
    ASSERT_NE(item, nullptr);
    // Emitting the signal by name runs the entry's handler but does not close the menu as a real
    // choice would, so close() follows.
    QMetaObject::invokeMethod(item, "triggered");
    QMetaObject::invokeMethod(popup, "close");
    ASSERT_TRUE(platform::uitest::waitUntil([&] { return !menu->isShowingMenu(); }));
    EXPECT_TRUE(menu->hasActiveFocus()) << entry;
    EXPECT_FALSE(menu->showsFocusRing()) << entry << ": ringed after a click";
  }
  // Each entry reached its own callback once, in the order of the loop.
  EXPECT_EQ(view.root()->property("calls").toStringList(), (QStringList{"photos", "files"}));
}

// An entry that opens a modal layer over the window (a picker, a sheet): as the menu closes the
// keyboard stays in that layer, and nothing typed reaches the field beneath it.
TEST(MacAttachMenu, AnEntryThatOpensAModalLayerLeavesTheKeyboardInIt) {
  platform::uitest::QmlView view;
  // The picker is a modal popup in the same window with a field of its own, so it competes with
  // the closing menu for the keyboard.
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import QtQuick.Controls
import Vorla.Composer
Item {
  width: 400; height: 300
  TextField { objectName: "field"; x: 100; width: 200; focus: true }
  MacAttachMenu { objectName: "menu"; y: 20; width: 44; height: 44; onPhotos: picker.open() }
  Popup {
    id: picker; objectName: "picker"; modal: true; focus: true; x: 50; y: 80; width: 300; height: 200
    TextField { objectName: "inPicker"; width: 200; focus: true }
  }
}
)")) << view.errors().toStdString();
  auto* menu = qobject_cast<MacAttachMenu*>(findItem(view.root(), "menu"));
  auto* field = findItem(view.root(), "field");
  auto* inPicker = findItem(view.root(), "inPicker");
  field->forceActiveFocus();
  platform::uitest::click(menu);
  QObject* popup = menu->menu();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return popup->property("opened").toBool(); }));
  // The order matters: the picker opens while the menu is still up, and the menu closes
  // afterwards. Giving the keyboard back at that point would take it out of the picker.
  QMetaObject::invokeMethod(popup->findChild<QObject*>("attachPhotos"), "triggered");
  QMetaObject::invokeMethod(popup, "close");
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !menu->isShowingMenu(); }));
  // Lets a delayed return of the keyboard happen before the check.
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(inPicker->hasActiveFocus()) << "the keyboard went beneath the picker";
  // A typed letter shows where keys really go, which the focus flag alone does not.
  QTest::keyClick(view.window(), Qt::Key_A);
  EXPECT_EQ(field->property("text").toString(), QString());
  EXPECT_EQ(inPicker->property("text").toString(), QStringLiteral("a"));
}

// "Files…" chosen from a click on the button, the keyboard elsewhere before it (a sidebar's row, a
// sheet closed there a moment before): the file panel opens over the window, and however it closes
// (Escape, Cancel, a file chosen) the keyboard comes back to the button that opened it (it went
// back to where it was before the click, in about one run of two).
enum class PanelCloses { Escape, Cancel, AFileChosen };
struct AttachWayBack {
  const char* name;
  PanelCloses closes;
};

// The three ways of closing share one body, since all of them must end with the keyboard on the
// button.
class MacAttachMenuWayBackTest : public ::testing::TestWithParam<AttachWayBack> {};

TEST_P(MacAttachMenuWayBackTest, ThePanelAnEntryOpenedGivesTheKeyboardBackToTheButton) {
  const AttachWayBack& row = GetParam();
  platform::PopupPointerRule::install();
  TemporaryHome home;
  const fs::path first = home.write("a.txt", "text");
  home.write("b.txt", "text");
  // The panel opens in the folder last picked from, so this points it at the two files just
  // written. The test needs rows there to put the keyboard on.
  PendingAttachmentBuilder::rememberPickedFolder({first});
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import QtQuick.Controls
import Vorla.Composer
Item {
  width: 900; height: 700
  TextField { objectName: "elsewhere"; x: 10; y: 600; width: 200 }
  TextField { objectName: "field"; x: 300; y: 600; width: 200 }
  MacAttachMenu { objectName: "menu"; x: 300; y: 640; width: 44; height: 44 }
}
)")) << view.errors().toStdString();
  auto* menu = qobject_cast<MacAttachMenu*>(findItem(view.root(), "menu"));
  auto* elsewhere = findItem(view.root(), "elsewhere");
  ASSERT_TRUE(menu && elsewhere);
  // One inner vector per callback, so the outer size counts answers and not files.
  std::vector<std::vector<fs::path>> picked;
  QObject::connect(menu, &MacAttachMenu::files, menu, [&] {
    presentAttachmentOpenPanel([&](std::vector<fs::path> files) { picked.push_back(std::move(files)); }, [](const std::string&) {});
  });
  // The keyboard starts on a field that is neither the button nor beside it, so going back to
  // where it was can be told from going to the button.
  elsewhere->forceActiveFocus(Qt::TabFocusReason);
  platform::uitest::nextMainTurns();
  ASSERT_TRUE(elsewhere->hasActiveFocus());

  platform::uitest::click(menu);
  QObject* popup = menu->menu();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return popup->property("opened").toBool(); }));
  QMetaObject::invokeMethod(popup->findChild<QObject*>("attachFiles"), "triggered");
  QMetaObject::invokeMethod(popup, "close");
  QObject* session = nullptr;
  // Looks the session up again on each try, because it does not exist until the entry has acted.
  // The menu must be gone as well, or the Escape below could close the menu in place of the panel.
  ASSERT_TRUE(platform::uitest::waitUntil([&] {
    session = view.window()->findChild<QObject*>(QStringLiteral("attachmentOpenPanel"));
    return session != nullptr && session->children().value(0) != nullptr &&
           session->children().value(0)->property("visible").toBool() && !menu->isShowingMenu();
  })) << "the panel did not open";
  // The session's first child is the dialog itself; the wait above made sure that it exists and is
  // visible.
  QObject* dialog = session->children().value(0);
  QObject* panel = FileDialogLook::shownPanel(dialog);
  ASSERT_NE(panel, nullptr);
  // The rows are recognised by class name, which needs no private Qt header.
  const auto onARow = [&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    return focus != nullptr && focus->inherits("QQuickFileDialogDelegate");
  };
  ASSERT_TRUE(platform::uitest::waitUntil(onARow)) << "the keyboard is on no row of the panel";
  // Finds a button by the text a user reads on it. Invisible buttons are passed over, and null
  // means that none matches.
  const auto button = [&](const QString& text) -> QQuickItem* {
    for (auto* item : panel->findChildren<QQuickItem*>()) {
      if (item->inherits("QQuickAbstractButton") && item->isVisible() && item->property("text").toString() == text) return item;
    }
    return nullptr;
  };

  switch (row.closes) {
    case PanelCloses::Escape:
      // The key is sent to the scene's own window, as the panel's rows hold that window's active
      // focus.
      QTest::keyClick(view.window(), Qt::Key_Escape);
      break;
    case PanelCloses::Cancel:
      ASSERT_NE(button("Cancel"), nullptr);
      platform::uitest::click(button("Cancel"));
      break;
    case PanelCloses::AFileChosen:
      // Moving to a row is what selects a file. Open is clicked only once the dialog reports one,
      // so that there is something to hand over.
      QTest::keyClick(view.window(), Qt::Key_Down);
      ASSERT_TRUE(platform::uitest::waitUntil([&] { return !dialog->property("selectedFile").toUrl().isEmpty(); }));
      ASSERT_NE(button("Open"), nullptr);
      platform::uitest::click(button("Open"));
      break;
  }
  // The session object goes away with the panel, so a failed lookup by name is the sign that it
  // has closed.
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return view.window()->findChild<QObject*>(QStringLiteral("attachmentOpenPanel")) == nullptr; }))
      << "the panel did not close";
  const auto where = [&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    return focus == nullptr ? std::string("nothing") : focus->metaObject()->className() + (" " + focus->objectName().toStdString());
  };
  EXPECT_TRUE(platform::uitest::waitUntil([&] { return menu->hasActiveFocus(); })) << "the keyboard is on " << where();
  // The wait above proves only that the keyboard reached the button. Six more turns give a late
  // move the chance to carry it off again.
  for (int turn = 0; turn < 6; ++turn) platform::uitest::nextMainTurns();
  EXPECT_TRUE(menu->hasActiveFocus()) << "the keyboard went on to " << where();
  // A chosen file gives one answer; Escape and Cancel must give none, not an empty one.
  EXPECT_EQ(picked.size(), row.closes == PanelCloses::AFileChosen ? 1U : 0U);
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Closes, MacAttachMenuWayBackTest,
                         ::testing::Values(AttachWayBack{"ByEscape", PanelCloses::Escape}, AttachWayBack{"ByCancel", PanelCloses::Cancel},
                                           AttachWayBack{"OnAFileChosen", PanelCloses::AFileChosen}),
                         [](const ::testing::TestParamInfo<AttachWayBack>& info) { return std::string(info.param.name); });

// A menu opened from its button near an edge of a small window (the input bar's add button at the
// bottom of the window, as the composer stands; a row's ellipsis), by a click and by the keys: the
// whole menu shows inside the window, kept from its edges, below the button where the window has
// room for it and above it where it has none (it stood over the window's bottom edge, its frame
// cut). As a reader hears it: once open by a click, the menu itself, by the button's name.
constexpr const char* kEdgeMenus = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Components
import Vorla.Composer
Item {
  id: scene
  width: 320; height: 200
  Environment.theme: AppTheme.theme
  property bool low: true
  TextField { objectName: "field"; x: 100; y: 80; width: 120 }
  MacAttachMenu {
    objectName: "attach"
    x: 4; y: scene.low ? scene.height - 44 : 0
    width: 44; height: 44
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: "Add attachment"
  }
  RowOptionsMenu {
    objectName: "rowOptions"
    x: scene.width - width
    y: scene.low ? scene.height - height : 0
    accessibilityLabel: "More"
    options: [RowOption { title: "Remove from family" }, RowOption { title: "Resend invitation" },
              RowOption { title: "Copy link" }]
  }
}
)";

struct EdgeMenu {
  const char* name;
  const char* opener;  // the item clicked, or given the keyboard and Space
  bool low;            // the buttons at the window's bottom (else at its top)
  bool byKeys;
};

// Each row opens one menu in a window just 320 by 200, so the room above or below the button
// decides where it goes.
class MacAttachMenuEdgeTest : public ::testing::TestWithParam<EdgeMenu> {};

TEST_P(MacAttachMenuEdgeTest, TheMenuShowsWholeInsideTheWindowBelowOrAboveItsButton) {
  const EdgeMenu& row = GetParam();
  platform::PopupPointerRule::install();
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kEdgeMenus)) << view.errors().toStdString();
  // Both buttons' positions are bound to this property, so one change moves them to the other
  // edge.
  view.root()->setProperty("low", row.low);
  platform::MenuKeys::install(view.window());
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* opener = findItem(view.root(), row.opener);
  ASSERT_NE(opener, nullptr);
  // The row's menu wraps an inner button, which is what gets clicked and measured. The add button
  // has no such child, so the item itself is used.
  if (QQuickItem* button = findItem(opener, "rowOptionsButton")) opener = button;
  // Puts the keyboard in a neutral place, so neither button holds it before the row's own step.
  findItem(view.root(), "field")->forceActiveFocus(Qt::MouseFocusReason);
  platform::uitest::nextMainTurns();
  if (row.byKeys) {
    opener->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(view.window(), Qt::Key_Space);
  } else {
    platform::uitest::click(opener);
  }
  std::vector<platform::PopupLayer> layers;
  ASSERT_TRUE(platform::uitest::waitUntil([&] {
    // Only one menu is opened here, so the front layer is the one under test.
    layers = platform::openPopupLayers(view.window());
    return !layers.empty() && layers.front().popup->property("opened").toBool();
  })) << "no menu opened";
  platform::uitest::nextMainTurns();
  QObject* menu = layers.front().popup;
  auto* popupItem = menu->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(popupItem, nullptr);
  popupItem = popupItem->parentItem();  // the popup's own item, its frame and padding included
  ASSERT_NE(popupItem, nullptr);
  // Both rectangles are taken in scene coordinates, so they can be compared with each other and
  // with the window. A popup's own x and y are relative to its parent.
  const QRectF shown(popupItem->mapToScene(QPointF(0, 0)), QSizeF(popupItem->width(), popupItem->height()));
  const QRectF button(opener->mapToScene(QPointF(0, 0)), QSizeF(opener->width(), opener->height()));
  const QRectF window(0, 0, view.window()->width(), view.window()->height());
  const auto text = [](const QRectF& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "×" + std::to_string(r.height());
  };
  // An empty menu would be small enough to pass the checks below, so a real height is required
  // first.
  ASSERT_GT(shown.height(), 40) << "the menu shows no entries: " << text(shown);
  const double margin = platform::MenuPlacement::kMargin;
  // The window is shrunk by the margin on all four sides: with a margin m, a menu in a 320 wide
  // window must lie between m and 320 - m.
  EXPECT_TRUE(window.adjusted(margin, margin, -margin, -margin).contains(shown))
      << "the menu at " << text(shown) << " leaves the window " << text(window);
  if (row.low) {
    // In a scene 200 high the low add button starts at 200 - 44 = 156, so the menu may end at
    // 156.5 at the most. The half point allows for rounding.
    EXPECT_LE(shown.bottom(), button.top() + 0.5) << "not above the button: menu " << text(shown) << ", button " << text(button);
  } else {
    // At the top the add button covers 0 to 44, so its menu may start no higher than 43.5.
    EXPECT_GE(shown.top(), button.bottom() - 0.5) << "not below the button: menu " << text(shown) << ", button " << text(button);
  }
  QTest::keyClick(view.window(), Qt::Key_Escape);
  // No popup may be left open after the one Escape.
  EXPECT_TRUE(platform::uitest::waitUntil([&] { return platform::openPopupLayers(view.window()).empty(); }));
}

// Covers both edges for both kinds of button. The keys are tried on the low add button, where the
// menu has to go above.
INSTANTIATE_TEST_SUITE_P(Edges, MacAttachMenuEdgeTest,
                         ::testing::Values(EdgeMenu{"TheAddButtonAtTheBottomClicked", "attach", true, false},
                                           EdgeMenu{"TheAddButtonAtTheBottomByKeys", "attach", true, true},
                                           EdgeMenu{"TheAddButtonAtTheTopClicked", "attach", false, false},
                                           EdgeMenu{"ARowsEllipsisAtTheBottomCorner", "rowOptions", true, false},
                                           EdgeMenu{"ARowsEllipsisAtTheTopCorner", "rowOptions", false, false}),
                         [](const ::testing::TestParamInfo<EdgeMenu>& info) { return std::string(info.param.name); });

// The add button's menu opened by a click after it was opened by the keys and closed: a reader
// hears the menu, by the button's name, not the button (Qt handed the keyboard to the menu's list,
// and told of the button the menu belongs to).
TEST(MacAttachMenu, AMenuOpenedByAClickAfterTheKeysIsHeardAsTheMenu) {
  platform::PopupPointerRule::install();
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kEdgeMenus)) << view.errors().toStdString();
  platform::MenuKeys::install(view.window());
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  auto* attach = qobject_cast<MacAttachMenu*>(findItem(view.root(), "attach"));
  auto* field = findItem(view.root(), "field");
  ASSERT_TRUE(attach && field);
  platform::uitest::ScreenReader reader;
  // Lists the moves for the failure messages; gtest evaluates it only when a check fails.
  const auto heard = [&] {
    std::string out;
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) out += "\n  " + platform::uitest::describe(move);
    return out;
  };
  attach->forceActiveFocus(Qt::TabFocusReason);
  // Opening by the keys first is the point of the test: it puts the keyboard on an entry inside
  // the menu, a state the later click then has to cope with.
  QTest::keyClick(view.window(), Qt::Key_Space);
  ASSERT_TRUE(platform::uitest::waitUntil([&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    return focus != nullptr && focus->inherits("QQuickMenuItem");
  })) << "the keys' menu starts on no entry";
  QTest::keyClick(view.window(), Qt::Key_Escape);
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !attach->isShowingMenu(); }));
  // Takes the keyboard away from the button, so the click below starts with it elsewhere.
  field->forceActiveFocus(Qt::MouseFocusReason);
  platform::uitest::nextMainTurns();
  // Forgets what the keys caused, so only the moves after the click are judged.
  reader.clear();

  platform::uitest::click(attach);
  ASSERT_TRUE(attach->isShowingMenu());
  // Looks through all the moves, not just the last, so it answers as soon as the menu has been
  // heard once.
  const auto menuHeard = [&] {
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
      if (move.focused.role == QAccessible::PopupMenu) return true;
    }
    return false;
  };
  // The limit is a multiple of the hold that focus landing uses, so the wait grows with it if that
  // constant changes.
  EXPECT_TRUE(platform::uitest::waitUntil(menuHeard, platform::FocusLanding::kHold * 4)) << "heard:" << heard();
  platform::uitest::nextMainTurns();
  ASSERT_FALSE(reader.focusMoves().empty());
  // After the extra turns the menu must also be the last thing heard, so nothing spoke over it.
  // The name is the button's accessible name from the scene.
  EXPECT_EQ(platform::uitest::describe(reader.focusMoves().back().focused),
            platform::uitest::describe(platform::uitest::Spoken{QAccessible::PopupMenu, QStringLiteral("Add attachment"), QString()}))
      << "heard:" << heard();
  // The button may not be heard even in passing, which a look at the last move alone would miss.
  for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
    EXPECT_NE(move.object, attach) << "the button was heard:" << heard();
  }
  QTest::keyClick(view.window(), Qt::Key_Escape);
  EXPECT_TRUE(platform::uitest::waitUntil([&] { return !attach->isShowingMenu(); }));
}

TEST(MacAttachMenu, PaddingFollowsTheScaleAndTabNeedsFullKeyboardAccess) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kMenuScene)) << view.errors().toStdString();
  auto* menu = qobject_cast<MacAttachMenu*>(findItem(view.root(), "menu"));
  // The first two rows lie on 18 × scale - 22: 18 - 22 = -4 and 15.3 - 22 = -6.7. At 1.3 that line
  // gives 1.4, yet 0 is expected, so the padding stops at zero.
  for (auto [scale, padding] : {std::pair{1.0, -4.0}, std::pair{0.85, -6.7}, std::pair{1.3, 0.0}}) {
    view.root()->setProperty("textScale", scale);
    EXPECT_NEAR(menu->trailingPadding(), padding, 1e-9) << scale;
  }
  auto* hints = QGuiApplication::styleHints();
  // Style hints belong to the whole application, so the old value is kept here and restored at the
  // end for the tests that follow.
  const auto before = hints->tabFocusBehavior();
  hints->setTabFocusBehavior(Qt::TabFocusTextControls);
  // The menu has to follow the hint as it changes, since the scene was loaded before either value
  // was set.
  EXPECT_FALSE(menu->activeFocusOnTab());
  hints->setTabFocusBehavior(Qt::TabFocusAllControls);
  EXPECT_TRUE(menu->activeFocusOnTab());
  // Keyboard focus it did not take itself shows the ring; Shift+Space opens the menu.
  menu->forceActiveFocus(Qt::TabFocusReason);
  EXPECT_TRUE(menu->showsFocusRing());
  // Sent straight to the window, so the key has been handled when sendEvent() returns and the menu
  // can be checked at once.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier, QStringLiteral(" "));
  QCoreApplication::sendEvent(view.window(), &press);
  EXPECT_TRUE(menu->isShowingMenu());
  QMetaObject::invokeMethod(menu->menu(), "close");
  hints->setTabFocusBehavior(before);
}

// The chain is either verified or offline, switched by `blocked`, and the send, check and remove
// actions write to `calls`. The text is not empty, so it is not what would hold back a send.
constexpr const char* kBar = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Reply
import Vorla.Composer
Item {
  id: scene
  width: 560; height: 400
  Environment.theme: AppTheme.theme
  property var calls: []
  property bool family: false
  property bool blocked: false
  property var attachments: []
  SecureChainView { id: chain; fixture: scene.blocked ? ({ host: "offline" }) : ({ host: "verified", verifiedAgoSeconds: 5 }) }
  ChatInputBar {
    objectName: "bar"
    y: 100
    width: 520
    text: "hello"
    placeholder: "Ask anything"
    secureChain: chain
    isFamily: scene.family
    attachments: scene.attachments
    modelOptions: [{ id: "m", label: "Large", isActive: false }]
    sendAction: () => { scene.calls = scene.calls.concat(["send"]) }
    checkSecureChainAction: force => { scene.calls = scene.calls.concat(["check:" + force]) }
    removeAttachmentAction: id => { scene.calls = scene.calls.concat(["remove:" + id]) }
  }
}
)";

// The bar reads the text input's view: its text as it changes, the send button with it, nothing
// from a view it no longer has.
TEST(ChatInputBarState, FollowsTheTextOfItsTextView) {
  ChatInputBarState bar;
  auto view = std::make_unique<ComposerTextView>();
  // Set before the view is attached, so the bar has to read the text already there and not only
  // later changes.
  view->setText("draft");
  bar.setTextView(view.get());
  EXPECT_EQ(bar.text(), QString("draft"));
  EXPECT_FALSE(bar.sendIsDisabled());
  view->setText("  ");
  EXPECT_EQ(bar.text(), QString("  "));
  // Spaces alone leave nothing to send, although the text is passed on unchanged.
  EXPECT_TRUE(bar.sendIsDisabled());
  auto other = std::make_unique<ComposerTextView>();
  other->setText("other");
  bar.setTextView(other.get());
  // The first view is still alive here; its change must not reach a bar that has moved to another
  // view.
  view->setText("stale");
  EXPECT_EQ(bar.text(), QString("other"));
  other.reset();
  // Destroying the view clears the bar's pointer to it, while the last text stays, so a bar
  // without a view still has its draft.
  EXPECT_EQ(bar.textView(), nullptr);
  EXPECT_EQ(bar.text(), QString("other"));
}

// A reader hears the composer by one stable name, whatever its placeholder says as the screen
// or the suggestion changes, and the placeholder is no part of what it hears of the field.
TEST(ChatInputBar, TheFieldIsNamedMessageWhateverItsPlaceholderSays) {
  registerChatQuibKeys();
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kBar)) << view.errors().toStdString();
  auto* bar = findItem(view.root(), "bar");
  auto* text = findItem(findItem(bar, "chatInputBarText"), "composerTextArea");
  ASSERT_NE(text, nullptr);
  for (const char* placeholder : {"Ask anything", "Try \u201cDentist Thursday at 3\u201d", "Chat with Vorla", ""}) {
    SCOPED_TRACE(placeholder);
    bar->setProperty("placeholder", QString::fromUtf8(placeholder));
    // The empty draft is the telling case: a text field shows its placeholder only while it is
    // empty.
    for (const char* draft : {"hello", ""}) {
      text->setProperty("text", QString::fromUtf8(draft));
      platform::uitest::nextMainTurns();
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(text);
      ASSERT_NE(face, nullptr);
      EXPECT_EQ(face->text(QAccessible::Name), "Message") << "with the draft \"" << draft << "\"";
      // Every string contains the empty string, so this check could not hold for the empty
      // placeholder and is left out there.
      if (*placeholder != '\0') EXPECT_FALSE(face->text(QAccessible::Description).contains(QString::fromUtf8(placeholder)));
    }
  }
}

TEST(ChatInputBar, TheChipTheRingTheMotionAndABlockedSend) {
  registerChatQuibKeys();
  auto* motion = new ChatSendMotion();
  // The motion has no parent yet and is about to reach QML. Without this the engine could take
  // ownership and collect it.
  QQmlEngine::setObjectOwnership(motion, QQmlEngine::CppOwnership);
  platform::EnvironmentValues::setDefault(chatSendMotionKey(), QVariant::fromValue(motion));
  // Clears the default again, also when an ASSERT leaves the test early. Being declared before the
  // view, it runs after the view is gone.
  struct Reset {
    ~Reset() { platform::EnvironmentValues::setDefault(chatSendMotionKey(), QVariant()); }
  } reset;
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kBar)) << view.errors().toStdString();
  // From here on the scene owns the motion and deletes it with itself. The root does not exist
  // before loading, so this cannot come earlier.
  motion->setParent(view.root());
  platform::uitest::nextMainTurns();
  auto* bar = findItem(view.root(), "bar");
  auto* chip = findItem(bar, "composerTrustChip");
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->property("modelLabel").toString(), "Private AI");
  EXPECT_THAT(chip->property("accessibilityValue").toString().toStdString(), ::testing::HasSubstr("Private AI"));

  EXPECT_FALSE(findItem(bar, "chatInputBarFamilyRing")->isVisible());
  view.root()->setProperty("family", true);
  EXPECT_TRUE(findItem(bar, "chatInputBarFamilyRing")->isVisible());

  auto* input = findItem(bar, "chatInputBarText");
  // Mapped to the scene, the coordinates in which the motion holds the composer's frame.
  const QRectF frame = input->mapRectToScene(QRectF(0, 0, input->width(), input->height()));
  EXPECT_EQ(motion->composerFrame(), frame);
  // The bar starts at y 100 and the text lies inside it, so a frame at 100 or above would be in
  // the wrong coordinates.
  EXPECT_GT(frame.y(), 100);

  // The chain blocks: the button looks disabled yet takes the press, which checks and opens
  // the sheet instead of sending.
  view.root()->setProperty("calls", QVariantList{});
  view.root()->setProperty("blocked", true);
  auto* send = findItem(bar, "chatInputBarSend");
  // Two separate properties: one changes the look, the other would refuse the press. The bar needs
  // the press in order to explain the block.
  EXPECT_TRUE(send->property("looksDisabled").toBool());
  EXPECT_FALSE(send->property("isDisabled").toBool());
  auto* state = bar->property("state").value<ChatInputBarState*>();
  EXPECT_EQ(state->sendHint(), "Vorla can’t reach your family’s host. Shows why.");
  platform::uitest::click(findItem(send, "circularButton"));
  // The sheet belongs to the trust chip, so the send button's press has to show on the chip.
  EXPECT_TRUE(platform::uitest::waitUntil([&] { return chip->property("showsChain").toBool(); }));
  // The press asks for a forced check, logged as "check:true"; an unforced one would read
  // "check:false".
  EXPECT_THAT(view.root()->property("calls").toStringList(), ::testing::Contains("check:true"));
  EXPECT_FALSE(view.root()->property("calls").toStringList().contains("send"));
}

// A click on any of the bar's buttons leaves the keyboard in its text: what is typed next is
// written there, after a send or a change of audience too, and after the chain's sheet that the
// trust chip opens is closed. Tab still reaches each of them.
TEST(ChatInputBar, AClickOnItsButtonsLeavesTheKeyboardInTheText) {
  registerChatQuibKeys();
  // The application's rule that gives the keyboard back as a sheet closes.
  platform::PopupPointerRule::install();
  struct Reset {
    ~Reset() { platform::EnvironmentValues::setDefault(chatSendMotionKey(), QVariant()); }
  } reset;
  struct Row {
    const char* name;
    const char* button;  // the item clicked
    bool closesASheet;   // Escape closes what the click opened
  };
  // Only the trust chip opens something that has to be closed before typing goes on.
  for (const Row& row : {Row{"the audience chip", "chatInputBarAudienceChip", false},
                         Row{"send", "circularButton", false}, Row{"the trust chip", "composerTrustChip", true}}) {
    // Made anew for each row, because the previous one was deleted with the scene that owned it.
    auto* motion = new ChatSendMotion();
    QQmlEngine::setObjectOwnership(motion, QQmlEngine::CppOwnership);
    platform::EnvironmentValues::setDefault(chatSendMotionKey(), QVariant::fromValue(motion));
    platform::uitest::QmlView view;
    ASSERT_TRUE(view.loadText(kBar)) << view.errors().toStdString();
    motion->setParent(view.root());
    platform::uitest::nextMainTurns();
    auto* bar = findItem(view.root(), "bar");
    // The audience chip is one of the items clicked, so the bar is told to show it and to let it
    // be used.
    bar->setProperty("showsAudience", true);
    bar->setProperty("canChooseAudience", true);
    auto* input = findItem(bar, "chatInputBarText");
    auto* text = findItem(input, "composerTextArea");
    ASSERT_NE(text, nullptr) << row.name;
    platform::uitest::click(text);
    ASSERT_TRUE(text->hasActiveFocus()) << row.name;
    // Emptied so that the text at the end is exactly what was typed after the click.
    text->setProperty("text", "");
    auto* button = findItem(bar, row.button);
    ASSERT_NE(button, nullptr) << row.name;
    // Qt::TabFocus accepts the keyboard by Tab but not by a click, the two halves of the rule
    // tested here.
    EXPECT_EQ(button->property("focusPolicy").toInt(), int(Qt::TabFocus)) << row.name;
    platform::uitest::click(button);
    if (row.closesASheet) {
      // Escape is sent only when the sheet is up; sent earlier it would have nothing to close.
      ASSERT_TRUE(platform::uitest::waitUntil([&] { return button->property("showsChain").toBool(); })) << row.name;
      QTest::keyClick(view.window(), Qt::Key_Escape);
      ASSERT_TRUE(platform::uitest::waitUntil([&] { return !button->property("showsChain").toBool(); })) << row.name;
    }
    EXPECT_TRUE(text->hasActiveFocus()) << row.name << ": the keyboard is on "
                                        << (view.window()->activeFocusItem()
                                                ? view.window()->activeFocusItem()->objectName().toStdString()
                                                : std::string("nothing"));
    // The letters go to the window, which passes them to whatever holds the keyboard, so a lost
    // focus would lose them.
    for (const char key : std::string("next")) QTest::keyClick(view.window(), key);
    EXPECT_EQ(text->property("text").toString(), QString("next")) << row.name;
  }
}

// The text is empty, so once Stop turns into Send the button has nothing to send and is disabled.
// The stop action itself ends the reply, as a reply that was stopped would.
constexpr const char* kRespondingBar = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Reply
import Vorla.Composer
Item {
  id: scene
  width: 560; height: 400
  Environment.theme: AppTheme.theme
  property bool responding: true
  property int stops: 0
  property int sends: 0
  ChatInputBar {
    objectName: "bar"
    y: 100
    width: 520
    text: ""
    isResponding: scene.responding
    sendAction: () => { scene.sends += 1 }
    stopAction: () => { scene.stops += 1; scene.responding = false }
  }
}
)";

// The keyboard on Stop stays on the button when it turns back into Send, whichever way the reply
// ends: the button is then heard by its new name, and a press on it, disabled with nothing to
// send, does nothing. Once the keyboard has moved on, Tab passes the disabled button by.
TEST(ChatInputBar, TheKeyboardOnStopStaysOnTheButtonAsItTurnsBackIntoSend) {
  registerChatQuibKeys();
  struct Row {
    const char* name;
    std::function<void(platform::uitest::QmlView&)> end;
    int stops;
  };
  // Makes the step that ends the reply out of a key, in the form that Row::end takes.
  const auto key = [](Qt::Key k) { return [k](platform::uitest::QmlView& view) { QTest::keyClick(view.window(), k); }; };
  // The first row stops the reply from the button and counts one stop; in the second the reply
  // ends by itself and the stop action must not run.
  for (const Row& row : {Row{"Space on Stop", key(Qt::Key_Space), 1},
                         Row{"the reply ends",
                             [](platform::uitest::QmlView& view) { view.root()->setProperty("responding", false); }, 0}}) {
    SCOPED_TRACE(row.name);
    platform::uitest::QmlView view;
    ASSERT_TRUE(view.loadText(kRespondingBar)) << view.errors().toStdString();
    platform::uitest::nextMainTurns();
    auto* bar = findItem(view.root(), "bar");
    auto* send = findItem(bar, "chatInputBarSend");
    auto* button = findItem(send, "circularButton");
    ASSERT_NE(button, nullptr);
    // Focus comes as if by Tab, the way a keyboard user reaches Stop.
    button->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasActiveFocus());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), "Stop");

    row.end(view);
    platform::uitest::nextMainTurns();
    EXPECT_EQ(view.root()->property("stops").toInt(), row.stops);
    // The bar counts the button as disabled, yet it must still hold the keyboard. Qt takes active
    // focus from an item that is really disabled, so that has to wait until the keyboard leaves.
    EXPECT_TRUE(send->property("isDisabled").toBool());
    EXPECT_TRUE(button->hasActiveFocus()) << "the keyboard is on "
                                          << (view.window()->activeFocusItem()
                                                  ? view.window()->activeFocusItem()->metaObject()->className() +
                                                        std::string(" ") +
                                                        view.window()->activeFocusItem()->objectName().toStdString()
                                                  : std::string("nothing"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), "Send");
    // In the first row this is the same key pressed twice: the first Space stopped the reply, and
    // the second must not send.
    QTest::keyClick(view.window(), Qt::Key_Space);
    platform::uitest::nextMainTurns();
    EXPECT_EQ(view.root()->property("sends").toInt(), 0) << "a disabled Send took a press";
    EXPECT_TRUE(button->hasActiveFocus());

    // Moving the keyboard away is what allows the button to become really disabled.
    findItem(bar, "composerTextArea")->forceActiveFocus(Qt::TabFocusReason);
    platform::uitest::nextMainTurns();
    EXPECT_FALSE(button->isEnabled()) << "a disabled Send that lost the keyboard stays reachable";
  }
}

// Photos… opens, under its title, in the Pictures folder (XDG) while there is no last folder,
// in home without one, and then where photos (or files) were last picked from; its panel, Qt
// Quick's own here, shows no row as chosen before one is.
TEST(ChatInputBar, ThePhotoPickerOpensInTheLastFolderElseInPicturesOrHome) {
  TemporaryHome home;
  const fs::path user = home.path() / "user";
  fs::create_directories(user / ".config");
  // Both variables point into the temporary home, so the folders of whoever runs the test play no
  // part.
  ScopedVariable homeVariable("HOME", user.string());
  ScopedVariable config("XDG_CONFIG_HOME", (user / ".config").string());
  // The stream is a temporary, so the file is written and closed at the end of this statement. It
  // names a Photos folder that does not exist yet.
  std::ofstream(user / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Photos\"\n";
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kBar)) << view.errors().toStdString();
  auto* bar = findItem(view.root(), "bar");
  auto* state = bar->property("state").value<ChatInputBarState*>();
  auto* picker = bar->findChild<QObject*>(QStringLiteral("chatInputBarPhotosPicker"));
  ASSERT_NE(picker, nullptr);
  // The harness puts the scene in its window after making it: the dialog is told its window.
  picker->setProperty("parentWindow", QVariant::fromValue<QWindow*>(view.window()));
  state->setToast([](const std::string&) {});
  // Opens the picker; the folder it shows, then closes it.
  const auto openedIn = [&] {
    state->choosePhotos();
    EXPECT_TRUE(platform::uitest::waitUntil([&] { return picker->property("visible").toBool(); }))
        << view.errors().toStdString();
    EXPECT_EQ(picker->property("title").toString(), QStringLiteral("Add Photos"));
    const QStringList filters = picker->property("nameFilters").toStringList();
    // A single filter, for images, with no entry for all files.
    EXPECT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters.value(0).startsWith(QStringLiteral("Images (*."))) << filters.value(0).toStdString();
    const fs::path folder = picker->property("currentFolder").toUrl().toLocalFile().toStdString();
    QObject* panel = FileDialogLook::shownPanel(picker);
    EXPECT_NE(panel, nullptr);
    if (panel != nullptr) {
      auto* list = panel->findChild<QObject*>(QStringLiteral("fileDialogListView"));
      // An empty list has the current index -1 anyway, so rows must be there before that index
      // means that none is chosen.
      EXPECT_TRUE(platform::uitest::waitUntil([&] { return list->property("count").toInt() > 0; }));
      platform::uitest::nextMainTurns();
      EXPECT_EQ(list->property("currentIndex").toInt(), -1) << "a row looks chosen before any is";
    }
    QMetaObject::invokeMethod(picker, "reject");
    // Waits for the bar's own flag to fall, so the next choosePhotos() starts from a closed
    // picker.
    EXPECT_TRUE(platform::uitest::waitUntil([&] { return !state->showPhotosPicker(); }));
    return folder;
  };
  // Each folder gets a .png, because the panel lists only files that match the filter and the
  // check above needs a row.
  std::ofstream(user / "in-home.png") << "x";
  // The configured Photos folder is still missing, so the picker falls back to home.
  EXPECT_EQ(openedIn(), user);
  fs::create_directories(user / "Photos");
  std::ofstream(user / "Photos" / "beach.png") << "x";
  // Nothing but the folder's creation has changed: it is looked for at each opening, not once at
  // the start.
  EXPECT_EQ(openedIn(), user / "Photos");
  fs::create_directories(user / "trip");
  const fs::path picked = user / "trip" / "tram.png";
  std::ofstream(picked) << "x";
  // The file holds no real picture, but its folder counts as picked from all the same. The empty
  // toast handler swallows the failure.
  state->handlePickedPhotos(QVariantList{fileUrl(picked)});
  EXPECT_EQ(openedIn(), user / "trip");
  EXPECT_EQ(PendingAttachmentBuilder::openPanelFolder(), user / "trip") << "Files… opens there too";
}

TEST(ChatInputBar, PendingAttachmentsShowAsTilesWithAHoverBadge) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kBar)) << view.errors().toStdString();
  model::pending_attachment::Image image;
  image.id = "i1";
  image.bytes = {1};
  model::pending_attachment::Document document{"d1", "report.pdf", {2}};
  // The picture comes first in the list, which the comparison of positions below relies on.
  view.root()->setProperty("attachments", QVariantList{pendingAttachmentToQml(image), pendingAttachmentToQml(document)});
  platform::uitest::nextMainTurns();
  auto* bar = findItem(view.root(), "bar");
  auto* imageEntry = findItem(bar, "pendingAttachment_i1");
  auto* documentEntry = findItem(bar, "pendingAttachment_d1");
  ASSERT_TRUE(imageEntry && documentEntry);
  EXPECT_NE(findItem(imageEntry, "attachmentImageTile"), nullptr);
  EXPECT_NE(findItem(documentEntry, "attachmentDocumentTile"), nullptr);
  // Tiles stand from left to right in the order of the list.
  EXPECT_LT(imageEntry->mapToScene({0, 0}).x(), documentEntry->mapToScene({0, 0}).x());

  // The badge takes no click until the pointer is over its tile.
  auto* badge = findItem(imageEntry, "attachmentBadge");
  EXPECT_FALSE(badge->isEnabled());
  const QPointF over = imageEntry->mapToScene({imageEntry->width() / 2, imageEntry->height() / 2});
  // A move with no button pressed is what a hovering pointer sends. It goes to the window, which
  // finds the tile under it.
  QMouseEvent move(QEvent::MouseMove, over, over, view.window()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(view.window(), &move);
  // Also waits for full opacity, so the click does not come in the middle of the fade.
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return badge->isEnabled() && badge->opacity() == 1; }));
  auto* remove = findItem(imageEntry, "removeAttachmentBadge");
  ASSERT_NE(remove, nullptr);
  platform::uitest::click(remove);
  // The id handed to the remove action is the attachment's own, so the right one goes when there
  // are several.
  EXPECT_THAT(view.root()->property("calls").toStringList(), ::testing::Contains("remove:i1"));
}


// Documents and pictures added and removed in every order, each change drawn and each tile read
// as a screen reader reads it: every tile made and let go as its list changes (a picture after a
// document, then either one removed), the tiles shown always those of the list. Run on a display
// with the accessibility bus and a listener (QT_QPA_PLATFORM=xcb, QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1),
// a tile let go while its failure alert's standard buttons were torn down crashed the bridge.
TEST(ChatInputBar, TilesComeAndGoInEveryOrderOfDocumentsAndPictures) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kBar)) << view.errors().toStdString();
  const auto image = [](const char* id) {
    model::pending_attachment::Image out;
    out.id = id;
    // A whole picture as text: the header "1 1 1 1" says one pixel wide and high, one colour, one
    // character per pixel, and "a" is red.
    const std::string xpm = "/* XPM */\nstatic char *p[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};\n";
    out.bytes.assign(xpm.begin(), xpm.end());
    return pendingAttachmentToQml(out);
  };
  const auto document = [](const char* id, const char* name) {
    return pendingAttachmentToQml(model::pending_attachment::Document{id, name, {2}});
  };
  const QVariantMap todo = document("d1", "todo.txt");
  const QVariantMap mainC = image("i1");
  const QVariantMap notes = document("d2", "notes.md");
  const QVariantMap photo = image("i2");
  // Tiles are added at the end and removed from the front, one at a time, except for the step from
  // an empty list to a picture and a document together. The empty lists make the bar let go of its
  // last tile and start again.
  const std::vector<QVariantList> steps = {
      {todo},
      {todo, mainC},
      {todo, mainC, notes},
      {todo, mainC, notes, photo},
      {mainC, notes, photo},
      {notes, photo},
      {photo},
      {photo, todo},
      {photo, todo, mainC},
      {todo, mainC},
      {mainC},
      {},
      {mainC, todo},
      {todo},
      {},
  };
  auto* bar = findItem(view.root(), "bar");
  ASSERT_NE(bar, nullptr);
  for (const QVariantList& step : steps) {
    view.root()->setProperty("attachments", step);
    // As a person sees it: each list drawn before the next comes.
    view.window()->grabWindow();
    platform::uitest::nextMainTurns();
    // Objects given to deleteLater() are destroyed only when their event is handled, so it is
    // forced here. The tiles let go in this step are then really gone before the others are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QVariant& entry : step) {
      const QVariantMap map = entry.toMap();
      // Entries are found by the attachment's id, so a tile that was reused for another attachment
      // under the old name would not be found.
      QQuickItem* shown = findItem(bar, QStringLiteral("pendingAttachment_") + map.value("id").toString());
      ASSERT_NE(shown, nullptr) << map.value("id").toString().toStdString();
      QQuickItem* tile = findItem(shown, map.value("kind").toString() == "Image" ? "attachmentImageTile" : "attachmentDocumentTile");
      ASSERT_NE(tile, nullptr);
      QQuickItem* face = findItem(tile, "macAttachmentTile");
      ASSERT_NE(face, nullptr);
      QAccessibleInterface* read = QAccessible::queryAccessibleInterface(face);
      ASSERT_NE(read, nullptr);
      EXPECT_FALSE(read->text(QAccessible::Name).isEmpty());
      // Goes up to the parent as a screen reader would. The role itself does not matter; the call
      // must simply work while tiles come and go.
      if (QAccessibleInterface* up = read->parent()) (void)up->role();
    }
  }
}

}  // namespace
}  // namespace vorla::app::chat_input_bar_ui_test
