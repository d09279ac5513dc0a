#include "app/composer/drop_targets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSignalMapper>
#include <QTest>

#include <cmath>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "app/composer/file_dialog_look.hpp"
#include "app/composer/tests/composer_fixtures.hpp"
#include "app/designkit/control_colors.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/testing/screen_reader.hpp"

namespace vorla::app::drop_targets_ui_test {
namespace {

using namespace vorla::app::testing;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// A composer-sized drop target with a text field stand-in, as the composer bar will hold it.
constexpr const char* kScene = R"(
import QtQuick
import Vorla.Composer
Rectangle {
  width: 420; height: 140; color: "white"
  MacComposerDropTarget { id: composer; objectName: "composer"
    x: 10; y: 40; width: 400; height: 60
    Rectangle { objectName: "field"; anchors.fill: parent; anchors.margins: 8; radius: 18; color: "#F5F5F7" }
    MacDropHighlight { objectName: "highlight"; target: composer }
  }
  MacAttachmentDropTarget { id: chat; objectName: "chat"
    x: 10; y: 0; width: 400; height: 36; cornerRadius: 16; inset: 8
    MacDropHighlight { target: chat }
  }
})";

struct Scene {
  Scene() {
    EXPECT_TRUE(view.loadText(kScene)) << view.errors().toStdString();
    composer = qobject_cast<MacComposerDropTarget*>(findItem(view.root(), "composer"));
    chat = qobject_cast<MacAttachmentDropTarget*>(findItem(view.root(), "chat"));
    EXPECT_TRUE(composer && chat);
  }

  // Sends a drag into `target`'s middle carrying `data`; whether the window accepted it.
  bool dragOver(QQuickItem* target, QMimeData& data, Qt::DropActions actions = Qt::CopyAction,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::DropAction* chosen = nullptr) {
    const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QDragEnterEvent enter(at.toPoint(), actions, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(view.window(), &enter);
    QDragMoveEvent move(at.toPoint(), actions, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(view.window(), &move);
    if (chosen != nullptr) *chosen = move.dropAction();
    return move.isAccepted();
  }
  bool drop(QQuickItem* target, QMimeData& data, Qt::DropActions actions = Qt::CopyAction,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::DropAction* chosen = nullptr) {
    const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QDropEvent drop(at, actions, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(view.window(), &drop);
    if (chosen != nullptr) *chosen = drop.dropAction();
    return drop.isAccepted();
  }
  void leave() {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view.window(), &leave);
  }

  QmlView view;
  MacComposerDropTarget* composer = nullptr;
  MacAttachmentDropTarget* chat = nullptr;
};

QMimeData* filesData(const std::vector<fs::path>& files) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const auto& file : files) urls.append(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  data->setUrls(urls);
  return data;
}

TEST(DropTargets, AFileDragLightsTheHighlightAndATextDragDoesNot) {
  Scene scene;
  QMimeData text;
  text.setText("just words");
  EXPECT_FALSE(scene.dragOver(scene.composer, text));
  EXPECT_FALSE(scene.composer->showsHighlight());
  scene.leave();

  std::unique_ptr<QMimeData> files(filesData({"/files/a.pdf"}));
  EXPECT_TRUE(scene.dragOver(scene.composer, *files));
  EXPECT_TRUE(scene.composer->isTargeted());
  EXPECT_TRUE(scene.composer->showsHighlight());
  EXPECT_FALSE(scene.chat->showsHighlight());
  scene.leave();
  EXPECT_FALSE(scene.composer->showsHighlight());
}

TEST(DropTargets, TheTextFieldsReportLightsTheWholeComposer) {
  Scene scene;
  auto drop = macComposerDrop(findItem(scene.view.root(), "field"));
  ASSERT_TRUE(drop);
  EXPECT_FALSE(macComposerDrop(scene.chat));
  drop->setFieldTargeted(true);
  EXPECT_TRUE(drop->isFieldTargeted());
  EXPECT_FALSE(scene.composer->isTargeted());
  EXPECT_TRUE(scene.composer->showsHighlight());
  EXPECT_EQ(scene.composer->highlight(), (MacDropHighlightShape{26, 0}));
  drop->setFieldTargeted(false);
  EXPECT_FALSE(scene.composer->showsHighlight());
}

TEST(DropTargets, ADisabledTargetRefusesFilesAndShowsNothing) {
  Scene scene;
  std::atomic<bool> performed{false};
  scene.chat->setPerform([&](const std::vector<fs::path>&) { performed = true; });
  scene.chat->setIsEnabled(false);
  scene.chat->setIsFieldTargeted(true);
  std::unique_ptr<QMimeData> files(filesData({"/files/a.pdf"}));
  EXPECT_FALSE(scene.dragOver(scene.chat, *files));
  EXPECT_FALSE(scene.chat->showsHighlight());
  EXPECT_FALSE(scene.drop(scene.chat, *files));
  attachmentIntakeScope().join();
  EXPECT_FALSE(performed);
}

TEST(DropTargets, ADroppedFileReachesPerformAfterTheDropWasAccepted) {
  TemporaryHome home;
  Scene scene;
  const auto file = home.write("notes.txt", "hello");
  std::mutex mutex;
  std::vector<fs::path> received;
  std::atomic<bool> performed{false};
  scene.composer->setPerform([&](const std::vector<fs::path>& urls) {
    std::lock_guard lock(mutex);
    received = urls;
    performed = true;
  });
  std::unique_ptr<QMimeData> files(filesData({file}));
  EXPECT_TRUE(scene.dragOver(scene.composer, *files));
  EXPECT_TRUE(scene.drop(scene.composer, *files));
  EXPECT_FALSE(scene.composer->showsHighlight());
  ASSERT_TRUE(waitUntil([&] { return performed.load(); }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(received, std::vector<fs::path>{file});
}

TEST(DropTargets, ADropIsTakenAsACopyEvenWhenTheSourceProposesAMove) {
  TemporaryHome home;
  Scene scene;
  const auto file = home.write("photo.png", "not read here");
  std::atomic<bool> performed{false};
  scene.chat->setPerform([&](const std::vector<fs::path>&) { performed = true; });
  std::unique_ptr<QMimeData> files(filesData({file}));
  // Shift proposes a move; a source told that its data moved may delete the original.
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  Qt::DropAction overAction = Qt::IgnoreAction;
  Qt::DropAction dropAction = Qt::IgnoreAction;
  EXPECT_TRUE(scene.dragOver(scene.chat, *files, actions, Qt::ShiftModifier, &overAction));
  EXPECT_EQ(overAction, Qt::CopyAction);
  EXPECT_TRUE(scene.drop(scene.chat, *files, actions, Qt::ShiftModifier, &dropAction));
  EXPECT_EQ(dropAction, Qt::CopyAction);
  ASSERT_TRUE(waitUntil([&] { return performed.load(); }));
}

TEST(DropTargets, TheHighlightIsTheAccentAt14PercentWithA2PointBorderInsideTheInset) {
  Scene scene;
  auto* highlight = findItem(scene.view.root(), "highlight");
  ASSERT_NE(highlight, nullptr);
  EXPECT_FALSE(highlight->isVisible());
  EXPECT_FALSE(highlight->isEnabled());
  scene.composer->setIsFieldTargeted(true);
  ASSERT_TRUE(waitUntil([&] { return highlight->opacity() == 1.0; }));

  QFile colours(QStringLiteral(VORLA_SOURCE_DIR "/app/resources/colors.json"));
  ASSERT_TRUE(colours.open(QIODevice::ReadOnly));
  const auto accent = QColor(QString::fromStdString(nlohmann::json::parse(colours.readAll().toStdString())["accent"]["light"].get<std::string>()));
  const auto fill = highlight->property("color").value<QColor>();
  EXPECT_EQ(fill.rgb(), accent.rgb());
  EXPECT_NEAR(fill.alphaF(), 0.14, 0.005);
  EXPECT_EQ(highlight->property("radius").toDouble(), 26.0);
  EXPECT_EQ(highlight->width(), scene.composer->width());

  const QImage picture = scene.view.window()->grabWindow();
  const QPoint edge = scene.composer->mapToScene(QPointF(scene.composer->width() / 2, 1)).toPoint();
  EXPECT_EQ(picture.pixelColor(edge).rgb(), accent.rgb()) << "the border lies inside the edge";
  if (const char* folder = std::getenv("VORLA_UI_SNAPSHOT_DIR")) {
    platform::uitest::saveWindowPng(scene.view.window(), QString::fromUtf8(folder) + "/composer-drop-highlight.png");
  }

  // It fades out again, passing through the values between.
  std::vector<double> seen;
  QObject::connect(highlight, &QQuickItem::opacityChanged, highlight, [&] { seen.push_back(highlight->opacity()); });
  scene.composer->setIsFieldTargeted(false);
  ASSERT_TRUE(waitUntil([&] { return !highlight->isVisible(); }));
  EXPECT_EQ(highlight->opacity(), 0.0);
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](double value) { return value > 0 && value < 1; }));
}

// The open panel a person sees and clicks in (offscreen, Qt Quick's own): the dialog's view of the
// folder, on the scene's window; none while no panel shows.
QObject* shownPanel(Scene& scene) {
  QObject* panel = nullptr;
  for (QObject* object : scene.view.window()->findChildren<QObject*>(Qt::FindDirectChildrenOnly)) {
    if (QString::fromLatin1(object->metaObject()->className()).startsWith(QStringLiteral("FileDialog_")) &&
        object->property("visible").toBool()) {
      panel = object;
    }
  }
  return panel;
}

TEST(DropTargets, TheOpenPanelNeedsAWindowAndLoadsOnOne) {
  {
    // No window: nothing to put the sheet on.
    std::vector<std::string> toasts;
    presentAttachmentOpenPanel([](std::vector<fs::path>) {}, [&](const std::string& message) { toasts.push_back(message); });
    EXPECT_THAT(toasts, ::testing::ElementsAre("Couldn’t open the file picker."));
  }
  Scene scene;
  std::vector<std::string> toasts;
  presentAttachmentOpenPanel([](std::vector<fs::path>) {}, [&](const std::string& message) { toasts.push_back(message); });
  EXPECT_THAT(toasts, ::testing::IsEmpty());
  auto* session = scene.view.window()->findChild<QObject*>(QStringLiteral("attachmentOpenPanel"));
  ASSERT_NE(session, nullptr);
  auto* dialog = session->children().value(0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(waitUntil([&] { return dialog->property("visible").toBool(); }));
  EXPECT_EQ(dialog->property("fileMode").toInt(), 1);
  EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Add Files"));
  // It opens on every type the intake takes at once (images and the documents); each kind
  // alone follows, and every file last.
  const auto filters = dialog->property("nameFilters").toStringList();
  ASSERT_GE(filters.size(), 3);
  EXPECT_TRUE(filters.first().startsWith(QStringLiteral("All supported files ("))) << filters.first().toStdString();
  for (const char* glob : {"*.png", "*.jpg", "*.pdf", "*.txt", "*.md", "*.log", "*.py", "*.rtf"}) {
    EXPECT_TRUE(filters.first().contains(QLatin1String(glob))) << glob;
  }
  EXPECT_FALSE(filters.first().contains(QLatin1String("*.docx")));
  EXPECT_TRUE(filters.at(1).startsWith(QStringLiteral("Images (")));
  EXPECT_EQ(filters.last(), QStringLiteral("All files (*)"));
  const auto* selected = dialog->property("selectedNameFilter").value<QObject*>();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->property("index").toInt(), 0);
  EXPECT_TRUE(selected->property("name").toString().startsWith(QStringLiteral("All supported files")))
      << selected->property("name").toString().toStdString();
  // And so does the panel a person sees.
  QObject* panel = shownPanel(scene);
  ASSERT_NE(panel, nullptr);
  const auto* shown = panel->property("selectedNameFilter").value<QObject*>();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->property("name").toString().startsWith(QStringLiteral("All supported files")))
      << shown->property("name").toString().toStdString();
  QMetaObject::invokeMethod(dialog, "reject");
  EXPECT_TRUE(waitUntil([&] { return scene.view.window()->findChild<QObject*>(QStringLiteral("attachmentOpenPanel")) == nullptr; }));
}

// Files picked in the open panel take the dropped files' road: the same room, size limit and
// refusal toasts. Offscreen the dialog is Qt Quick's own panel: the test selects the file in it
// as a person's click would, then accepts.
TEST(DropTargets, FilesPickedInTheOpenPanelBecomePendingAttachmentsLikeDroppedOnes) {
  Scene scene;
  TemporaryHome home;
  const fs::path note = home.write("note.txt", "picked");
  const fs::path large = home.write("large.bin", "");
  fs::resize_file(large, 20'971'521);

  // Opens the panel, picks `file` and accepts; what the picked files became.
  const auto pick = [&](const fs::path& file, std::int64_t existing) {
    Events events;
    bool picked = false;
    presentAttachmentOpenPanel(
        [&](std::vector<fs::path> files) {
          picked = true;
          PendingAttachmentBuilder::readAttachments(files, existing, events.add(), events.toast());
        },
        events.toast());
    auto* session = scene.view.window()->findChild<QObject*>(QStringLiteral("attachmentOpenPanel"));
    EXPECT_NE(session, nullptr);
    if (session == nullptr) return events.lines();
    auto* dialog = session->children().value(0);
    EXPECT_TRUE(waitUntil([&] { return dialog->property("visible").toBool(); }));
    // The panel a person clicks in: the dialog's own view of the folder, on the window.
    QObject* panel = shownPanel(scene);
    EXPECT_NE(panel, nullptr);
    if (panel == nullptr) return events.lines();
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    panel->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
    EXPECT_TRUE(panel->setProperty("selectedFile", url));
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_TRUE(waitUntil([&] { return picked; }));
    return events.lines();
  };

  EXPECT_THAT(pick(note, 0), ::testing::ElementsAre("add:note.txt"));
  EXPECT_THAT(pick(note, 4), ::testing::ElementsAre("toast:You can attach up to 4 files to one message."));
  EXPECT_THAT(pick(large, 0), ::testing::ElementsAre("toast:That file is too large (max 20 MB)."));
}


// How readable the name in a row of the panel is: the strongest contrast between the row's
// background (at its right end, where nothing is written) and a pixel of its left third.
double rowContrast(const QImage& image, const QQuickItem* row) {
  const QRect rect = row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).toAlignedRect().intersected(image.rect());
  const QColor background = image.pixelColor(rect.right() - 2, rect.center().y());
  double best = 1;
  for (int y = rect.top() + 2; y < rect.bottom() - 1; ++y) {
    for (int x = rect.left(); x < rect.left() + rect.width() / 3; ++x) best = std::max(best, contrastRatio(background, image.pixelColor(x, y)));
  }
  return best;
}

// The attachment panel as "+" > Files… opens it over `window`: its dialog, shown, Qt Quick's own
// panel drawing it, the panel's list of files and the list's folder model.
struct OpenedPanel {
  QObject* dialog = nullptr;
  QObject* panel = nullptr;
  QQuickItem* list = nullptr;
  QObject* model = nullptr;
};
void openThePanel(QQuickWindow* window, OpenedPanel& opened) {
  presentAttachmentOpenPanel([](std::vector<fs::path>) {}, [](const std::string&) {});
  auto* session = window->findChild<QObject*>(QStringLiteral("attachmentOpenPanel"));
  ASSERT_NE(session, nullptr);
  opened.dialog = session->children().value(0);
  ASSERT_NE(opened.dialog, nullptr);
  ASSERT_TRUE(waitUntil([&] { return opened.dialog->property("visible").toBool(); }));
  opened.panel = FileDialogLook::shownPanel(opened.dialog);
  ASSERT_NE(opened.panel, nullptr);
  opened.list = qobject_cast<QQuickItem*>(opened.panel->findChild<QObject*>(QStringLiteral("fileDialogListView")));
  ASSERT_NE(opened.list, nullptr);
  opened.model = opened.list->property("model").value<QObject*>();
  ASSERT_NE(opened.model, nullptr);
}
// Cancels the panel's dialog; the panel goes.
// The file name of the panel's row holding the keyboard in `window` (or an item in it), else "(no row)".
std::string rowWithTheKeyboard(QQuickWindow* window) {
  for (QQuickItem* at = window->activeFocusItem(); at != nullptr; at = at->parentItem()) {
    if (at->inherits("QQuickFileDialogDelegate")) return at->property("fileName").toString().toStdString();
  }
  return std::string("(no row)");
}

// The rows of a list a reader was told focused, by their names, in turn; and all it was told, a line
// a move.
std::vector<std::string> toldRowNames(const platform::uitest::ScreenReader& reader) {
  std::vector<std::string> names;
  for (const auto& move : reader.focusMoves()) {
    if (move.focused.role == QAccessible::ListItem) names.push_back(move.focused.name.toStdString());
  }
  return names;
}
std::string toldLines(const platform::uitest::ScreenReader& reader) {
  std::string text;
  for (const auto& move : reader.focusMoves()) text += "\n  " + platform::uitest::describe(move);
  return text;
}

