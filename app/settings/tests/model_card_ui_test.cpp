// The model card offscreen over the real models view model and a scripted library: the removal
// and discard alerts, the resume of a paused download, the choice of the active row, the card
// without rows, the card style's spacing and the icon buttons at a large text scale.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/model_card_view_model.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/shared_stream.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/models/models_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/model_catalogue_fakes.hpp"

namespace vorla::app::model_card_ui_test {
namespace {

using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::waitUntil;
using sharedviewmodel::ModelsSharedViewModel;
using sharedviewmodel::ModelsUiState;
using Phase = sharedviewmodel::ModelReadinessPhase;
namespace ds = inference::download_state;

// Both the scripted library and the assertions use these two variants, so a recorded call such as
// "deleteModel " plus an id can be compared against the same id the fixture listed.
const inference::ModelVariant& liquid() { return inference::ModelVariant::LFM_2_5(); }
const inference::ModelVariant& google() { return inference::ModelVariant::E4B(); }

// `scheme` is pasted in straight after `Environment.`, so it has to be the bare name of a scheme,
// "Light" or "Dark". `card` becomes a child of `root` and may therefore use `root.cardModel` and
// `root.activations`. The background is declared before it and so lies beneath it. `cardModel` is
// a required property: the page loads only if the caller supplies it as an initial property.
QByteArray cardPage(const char* card, const char* scheme) {
  return QByteArray(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings
Item {
  id: root
  width: 420; height: 700
  required property ModelCardViewModel cardModel
  property int activations: 0
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.)") + scheme + R"(
  Rectangle { anchors.fill: parent; color: DesignColors.asset("backgroundColor", Environment.colorScheme) }
)" + card + "\n}\n";
}

// Each test scripts `library` and `catalogue` first and then calls show(), which builds the shared
// view model, the card's view model and the page on top of each other. After that a test changes
// the fakes or clicks in the page, and waits for the effect, since states travel through streams
// and the event loop.
class ModelCardViews : public ::testing::Test {
 protected:
  // These values stand before any view model exists, so the first computed state already has them.
  // The 9'000'000 given for `liquid()` is what the tests later read as "9.0 MB".
  ModelCardViews() {
    library->recommended = inference::ModelRecommendation{{liquid(), google()}, liquid()};
    library->setSizes(liquid().id, 0, 9'000'000);
    library->setSizes(google().id, 0, 4'200'000'000);
  }
  // The scale is shared by the whole process. It is put back before and after each test, so a test
  // that stops at a failed ASSERT while enlarged does not change the sizes in the next one.
  void SetUp() override { MacTextSize::shared().setScale(1.0); }
  void TearDown() override {
    MacTextSize::shared().setScale(1.0);
    // Taken down from the outside in: the page holds a bare pointer to `card`, and `card` was
    // built over `models`.
    view.reset();
    card.reset();
    models.reset();
  }

  // The card over the library's state once the view model has computed `ready`.
  bool show(const std::function<bool(const ModelsUiState&)>& ready,
            const char* qml = "ModelCard { objectName: \"card\"; width: 400; viewModel: root.cardModel }",
            const char* scheme = "Light") {
    // No test emits on `ticks`, so nothing in these states comes from a tick; what changes comes
    // from the fakes and from the clicks.
    models = std::make_shared<ModelsSharedViewModel>(catalogue, std::make_shared<lumar::NoOpAnalyticsService>(),
                                                     ticks.asFlow());
    // Waiting here means the card is created over a state that already has the wanted row, and a
    // test need not allow for an earlier one. If the wait runs out, `view` is not created, so
    // callers have to ASSERT the result before they look for items.
    if (!waitUntil([&] { return ready(models->uiState().value()); })) return false;
    card = std::make_unique<ModelCardViewModel>(models);
    view = std::make_unique<platform::uitest::QmlView>();
    // The page is given a bare QObject pointer; the fixture's `card` stays the owner and must
    // outlive the view.
    if (!view->loadText(cardPage(qml, scheme), {{"cardModel", QVariant::fromValue<QObject*>(card.get())}})) {
      ADD_FAILURE() << view->errors().toStdString();
      return false;
    }
    return true;
  }
  // One row has to match both the id and the phase, so a state with no rows gives false. The id is
  // copied into the predicate, which keeps no reference to `variant`.
  static std::function<bool(const ModelsUiState&)> rowIs(const inference::ModelVariant& variant, Phase phase) {
    return [id = variant.id, phase](const ModelsUiState& s) {
      for (const auto& row : s.variants) {
        if (row.id == id && row.phase == phase) return true;
      }
      return false;
    };
  }
  // Searches from the window's content item, so on a page with two cards a name they share is not
  // tied to either one. Such tests search inside one card instead.
  QQuickItem* item(const char* name) { return findItem(view->window()->contentItem(), name); }
  // A role of the row a row box shows.
  static QVariant role(QQuickItem* box, const char* name) {
    // Without a row object the result is an invalid QVariant, which reads as an empty string or
    // false, so a comparison fails plainly instead of crashing.
    QObject* row = box->property("row").value<QObject*>();
    return row ? row->property(name) : QVariant();
  }
  // The row box of `variant`.
  QQuickItem* rowOf(const inference::ModelVariant& variant) {
    // Looks the box up afresh on each call. Tests call it again after a state change instead of
    // keeping the pointer, because the list may have made new boxes by then.
    for (QQuickItem* candidate : rows()) {
      if (role(candidate, "id").toString().toStdString() == variant.id) return candidate;
    }
    return nullptr;
  }
  // Only direct children with the row's object name count, in the order the list holds them; other
  // children are passed over. A missing list gives an empty vector.
  std::vector<QQuickItem*> rows() {
    std::vector<QQuickItem*> found;
    QQuickItem* list = item("modelCardList");
    if (!list) return found;
    for (QQuickItem* child : list->childItems()) {
      if (child->objectName() == "modelCardRow") found.push_back(child);
    }
    return found;
  }
  // Every row repeats the same object names, so a button has to be searched for within its own
  // row.
  QQuickItem* in(QQuickItem* parent, const char* name) { return findItem(parent, name); }
  // Button `index` of the alert named `alert`, once the alert is open.
  QQuickItem* openAlertButton(const char* alert, int index) {
    // The alert is a popup and not a visual child of the page, so it is found through the QObject
    // tree and its buttons through its `contentItem`. While it is closed the result is null, which
    // lets waitUntil poll this method for both opening and closing.
    QObject* popup = view->root()->findChild<QObject*>(alert);
    if (!popup || !popup->property("opened").toBool()) return nullptr;
    return findItem(popup->property("contentItem").value<QQuickItem*>(), QString("errorAlertButton%1").arg(index));
  }

  // Has to be declared before `catalogue`, whose initializer takes it. Members are initialized in
  // the order of their declaration.
  std::shared_ptr<sharedviewmodel::testing_support::FakeModelLibrary> library =
      std::make_shared<sharedviewmodel::testing_support::FakeModelLibrary>(
          std::vector<inference::ModelVariant>{liquid(), google()});
  std::shared_ptr<sharedviewmodel::testing_support::TestCatalogue> catalogue =
      std::make_shared<sharedviewmodel::testing_support::TestCatalogue>(library);
  platform::MutableSharedStream<ModelsSharedViewModel::Tick> ticks{0, 16};
  std::shared_ptr<ModelsSharedViewModel> models;
  std::unique_ptr<ModelCardViewModel> card;
  std::unique_ptr<platform::uitest::QmlView> view;
};

// Matches a whole recorded line, name and argument together: "deleteModel " plus one id does not
// match a removal of the other variant.
bool has(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST_F(ModelCardViews, ConfirmingARemovalConfirmsThenCancelsAndTheVariantIsStillRemoved) {
  // The variant is installed and active before show(), which is what brings its row to READY with
  // a visible remove button.
  library->setPresent(liquid().id, true);
  catalogue->active.set(liquid());
  ASSERT_TRUE(show(rowIs(liquid(), Phase::READY)));
  QQuickItem* remove = in(rowOf(liquid()), "modelCardRemove");
  ASSERT_NE(remove, nullptr);
  ASSERT_TRUE(remove->isVisible());
  click(remove);
  // Both conditions are needed: the view model's flag alone does not tell that the popup has
  // finished opening, and only an open popup yields a button to click.
  ASSERT_TRUE(waitUntil([&] { return card->confirmingDelete() && openAlertButton("modelCardUninstallAlert", 0); }));
  click(openAlertButton("modelCardUninstallAlert", 0));
  // Confirmed first (the removal takes the variant from the state), then the closing cancels.
  ASSERT_TRUE(waitUntil([&] { return has(catalogue->calls(), "deleteModel " + liquid().id); }));
  ASSERT_TRUE(waitUntil([&] { return !card->confirmingDelete(); }));
  // The shared state must have let go of the id too, not only the card's own flag.
  EXPECT_FALSE(models->uiState().value().confirmingDeleteId);
  ASSERT_TRUE(waitUntil([&] { return !openAlertButton("modelCardUninstallAlert", 0); }));
}

TEST_F(ModelCardViews, DiscardingTakesTheIdOfTheRowAsClickedAndAPausedRowResumes) {
  catalogue->active.set(liquid());
  // The download state itself names no variant; this stream ties it to a row. Both are set before
  // show() so that the row starts as PAUSED.
  library->downloading.set(liquid());
  library->download.set(ds::Paused{3'000'000, 9'000'000});
  ASSERT_TRUE(show(rowIs(liquid(), Phase::PAUSED)));
  QQuickItem* row = rowOf(liquid());
  ASSERT_NE(row, nullptr);
  // 3'000'000 of 9'000'000 bytes is a third, shown as 33%, with both sizes given to one decimal.
  EXPECT_EQ(role(row, "statusText").toString(), "Paused · 3.0 MB / 9.0 MB (33%)");
  EXPECT_EQ(role(row, "progressImage").toString(), "ic_play_filled");
  ASSERT_TRUE(in(row, "modelCardProgress")->isVisible());
  click(in(row, "modelCardProgress"));
  // The call carries the row's id, which shows that the click resumed this variant and not merely
  // some download.
  ASSERT_TRUE(waitUntil([&] { return has(library->calls(), "startOrResumeDownload " + liquid().id); }));

  // The test itself moves the download on, and waits for the row's phase to follow before it
  // clicks the discard button.
  library->download.set(ds::Downloading{4'000'000, 9'000'000});
  ASSERT_TRUE(waitUntil([&] { return role(rowOf(liquid()), "phase") == "DOWNLOADING"; }));
  click(in(rowOf(liquid()), "modelCardDiscard"));
  ASSERT_TRUE(waitUntil([&] { return openAlertButton("modelCardDiscardAlert", 0) != nullptr; }));
  // A later state does not change the held row.
  library->download.set(ds::Downloading{5'000'000, 9'000'000});
  click(openAlertButton("modelCardDiscardAlert", 0));
  ASSERT_TRUE(waitUntil([&] { return has(library->calls(), "cancelDownload"); }));
  // Answering the alert also releases the row that the card held for it.
  EXPECT_TRUE(view->root()->findChild<QObject*>("card")->property("discardingDownload").isNull());
}

TEST_F(ModelCardViews, ChoosingTheActiveRowMakesNoCallButRunsTheCallback) {
  library->setPresent(liquid().id, true);
  library->setPresent(google().id, true);
  catalogue->active.set(liquid());
  // The page counts callbacks in `activations`, apart from the calls that the catalogue records,
  // so the two effects of a click can be told apart.
  ASSERT_TRUE(show(rowIs(google(), Phase::READY),
                   "ModelCard { objectName: \"card\"; width: 400; viewModel: root.cardModel;"
                   " onModelActivated: () => { root.activations += 1 } }"));
  // show() waited only for the other row's phase, so the active mark needs a wait of its own.
  ASSERT_TRUE(waitUntil([&] { return rowOf(liquid()) && role(rowOf(liquid()), "isActive").toBool(); }));
  click(in(rowOf(liquid()), "modelCardSelectionArea"));
  EXPECT_EQ(view->root()->property("activations").toInt(), 1);
  click(in(rowOf(google()), "modelCardSelectionArea"));
  // The count goes from 1 to 2: the callback runs for the active row and for the other one alike,
  // while only the second click changes the active variant.
  EXPECT_EQ(view->root()->property("activations").toInt(), 2);
  ASSERT_TRUE(waitUntil([&] { return has(catalogue->calls(), "setActiveVariant " + google().id); }));
  // Checked last, once the second click's call is recorded, so a call caused by the first click
  // has had time to appear.
  for (const auto& call : catalogue->calls()) EXPECT_NE(call, "setActiveVariant " + liquid().id);
}

TEST_F(ModelCardViews, AFilterThatAcceptsNothingLeavesNoChromeAndTheCardStyleSpacesBoxes12Apart) {
  // The Google variant is listed once it is installed.
  library->setPresent(google().id, true);
  // Two cards share one view model here. The filter belongs to the card, so the first shows
  // nothing while the second still lists both variants.
  ASSERT_TRUE(show(rowIs(google(), Phase::READY),
                   "Column { width: 400;"
                   " ModelCard { objectName: \"empty\"; width: 400; viewModel: root.cardModel; variantFilter: (id) => false }"
                   " ModelCard { objectName: \"card\"; width: 400; viewModel: root.cardModel; style: ModelCardStyle.Card } }"));
  QQuickItem* empty = item("empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->height(), 0);
  // Either outcome is accepted: no row box at all, or one that exists but is not visible.
  for (QQuickItem* row : std::vector<QQuickItem*>{findItem(empty, "modelCardRow")}) {
    if (row) {
      EXPECT_FALSE(row->isVisible());
    }
  }
  EXPECT_FALSE(findItem(empty, "modelCardStorage")->isVisible());

  // The list is searched from this card and not through rows(), which searches the whole window
  // and could come upon the empty card's list.
  QQuickItem* full = item("card");
  std::vector<QQuickItem*> boxes;
  for (QQuickItem* child : findItem(full, "modelCardList")->childItems()) {
    if (child->objectName() == "modelCardRow") boxes.push_back(child);
  }
  ASSERT_EQ(boxes.size(), 2u);
  // The gap is the second box's top less the first box's bottom: with a first box at 0 and 80
  // high, the second would have to start at 92.
  EXPECT_EQ(boxes[1]->y() - (boxes[0]->y() + boxes[0]->height()), 12);
  EXPECT_TRUE(findItem(boxes[0], "modelCardRaised")->isVisible());
  EXPECT_TRUE(findItem(boxes[1], "modelCardRaised")->isVisible());
}

TEST_F(ModelCardViews, AtALargeTextScaleTheIconButtonsStay44WhileTheirImagesGrow) {
  // A variant that is not installed has the download button, one of the two buttons measured
  // below.
  ASSERT_TRUE(show(rowIs(liquid(), Phase::MISSING)));
  struct Case {
    double scale;
    double side;
    double image;
  };
  // The image follows the scale in full: 20 × 1.3 is 26 and 20 × 1.6 is 32. The button does not:
  // 36 × 1.3 would be 46.8, but 44 is expected there and at 1.6 as well.
  for (const Case& c : std::vector<Case>{{1.0, 36, 20}, {1.3, 44, 26}, {1.6, 44, 32}}) {
    SCOPED_TRACE(c.scale);
    MacTextSize::shared().setScale(c.scale);
    for (const char* name : {"modelCardInfo", "modelCardDownload"}) {
      QQuickItem* button = in(rowOf(liquid()), name);
      ASSERT_NE(button, nullptr);
      // The new scale need not have reached the layout yet, so the width is awaited; the height is
      // then expected to agree at once.
      ASSERT_TRUE(waitUntil([&] { return std::abs(button->width() - c.side) < 0.01; })) << name << " " << button->width();
      EXPECT_DOUBLE_EQ(button->height(), c.side);
      EXPECT_NEAR(in(button, "modelCardIconImage")->width(), c.image, 0.01);
    }
  }
}

// Pixels of `shot` inside `item` within `tolerance` of `color` (each channel).
int pixelsNear(const QImage& shot, QQuickItem* item, const QColor& color, int tolerance = 40) {
  // Scene coordinates serve directly as pixel positions in `shot`, which presumes a device pixel
  // ratio of 1.
  const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  int count = 0;
  for (int y = int(box.top()); y < int(box.bottom()); ++y) {
    for (int x = int(box.left()); x < int(box.right()); ++x) {
      const QColor pixel = shot.pixelColor(x, y);
      // The three channels are compared one by one: with a tolerance of 40, a wanted red of 200
      // accepts 160 to 240. That takes in part of the softened edges of drawn text.
      if (std::abs(pixel.red() - color.red()) <= tolerance && std::abs(pixel.green() - color.green()) <= tolerance &&
          std::abs(pixel.blue() - color.blue()) <= tolerance) {
        ++count;
      }
    }
  }
  return count;
}

TEST_F(ModelCardViews, RecommendedIsDrawnInTheAccentOnACardThatFollowsTheScheme) {
  struct Case {
    const char* scheme;
    bool dark;
  };
  for (const Case& c : std::vector<Case>{{"Light", false}, {"Dark", true}}) {
    SCOPED_TRACE(c.scheme);
    // Each scheme gets a fixture of its own, since the scheme is written into the page's source.
    ASSERT_TRUE(show(rowIs(liquid(), Phase::MISSING), "ModelCard { objectName: \"card\"; width: 400; viewModel: root.cardModel }",
                     c.scheme));
    QQuickItem* row = rowOf(liquid());
    ASSERT_NE(row, nullptr);
    QQuickItem* accent = in(row, "modelCardStatusAccent");
    QQuickItem* before = in(row, "modelCardStatusBefore");
    ASSERT_TRUE(accent->isVisible());
    EXPECT_EQ(accent->property("text").toString(), "Recommended");
    // The status line is drawn as separate texts so that one part can have its own colour; the
    // separator belongs to the plain part in front.
    EXPECT_EQ(before->property("text").toString(), "9.0 MB · ");
    // The window is grabbed only once it is exposed, so that there is a drawn frame to read.
    ASSERT_TRUE(waitUntil([&] { return view->window()->isExposed(); }));
    const QImage shot = view->window()->grabWindow();
    const QColor accentColor = accent->property("color").value<QColor>();
    EXPECT_GT(pixelsNear(shot, accent, accentColor), 5);
    // The counterpart of the check above: the accent must not spill into the text before it.
    EXPECT_EQ(pixelsNear(shot, before, accentColor), 0);
    // The card's own surface behind the row: dark in the dark scheme, light in the light one.
    const QPointF corner = row->mapToScene(QPointF(row->width() - 4, row->height() / 2));
    // The sample lies 4 units in from the row's right edge at half its height. Lightness runs from
    // 0 to 255, so 128 splits it in the middle.
    EXPECT_EQ(shot.pixelColor(corner.toPoint()).lightness() < 128, c.dark);
    // show() replaces `models` first, so the old page and card are taken down here, in the same
    // order as in TearDown(), before the next round.
    view.reset();
    card.reset();
    models.reset();
  }
}

}  // namespace
}  // namespace vorla::app::model_card_ui_test