void closeThePanel(QQuickWindow* window, QObject* dialog) {
  QMetaObject::invokeMethod(dialog, "reject");
  EXPECT_TRUE(waitUntil([&] { return window->findChild<QObject*>(QStringLiteral("attachmentOpenPanel")) == nullptr; }));
}

// Qt Quick's own panel (drawn where the desktop offers no dialog), in the application's palette
// light and dark: it lists names in any letter case as the intake reads them, shows no row as
// chosen until one is (the Open button waits), and the chosen row reads clearly.
TEST(DropTargets, TheQuickPanelListsNamesInAnyCaseAndShowsARowChosenOnlyOnceItIsAndReadably) {
  for (const int scheme : {0, 1}) {
    SCOPED_TRACE(scheme == 0 ? "light" : "dark");
    QmlView view;
    ASSERT_TRUE(view.loadText("import QtQuick\nRectangle { width: 900; height: 700; color: \"white\" }"))
        << view.errors().toStdString();
    ControlColors colors(view.window());
    colors.setScheme(scheme);
    TemporaryHome folder;
    const fs::path first = folder.write("a.txt", "text");
    folder.write("REPORT.PDF", "%PDF-1.4");
    folder.write("Photo.JPG", encoded(gradient(4, 4), "jpeg"));
    folder.write("letter.docx", "PK");
    fs::create_directories(folder.path() / "sub");
    // Hidden entries, which the panel never lists, not even for a moment.
    folder.write(".hidden-notes.txt", "private");
    fs::create_directories(folder.path() / ".cache");
    PendingAttachmentBuilder::rememberPickedFolder({first});
    OpenedPanel opened;
    ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
    auto [dialog, panel, list, model] = opened;
    auto* rows = qobject_cast<QAbstractItemModel*>(model);
    ASSERT_NE(rows, nullptr);
    // Every name the list has held, checked as each listing arrives.
    QStringList hiddenShown;
    const auto lookForHidden = [&] {
      for (int i = 0; i < rows->rowCount(); ++i) {
        QVariant name;
        QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QVariant, name), Q_ARG(int, i), Q_ARG(QString, QStringLiteral("fileName")));
        if (name.toString().startsWith(QLatin1Char('.')) && !hiddenShown.contains(name.toString())) hiddenShown.append(name.toString());
      }
    };
    lookForHidden();
    QObject watching;  // the connections end with this row
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, &watching, lookForHidden);
    QObject::connect(rows, &QAbstractItemModel::modelReset, &watching, lookForHidden);
    QObject::connect(rows, &QAbstractItemModel::dataChanged, &watching, lookForHidden);
    const auto names = [&] {
      QStringList shown;
      for (int i = 0; i < list->property("count").toInt(); ++i) {
        QVariant name;
        QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QVariant, name), Q_ARG(int, i), Q_ARG(QString, QStringLiteral("fileName")));
        shown.append(name.toString());
      }
      shown.sort(Qt::CaseInsensitive);
      return shown;
    };
    // The folder is listed off the main thread, its filters applied as the listing goes on: the
    // names shown once the listing is done.
    const QMetaObject* type = model->metaObject();
    const int ready = type->enumerator(type->indexOfEnumerator("Status")).keyToValue("Ready");
    const QStringList expected{"a.txt", "Photo.JPG", "REPORT.PDF", "sub"};
    EXPECT_TRUE(waitUntil([&] { return model->property("status").toInt() == ready && names() == expected; },
                          std::chrono::seconds(20)))
        << names().join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(hiddenShown, QStringList()) << "hidden entries were listed";
    EXPECT_EQ(list->property("currentIndex").toInt(), -1) << "a row looks chosen before any is";
    EXPECT_TRUE(panel->property("selectedFile").toUrl().isEmpty());

    // The keyboard chooses the first row (Home, from wherever on the list the keyboard rests): it
    // is drawn chosen, and clearly.
    list->forceActiveFocus();
    QTest::keyClick(view.window(), Qt::Key_Home);
    ASSERT_TRUE(waitUntil([&] { return list->property("currentIndex").toInt() == 0; }));
    platform::uitest::nextMainTurns();
    EXPECT_EQ(list->property("currentIndex").toInt(), 0);
    EXPECT_FALSE(panel->property("selectedFile").toUrl().isEmpty());
    auto* row = findItem(list, "fileDialogDelegate0");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->property("highlighted").toBool());
    const QImage image = view.window()->grabWindow();
    EXPECT_GE(rowContrast(image, row), 4.5);
    if (const char* snapshots = std::getenv("VORLA_UI_SNAPSHOT_DIR")) {
      image.save(QString::fromUtf8(snapshots) + (scheme == 0 ? "/open-panel-light.png" : "/open-panel-dark.png"));
    }

    // Into a folder and back up: the row drawn chosen is always the chosen file's, or none.
    const auto drawnIsChosen = [&] {
      const int current = list->property("currentIndex").toInt();
      const QUrl chosen = panel->property("selectedFile").toUrl();
      if (current < 0) {
        int row = -1;
        QMetaObject::invokeMethod(model, "indexOf", Q_RETURN_ARG(int, row), Q_ARG(QUrl, chosen));
        return chosen.isEmpty() || row < 0;
      }
      QVariant url;
      QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QVariant, url), Q_ARG(int, current), Q_ARG(QString, QStringLiteral("fileUrl")));
      return url.toUrl() == chosen;
    };
    for (const fs::path& into : {folder.path() / "sub", folder.path(), folder.path().parent_path()}) {
      panel->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString(into.string())));
      // The folder is listed off the main thread: the row drawn chosen follows each step of the
      // listing, and is the chosen file's (or none) once the listing is done.
      const QUrl shown = QUrl::fromLocalFile(QString::fromStdString(into.string()));
      ASSERT_TRUE(waitUntil([&] {
        return model->property("folder").toUrl() == shown && model->property("status").toInt() == ready &&
               (list->property("count").toInt() > 0 || into == folder.path() / "sub");
      })) << into;
      EXPECT_TRUE(waitUntil(drawnIsChosen)) << into;
    }
    closeThePanel(view.window(), dialog);
  }
}

// What a reader meets in Qt Quick's own panel: as it opens, and as a folder is listed anew (a
// folder opened, the folder above by its button), the keyboard rests on a row, heard by its
// file's name (Qt left it on the list itself, where a reader heard nothing until Tab), the
// choice left as it was; and every control of the panel that Tab reaches has a name (the button
// that goes up a folder was an unnamed push button, the field a path is typed in a nameless text
// field).
TEST(DropTargets, TheQuickPanelGivesTheKeyboardToARowAndEveryControlAName) {
  QmlView view;
  ASSERT_TRUE(view.loadText("import QtQuick\nRectangle { width: 900; height: 700; color: \"white\" }"))
      << view.errors().toStdString();
  TemporaryHome folder;
  const fs::path first = folder.write("a.txt", "text");
  folder.write("REPORT.PDF", "%PDF-1.4");
  fs::create_directories(folder.path() / "sub");
  folder.write("sub/Inner.TXT", "text");
  PendingAttachmentBuilder::rememberPickedFolder({first});
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  // The name a reader is told (a control's Accessible name, else its text): read off the items,
  // with no screen reader listening (Qt's picker rows leak while one listens).
  const auto nameOf = [](QQuickItem* item) {
    if (item == nullptr) return std::string("(nothing)");
    for (QObject* child : item->children()) {
      if (child->inherits("QQuickAccessibleAttached") && !child->property("name").toString().isEmpty())
        return child->property("name").toString().toStdString();
    }
    // A text field's text is what it holds, not its name.
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) return std::string();
    const QVariant text = item->property("text");
    return (text.isValid() ? text : item->property("displayText")).toString().toStdString();
  };
  // Every control Tab reaches in the panel is named.
  const auto everyControlNamed = [&] {
    for (QQuickItem* control : panel->findChildren<QQuickItem*>()) {
      bool shownWhole = control->isVisible() && control->isEnabled() && control->activeFocusOnTab();
      for (QQuickItem* at = control; shownWhole && at != nullptr; at = at->parentItem()) shownWhole = at->opacity() > 0;
      if (!shownWhole) continue;
      EXPECT_NE(nameOf(control), "") << "an unnamed " << control->metaObject()->className() << " "
                                     << control->objectName().toStdString();
    }
  };
  // The chosen file's row in the folder shown (going up chooses the folder left), else the first.
  const auto landingName = [&] {
    int row = -1;
    QMetaObject::invokeMethod(model, "indexOf", Q_RETURN_ARG(int, row), Q_ARG(QUrl, panel->property("selectedFile").toUrl()));
    QVariant name;
    QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QVariant, name), Q_ARG(int, std::max(row, 0)),
                              Q_ARG(QString, QStringLiteral("fileName")));
    return name.toString().toStdString();
  };
  QQuickItem* up = nullptr;
  for (QObject* bar : panel->findChildren<QObject*>()) {
    if (bar->inherits("QQuickFolderBreadcrumbBar")) up = bar->property("upButton").value<QQuickItem*>();
  }
  ASSERT_NE(up, nullptr);
  struct Step {
    const char* name;
    std::function<void()> act;
    fs::path listed;
    bool nothingChosen;  // else the folder left, as going up chooses it
  };
  for (const Step& step : {
           Step{"as it opens", [] {}, folder.path(), true},
           Step{"a folder opened",
                [&] { panel->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString((folder.path() / "sub").string()))); },
                folder.path() / "sub", true},
           Step{"the folder above by its button", [&] { QMetaObject::invokeMethod(up, "clicked"); }, folder.path(), false},
       }) {
    SCOPED_TRACE(step.name);
    step.act();
    const QUrl shown = QUrl::fromLocalFile(QString::fromStdString(step.listed.string()));
    ASSERT_TRUE(waitUntil([&] { return model->property("folder").toUrl() == shown && list->property("count").toInt() > 0; }));
    QQuickItem* focus = nullptr;
    EXPECT_TRUE(waitUntil([&] {
      focus = view.window()->activeFocusItem();
      return focus != nullptr && focus->inherits("QQuickFileDialogDelegate") && nameOf(focus) == landingName();
    })) << "the keyboard is on " << (focus != nullptr ? focus->metaObject()->className() : "nothing") << " \""
        << nameOf(focus) << "\", not on the row of " << landingName();
    if (step.nothingChosen) {
      EXPECT_EQ(list->property("currentIndex").toInt(), -1) << "a row was chosen by the keyboard's landing";
      EXPECT_TRUE(panel->property("selectedFile").toUrl().isEmpty());
    }
    everyControlNamed();
  }
  // The field a path is typed in (Ctrl+L), which stands in the path bar's place, is named as the
  // bar is (a reader heard a nameless text field).
  QTest::keyClick(view.window(), Qt::Key_L, Qt::ControlModifier);
  QQuickItem* field = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    field = view.window()->activeFocusItem();
    return field != nullptr && field->inherits("QQuickTextInput");
  })) << "Ctrl+L gave no field the keyboard";
  EXPECT_EQ(nameOf(field), "Folder path");
  everyControlNamed();
  closeThePanel(view.window(), dialog);
}

// The keys of a file chooser in Qt Quick's own panel: Return (or the keypad's Enter) on a folder's
// row opens the folder, as a double click does (the window's keys pressed the row as Space does,
// which only chose it), and Alt+Up goes to the folder above; either way the keyboard rests on a
// row of the folder listed, in the list named by that folder.
struct ChooserKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  const char* from;     // the folder the panel opens in, under the home folder ("" for itself)
  const char* on;       // the row that holds the keyboard as the key is pressed
  const char* listed;   // the folder listed after it ("" for the home folder)
  const char* landing;  // the row the keyboard rests on there
};

// A window whose keyboard is followed as the application's is: its ring drawn, Return on a button
// the keyboard reached pressing it.
constexpr const char* kKeyedWindow =
    "import QtQuick\nimport Vorla.DesignKit\nRectangle { id: root; width: 900; height: 700; color: \"white\"\n"
    "  MacKeyboardFocusTracker { window: root.Window.window }\n}";

// The home folder's a.txt and its folder "sub" holding Inner.TXT; the path of Inner.TXT.
fs::path aFileAndAFolderOfOne(TemporaryHome& folder) {
  folder.write("a.txt", "text");
  fs::create_directories(folder.path() / "sub");
  return folder.write("sub/Inner.TXT", "text");
}

class QuickPanelKeysTest : public ::testing::TestWithParam<ChooserKey> {};

TEST_P(QuickPanelKeysTest, OpenTheFolderAndLeaveTheKeyboardOnItsRow) {
  const ChooserKey& row = GetParam();
  QmlView view;
  ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
  TemporaryHome folder;
  const fs::path inner = aFileAndAFolderOfOne(folder);
  PendingAttachmentBuilder::rememberPickedFolder({std::string(row.from).empty() ? folder.path() / "a.txt" : inner});
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  const auto nameOf = [](QQuickItem* item) {
    if (item == nullptr) return std::string("(nothing)");
    for (QObject* child : item->children()) {
      if (child->inherits("QQuickAccessibleAttached") && !child->property("name").toString().isEmpty())
        return child->property("name").toString().toStdString();
    }
    return item->property("text").toString().toStdString();
  };
  const auto focusName = [&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    return focus != nullptr && focus->inherits("QQuickFileDialogDelegate") ? nameOf(focus) : std::string("(no row)");
  };
  const fs::path from = std::string(row.from).empty() ? folder.path() : folder.path() / row.from;
  ASSERT_TRUE(waitUntil([&] {
    return model->property("folder").toUrl() == QUrl::fromLocalFile(QString::fromStdString(from.string())) &&
           list->property("count").toInt() > 0 && view.window()->activeFocusItem() != nullptr &&
           view.window()->activeFocusItem()->inherits("QQuickFileDialogDelegate");
  })) << "the keyboard is on no row of " << from;
  int index = -1;
  QMetaObject::invokeMethod(model, "indexOf", Q_RETURN_ARG(int, index),
                            Q_ARG(QUrl, QUrl::fromLocalFile(QString::fromStdString((from / row.on).string()))));
  QQuickItem* on = nullptr;
  QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, on), Q_ARG(int, index));
  ASSERT_NE(on, nullptr) << "no row " << row.on;
  on->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_EQ(focusName(), row.on);

  QTest::keyClick(view.window(), row.key, row.modifiers);
  const fs::path listed = std::string(row.listed).empty() ? folder.path() : folder.path() / row.listed;
  EXPECT_TRUE(waitUntil([&] {
    return panel->property("currentFolder").toUrl() == QUrl::fromLocalFile(QString::fromStdString(listed.string()));
  })) << "the panel shows " << panel->property("currentFolder").toUrl().toString().toStdString();
  EXPECT_TRUE(waitUntil([&] { return focusName() == row.landing; })) << "the keyboard is on " << focusName();
  EXPECT_EQ(nameOf(list), listed.filename().string());
  EXPECT_TRUE(dialog->property("visible").toBool()) << "the key closed the panel";
  closeThePanel(view.window(), dialog);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QuickPanelKeysTest,
    ::testing::Values(ChooserKey{"ReturnOnAFolder", Qt::Key_Return, Qt::NoModifier, "", "sub", "sub", "Inner.TXT"},
                      ChooserKey{"EnterOnAFolder", Qt::Key_Enter, Qt::KeypadModifier, "", "sub", "sub", "Inner.TXT"},
                      ChooserKey{"AltUpToTheFolderAbove", Qt::Key_Up, Qt::AltModifier, "sub", "Inner.TXT", "", "sub"},
                      ChooserKey{"BackspaceToTheFolderAbove", Qt::Key_Backspace, Qt::NoModifier, "sub", "Inner.TXT", "", "sub"}),
    [](const ::testing::TestParamInfo<ChooserKey>& info) { return std::string(info.param.name); });

// Backspace away from the list of files goes to the folder above as well, as the panel's "Parent
// folder" button and Alt+Up do, wherever the keyboard is but in a text field: on the Filter box
// and on Cancel (it did nothing); the keyboard then rests on the row of the folder left, in the
// list named by the folder above, the filter's choice as it was (which Alt+Up keeps too). In the
// path typed (Ctrl+L) Backspace edits the path and the folder stays.
enum class KeysOn { FilterBox, Cancel, PathField };
struct PanelUpKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  KeysOn on;
  bool goesUp;
};

class QuickPanelUpKeysTest : public ::testing::TestWithParam<PanelUpKey> {};

TEST_P(QuickPanelUpKeysTest, GoToTheFolderAboveButInATextField) {
  const PanelUpKey& row = GetParam();
  QmlView view;
  ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
  TemporaryHome folder;
  const fs::path inner = aFileAndAFolderOfOne(folder);
  PendingAttachmentBuilder::rememberPickedFolder({inner});
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  const QUrl sub = QUrl::fromLocalFile(QString::fromStdString((folder.path() / "sub").string()));
  const QUrl above = QUrl::fromLocalFile(QString::fromStdString(folder.path().string()));
  const auto rowName = [&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    return focus != nullptr && focus->inherits("QQuickFileDialogDelegate") ? focus->property("text").toString().toStdString()
                                                                            : std::string("(no row)");
  };
  // Where the keyboard is, and what the list shows, for a failure.
  const auto keyboard = [&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    std::string where = focus == nullptr ? std::string("no item")
                                         : std::string(focus->metaObject()->className()) + " \"" + focus->objectName().toStdString() +
                                               "\" (" + rowName() + ")";
    const QMetaEnum status = model->metaObject()->enumerator(model->metaObject()->indexOfEnumerator("Status"));
    return where + "; the list's current row " + std::to_string(list->property("currentIndex").toInt()) + " of " +
           std::to_string(list->property("count").toInt()) + "; its model's folder " +
           model->property("folder").toUrl().toLocalFile().toStdString() + ", " +
           status.valueToKey(model->property("status").toInt()) + "; the panel's folder " +
           panel->property("currentFolder").toUrl().toLocalFile().toStdString() + ", its chosen file " +
           panel->property("selectedFile").toUrl().toLocalFile().toStdString();
  };
  ASSERT_TRUE(waitUntil([&] { return model->property("folder").toUrl() == sub && rowName() == "Inner.TXT"; }))
      << "the keyboard is on " << keyboard();
  QQuickItem* target = nullptr;
  for (QQuickItem* item : panel->findChildren<QQuickItem*>()) {
    if (!item->isVisible()) continue;
    if (row.on == KeysOn::FilterBox && item->inherits("QQuickComboBox")) target = item;
    if (row.on == KeysOn::Cancel && item->inherits("QQuickAbstractButton") && item->property("text").toString() == "Cancel")
      target = item;
  }
  if (row.on == KeysOn::PathField) {
    QTest::keyClick(view.window(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] {
      QQuickItem* focus = view.window()->activeFocusItem();
      return focus != nullptr && focus->inherits("QQuickTextInput") && focus->isVisible();
    })) << "Ctrl+L opened no path field";
    target = view.window()->activeFocusItem();
  } else {
    ASSERT_NE(target, nullptr);
    target->forceActiveFocus(Qt::TabFocusReason);
  }
  ASSERT_TRUE(waitUntil([&] { return target->hasActiveFocus(); }));
  const auto choice = [&] { return panel->property("selectedNameFilter").value<QObject*>()->property("index").toInt(); };
  if (row.on == KeysOn::FilterBox) {
    // A choice with one before it, which Up would take.
    QTest::keyClick(view.window(), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return choice() == 1; })) << "the choice is " << choice();
  }
  const int chosen = choice();
  const QString typed = target->property("text").toString();

  QTest::keyClick(view.window(), row.key, row.modifiers);
  if (row.goesUp) {
    EXPECT_TRUE(waitUntil([&] { return panel->property("currentFolder").toUrl() == above; }))
        << "the panel shows " << panel->property("currentFolder").toUrl().toString().toStdString();
    EXPECT_TRUE(waitUntil([&] { return rowName() == "sub"; })) << "the keyboard is on " << keyboard();
    EXPECT_EQ(QQmlProperty(list, QStringLiteral("Accessible.name"), qmlContext(list)).read().toString().toStdString(),
              folder.path().filename().string());
  } else {
    for (int turn = 0; turn < 10; ++turn) platform::uitest::nextMainTurns();
    EXPECT_EQ(panel->property("currentFolder").toUrl(), sub);
    EXPECT_TRUE(target->hasActiveFocus());
    // What Backspace takes of the path: its last letter, or the whole of it while it is selected.
    const QString left = target->property("text").toString();
    EXPECT_TRUE(left.size() < typed.size() && typed.startsWith(left)) << "the path was not edited: " << left.toStdString();
  }
  EXPECT_EQ(choice(), chosen) << "the key changed the filter";
  EXPECT_TRUE(dialog->property("visible").toBool()) << "the key closed the panel";
  closeThePanel(view.window(), dialog);
}

INSTANTIATE_TEST_SUITE_P(Keys, QuickPanelUpKeysTest,
                         ::testing::Values(PanelUpKey{"BackspaceOnTheFilterBox", Qt::Key_Backspace, Qt::NoModifier, KeysOn::FilterBox, true},
                                           PanelUpKey{"AltUpOnTheFilterBox", Qt::Key_Up, Qt::AltModifier, KeysOn::FilterBox, true},
                                           PanelUpKey{"BackspaceOnCancel", Qt::Key_Backspace, Qt::NoModifier, KeysOn::Cancel, true},
                                           PanelUpKey{"AltUpOnCancel", Qt::Key_Up, Qt::AltModifier, KeysOn::Cancel, true},
                                           PanelUpKey{"BackspaceInThePathField", Qt::Key_Backspace, Qt::NoModifier, KeysOn::PathField, false}),
                         [](const ::testing::TestParamInfo<PanelUpKey>& info) { return std::string(info.param.name); });

// Up a folder from the Filter box, then back to the Filter box by Tab, and up again by Backspace:
// the keyboard rests on the row of the folder left ("tree"), told once, and no row of the listing
// left ("beta", "leaf") is told before it (Qt gave the keyboard a moment to a row of the folder
// left as it went up, which a reader heard first).
struct PanelUpAgain {
  const char* name;
  Qt::Key firstKey;
  Qt::KeyboardModifiers firstModifiers;
};

class QuickPanelUpAgainTest : public ::testing::TestWithParam<PanelUpAgain> {};

TEST_P(QuickPanelUpAgainTest, OnlyTheFolderLeftIsTold) {
  const PanelUpAgain& row = GetParam();
  QmlView view;
  ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
  TemporaryHome folder;
  folder.write("alpha.txt", "text");
  fs::create_directories(folder.path() / "tree" / "beta");
  fs::create_directories(folder.path() / "tree" / "leaf");
  folder.write("tree/gamma.txt", "text");
  const fs::path inner = folder.write("tree/leaf/inner.txt", "text");
  PendingAttachmentBuilder::rememberPickedFolder({inner});
  platform::uitest::ScreenReader reader;
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  const auto rowName = [&] { return rowWithTheKeyboard(view.window()); };
  const auto toldRows = [&] { return toldRowNames(reader); };
  const auto told = [&] { return toldLines(reader); };
  ASSERT_TRUE(waitUntil([&] { return rowName() == "inner.txt"; })) << "the keyboard is on " << rowName();
  QQuickItem* box = nullptr;
  for (QQuickItem* item : panel->findChildren<QQuickItem*>()) {
    if (item->isVisible() && item->inherits("QQuickComboBox")) box = item;
  }
  ASSERT_NE(box, nullptr);
  box->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return box->hasActiveFocus(); }));
  QTest::keyClick(view.window(), row.firstKey, row.firstModifiers);
  ASSERT_TRUE(waitUntil([&] { return rowName() == "leaf"; })) << "the keyboard is on " << rowName();
  QTest::keyClick(view.window(), Qt::Key_Tab);
  ASSERT_TRUE(waitUntil([&] { return box->hasActiveFocus(); })) << "Tab went on to " << rowName();
  for (int turn = 0; turn < 6; ++turn) platform::uitest::nextMainTurns();
  reader.clear();

  QTest::keyClick(view.window(), Qt::Key_Backspace);
  const QUrl above = QUrl::fromLocalFile(QString::fromStdString(folder.path().string()));
  EXPECT_TRUE(waitUntil([&] { return panel->property("currentFolder").toUrl() == above; }));
  EXPECT_TRUE(waitUntil([&] { return rowName() == "tree"; })) << "the keyboard is on " << rowName();
  EXPECT_TRUE(waitUntil([&] { return !toldRows().empty(); })) << "nothing told";
  for (int turn = 0; turn < 20; ++turn) platform::uitest::nextMainTurns();
  EXPECT_EQ(toldRows(), std::vector<std::string>{"tree"}) << "told:" << told();
  closeThePanel(view.window(), dialog);
}

INSTANTIATE_TEST_SUITE_P(Keys, QuickPanelUpAgainTest,
                         ::testing::Values(PanelUpAgain{"AltUpThenBackspace", Qt::Key_Up, Qt::AltModifier},
                                           PanelUpAgain{"BackspaceThenBackspace", Qt::Key_Backspace, Qt::NoModifier}),
                         [](const ::testing::TestParamInfo<PanelUpAgain>& info) { return std::string(info.param.name); });

// A window whose keyboard is followed (its ring drawn), and the file panel opened on a folder of
// three files: a.txt, b.txt and c.txt.
void openThePanelOnThreeFiles(QmlView& view, TemporaryHome& folder, OpenedPanel& opened) {
  ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
  const fs::path first = folder.write("a.txt", "text");
  folder.write("b.txt", "text");
  folder.write("c.txt", "text");
  PendingAttachmentBuilder::rememberPickedFolder({first});
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
}

// Tab and Shift+Tab in Qt Quick's own panel: its list of files is one stop of the window's loop,
// as every list here is, its rows walked by the arrows, and the stop stands where the list is
// shown, between the folder's path and the Filter box: from any row Tab goes to the Filter box and
// Shift+Tab to the path's last button (Tab walked every row, one stop each; then the list came
// after Cancel), Shift+Tab from the Filter box comes to the list, and the opposite key comes back
// to where the keyboard was.
enum class PanelStop { FilterBox, PathEnd, List };
struct PanelTabKey {
  const char* name;
  const char* on;     // the row that holds the keyboard as the key is pressed; empty: the Filter box
  bool forward;       // Tab, else Shift+Tab
  PanelStop reaches;  // where the key takes the keyboard
};

class QuickPanelTabTest : public ::testing::TestWithParam<PanelTabKey> {};

TEST_P(QuickPanelTabTest, TheListIsOneStopBetweenThePathAndTheFilterBox) {
  const PanelTabKey& row = GetParam();
  QmlView view;
  TemporaryHome folder;
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanelOnThreeFiles(view, folder, opened));
  auto [dialog, panel, list, model] = opened;
  const auto heldBy = [](const QQuickItem* item, const char* type) {
    for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
      if (at->inherits(type)) return true;
    }
    return false;
  };
  // Where the keyboard is, as a person sees it.
  const auto where = [&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    if (focus == nullptr) return std::string("(nothing)");
    const std::string text = focus->property("text").toString().toStdString();
    if (focus->inherits("QQuickFileDialogDelegate")) return "the row \"" + text + "\"";
    if (focus == list || list->isAncestorOf(focus)) return std::string("the list");
    if (heldBy(focus, "QQuickComboBox")) return std::string("the Filter box");
    if (heldBy(focus, "QQuickFolderBreadcrumbBar")) return "the path's \"" + text + "\"";
    return std::string(focus->metaObject()->className()) + " \"" + text + "\"";
  };
  const auto onARow = [&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    return focus != nullptr && focus->inherits("QQuickFileDialogDelegate");
  };
  ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 3 && onARow(); })) << "the keyboard is on " << where();
  const std::string from = std::string(row.on).empty() ? std::string("the Filter box") : "the row \"" + std::string(row.on) + "\"";
  if (std::string(row.on).empty()) {
    QQuickItem* filter = nullptr;
    for (auto* item : panel->findChildren<QQuickItem*>()) {
      if (item->inherits("QQuickComboBox") && item->isVisible()) filter = item;
    }
    ASSERT_NE(filter, nullptr) << "no Filter box";
    filter->forceActiveFocus(Qt::TabFocusReason);
  } else {
    int index = -1;
    QMetaObject::invokeMethod(model, "indexOf", Q_RETURN_ARG(int, index),
                              Q_ARG(QUrl, QUrl::fromLocalFile(QString::fromStdString((folder.path() / row.on).string()))));
    QQuickItem* on = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, on), Q_ARG(int, index));
    ASSERT_NE(on, nullptr) << "no row " << row.on;
    on->forceActiveFocus(row.forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  }
  ASSERT_EQ(where(), from);

  QTest::keyClick(view.window(), Qt::Key_Tab, row.forward ? Qt::NoModifier : Qt::ShiftModifier);
  const auto reached = [&] {
    switch (row.reaches) {
      case PanelStop::FilterBox: return where() == "the Filter box";
      case PanelStop::PathEnd: return where() == "the path's \"" + folder.path().filename().string() + "\"";
      case PanelStop::List: return where().rfind("the row ", 0) == 0;
    }
    return false;
  };
  EXPECT_TRUE(waitUntil(reached)) << "the key went to " << where();
  QTest::keyClick(view.window(), Qt::Key_Tab, row.forward ? Qt::ShiftModifier : Qt::NoModifier);
  EXPECT_TRUE(waitUntil([&] { return where() == from; })) << "the key back went to " << where() << ", not to " << from;
  closeThePanel(view.window(), dialog);
}

INSTANTIATE_TEST_SUITE_P(Keys, QuickPanelTabTest,
                         ::testing::Values(PanelTabKey{"TabFromTheFirstRow", "a.txt", true, PanelStop::FilterBox},
                                           PanelTabKey{"TabFromAMiddleRow", "b.txt", true, PanelStop::FilterBox},
                                           PanelTabKey{"TabFromTheLastRow", "c.txt", true, PanelStop::FilterBox},
                                           PanelTabKey{"ShiftTabFromTheLastRow", "c.txt", false, PanelStop::PathEnd},
                                           PanelTabKey{"ShiftTabFromAMiddleRow", "b.txt", false, PanelStop::PathEnd},
                                           PanelTabKey{"ShiftTabFromTheFirstRow", "a.txt", false, PanelStop::PathEnd},
                                           PanelTabKey{"ShiftTabFromTheFilterBox", "", false, PanelStop::List}),
                         [](const ::testing::TestParamInfo<PanelTabKey>& info) { return std::string(info.param.name); });

// Home and End in Qt Quick's own panel's list of files go to its first and last row, the choice
// with them, as the arrows go to the next (they did nothing); and with nothing chosen yet (the
// panel just opened, the keyboard on a row but no row current) the arrows go on from the row that
// holds the keyboard (the first Down went from no row to the first, where the keyboard already was).
// Page Down and Page Up (they did nothing) go by a page of the rows the view shows whole: from a
// row inside the page to its last (first) row shown, from that row a page further, and at the
// list's ends they stop; in a folder of fewer rows than a page, to its last (first) row. However
// the keyboard moves, its row stays whole in view and a reader is told of it once, of nothing
// where it stays.
// A row of a long folder stands a number of pages (of the rows shown whole as the panel opens)
// from its first or last row.
enum class FromThe { Top, End };
struct ListRow {
  ListRow(const char* name) : name(name) {}  // NOLINT(google-explicit-constructor): a row by its name
  ListRow(FromThe from, int pages, int plus) : from(from), pages(pages), plus(plus) {}
  const char* name = nullptr;
  FromThe from = FromThe::Top;
  int pages = 0;
  int plus = 0;
};
struct PanelEndKey {
  const char* name;
  ListRow on;  // the row that holds the keyboard as the key is pressed
  Qt::Key key;
  ListRow landing;
  int presses = 1;   // the key pressed that often, the landing after the last
  int longRows = 0;  // a long folder of rows r00.txt, r01.txt, …; else a.txt, b.txt and c.txt
  bool filterHidesEveryOther = false;  // a file the Filter hides (.docx) after each row
};

class QuickPanelEndKeysTest : public ::testing::TestWithParam<PanelEndKey> {};

TEST_P(QuickPanelEndKeysTest, GoFromTheRowThatHoldsTheKeyboard) {
  const PanelEndKey& row = GetParam();
  QmlView view;
  TemporaryHome folder;
  OpenedPanel opened;
  if (row.longRows == 0) {
    ASSERT_NO_FATAL_FAILURE(openThePanelOnThreeFiles(view, folder, opened));
  } else {
    ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
    const auto name = [](int i, const char* suffix) { return std::string(i < 10 ? "r0" : "r") + std::to_string(i) + suffix; };
    for (int i = 0; i < row.longRows; ++i) {
      folder.write(name(i, ".txt"), "text");
      if (row.filterHidesEveryOther) folder.write(name(i, "-notes.docx"), "text");
    }
    PendingAttachmentBuilder::rememberPickedFolder({folder.path() / "r00.txt"});
    ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  }
  auto [dialog, panel, list, model] = opened;
  const int rows = row.longRows == 0 ? 3 : row.longRows;
  platform::uitest::ScreenReader reader;
  const auto rowName = [&] { return rowWithTheKeyboard(view.window()); };
  ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == rows && rowName() != "(no row)"; }));
  const auto rowAt = [&](int index) {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
  };
  const auto shownWhole = [&](QQuickItem* item) {
    const QRectF frame = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
    return frame.top() >= -0.5 && frame.bottom() <= list->height() + 0.5;
  };
  // A page: the rows shown whole as the panel opens.
  int page = 0;
  for (int index = 0; index < rows; ++index) page += rowAt(index) != nullptr && shownWhole(rowAt(index)) ? 1 : 0;
  ASSERT_GT(page, 0);
  if (row.longRows > 0) ASSERT_GT(rows, 3 * page) << "the folder is no longer than three pages";
  const auto indexOf = [&](const ListRow& at) {
    if (at.name != nullptr) {
      int index = -1;
      QMetaObject::invokeMethod(model, "indexOf", Q_RETURN_ARG(int, index),
                                Q_ARG(QUrl, QUrl::fromLocalFile(QString::fromStdString((folder.path() / at.name).string()))));
      return index;
    }
    return (at.from == FromThe::Top ? 0 : rows - 1) + at.pages * page + at.plus;
  };
  const auto nameAt = [&](int index) {
    QVariant name;
    QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QVariant, name), Q_ARG(int, index), Q_ARG(QString, QStringLiteral("fileName")));
    return name.toString().toStdString();
  };
  const int from = indexOf(row.on);
  ASSERT_GE(from, 0) << "no row " << (row.on.name != nullptr ? row.on.name : "");
  if (row.on.name != nullptr) {
    QQuickItem* on = rowAt(from);
    ASSERT_NE(on, nullptr) << "no row " << row.on.name;
    on->forceActiveFocus(Qt::TabFocusReason);
  } else {
    // Reached by the keys a person would press: Home or End, then the arrows.
    QTest::keyClick(view.window(), row.on.from == FromThe::Top ? Qt::Key_Home : Qt::Key_End);
    const int start = row.on.from == FromThe::Top ? 0 : rows - 1;
    for (int i = start; i != from; i += from > start ? 1 : -1) QTest::keyClick(view.window(), from > start ? Qt::Key_Down : Qt::Key_Up);
  }
  ASSERT_TRUE(waitUntil([&] { return rowName() == nameAt(from); })) << "the keyboard is on " << rowName();
  for (int turn = 0; turn < 6; ++turn) platform::uitest::nextMainTurns();
  const auto inView = [&]() -> std::string {
    QQuickItem* focus = view.window()->activeFocusItem();
    if (focus == nullptr) return "no row has the keyboard";
    if (shownWhole(focus)) return "";
    const QRectF frame = focus->mapRectToItem(list, QRectF(0, 0, focus->width(), focus->height()));
    return "the row at " + std::to_string(int(frame.top())) + "–" + std::to_string(int(frame.bottom())) + " of a view 0–" +
           std::to_string(int(list->height()));
  };

  const int landing = indexOf(row.landing);
  ASSERT_GE(landing, 0);
  ASSERT_LT(landing, rows);
  for (int press = 1; press <= row.presses; ++press) {
    SCOPED_TRACE("press " + std::to_string(press) + " of a page of " + std::to_string(page) + " rows");
    const std::string before = rowName();
    reader.clear();
    QTest::keyClick(view.window(), row.key);
    if (press == row.presses) {
      EXPECT_TRUE(waitUntil([&] { return rowName() == nameAt(landing); })) << "the keyboard is on " << rowName();
    }
    for (int turn = 0; turn < 6; ++turn) platform::uitest::nextMainTurns();
    EXPECT_EQ(inView(), "");
    const std::vector<std::string> told = rowName() == before ? std::vector<std::string>{} : std::vector<std::string>{rowName()};
    if (!told.empty()) EXPECT_TRUE(waitUntil([&] { return !toldRowNames(reader).empty(); })) << "the row was not told";
    for (int turn = 0; turn < 6; ++turn) platform::uitest::nextMainTurns();
    EXPECT_EQ(toldRowNames(reader), told) << "told:" << toldLines(reader);
  }
  const QUrl landed = QUrl::fromLocalFile(QString::fromStdString((folder.path() / nameAt(landing)).string()));
  EXPECT_TRUE(waitUntil([&] { return panel->property("selectedFile").toUrl() == landed; }))
      << "the choice is " << panel->property("selectedFile").toUrl().toString().toStdString();
  EXPECT_TRUE(dialog->property("visible").toBool()) << "the key closed the panel";
  closeThePanel(view.window(), dialog);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QuickPanelEndKeysTest,
    ::testing::Values(PanelEndKey{"HomeFromTheLastRow", "c.txt", Qt::Key_Home, "a.txt"},
                      PanelEndKey{"EndFromTheFirstRow", "a.txt", Qt::Key_End, "c.txt"},
                      PanelEndKey{"EndFromAMiddleRow", "b.txt", Qt::Key_End, "c.txt"},
                      PanelEndKey{"DownFromTheFirstRowNothingChosen", "a.txt", Qt::Key_Down, "b.txt"},
                      PanelEndKey{"UpFromTheLastRowNothingChosen", "c.txt", Qt::Key_Up, "b.txt"},
                      // A folder of fewer rows than a page.
                      PanelEndKey{"PageDownInAShortFolder", "a.txt", Qt::Key_PageDown, "c.txt"},
                      PanelEndKey{"PageUpInAShortFolder", "c.txt", Qt::Key_PageUp, "a.txt"},
                      PanelEndKey{"PageDownFromAMiddleRowOfAShortFolder", "b.txt", Qt::Key_PageDown, "c.txt"},
                      PanelEndKey{"PageDownStopsAtTheLastRowOfAShortFolder", "b.txt", Qt::Key_PageDown, "c.txt", 2},
                      PanelEndKey{"PageUpStopsAtTheFirstRowOfAShortFolder", "b.txt", Qt::Key_PageUp, "a.txt", 2},
                      // A long folder: to the page's last (first) row, then a page further.
                      PanelEndKey{"PageDownFromTheTop", {FromThe::Top, 0, 0}, Qt::Key_PageDown, {FromThe::Top, 1, -1}, 1, 60},
                      PanelEndKey{"PageDownTwiceFromTheTop", {FromThe::Top, 0, 0}, Qt::Key_PageDown, {FromThe::Top, 2, -1}, 2, 60},
                      PanelEndKey{"PageDownThriceFromAMiddleRow", {FromThe::Top, 0, 2}, Qt::Key_PageDown, {FromThe::Top, 3, -1}, 3, 60},
                      PanelEndKey{"PageDownNearTheEndStopsAtTheLastRow", {FromThe::End, 0, -2}, Qt::Key_PageDown, {FromThe::End, 0, 0}, 2, 60},
                      PanelEndKey{"PageUpFromTheEnd", {FromThe::End, 0, 0}, Qt::Key_PageUp, {FromThe::End, -1, 1}, 1, 60},
                      PanelEndKey{"PageUpTwiceFromTheEnd", {FromThe::End, 0, 0}, Qt::Key_PageUp, {FromThe::End, -2, 1}, 2, 60},
                      PanelEndKey{"PageUpNearTheTopStopsAtTheFirstRow", {FromThe::Top, 0, 2}, Qt::Key_PageUp, {FromThe::Top, 0, 0}, 2, 60},
                      // The Filter hides a file after each row: a page is of the rows shown.
                      PanelEndKey{"PageDownTwiceWithTheFilterHidingRows", {FromThe::Top, 0, 0}, Qt::Key_PageDown, {FromThe::Top, 2, -1}, 2, 60, true},
                      PanelEndKey{"PageUpTwiceWithTheFilterHidingRows", {FromThe::End, 0, 0}, Qt::Key_PageUp, {FromThe::End, -2, 1}, 2, 60, true}),
    [](const ::testing::TestParamInfo<PanelEndKey>& info) { return std::string(info.param.name); });

// Files come to and go from the folder the panel shows, again and again (a busy folder, as the
// temporary one), while the keyboard rests on a row of its list: each file changes its own row
// alone. The keyboard's row stays the same item, its accessible the same object, the choice as it
// was, and a reader is told nothing of it or of any row whose file did not change (Qt's folder
// model made every row anew at each listing: the keyboard's row died under a reader, which heard
// the row again, and every row was told renamed). As the panel opens (the first row, nothing
// chosen) and after going up (the folder left, chosen), that folder's row near the top or far
// down a long list; a change at once after the landing was told (before a reader had its time to
// read the row, FocusLanding::kHold) or once it had it; entries sorted above the keyboard's row and
// below it, come and gone.
enum class Where { Above, Below };
struct FolderChange {
  Where where;
  bool comes;  // else the one come there before goes
};
struct RelistRow {
  const char* name;
  bool goUp;            // opened in "sub", then up by the panel's button; else opened in the folder
  const char* landing;  // the row the keyboard lands on and stays on
  bool chosen;          // whether the landing's file is chosen, else nothing is
  int foldersBefore;    // folders listed before "sub" ("d00", "d01", …)
  bool readerHadTime;   // the changes come once the landing was told kHold ago; else at once
  std::vector<FolderChange> changes = {{Where::Above, true}, {Where::Below, true}, {Where::Above, false}, {Where::Below, false}};
};

// A clock that stands still until told otherwise, the waits due by then run as it is advanced.
class ManualPanelClock final : public platform::TimerClock {
 public:
  ManualPanelClock() { clock_.advanceTo(std::chrono::hours(1)); }
  std::chrono::nanoseconds now() const override { return clock_.now(); }
  std::uint64_t schedule(std::chrono::nanoseconds deadline, Callback callback) override {
    return clock_.schedule(deadline, std::move(callback));
  }
  void cancelTimer(std::uint64_t id) override { clock_.cancelTimer(id); }
  void advance(std::chrono::nanoseconds by) { clock_.advanceBy(by); }

 private:
  platform::VirtualClock clock_;
};

// A test of the panel whose waits run on a clock of its own, given to the panel for the process.
template <typename Base>
class PanelOnItsClock : public Base {
 protected:
  void SetUp() override { setFileDialogClockForProcess(&clock); }
  void TearDown() override { setFileDialogClockForProcess(nullptr); }
  ManualPanelClock clock;
};

class QuickPanelRelistTest : public PanelOnItsClock<::testing::TestWithParam<RelistRow>> {};

TEST_P(QuickPanelRelistTest, TheKeyboardStaysOnItsFilesRowToldOnce) {
  const RelistRow& row = GetParam();
  QmlView view;
  ASSERT_TRUE(view.loadText("import QtQuick\nRectangle { width: 900; height: 700; color: \"white\" }"))
      << view.errors().toStdString();
  TemporaryHome folder;
  const fs::path first = folder.write("a.txt", "text");
  fs::create_directories(folder.path() / "sub");
  for (int i = 0; i < row.foldersBefore; ++i) fs::create_directories(folder.path() / ((i < 10 ? "d0" : "d") + std::to_string(i)));
  const fs::path inner = folder.write("sub/inner.txt", "text");
  PendingAttachmentBuilder::rememberPickedFolder({row.goUp ? inner : first});
  platform::uitest::ScreenReader reader;
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  const QMetaObject* type = model->metaObject();
  const int ready = type->enumerator(type->indexOfEnumerator("Status")).keyToValue("Ready");
  // The file name of the row that holds the keyboard, else "".
  const auto rowName = [&] {
    for (QQuickItem* at = view.window()->activeFocusItem(); at != nullptr; at = at->parentItem()) {
      if (at->inherits("QQuickFileDialogDelegate")) return at->property("fileName").toString().toStdString();
    }
    return std::string();
  };
  if (row.goUp) {
    ASSERT_TRUE(waitUntil([&] { return rowName() == "inner.txt"; })) << "the keyboard is on " << rowName();
    QQuickItem* up = nullptr;
    for (QObject* bar : panel->findChildren<QObject*>()) {
      if (bar->inherits("QQuickFolderBreadcrumbBar")) up = bar->property("upButton").value<QQuickItem*>();
    }
    ASSERT_NE(up, nullptr);
    QMetaObject::invokeMethod(up, "clicked");
  }
  const QUrl shown = QUrl::fromLocalFile(QString::fromStdString(folder.path().string()));
  ASSERT_TRUE(waitUntil([&] { return model->property("folder").toUrl() == shown && model->property("status").toInt() == ready; }));
  ASSERT_TRUE(waitUntil([&] { return rowName() == row.landing; })) << "the keyboard is on " << rowName();
  const QUrl choice = row.chosen ? QUrl::fromLocalFile(QString::fromStdString((folder.path() / row.landing).string())) : QUrl();
  ASSERT_TRUE(waitUntil([&] { return panel->property("selectedFile").toUrl() == choice; }));
  // Once its landing was told (once the keyboard rested there).
  clock.advance(kFileDialogMovedRowRest);
  ASSERT_TRUE(waitUntil([&] {
    return !reader.focusMoves().empty() && reader.focusMoves().back().focused.name == QString::fromLatin1(row.landing);
  })) << "the landing was not told";
  platform::uitest::nextMainTurns();
  reader.clear();
  if (row.readerHadTime) clock.advance(platform::FocusLanding::kHold);

  // The keyboard's row, and its accessible, as a reader holds it.
  QQuickItem* held = nullptr;
  for (QQuickItem* at = view.window()->activeFocusItem(); at != nullptr && held == nullptr; at = at->parentItem()) {
    if (at->inherits("QQuickFileDialogDelegate")) held = at;
  }
  ASSERT_NE(held, nullptr);
  QPointer<QQuickItem> heldRow(held);
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(held);
  ASSERT_NE(face, nullptr);
  const QAccessible::Id faceId = QAccessible::uniqueId(face);
  // The file name of the row `object` lies in, else "".
  const auto rowOf = [](QObject* object) {
    for (auto* at = qobject_cast<QQuickItem*>(object); at != nullptr; at = at->parentItem()) {
      if (at->inherits("QQuickFileDialogDelegate")) return at->property("fileName").toString().toStdString();
    }
    return std::string();
  };
  // Sorted above the keyboard's row and below it, whether folders come first or not: a folder
  // "0-new" (before "a.txt" and "sub" either way), below a file "zz-new.txt" or a folder "zz-new".
  const bool landsOnAFolder = fs::is_directory(folder.path() / row.landing);
  std::set<std::string> changed;
  int step = 0;
  for (const FolderChange& change : row.changes) {
    SCOPED_TRACE(std::string(change.where == Where::Above ? "above, " : "below, ") + (change.comes ? "comes" : "goes") + " #" +
                 std::to_string(step++));
    const bool aFolder = change.where == Where::Above || landsOnAFolder;
    const std::string name = change.where == Where::Above ? "0-new" : (landsOnAFolder ? "zz-new" : "zz-new.txt");
    const int before = list->property("count").toInt();
    if (!change.comes) {
      fs::remove(folder.path() / name);
    } else if (aFolder) {
      fs::create_directories(folder.path() / name);
    } else {
      folder.write(name, "text");
    }
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == before + (change.comes ? 1 : -1); }))
        << "the change was not listed";
    for (int turn = 0; turn < 6; ++turn) platform::uitest::nextMainTurns();
    EXPECT_EQ(rowName(), row.landing) << "the keyboard went on to another row";
    EXPECT_TRUE(heldRow && heldRow->hasActiveFocus()) << "the keyboard's row was made anew";
    EXPECT_EQ(QAccessible::accessibleInterface(faceId), face) << "the keyboard's row is another object to a reader";
    EXPECT_EQ(panel->property("selectedFile").toUrl(), choice)
        << "the choice is " << panel->property("selectedFile").toUrl().toString().toStdString();
    std::string told;
    for (const auto& move : reader.focusMoves()) told += "\n  " + platform::uitest::describe(move);
    EXPECT_TRUE(reader.focusMoves().empty()) << "told again as the folder changed:" << told;
    // Nothing of a row whose file did not change: told renamed or described anew, or made anew (a
    // row of a file come may be told a turn late; a row moved by one come above it is just moved).
    changed.insert(name);
    for (const auto& update : reader.told()) {
      if (update.type != QAccessible::NameChanged && update.type != QAccessible::DescriptionChanged) continue;
      const std::string of = rowOf(update.object);
      EXPECT_TRUE(of.empty() || changed.count(of) > 0) << "told of the row of " << of << ": " << platform::uitest::describe(update);
    }
    for (const auto& made : reader.met()) {
      const std::string of = rowOf(made.object);
      EXPECT_TRUE(of.empty() || changed.count(of) > 0) << "the row of " << of << " made anew: " << platform::uitest::describe(made);
    }
    reader.clear();
  }
  closeThePanel(view.window(), dialog);
}

INSTANTIATE_TEST_SUITE_P(Listings, QuickPanelRelistTest,
                         ::testing::Values(RelistRow{"AsItOpens", false, "a.txt", false, 0, true},
                                           RelistRow{"AfterGoingUp", true, "sub", true, 0, true},
                                           RelistRow{"AfterGoingUpFarDown", true, "sub", true, 60, true},
                                           RelistRow{"AsItOpensChangedAtOnce", false, "a.txt", false, 0, false},
                                           RelistRow{"AfterGoingUpChangedAtOnce", true, "sub", true, 0, false},
                                           // A busy folder: changed again and again, each time at once.
                                           RelistRow{"AfterGoingUpChangedAtOnceAgainAndAgain", true, "sub", true, 0, false,
                                                     {{Where::Above, true}, {Where::Above, false}, {Where::Above, true},
                                                      {Where::Below, true}, {Where::Above, false}, {Where::Below, false}}}),
                         [](const ::testing::TestParamInfo<RelistRow>& info) { return std::string(info.param.name); });

// The arrows in a busy folder (as the temporary one), where files come and go while keys are
// pressed: each key moves the keyboard one row from the file it was on and it stays moved, the
// choice with it, and each row landed on is told to a reader once (not again as the folder is
// listed anew under it). A file comes or goes between the keys (each listing done before the next
// key), or a key is pressed while a listing is under way (once it began, before its rows are made
// and the keyboard given back): the key was undone, the keyboard back on the row it had left.
enum class Churn { None, BetweenKeys, DuringTheListing };
struct BusyKeys {
  const char* name;
  Churn churn;
  const char* keys;                    // 'D' Down, 'U' Up
  std::vector<const char*> landings;  // the row after each key
};

// Five files, a.txt to e.txt, in `folder`, the panel to open on it.
void openOnFiveFiles(TemporaryHome& folder) {
  const fs::path first = folder.write("a.txt", "text");
  for (const char* name : {"b.txt", "c.txt", "d.txt", "e.txt"}) folder.write(name, "text");
  PendingAttachmentBuilder::rememberPickedFolder({first});
}

class QuickPanelBusyFolderTest : public PanelOnItsClock<::testing::TestWithParam<BusyKeys>> {};

TEST_P(QuickPanelBusyFolderTest, EachArrowMovesOnceAndItsRowIsToldOnce) {
  const BusyKeys& row = GetParam();
  QmlView view;
  TemporaryHome folder;
  ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
  openOnFiveFiles(folder);
  platform::uitest::ScreenReader reader;
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  const auto rowName = [&] { return rowWithTheKeyboard(view.window()); };
  const auto toldRows = [&] { return toldRowNames(reader); };
  const auto told = [&] { return toldLines(reader); };
  ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 5 && rowName() == "a.txt"; }))
      << "the keyboard is on " << rowName();
  // The landing told once the keyboard rested there.
  clock.advance(kFileDialogMovedRowRest);
  ASSERT_TRUE(waitUntil([&] { return toldRows() == std::vector<std::string>{"a.txt"}; })) << "told:" << told();
  clock.advance(platform::FocusLanding::kHold);

  // A file comes to the folder, or the last one that came goes (the rows sorted before a.txt, so
  // every row after it moves); the folder is listed anew.
  int churned = 0;
  bool oneThere = false;
  const auto churn = [&] {
    const fs::path file = folder.path() / ("0-new-" + std::to_string(churned) + ".txt");
    if (oneThere) {
      fs::remove(file);
      ++churned;
    } else {
      folder.write(file.filename().string(), "text");
    }
    oneThere = !oneThere;
  };
  const auto listedNow = [&] { return list->property("count").toInt() == 5 + (oneThere ? 1 : 0); };
  // A key pressed as the next listing changes the rows: the key comes (queued) once a row came or
  // went, before the listing's end is followed.
  QObject keys;
  bool armed = false;
  bool pressed = false;
  Qt::Key pending = Qt::Key_Down;
  auto* rows = qobject_cast<QAbstractItemModel*>(model);
  ASSERT_NE(rows, nullptr);
  const auto pressAKey = [&] {
    if (!std::exchange(armed, false)) return;
    QMetaObject::invokeMethod(
        &keys,
        [&] {
          QTest::keyClick(view.window(), pending);
          pressed = true;
        },
        Qt::QueuedConnection);
  };
  QObject::connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, &keys, pressAKey);
  QObject::connect(rows, &QAbstractItemModel::rowsAboutToBeInserted, &keys, pressAKey);

  for (std::size_t step = 0; step < row.landings.size(); ++step) {
    const std::string landing = row.landings[step];
    SCOPED_TRACE("key " + std::to_string(step) + " to " + landing);
    const Qt::Key key = row.keys[step] == 'U' ? Qt::Key_Up : Qt::Key_Down;
    reader.clear();
    if (row.churn == Churn::DuringTheListing) {
      pending = key;
      pressed = false;
      armed = true;
      churn();
      ASSERT_TRUE(waitUntil([&] { return pressed && listedNow(); })) << "no listing came";
    } else {
      QTest::keyClick(view.window(), key);
    }
    EXPECT_TRUE(waitUntil([&] { return rowName() == landing; })) << "the keyboard is on " << rowName();
    for (int turn = 0; turn < 6; ++turn) platform::uitest::nextMainTurns();
    EXPECT_EQ(rowName(), landing) << "the key was undone";
    const QUrl file = QUrl::fromLocalFile(QString::fromStdString((folder.path() / landing).string()));
    EXPECT_EQ(panel->property("selectedFile").toUrl(), file)
        << "the choice is " << panel->property("selectedFile").toUrl().toString().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !toldRows().empty(); })) << "the row was not told";
    EXPECT_EQ(toldRows(), std::vector<std::string>{landing}) << "told:" << told();
    clock.advance(platform::FocusLanding::kHold);
    if (row.churn == Churn::BetweenKeys) {
      reader.clear();
      churn();
      ASSERT_TRUE(waitUntil(listedNow)) << "the folder was not listed anew";
      for (int turn = 0; turn < 6; ++turn) platform::uitest::nextMainTurns();
      EXPECT_EQ(rowName(), landing) << "the listing took the keyboard away";
      EXPECT_TRUE(toldRows().empty()) << "told again as the folder was listed anew:" << told();
    }
  }
  closeThePanel(view.window(), dialog);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QuickPanelBusyFolderTest,
    ::testing::Values(BusyKeys{"AQuietFolder", Churn::None, "DDDUU", {"b.txt", "c.txt", "d.txt", "c.txt", "b.txt"}},
                      BusyKeys{"FilesComeAndGoBetweenTheKeys", Churn::BetweenKeys, "DDDUU", {"b.txt", "c.txt", "d.txt", "c.txt", "b.txt"}},
                      BusyKeys{"KeysPressedWhileTheFolderIsListed", Churn::DuringTheListing, "DDDUU",
                               {"b.txt", "c.txt", "d.txt", "c.txt", "b.txt"}},
                      BusyKeys{"UpAndDownWhileTheFolderIsListed", Churn::DuringTheListing, "DUDDU", {"b.txt", "a.txt", "b.txt", "c.txt", "b.txt"}}),
    [](const ::testing::TestParamInfo<BusyKeys>& info) { return std::string(info.param.name); });

// The file whose row holds the keyboard goes from the folder: the keyboard goes to the row that
// takes its place (the next, else the one before), chosen and told once it rests there (it went to
// the first row).
struct GoneRow {
  const char* name;
  const char* keys;  // 'D' Down, 'E' End, from the first row
  const char* gone;
  const char* landing;
};

class QuickPanelGoneRowTest : public PanelOnItsClock<::testing::TestWithParam<GoneRow>> {};

TEST_P(QuickPanelGoneRowTest, TheKeyboardGoesToTheRowThatTakesItsPlace) {
  const GoneRow& row = GetParam();
  QmlView view;
  TemporaryHome folder;
  ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
  openOnFiveFiles(folder);
  platform::uitest::ScreenReader reader;
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  const auto rowName = [&] { return rowWithTheKeyboard(view.window()); };
  const auto toldRows = [&] { return toldRowNames(reader); };
  ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 5 && rowName() == "a.txt"; }))
      << "the keyboard is on " << rowName();
  for (const char* key = row.keys; *key != 0; ++key) QTest::keyClick(view.window(), *key == 'E' ? Qt::Key_End : Qt::Key_Down);
  ASSERT_TRUE(waitUntil([&] { return rowName() == row.gone; })) << "the keyboard is on " << rowName();
  for (int turn = 0; turn < 6; ++turn) platform::uitest::nextMainTurns();
  clock.advance(platform::FocusLanding::kHold);
  reader.clear();

  fs::remove(folder.path() / row.gone);
  ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 4; })) << "the file was not taken off";
  EXPECT_TRUE(waitUntil([&] { return rowName() == row.landing; })) << "the keyboard is on " << rowName();
  // Told once it has rested there.
  clock.advance(kFileDialogMovedRowRest);
  EXPECT_TRUE(waitUntil([&] { return !toldRows().empty(); })) << "the row was not told";
  for (int turn = 0; turn < 10; ++turn) platform::uitest::nextMainTurns();
  EXPECT_EQ(rowName(), row.landing);
  EXPECT_EQ(toldRows(), std::vector<std::string>{row.landing});
  const QUrl landed = QUrl::fromLocalFile(QString::fromStdString((folder.path() / row.landing).string()));
  EXPECT_EQ(panel->property("selectedFile").toUrl(), landed)
      << "the choice is " << panel->property("selectedFile").toUrl().toString().toStdString();
  closeThePanel(view.window(), dialog);
}

INSTANTIATE_TEST_SUITE_P(Listings, QuickPanelGoneRowTest,
                         ::testing::Values(GoneRow{"AMiddleRow", "DD", "c.txt", "d.txt"},
                                           GoneRow{"TheLastRow", "E", "e.txt", "d.txt"}),
                         [](const ::testing::TestParamInfo<GoneRow>& info) { return std::string(info.param.name); });

// A folder changing several times a second (a program making and taking off files every 100 ms),
// the keyboard's row taken off under it: the keyboard moves at once to the row that takes its
// place, but a reader is told of the row it rests on only once it has rested there
// kFileDialogMovedRowRest on the panel's clock (each row in its place was told at once: four to six
// rows in half a second, each gone a moment later), never of a row whose file is gone (a file taken
// off as its row took the keyboard, by the folder's change or the person's key, was told), nothing
// of the folder once it is left (gone up, the panel closed), and the person's own key told at once
// as ever. The panel opens in "sub" on a.txt to h.txt, the keyboard on a.txt.
struct MovedStep {
  // 'R' the keyboard's file taken off, then 100 ms pass; 'S' the same, and the file of the row
  // that takes its place taken off as that row takes the keyboard (in that turn); 'D' Down; 'd'
  // Down, the file of the row it goes to taken off as that row takes the keyboard;
  // 'U' up a folder (Backspace); 'C' the panel closed; 'X' a file of "sub" taken off (the keyboard
  // elsewhere); 'W' the rest passes.
  char what;
  const char* keyboard;            // the row holding the keyboard after the step ("(no row)": none)
  std::vector<std::string> told;  // the rows a reader was told of in the step
};
struct MovedRow {
  const char* name;
  std::vector<MovedStep> steps;
};

class QuickPanelMovedByTheFolderTest : public PanelOnItsClock<::testing::TestWithParam<MovedRow>> {};

TEST_P(QuickPanelMovedByTheFolderTest, TheRowTheKeyboardRestsOnIsToldOnceItRests) {
  const MovedRow& row = GetParam();
  QmlView view;
  TemporaryHome folder;
  ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
  fs::create_directories(folder.path() / "sub");
  const fs::path first = folder.write("sub/a.txt", "text");
  for (const char* name : {"b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt", "h.txt"}) folder.write(std::string("sub/") + name, "text");
  PendingAttachmentBuilder::rememberPickedFolder({first});
  platform::uitest::ScreenReader reader;
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  const fs::path sub = folder.path() / "sub";
  const auto rowName = [&] { return rowWithTheKeyboard(view.window()); };
  const auto toldRows = [&] { return toldRowNames(reader); };
  const auto told = [&] { return toldLines(reader); };
  ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 8 && rowName() == "a.txt"; }))
      << "the keyboard is on " << rowName();
  // The landing told once the keyboard rested there.
  clock.advance(kFileDialogMovedRowRest);
  ASSERT_TRUE(waitUntil([&] { return toldRows() == std::vector<std::string>{"a.txt"}; })) << "told:" << told();
  clock.advance(platform::FocusLanding::kHold);
  for (int turn = 0; turn < 6; ++turn) platform::uitest::nextMainTurns();

  // The file `object` (a row of the panel's list, or an item in one) shows, else empty.
  const auto fileOf = [](QObject* object) {
    for (auto* at = qobject_cast<QQuickItem*>(object); at != nullptr; at = at->parentItem()) {
      if (at->inherits("QQuickFileDialogDelegate")) return fs::path(at->property("file").toUrl().toLocalFile().toStdString());
    }
    return fs::path();
  };
  // The file taken off as its row takes the keyboard (the 'S' step).
  QQuickItem* takingItsPlace = nullptr;
  QObject hook;
  QObject::connect(view.window(), &QQuickWindow::activeFocusItemChanged, &hook, [&] {
    if (takingItsPlace == nullptr) return;
    for (QQuickItem* at = view.window()->activeFocusItem(); at != nullptr; at = at->parentItem()) {
      if (at == takingItsPlace) {
        takingItsPlace = nullptr;
        fs::remove(fileOf(at));
        return;
      }
    }
  });
  const auto rowAt = [&](int index) {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
  };
  const auto indexOfTheKeyboard = [&] {
    for (int index = 0; index < list->property("count").toInt(); ++index) {
      QQuickItem* item = rowAt(index);
      if (item != nullptr && (item->hasActiveFocus())) return index;
    }
    return -1;
  };
  bool left = false;
  bool closed = false;
  int step = 0;
  for (const MovedStep& each : row.steps) {
    SCOPED_TRACE(std::string("step ") + std::to_string(step++) + " '" + each.what + "'");
    reader.clear();
    const int before = closed ? 0 : list->property("count").toInt();
    switch (each.what) {
      case 'R':
      case 'S': {
        const int at = indexOfTheKeyboard();
        ASSERT_GE(at, 0) << "no row holds the keyboard";
        if (each.what == 'S') takingItsPlace = rowAt(at + 1);
        fs::remove(sub / rowName());
        const int gone = each.what == 'S' ? 2 : 1;
        ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == before - gone && rowName() == each.keyboard; }))
            << "the keyboard is on " << rowName() << " of " << list->property("count").toInt() << " rows";
        break;
      }
      case 'X': {
        const fs::path last = sub / "h.txt";
        ASSERT_TRUE(fs::exists(last));
        fs::remove(last);
        if (!left) {
          ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == before - 1; }));
        }
        break;
      }
      case 'D':
        QTest::keyClick(view.window(), Qt::Key_Down);
        break;
      case 'd': {
        const int at = indexOfTheKeyboard();
        ASSERT_GE(at, 0) << "no row holds the keyboard";
        takingItsPlace = rowAt(at + 1);
        QTest::keyClick(view.window(), Qt::Key_Down);
        ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == before - 1 && rowName() == each.keyboard; }))
            << "the keyboard is on " << rowName() << " of " << list->property("count").toInt() << " rows";
        break;
      }
      case 'U':
        QTest::keyClick(view.window(), Qt::Key_Backspace);
        left = true;
        ASSERT_TRUE(waitUntil([&] {
          return panel->property("currentFolder").toUrl() == QUrl::fromLocalFile(QString::fromStdString(folder.path().string()));
        }));
        break;
      case 'C':
        closeThePanel(view.window(), dialog);
        left = true;
        closed = true;
        break;
      case 'W':
        clock.advance(kFileDialogMovedRowRest);
        break;
    }
    if (!each.told.empty()) {
      EXPECT_TRUE(waitUntil([&] { return toldRows().size() >= each.told.size(); })) << "told:" << told();
    }
    for (int turn = 0; turn < 10; ++turn) platform::uitest::nextMainTurns();
    EXPECT_TRUE(waitUntil([&] { return rowName() == each.keyboard; })) << "the keyboard is on " << rowName();
    EXPECT_EQ(toldRows(), each.told) << "told:" << told();
    // No row told whose file was gone, nor a row of the folder left, nor anything of one.
    for (const auto& move : reader.focusMoves()) {
      if (move.focused.role != QAccessible::ListItem) continue;
      EXPECT_FALSE(move.object.isNull()) << "told of a row gone: " << platform::uitest::describe(move);
      const fs::path file = fileOf(move.object);
      EXPECT_TRUE(file.empty() || fs::exists(file)) << "told of the row of a file gone: " << file;
    }
    if (left) {
      for (const auto& update : reader.told()) {
        const fs::path file = fileOf(update.object);
        EXPECT_FALSE(!file.empty() && file.parent_path() == sub) << "told of the folder left: " << platform::uitest::describe(update);
      }
    }
    if (each.what == 'R' || each.what == 'S') clock.advance(std::chrono::milliseconds(100));
  }
  if (!closed) closeThePanel(view.window(), dialog);
}

INSTANTIATE_TEST_SUITE_P(
    Listings, QuickPanelMovedByTheFolderTest,
    ::testing::Values(MovedRow{"ItsRowGoesOnce", {{'R', "b.txt", {}}, {'W', "b.txt", {"b.txt"}}}},
                      MovedRow{"ItsRowGoesFiveTimes",
                               {{'R', "b.txt", {}},
                                {'R', "c.txt", {}},
                                {'R', "d.txt", {}},
                                {'R', "e.txt", {}},
                                {'R', "f.txt", {}},
                                {'W', "f.txt", {"f.txt"}},
                                {'W', "f.txt", {}}}},
                      MovedRow{"TheRowTakingItsPlaceGoesAsItTakesTheKeyboard", {{'S', "c.txt", {}}, {'W', "c.txt", {"c.txt"}}}},
                      MovedRow{"TheFolderIsLeftAsItsRowsGo", {{'R', "b.txt", {}}, {'U', "sub", {"sub"}}, {'X', "sub", {}}, {'W', "sub", {}}}},
                      MovedRow{"ThePanelIsClosedAsItsRowsGo", {{'R', "b.txt", {}}, {'C', "(no row)", {}}, {'X', "(no row)", {}}, {'W', "(no row)", {}}}},
                      MovedRow{"DownOntoARowWhoseFileGoesAsItTakesTheKeyboard", {{'d', "c.txt", {}}, {'W', "c.txt", {"c.txt"}}}},
                      MovedRow{"DownWithinTheBurst",
                               {{'R', "b.txt", {}},
                                {'R', "c.txt", {}},
                                {'D', "d.txt", {"d.txt"}},
                                {'W', "d.txt", {}},
                                {'R', "e.txt", {}},
                                {'W', "e.txt", {"e.txt"}}}}),
    [](const ::testing::TestParamInfo<MovedRow>& info) { return std::string(info.param.name); });

// A busy folder entered (a file of it taken off a moment after it was listed, 10 to 30 ms later):
// the keyboard lands on the folder's first row, and a reader is told of it only once the keyboard
// has rested there kFileDialogMovedRowRest on the panel's clock, its file still there. The row of a
// file gone by then is told of no reader (it was told at once, and gone before the reader read
// it); the row that took its place is, once it rests. The panel opens on "busy" (with its files
// a.txt to e.txt) in the home folder, or in "busy" itself, whose first row's file then goes.
struct EnteredRow {
  const char* name;
  // How the folder is entered: 'R' Return on its row; 'O' the panel opened in it.
  char how;
  bool firstGoes;          // a.txt taken off a moment after the landing, before the rest passes
  const char* toldAfter;  // the row a reader is told of once the rest has passed
};

class QuickPanelEnteredBusyFolderTest : public PanelOnItsClock<::testing::TestWithParam<EnteredRow>> {};

TEST_P(QuickPanelEnteredBusyFolderTest, NoRowIsToldWhoseFileWentAMomentAfterTheFolderWasEntered) {
  const EnteredRow& row = GetParam();
  QmlView view;
  TemporaryHome folder;
  ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
  const fs::path busy = folder.path() / "busy";
  fs::create_directories(busy);
  const fs::path first = folder.write("busy/a.txt", "text");
  for (const char* name : {"b.txt", "c.txt", "d.txt", "e.txt"}) folder.write(std::string("busy/") + name, "text");
  PendingAttachmentBuilder::rememberPickedFolder({row.how == 'O' ? first : busy});
  platform::uitest::ScreenReader reader;
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  const auto rowName = [&] { return rowWithTheKeyboard(view.window()); };
  const auto told = [&] { return toldLines(reader); };
  const QUrl busyUrl = QUrl::fromLocalFile(QString::fromStdString(busy.string()));
  if (row.how == 'R') {
    ASSERT_TRUE(waitUntil([&] { return rowName() == "busy"; })) << "the keyboard is on " << rowName();
    clock.advance(kFileDialogMovedRowRest);
    clock.advance(platform::FocusLanding::kHold);
    ASSERT_TRUE(waitUntil([&] { return toldRowNames(reader) == std::vector<std::string>{"busy"}; })) << "told:" << told();
    reader.clear();
    QTest::keyClick(view.window(), Qt::Key_Return);
  }
  ASSERT_TRUE(waitUntil([&] { return model->property("folder").toUrl() == busyUrl && list->property("count").toInt() == 5; }));
  ASSERT_TRUE(waitUntil([&] { return rowName() == "a.txt"; })) << "the keyboard is on " << rowName();
  // A moment passes (the rules that tell a landing done), then the file goes.
  for (int turn = 0; turn < 10; ++turn) platform::uitest::nextMainTurns();
  if (row.firstGoes) {
    fs::remove(first);
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 4 && rowName() == "b.txt"; }))
        << "the keyboard is on " << rowName();
    for (int turn = 0; turn < 10; ++turn) platform::uitest::nextMainTurns();
  }
  const auto noneGone = [&] {
    for (const auto& move : reader.focusMoves()) {
      if (move.focused.role != QAccessible::ListItem) continue;
      EXPECT_FALSE(move.object.isNull()) << "told of a row gone: " << platform::uitest::describe(move);
      EXPECT_NE(move.focused.name.toStdString(), "a.txt") << "told of the row of a file gone: " << platform::uitest::describe(move);
    }
  };
  if (row.firstGoes) noneGone();
  clock.advance(kFileDialogMovedRowRest);
  EXPECT_TRUE(waitUntil([&] { return !toldRowNames(reader).empty(); })) << "told nothing";
  for (int turn = 0; turn < 10; ++turn) platform::uitest::nextMainTurns();
  EXPECT_EQ(toldRowNames(reader), std::vector<std::string>{row.toldAfter}) << "told:" << told();
  if (row.firstGoes) noneGone();
  closeThePanel(view.window(), dialog);
}

INSTANTIATE_TEST_SUITE_P(Listings, QuickPanelEnteredBusyFolderTest,
                         ::testing::Values(EnteredRow{"ReturnOnItsRowItsFirstFileGoes", 'R', true, "b.txt"},
                                           EnteredRow{"ReturnOnItsRowNothingGoes", 'R', false, "a.txt"},
                                           EnteredRow{"OpenedInItItsFirstFileGoes", 'O', true, "b.txt"}),
                         [](const ::testing::TestParamInfo<EnteredRow>& info) { return std::string(info.param.name); });

// A file coming to the folder shown (a program's, taken off again 10 to 30 ms later, or kept): its
// row, and what the row holds, is shown to a reader only once it has stood kFileDialogMovedRowRest
// on the panel's clock. A row gone before that is told of no reader (its showing, its name and its
// labels were told at once, and read once the row was gone); a row that stays is told showing then.
// The panel opens on a.txt to c.txt, the keyboard on a.txt.
struct ComingFile {
  const char* name;
  bool staysThere;
};

class QuickPanelComingFileTest : public PanelOnItsClock<::testing::TestWithParam<ComingFile>> {};

TEST_P(QuickPanelComingFileTest, ItsRowIsShownToAReaderOnlyOnceItHasStood) {
  const ComingFile& row = GetParam();
  QmlView view;
  TemporaryHome folder;
  ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
  const fs::path first = folder.write("a.txt", "text");
  for (const char* name : {"b.txt", "c.txt"}) folder.write(name, "text");
  PendingAttachmentBuilder::rememberPickedFolder({first});
  platform::uitest::ScreenReader reader;
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 3 && rowWithTheKeyboard(view.window()) == "a.txt"; }));
  clock.advance(kFileDialogMovedRowRest);
  clock.advance(platform::FocusLanding::kHold);
  ASSERT_TRUE(waitUntil([&] { return toldRowNames(reader) == std::vector<std::string>{"a.txt"}; })) << "told:" << toldLines(reader);
  for (int turn = 0; turn < 10; ++turn) platform::uitest::nextMainTurns();
  reader.clear();

  // What a reader was told of the row of "b-new.txt" (or of an object gone by now), a line each:
  // its showing, name, description or focus (what a reader reads of it as it is told).
  const auto toldOfTheNewRow = [&] {
    std::vector<std::string> lines;
    for (const auto& update : reader.told()) {
      if (update.type != QAccessible::ObjectShow && update.type != QAccessible::NameChanged &&
          update.type != QAccessible::DescriptionChanged && update.type != QAccessible::Focus)
        continue;
      bool ofIt = update.object.isNull();
      for (auto* at = qobject_cast<QQuickItem*>(update.object.data()); at != nullptr && !ofIt; at = at->parentItem()) {
        ofIt = at->inherits("QQuickFileDialogDelegate") && at->property("fileName").toString() == "b-new.txt";
      }
      if (ofIt) lines.push_back((update.object.isNull() ? "(gone) " : "") + platform::uitest::describe(update));
    }
    return lines;
  };
  folder.write("b-new.txt", "text");
  ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 4; })) << "the file was not listed";
  for (int turn = 0; turn < 10; ++turn) platform::uitest::nextMainTurns();
  EXPECT_EQ(toldOfTheNewRow(), std::vector<std::string>{}) << "told of the row as it came";
  if (!row.staysThere) {
    fs::remove(folder.path() / "b-new.txt");
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 3; })) << "the file's going was not listed";
    for (int turn = 0; turn < 10; ++turn) platform::uitest::nextMainTurns();
  }
  clock.advance(kFileDialogMovedRowRest);
  for (int turn = 0; turn < 10; ++turn) platform::uitest::nextMainTurns();
  const std::vector<std::string> told = toldOfTheNewRow();
  if (row.staysThere) {
    const bool shownNamed = std::any_of(reader.told().begin(), reader.told().end(), [](const platform::uitest::Told& update) {
      return update.type == QAccessible::ObjectShow && update.spoken.role == QAccessible::ListItem &&
             update.spoken.name == QStringLiteral("b-new.txt") && update.shown;
    });
    EXPECT_TRUE(shownNamed) << "the row was not shown to a reader once it had stood";
    for (const std::string& line : told) EXPECT_EQ(line.rfind("(gone)", 0), std::string::npos) << line;
  } else {
    EXPECT_EQ(told, std::vector<std::string>{}) << "told of the row of a file gone";
  }
  EXPECT_EQ(rowWithTheKeyboard(view.window()), "a.txt");
  EXPECT_EQ(toldRowNames(reader), std::vector<std::string>{}) << "told:" << toldLines(reader);
  closeThePanel(view.window(), dialog);
}

INSTANTIATE_TEST_SUITE_P(Listings, QuickPanelComingFileTest,
                         ::testing::Values(ComingFile{"GoneAMomentLater", false}, ComingFile{"StaysThere", true}),
                         [](const ::testing::TestParamInfo<ComingFile>& info) { return std::string(info.param.name); });

// The list scrolled far while its rows wait to be shown to a reader (a long folder, its view moved
// to the end at once): the rows it leaves are let go by the list, their QML gone at once and the
// items deleted a moment later, and the rest ends on them before they are: they are touched no
// more (their showing was looked up through QML gone, and the panel crashed); the rows the view
// came to are shown once they have stood.
class QuickPanelScrolledWhileHeldTest : public PanelOnItsClock<::testing::Test> {};

TEST_F(QuickPanelScrolledWhileHeldTest, TheRowsTheListLetGoAreTouchedNoMore) {
  QmlView view;
  TemporaryHome folder;
  ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
  const fs::path first = folder.write("f000.txt", "text");
  for (int i = 1; i < 200; ++i) folder.write("f" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + ".txt", "text");
  PendingAttachmentBuilder::rememberPickedFolder({first});
  platform::uitest::ScreenReader reader;
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 200 && rowWithTheKeyboard(view.window()) == "f000.txt"; }));
  reader.clear();
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  QMetaObject::invokeMethod(list, "forceLayout");
  clock.advance(kFileDialogMovedRowRest);
  for (int turn = 0; turn < 10; ++turn) platform::uitest::nextMainTurns();
  clock.advance(kFileDialogMovedRowRest);
  EXPECT_TRUE(waitUntil([&] {
    return std::any_of(reader.told().begin(), reader.told().end(), [](const platform::uitest::Told& update) {
      return update.type == QAccessible::ObjectShow && update.spoken.role == QAccessible::ListItem && update.spoken.name == "f199.txt";
    });
  })) << "the last row was not shown to a reader";
  closeThePanel(view.window(), dialog);
}

// A busy folder whose rows fit its view: files made and taken off among the rows above the
// keyboard's (the last): the keyboard's row stays whole in the list's view as the rows outgrow it
// (pushed down, it went out of view past the list's end, its ring a line at the bottom edge).
class QuickPanelInViewTest : public PanelOnItsClock<::testing::Test> {};

TEST_F(QuickPanelInViewTest, TheKeyboardsRowStaysInViewAsRowsComeAndGoAboveIt) {
  const int n = 6;
  QmlView view;
  TemporaryHome folder;
  ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
  const fs::path first = folder.write("keep100.txt", "text");
  for (int i = 1; i < n; ++i) folder.write("keep" + std::to_string(100 + i) + ".txt", "text");
  PendingAttachmentBuilder::rememberPickedFolder({first});
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  const auto rowName = [&] { return rowWithTheKeyboard(view.window()); };
  ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == n && rowName() == "keep100.txt"; }))
      << "the keyboard is on " << rowName();
  const std::string last = "keep" + std::to_string(100 + n - 1) + ".txt";
  QTest::keyClick(view.window(), Qt::Key_End);
  ASSERT_TRUE(waitUntil([&] { return rowName() == last; })) << "the keyboard is on " << rowName();
  const auto inView = [&]() -> std::string {
    QQuickItem* focus = view.window()->activeFocusItem();
    if (focus == nullptr) return "no row has the keyboard";
    const QRectF frame = focus->mapRectToItem(list, QRectF(0, 0, focus->width(), focus->height()));
    if (frame.top() >= -0.5 && frame.bottom() <= list->height() + 0.5) return "";
    return "the row at " + std::to_string(int(frame.top())) + "–" + std::to_string(int(frame.bottom())) +
           " of a view 0–" + std::to_string(int(list->height()));
  };
  ASSERT_TRUE(waitUntil([&] { return inView().empty(); })) << inView();
  int there = n;
  // Each step makes a file sorted above the keyboard's, and from the fourth on takes one off there.
  for (int step = 0; step < 12; ++step) {
    folder.write("churn" + std::to_string(step) + ".txt", "text");
    ++there;
    if (step >= 3) {
      fs::remove(folder.path() / ("churn" + std::to_string(step - 3) + ".txt"));
      --there;
    }
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == there; })) << "not listed anew";
    for (int turn = 0; turn < 6; ++turn) platform::uitest::nextMainTurns();
    EXPECT_EQ(rowName(), last);
    EXPECT_EQ(inView(), "") << "step " << step << " rows " << there;
  }
  closeThePanel(view.window(), dialog);
}

// Files that come after the folder was listed: a reader walks the list's rows in the order drawn
// (their rows were made after the others' and stood last to a reader, its count of where a row
// stands another than the one seen).
TEST(QuickPanelReadingOrder, TheRowsMadeForFilesThatCameAreReadWhereTheyAreDrawn) {
  QmlView view;
  TemporaryHome folder;
  ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
  const fs::path first = folder.write("a.txt", "text");
  for (const char* name : {"c.txt", "e.txt"}) folder.write(name, "text");
  PendingAttachmentBuilder::rememberPickedFolder({first});
  platform::uitest::ScreenReader reader;
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 3; }));
  for (const char* name : {"d.txt", "b.txt"}) folder.write(name, "text");
  ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 5; })) << "not listed anew";
  const auto read = [&] {
    std::vector<std::string> names;
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
    for (int i = 0; rows != nullptr && i < rows->childCount(); ++i) {
      QAccessibleInterface* row = rows->child(i);
      if (row != nullptr && row->role() == QAccessible::ListItem) names.push_back(row->text(QAccessible::Name).toStdString());
    }
    return names;
  };
  const std::vector<std::string> drawn{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"};
  EXPECT_TRUE(waitUntil([&] { return read() == drawn; })) << ::testing::PrintToString(read());
  closeThePanel(view.window(), dialog);
}

// A long folder (more rows than its view shows) listed anew as folders come and go there, once a
// reader had its time to read the keyboard's row: the panel's work on a listing ran before the list
// was laid out again, and laid out, Qt's list made its first row current and the panel chose it;
// the next listing took that for the choice and gave it the keyboard, the keys going on from there.
class QuickPanelLongBusyFolderTest : public PanelOnItsClock<::testing::Test> {};

TEST_F(QuickPanelLongBusyFolderTest, TheKeyboardAndTheChoiceStayOnTheirFileAsTheListIsLaidOutLate) {
  QmlView view;
  TemporaryHome folder;
  ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
  const fs::path first = folder.write("a.txt", "text");
  for (int i = 0; i < 30; ++i) fs::create_directories(folder.path() / ("dir" + std::to_string(100 + i)));
  for (int i = 0; i < 300; ++i) folder.write("f" + std::to_string(1000 + i) + ".txt", "text");
  const int listed = 331;
  PendingAttachmentBuilder::rememberPickedFolder({first});
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  const auto rowName = [&] { return rowWithTheKeyboard(view.window()); };
  ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == listed && rowName() == "a.txt"; }))
      << "the keyboard is on " << rowName();
  for (const char* landing : {"dir100", "dir101", "dir102"}) {
    QTest::keyClick(view.window(), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return rowName() == landing; })) << "the keyboard is on " << rowName();
  }
  const QUrl chosen = QUrl::fromLocalFile(QString::fromStdString((folder.path() / "dir102").string()));
  ASSERT_TRUE(waitUntil([&] { return panel->property("selectedFile").toUrl() == chosen; }));
  clock.advance(platform::FocusLanding::kHold);
  // Folders come and go, sorted among the first rows (before the keyboard's) and the last.
  int there = 0;
  for (const auto& [name, comes] : std::vector<std::pair<const char*, bool>>{
           {"aa-new", true}, {"zz-new", true}, {"aa-new", false}, {"zz-new", false}}) {
    SCOPED_TRACE(name);
    if (comes) {
      fs::create_directories(folder.path() / name);
    } else {
      fs::remove(folder.path() / name);
    }
    there += comes ? 1 : -1;
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == listed + there; })) << "not listed anew";
    for (int turn = 0; turn < 6; ++turn) platform::uitest::nextMainTurns();
    EXPECT_EQ(rowName(), "dir102") << "the listing took the keyboard away";
    EXPECT_EQ(panel->property("selectedFile").toUrl(), chosen)
        << "the choice is " << panel->property("selectedFile").toUrl().toString().toStdString();
  }
  QTest::keyClick(view.window(), Qt::Key_Down);
  EXPECT_TRUE(waitUntil([&] { return rowName() == "dir103"; })) << "the key went on to " << rowName();
  closeThePanel(view.window(), dialog);
}

// The field a path is typed in (Ctrl+L): a folder's path taken with Return leaves the keyboard on
// that folder's first row, told once (it stayed on the field Qt hid, told nothing); Escape gives it
// back to the row it was on before the field showed, the folder as it was. Either way nothing is
// told of the field's text as it goes.
struct PathFieldKey {
  const char* name;
  const char* typed;    // the path typed under the home folder ("" for none)
  Qt::Key key;          // Return or Escape
  const char* listed;   // the folder shown after it ("" for the home folder)
  const char* landing;  // the row the keyboard rests on there
  int moreInSub = 0;    // files "sub" holds besides Inner.TXT (a long folder is listed later)
};

class QuickPanelPathFieldTest : public ::testing::TestWithParam<PathFieldKey> {};

TEST_P(QuickPanelPathFieldTest, TheKeyboardGoesToARowAsTheFieldHides) {
  const PathFieldKey& row = GetParam();
  QmlView view;
  ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
  TemporaryHome folder;
  aFileAndAFolderOfOne(folder);
  for (int i = 0; i < row.moreInSub; ++i) folder.write("sub/z" + std::to_string(1000 + i) + ".txt", "text");
  PendingAttachmentBuilder::rememberPickedFolder({folder.path() / "a.txt"});
  platform::uitest::ScreenReader reader;
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  const auto rowName = [&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    if (focus != nullptr && focus->inherits("QQuickFileDialogDelegate")) return focus->property("fileName").toString().toStdString();
    return std::string(focus != nullptr ? focus->metaObject()->className() : "(nothing)") + (focus != nullptr && !focus->isVisible() ? " (hidden)" : "");
  };
  ASSERT_TRUE(waitUntil([&] { return rowName() == "a.txt"; })) << "the keyboard is on " << rowName();
  // From the folder's second row.
  QTest::keyClick(view.window(), Qt::Key_Down);
  ASSERT_TRUE(waitUntil([&] { return rowName() == "sub"; })) << "the keyboard is on " << rowName();
  const std::string from = rowName();
  QTest::keyClick(view.window(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    return focus != nullptr && focus->inherits("QQuickTextInput") && focus->isVisible();
  })) << "Ctrl+L opened no path field";
  if (!std::string(row.typed).empty()) {
    for (const char letter : (folder.path() / row.typed).string()) QTest::keyClick(view.window(), letter);
  }
  platform::uitest::nextMainTurns();
  reader.clear();

  QTest::keyClick(view.window(), row.key);
  const fs::path listed = std::string(row.listed).empty() ? folder.path() : folder.path() / row.listed;
  EXPECT_TRUE(waitUntil([&] {
    return panel->property("currentFolder").toUrl() == QUrl::fromLocalFile(QString::fromStdString(listed.string()));
  })) << "the panel shows " << panel->property("currentFolder").toUrl().toString().toStdString();
  const std::string landing = std::string(row.landing).empty() ? from : row.landing;
  EXPECT_TRUE(waitUntil([&] { return rowName() == landing; })) << "the keyboard is on " << rowName();
  std::vector<std::string> rows;
  EXPECT_TRUE(waitUntil([&] {
    rows.clear();
    for (const auto& move : reader.focusMoves()) {
      if (move.focused.role == QAccessible::ListItem) rows.push_back(move.focused.name.toStdString());
    }
    return !rows.empty();
  })) << "no row was told";
  for (int turn = 0; turn < 6; ++turn) platform::uitest::nextMainTurns();
  std::string told;
  rows.clear();
  for (const auto& move : reader.focusMoves()) {
    told += "\n  " + platform::uitest::describe(move);
    if (move.focused.role == QAccessible::ListItem) rows.push_back(move.focused.name.toStdString());
  }
  EXPECT_EQ(rows, std::vector<std::string>{landing}) << "told:" << told;
  // The field's text as Qt sets it on its way out (the folder's address, then the path again) is
  // not told: a reader heard the path swapped for a "file:" address and back.
  std::string texts;
  for (const auto& change : reader.textChanges()) texts += "\n  " + platform::uitest::describe(change);
  EXPECT_TRUE(reader.textChanges().empty()) << "told of the field's text:" << texts;
  EXPECT_TRUE(dialog->property("visible").toBool()) << "the key closed the panel";
  closeThePanel(view.window(), dialog);
}

INSTANTIATE_TEST_SUITE_P(Keys, QuickPanelPathFieldTest,
                         ::testing::Values(PathFieldKey{"ReturnOnAFoldersPath", "sub", Qt::Key_Return, "sub", "Inner.TXT"},
                                           PathFieldKey{"ReturnOnALongFoldersPath", "sub", Qt::Key_Return, "sub", "Inner.TXT", 2000},
                                           PathFieldKey{"EscapeGoesBack", "", Qt::Key_Escape, "", ""},
                                           PathFieldKey{"EscapeAfterTypingGoesBack", "sub", Qt::Key_Escape, "", ""}),
                         [](const ::testing::TestParamInfo<PathFieldKey>& info) { return std::string(info.param.name); });

// A path being typed (Ctrl+L) as the folder shown is listed anew (files come and go there):
// what the person typed stays as typed, the caret where it was, and a reader is told nothing of
// it (each listing put the chosen file's address in the field, twice, over what was typed).
TEST(QuickPanelPathFieldTypingTest, WhatIsTypedStaysAsTheFolderIsListedAnew) {
  QmlView view;
  ASSERT_TRUE(view.loadText(kKeyedWindow)) << view.errors().toStdString();
  TemporaryHome folder;
  aFileAndAFolderOfOne(folder);
  PendingAttachmentBuilder::rememberPickedFolder({folder.path() / "a.txt"});
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  const auto onARow = [&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    return focus != nullptr && focus->inherits("QQuickFileDialogDelegate");
  };
  ASSERT_TRUE(waitUntil(onARow));
  QTest::keyClick(view.window(), Qt::Key_Down);
  QTest::keyClick(view.window(), Qt::Key_L, Qt::ControlModifier);
  QQuickItem* field = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    field = view.window()->activeFocusItem();
    return field != nullptr && field->inherits("QQuickTextInput") && field->isVisible();
  })) << "Ctrl+L opened no path field";
  EXPECT_EQ(field->property("text").toString().toStdString(), folder.path().string()) << "the field shows no path";
  const QString typed = QStringLiteral("/usr/sh");
  QTest::keyClick(view.window(), Qt::Key_A, Qt::ControlModifier);
  for (const QChar letter : typed) QTest::keyClick(view.window(), letter.toLatin1());
  ASSERT_EQ(field->property("text").toString(), typed);
  platform::uitest::ScreenReader reader;
  int there = 2;  // a.txt and sub
  for (const auto& [name, comes] : std::vector<std::pair<const char*, bool>>{{"b.txt", true}, {"0-first.txt", true}, {"a.txt", false}, {"0-first.txt", false}}) {
    SCOPED_TRACE(name);
    if (comes) {
      folder.write(name, "text");
    } else {
      fs::remove(folder.path() / name);
    }
    there += comes ? 1 : -1;
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == there; })) << "not listed anew";
    for (int turn = 0; turn < 6; ++turn) platform::uitest::nextMainTurns();
    EXPECT_EQ(field->property("text").toString().toStdString(), typed.toStdString()) << "the listing changed what was typed";
    EXPECT_EQ(field->property("cursorPosition").toInt(), typed.size());
    EXPECT_EQ(view.window()->activeFocusItem(), field) << "the listing took the keyboard from the field";
  }
  std::string told;
  for (const auto& text : reader.textChanges()) told += "\n  " + platform::uitest::describe(text);
  EXPECT_TRUE(reader.textChanges().empty()) << "told:" << told;
  QTest::keyClick(view.window(), Qt::Key_A);
  EXPECT_EQ(field->property("text").toString(), typed + QStringLiteral("a"));
  // A folder's path taken: the field goes as it stands, its text not told swapped on its way.
  QTest::keyClick(view.window(), Qt::Key_A, Qt::ControlModifier);
  for (const char letter : (folder.path() / "sub").string()) QTest::keyClick(view.window(), letter);
  platform::uitest::nextMainTurns();
  reader.clear();
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return !field->isVisible() && onARow(); })) << "the path was not taken";
  for (int turn = 0; turn < 6; ++turn) platform::uitest::nextMainTurns();
  told.clear();
  for (const auto& text : reader.textChanges()) told += "\n  " + platform::uitest::describe(text);
  EXPECT_TRUE(reader.textChanges().empty()) << "told:" << told;
  closeThePanel(view.window(), dialog);
}

// A folder with nothing to list (hidden entries only), as the panel opens on it and as one is
// listed anew: the keyboard rests on the list of files, which a reader hears in the panel's dialog
// by the folder's name, told that the folder is empty (the panel opened in silence, the keyboard
// on a list that had no name and told nothing; Tab reached "Parent folder"). Once a file comes,
// the list no longer says so and the keyboard goes to the file's row.
TEST(DropTargets, TheQuickPanelOnAnEmptyFolderTellsAReaderSoFromItsListOfFiles) {
  QmlView view;
  ASSERT_TRUE(view.loadText("import QtQuick\nRectangle { width: 900; height: 700; color: \"white\" }"))
      << view.errors().toStdString();
  TemporaryHome folder;
  fs::create_directories(folder.path() / "Empty");
  fs::create_directories(folder.path() / "Nothing here" / ".cache");
  const fs::path hidden = folder.write("Empty/.hidden-notes.txt", "private");
  folder.write("Nothing here/.cache/a.txt", "text");
  PendingAttachmentBuilder::rememberPickedFolder({hidden});
  // The application's rule of what a reader is told as the keyboard lands (a list with no
  // accessible side of its own, as Qt's list of files, is told once the keyboard rests there).
  platform::FocusLanding::install();
  // A reader listens only while no file's row is made (Qt's rows leak while one listens).
  std::optional<platform::uitest::ScreenReader> reader(std::in_place);
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  const QMetaObject* type = opened.model->metaObject();
  const int ready = type->enumerator(type->indexOfEnumerator("Status")).keyToValue("Ready");
  const QString title = opened.dialog->property("title").toString();
  struct Step {
    const char* name;
    std::function<void()> act;
    fs::path listed;
  };
  for (const Step& step : {
           Step{"as it opens", [] {}, folder.path() / "Empty"},
           Step{"an empty folder opened",
                [&] {
                  opened.panel->setProperty(
                      "currentFolder", QUrl::fromLocalFile(QString::fromStdString((folder.path() / "Nothing here").string())));
                },
                folder.path() / "Nothing here"},
       }) {
    SCOPED_TRACE(step.name);
    reader->clear();
    step.act();
    const QUrl shown = QUrl::fromLocalFile(QString::fromStdString(step.listed.string()));
    ASSERT_TRUE(waitUntil([&] {
      return opened.model->property("folder").toUrl() == shown && opened.model->property("status").toInt() == ready;
    }));
    const QString folderName = QString::fromStdString(step.listed.filename().string());
    const auto heardOnTheList = [&] {
      if (reader->focusMoves().empty()) return false;
      const platform::uitest::FocusMove& heard = reader->focusMoves().back();
      return heard.object == opened.list && heard.focused.role == QAccessible::List && heard.focused.name == folderName &&
             heard.focused.description == "This folder is empty" && !heard.dialogs.empty() &&
             heard.dialogs.front().name == title;
    };
    EXPECT_TRUE(waitUntil(heardOnTheList)) << "heard "
        << (reader->focusMoves().empty() ? std::string("nothing") : platform::uitest::describe(reader->focusMoves().back()))
        << "; the keyboard is on "
        << (view.window()->activeFocusItem() != nullptr ? view.window()->activeFocusItem()->metaObject()->className() : "nothing");
    EXPECT_EQ(view.window()->activeFocusItem(), opened.list);
    EXPECT_EQ(opened.list->property("count").toInt(), 0);
    // Once, and nothing more as the panel settles.
    for (int turn = 0; turn < 40; ++turn) platform::uitest::nextMainTurns();
    int heard = 0;
    for (const platform::uitest::FocusMove& move : reader->focusMoves()) {
      heard += move.object == opened.list ? 1 : 0;
      EXPECT_EQ(move.object, opened.list) << "heard elsewhere: " << platform::uitest::describe(move);
    }
    EXPECT_EQ(heard, 1) << "the list was not heard once";
  }
  reader.reset();
  folder.write("Nothing here/Found.txt", "text");
  QQuickItem* focus = nullptr;
  EXPECT_TRUE(waitUntil([&] {
    focus = view.window()->activeFocusItem();
    return focus != nullptr && focus->inherits("QQuickFileDialogDelegate");
  })) << "the keyboard is on " << (focus != nullptr ? focus->metaObject()->className() : "nothing");
  QString description = QStringLiteral("(no Accessible)");
  for (QObject* child : opened.list->children()) {
    if (child->inherits("QQuickAccessibleAttached")) description = child->property("description").toString();
  }
  EXPECT_EQ(description.toStdString(), "");
  closeThePanel(view.window(), opened.dialog);
}

// What the panel's list of files says of its folder as folders are opened and left: "This folder
// is empty" only once the folder's model has listed it with nothing to show (it was said of a
// folder just opened, before its listing), and never with another folder's name (going up from
// an empty folder, the list was named by the folder above while it still said it was empty, that
// folder's rows coming a moment later).
TEST(DropTargets, TheQuickPanelSaysAFolderIsEmptyOnlyOnceItsListingFoundNothing) {
  QmlView view;
  ASSERT_TRUE(view.loadText("import QtQuick\nRectangle { width: 900; height: 700; color: \"white\" }"))
      << view.errors().toStdString();
  TemporaryHome folder;
  const fs::path first = folder.write("a.txt", "text");
  folder.write("b.txt", "text");
  fs::create_directories(folder.path() / "Empty");
  folder.write("Empty/.hidden-notes.txt", "private");
  PendingAttachmentBuilder::rememberPickedFolder({first});
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  auto [dialog, panel, list, model] = opened;
  const QMetaObject* type = model->metaObject();
  const int loading = type->enumerator(type->indexOfEnumerator("Status")).keyToValue("Loading");
  const int ready = type->enumerator(type->indexOfEnumerator("Status")).keyToValue("Ready");
  QObject* accessible = nullptr;
  for (QObject* child : list->children()) {
    if (child->inherits("QQuickAccessibleAttached")) accessible = child;
  }
  ASSERT_NE(accessible, nullptr) << "the list is not described";
  // Each signal heard as it is sent: the model's status and folder, the list's name and
  // description (Qt's own classes, named by their signals).
  std::vector<std::string> falselySaid;
  enum Heard { Status, Folder, Said };
  QSignalMapper heard;
  heard.setMapping(model, Status);
  QObject::connect(model, SIGNAL(statusChanged()), &heard, SLOT(map()));
  QSignalMapper folderHeard;
  folderHeard.setMapping(model, Folder);
  QObject::connect(model, SIGNAL(folderChanged()), &folderHeard, SLOT(map()));
  QSignalMapper saidHeard;
  saidHeard.setMapping(accessible, Said);
  QObject::connect(accessible, SIGNAL(nameChanged()), &saidHeard, SLOT(map()));
  QObject::connect(accessible, SIGNAL(descriptionChanged()), &saidHeard, SLOT(map()));
  // A reader is told what changed of the list as the turn ends, its name before its description:
  // changed in one turn, the new name was heard with the description it had before. Each turn's
  // changes, from the first one's moment to the turn's end.
  struct Turn {
    bool open = false;
    QString name;
    QString description;
  } turn;
  QObject turnEnds;
  const auto changeSaid = [&] {
    if (turn.open) return;
    turn = {true, accessible->property("name").toString(), accessible->property("description").toString()};
    QMetaObject::invokeMethod(&turnEnds, [&] {
      turn.open = false;
      const QString name = accessible->property("name").toString();
      const QString description = accessible->property("description").toString();
      // Heard: the new name with the description it had as the turn began.
      if (name != turn.name && turn.description == QLatin1String("This folder is empty") && description != turn.description) {
        falselySaid.push_back("\"" + name.toStdString() + "\" heard with \"This folder is empty\"");
      }
    }, Qt::QueuedConnection);
  };
  // The folder whose listing the model has begun since it became its folder (none yet; one set
  // while the model loads is listed next, before the model is done).
  QUrl listing;
  const QString emptyText = QStringLiteral("This folder is empty");
  const auto follow = [&](int what) {
    const QUrl shown = model->property("folder").toUrl();
    if (what == Folder) listing = QUrl();
    if (what != Said && model->property("status").toInt() == loading) listing = shown;
    if (what == Said) changeSaid();
    if (what != Said || accessible->property("description").toString() != emptyText) return;
    const QString name = accessible->property("name").toString();
    const bool listedEmpty = listing == shown && model->property("status").toInt() == ready &&
                             list->property("count").toInt() == 0 && name == QFileInfo(shown.toLocalFile()).fileName();
    if (!listedEmpty) {
      falselySaid.push_back("\"" + name.toStdString() + "\" said empty with " + shown.toLocalFile().toStdString() +
                            (listing == shown ? " listed" : " not yet listed"));
    }
  };
  QObject::connect(&heard, &QSignalMapper::mappedInt, follow);
  QObject::connect(&folderHeard, &QSignalMapper::mappedInt, follow);
  QObject::connect(&saidHeard, &QSignalMapper::mappedInt, follow);
  const auto description = [&] { return accessible->property("description").toString().toStdString(); };
  ASSERT_TRUE(waitUntil([&] { return model->property("status").toInt() == ready && list->property("count").toInt() == 3; }));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the first time" : "again");
    panel->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString((folder.path() / "Empty").string())));
    EXPECT_TRUE(waitUntil([&] { return description() == "This folder is empty"; })) << "the empty folder is described " << description();
    panel->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString(folder.path().string())));
    EXPECT_TRUE(waitUntil([&] {
      return list->property("count").toInt() == 3 && description().empty() &&
             accessible->property("name").toString() == QFileInfo(QString::fromStdString(folder.path().string())).fileName();
    })) << "the folder above is described " << description();
  }
  EXPECT_EQ(falselySaid, std::vector<std::string>{});
  QObject::disconnect(&heard, nullptr, nullptr, nullptr);
  QObject::disconnect(&folderHeard, nullptr, nullptr, nullptr);
  QObject::disconnect(&saidHeard, nullptr, nullptr, nullptr);
  closeThePanel(view.window(), dialog);
}

// A folder whose files the Filter box's choice all hides (a folder of programs), and the Filter box
// itself, as a reader hears them: the keyboard rests on the list, heard by the folder's name and
// nothing said of the folder (it was told "This folder is empty", which it is not); Tab goes on to
// the Filter box, heard by its label, "Filter", and its choice's name (it was named by the choice's
// whole text, every pattern of it, hundreds of characters); another choice is told by its name.
TEST(DropTargets, TheQuickPanelTellsAFolderTheFilterHidesAndItsFilterBoxByTheirNames) {
  QmlView view;
  ASSERT_TRUE(view.loadText("import QtQuick\nRectangle { width: 900; height: 700; color: \"white\" }"))
      << view.errors().toStdString();
  TemporaryHome folder;
  fs::create_directories(folder.path() / "bin");
  const fs::path program = folder.write("bin/tool", "#!/bin/sh\n");
  folder.write("bin/helper", "#!/bin/sh\n");
  PendingAttachmentBuilder::rememberPickedFolder({program});
  platform::FocusLanding::install();
  // A reader listens; no file's row is made here (Qt's rows leak while one listens).
  std::optional<platform::uitest::ScreenReader> reader(std::in_place);
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  const QMetaObject* type = opened.model->metaObject();
  const int ready = type->enumerator(type->indexOfEnumerator("Status")).keyToValue("Ready");
  const QUrl shown = QUrl::fromLocalFile(QString::fromStdString((folder.path() / "bin").string()));
  ASSERT_TRUE(waitUntil([&] {
    return opened.model->property("folder").toUrl() == shown && opened.model->property("status").toInt() == ready;
  }));
  const auto lastHeard = [&] {
    return reader->focusMoves().empty() ? std::string("nothing") : platform::uitest::describe(reader->focusMoves().back());
  };
  EXPECT_TRUE(waitUntil([&] { return !reader->focusMoves().empty() && reader->focusMoves().back().object == opened.list; }))
      << "heard " << lastHeard();
  for (int turn = 0; turn < 40; ++turn) platform::uitest::nextMainTurns();
  EXPECT_EQ(opened.list->property("count").toInt(), 0);
  using platform::uitest::Spoken;
  using platform::uitest::ScreenReader;
  EXPECT_EQ(ScreenReader::spokenOf(QAccessible::queryAccessibleInterface(opened.list)),
            (Spoken{QAccessible::List, QStringLiteral("bin"), QString()}))
      << platform::uitest::describe(ScreenReader::spokenOf(QAccessible::queryAccessibleInterface(opened.list)));
  for (const platform::uitest::FocusMove& move : reader->focusMoves()) {
    EXPECT_TRUE(move.focused.description.isEmpty()) << "heard " << platform::uitest::describe(move);
  }

  QQuickItem* box = nullptr;
  for (QQuickItem* item : opened.panel->findChildren<QQuickItem*>()) {
    if (item->inherits("QQuickComboBox") && item->isVisible()) box = item;
  }
  ASSERT_NE(box, nullptr) << "no Filter box";
  QTest::keyClick(view.window(), Qt::Key_Tab);
  EXPECT_TRUE(waitUntil([&] { return !reader->focusMoves().empty() && reader->focusMoves().back().object == box; }))
      << "heard " << lastHeard();
  if (!reader->focusMoves().empty()) {
    EXPECT_EQ(reader->focusMoves().back().focused,
              (Spoken{QAccessible::ComboBox, QStringLiteral("Filter"), QStringLiteral("All supported files")}))
        << "heard " << lastHeard();
  }
  // The next choice, as Down picks it on the closed box: the folder's files are still hidden.
  reader->clear();
  QTest::keyClick(view.window(), Qt::Key_Down);
  const Spoken images{QAccessible::ComboBox, QStringLiteral("Filter"), QStringLiteral("Images")};
  EXPECT_TRUE(waitUntil([&] { return ScreenReader::spokenOf(QAccessible::queryAccessibleInterface(box)) == images; }))
      << platform::uitest::describe(ScreenReader::spokenOf(QAccessible::queryAccessibleInterface(box)));
  EXPECT_TRUE(std::any_of(reader->told().begin(), reader->told().end(), [&](const platform::uitest::Told& told) {
    return told.object == box && told.type == QAccessible::DescriptionChanged && told.spoken == images;
  })) << "the new choice was not told";
  for (const platform::uitest::TextHeard& text : reader->textChanges()) {
    EXPECT_FALSE(text.inserted.contains(QLatin1String("*."))) << "heard " << platform::uitest::describe(text);
  }
  for (int turn = 0; turn < 20; ++turn) platform::uitest::nextMainTurns();
  EXPECT_EQ(ScreenReader::spokenOf(QAccessible::queryAccessibleInterface(box)), images)
      << platform::uitest::describe(ScreenReader::spokenOf(QAccessible::queryAccessibleInterface(box)));
  // Nothing in the box reads out the patterns: the text it draws its choice in is no object of
  // its own, and each entry of its list, opened by Space, is named by its filter's name.
  std::function<void(QAccessibleInterface*)> noPatterns = [&](QAccessibleInterface* face) {
    for (int i = 0; face != nullptr && i < face->childCount(); ++i) {
      QAccessibleInterface* child = face->child(i);
      if (child == nullptr) continue;
      EXPECT_FALSE(child->text(QAccessible::Name).contains(QLatin1String("*.")) ||
                   child->text(QAccessible::Value).contains(QLatin1String("*.")))
          << platform::uitest::describe(ScreenReader::spokenOf(child));
      noPatterns(child);
    }
  };
  noPatterns(QAccessible::queryAccessibleInterface(box));
  auto* popup = box->property("popup").value<QObject*>();
  ASSERT_NE(popup, nullptr);
  QTest::keyClick(view.window(), Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
  std::vector<std::string> entries;
  auto* shownList = popup->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(shownList, nullptr);
  auto* shownRows = shownList->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(shownRows, nullptr);
  EXPECT_TRUE(waitUntil([&] {
    entries.clear();
    for (QQuickItem* entry : shownRows->childItems()) {
      if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(entry); face != nullptr && entry->isVisible())
        entries.push_back(face->text(QAccessible::Name).toStdString());
    }
    return entries.size() == static_cast<std::size_t>(opened.dialog->property("nameFilters").toStringList().size());
  }));
  ASSERT_GE(entries.size(), 3u);
  EXPECT_EQ(entries.front(), "All supported files");
  EXPECT_EQ(entries.at(1), "Images");
  EXPECT_EQ(entries.back(), "All files");
  QTest::keyClick(view.window(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
  reader.reset();
  closeThePanel(view.window(), opened.dialog);
}

// The Filter box's list as a keyboard user and a reader meet it, the keys pressed on the box in a
// folder whose files the filter hides (no file's row made: Qt's rows leak while a reader listens):
// Alt+Down opens the list (it took the next choice, as Down does), the list is a menu of the
// choices (it was a dialog to a reader), the entry the arrows are on is told focused as the list
// opens and as they move (they moved the drawn choice in silence), and as the list closes the
// keyboard is told back on the box with its choice; Alt+Up closes the list.
struct FilterListKeys {
  const char* name;
  std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
  std::vector<std::string> heard;  // the focus moves a reader hears, in order
  const char* choice;              // the box's choice after them
  bool open;                       // whether the list shows after them
};

class QuickPanelFilterListTest : public ::testing::TestWithParam<FilterListKeys> {};

TEST_P(QuickPanelFilterListTest, TheListOpensAsAMenuAndTellsTheEntryTheKeysAreOn) {
  const FilterListKeys& row = GetParam();
  QmlView view;
  ASSERT_TRUE(view.loadText("import QtQuick\nRectangle { width: 900; height: 700; color: \"white\" }"))
      << view.errors().toStdString();
  TemporaryHome folder;
  fs::create_directories(folder.path() / "bin");
  const fs::path program = folder.write("bin/tool", "#!/bin/sh\n");
  PendingAttachmentBuilder::rememberPickedFolder({program});
  platform::FocusLanding::install();
  std::optional<platform::uitest::ScreenReader> reader(std::in_place);
  OpenedPanel opened;
  ASSERT_NO_FATAL_FAILURE(openThePanel(view.window(), opened));
  const QMetaObject* type = opened.model->metaObject();
  const int ready = type->enumerator(type->indexOfEnumerator("Status")).keyToValue("Ready");
  const QUrl shown = QUrl::fromLocalFile(QString::fromStdString((folder.path() / "bin").string()));
  ASSERT_TRUE(waitUntil([&] {
    return opened.model->property("folder").toUrl() == shown && opened.model->property("status").toInt() == ready;
  }));
  QQuickItem* box = nullptr;
  for (QQuickItem* item : opened.panel->findChildren<QQuickItem*>()) {
    if (item->inherits("QQuickComboBox") && item->isVisible()) box = item;
  }
  ASSERT_NE(box, nullptr) << "no Filter box";
  auto* popup = box->property("popup").value<QObject*>();
  ASSERT_NE(popup, nullptr);
  // (Escape on a closed list closes the panel, its dialog gone.)
  const QPointer<QObject> dialog(opened.dialog);
  QTest::keyClick(view.window(), Qt::Key_Tab);
  ASSERT_TRUE(waitUntil([&] { return box->hasActiveFocus(); }));
  for (int turn = 0; turn < 10; ++turn) platform::uitest::nextMainTurns();
  reader->clear();

  using platform::uitest::ScreenReader;
  for (const auto& [key, modifiers] : row.keys) {
    const std::size_t before = reader->focusMoves().size();
    QTest::keyClick(view.window(), key, modifiers);
    // Each key is heard before the next is pressed, as a reader speaks at a typist's pace.
    EXPECT_TRUE(waitUntil([&] { return reader->focusMoves().size() > before; })) << "nothing heard after a key";
    for (int turn = 0; turn < 3; ++turn) platform::uitest::nextMainTurns();
  }
  std::vector<std::string> heard;
  for (const platform::uitest::FocusMove& move : reader->focusMoves()) {
    heard.push_back(platform::uitest::describe(move.focused));
    for (const platform::uitest::Spoken& around : move.dialogs) {
      EXPECT_NE(around.name, QStringLiteral("Filter")) << "the list is a dialog: " << platform::uitest::describe(move);
    }
  }
  EXPECT_EQ(heard, row.heard);
  EXPECT_EQ(popup->property("visible").toBool(), row.open) << (row.open ? "the list is closed" : "the list is open");
  EXPECT_EQ(ScreenReader::spokenOf(QAccessible::queryAccessibleInterface(box)).description.toStdString(), std::string(row.choice));
  if (row.open && popup->property("visible").toBool()) {
    auto* entries = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(platform::uitest::describe(ScreenReader::spokenOf(QAccessible::queryAccessibleInterface(entries))),
              platform::uitest::describe(platform::uitest::Spoken{QAccessible::PopupMenu, QStringLiteral("Filter"), QString()}));
    QTest::keyClick(view.window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
  }
  reader.reset();
  ASSERT_FALSE(dialog.isNull()) << "the keys closed the panel";
  closeThePanel(view.window(), dialog);
}

const std::string kAllEntry = platform::uitest::describe(platform::uitest::Spoken{QAccessible::MenuItem, "All supported files", ""});
const std::string kImagesEntry = platform::uitest::describe(platform::uitest::Spoken{QAccessible::MenuItem, "Images", ""});
std::string filterBoxHeard(const char* choice) {
  return platform::uitest::describe(platform::uitest::Spoken{QAccessible::ComboBox, "Filter", QString::fromUtf8(choice)});
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QuickPanelFilterListTest,
    ::testing::Values(
        FilterListKeys{"AltDownOpensTheListOnTheChoice", {{Qt::Key_Down, Qt::AltModifier}}, {kAllEntry}, "All supported files", true},
        FilterListKeys{"DownAndUpInTheListTellEachEntry",
                       {{Qt::Key_Down, Qt::AltModifier}, {Qt::Key_Down, Qt::NoModifier}, {Qt::Key_Up, Qt::NoModifier}},
                       {kAllEntry, kImagesEntry, kAllEntry}, "All supported files", true},
        FilterListKeys{"ReturnTakesTheEntryAndTellsTheBox",
                       {{Qt::Key_Down, Qt::AltModifier}, {Qt::Key_Down, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}},
                       {kAllEntry, kImagesEntry, filterBoxHeard("Images")}, "Images", false},
        FilterListKeys{"EscapeKeepsTheChoiceAndTellsTheBox",
                       {{Qt::Key_Down, Qt::AltModifier}, {Qt::Key_Down, Qt::NoModifier}, {Qt::Key_Escape, Qt::NoModifier}},
                       {kAllEntry, kImagesEntry, filterBoxHeard("All supported files")}, "All supported files", false},
        FilterListKeys{"AltUpClosesTheList", {{Qt::Key_Down, Qt::AltModifier}, {Qt::Key_Up, Qt::AltModifier}},
                       {kAllEntry, filterBoxHeard("All supported files")}, "All supported files", false}),
    [](const ::testing::TestParamInfo<FilterListKeys>& info) { return std::string(info.param.name); });

// The panel opens where files were last picked from while that is a folder, else in the home
// folder; never in the program's working folder.
TEST(DropTargets, TheOpenPanelOpensInTheLastFolderPickedFromElseInTheHomeFolder) {
  Scene scene;
  // Opens the panel; the folder it opens in, and the dialog (left open).
  const auto open = [&]() -> std::pair<std::string, QObject*> {
    presentAttachmentOpenPanel([](std::vector<fs::path>) {}, [](const std::string&) {});
    auto* session = scene.view.window()->findChild<QObject*>(QStringLiteral("attachmentOpenPanel"));
    EXPECT_NE(session, nullptr);
    if (session == nullptr) return {};
    auto* dialog = session->children().value(0);
    EXPECT_TRUE(waitUntil([&] { return dialog->property("visible").toBool(); }));
    return {dialog->property("currentFolder").toUrl().toLocalFile().toStdString(), dialog};
  };
  const auto close = [&](QObject* dialog, const std::optional<fs::path>& picked) {
    if (picked) {
      QObject* panel = shownPanel(scene);
      EXPECT_NE(panel, nullptr);
      if (panel == nullptr) return;
      panel->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString(picked->parent_path().string())));
      EXPECT_TRUE(panel->setProperty("selectedFile", QUrl::fromLocalFile(QString::fromStdString(picked->string()))));
      QMetaObject::invokeMethod(dialog, "accept");
    } else {
      QMetaObject::invokeMethod(dialog, "reject");
    }
    EXPECT_TRUE(waitUntil([&] { return scene.view.window()->findChild<QObject*>(QStringLiteral("attachmentOpenPanel")) == nullptr; }));
  };
  const std::string home = QDir::homePath().toStdString();
  const std::string working = QDir::currentPath().toStdString();
  ASSERT_NE(working, home) << "the test tells the two folders apart";

  auto folder = std::make_unique<TemporaryHome>();
  const fs::path note = folder->write("note.txt", "picked");
  auto [first, dialog] = open();
  ASSERT_NE(dialog, nullptr);
  // A first panel in this program opens at home, or where an earlier pick left it.
  EXPECT_NE(first, working);
  close(dialog, note);

  auto [again, second] = open();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(again, folder->path().string());
  close(second, std::nullopt);

  // That folder gone: home.
  folder.reset();
  auto [gone, third] = open();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(gone, home);
  close(third, std::nullopt);
}

}  // namespace
}  // namespace vorla::app::drop_targets_ui_test
