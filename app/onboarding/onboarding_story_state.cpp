/*
 * Turns buttons, arrow keys, slider moves and drags into page changes, and keeps the scene's
 * player in step with them. Steps and releases start the player's transition while `page_` still
 * names the outgoing page, then go through `setPage`, which notifies, ticks and announces. A drag
 * first scrubs the scene through `dragMoved`, and `dragEnded` settles it on a page. The members
 * belong to one story, but whether a first page was announced is shared by all stories in the
 * process.
 */
#include "app/onboarding/onboarding_story_state.hpp"

#include <QVariantMap>

#include <algorithm>
#include <utility>

#include "app/onboarding/onboarding_story_copy.hpp"
#include "app/onboarding/onboarding_story_rules.hpp"
#include "app/shell/mac_announcements.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/haptics.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {
namespace {

// Whether a story's first page was announced since the process started or the person last reached
// the main content.
// The wordmark's drawn text ("~ vorla") is read as the word it shows.
QString spokenHeadline(const OnboardingStoryCopy::Page& page) {
  return page.isWordmark ? platform::localized("Vorla.", QStringLiteral("Vorla.")) : page.headline;
}

// Returned by reference so that callers both read and reset the one flag, which outlives each
// story. It has no lock.
bool& firstPageAnnounced() {
  static bool announced = false;
  return announced;
}

}  // namespace

OnboardingStoryState::OnboardingStoryState(QObject* parent) : OnboardingStoryState(OnboardingStoryPlayer::create(), parent) {}

OnboardingStoryState::OnboardingStoryState(std::shared_ptr<OnboardingStoryPlayer> player, QObject* parent)
    : QObject(parent), player_(std::move(player)) {}

OnboardingStoryState::~OnboardingStoryState() {
  // A story that never appeared leaves waiting announcements alone.
  if (appeared_) MacAnnouncements::withdrawUnheard();
}

int OnboardingStoryState::pageCount() const { return static_cast<int>(OnboardingStoryCopy::pages().size()); }

QVariantList OnboardingStoryState::pages() const {
  QVariantList list;
  for (const auto& page : OnboardingStoryCopy::pages()) {
    list.append(QVariantMap{{"headline", page.headline},
                            {"spokenHeadline", spokenHeadline(page)},
                            {"subtitle", page.subtitle},
                            {"isWordmark", page.isWordmark}});
  }
  return list;
}

QString OnboardingStoryState::pageValueText() const {
  return platform::fillPlaceholders(platform::localized("%lld of %lld", QStringLiteral("%lld of %lld")),
                                    {QString::number(page_ + 1), QString::number(pageCount())});
}

QQuickItem* OnboardingStoryState::sceneView() const { return player_->view().item(); }

void OnboardingStoryState::setStill(bool still) {
  if (still == still_) return;
  still_ = still;
  Q_EMIT stillChanged();
  // Before `appear` the setting is only stored, and `appear` hands it on.
  if (appeared_) player_->appear(page_, still_);
}

void OnboardingStoryState::appear() {
  const bool first = !appeared_;
  appeared_ = true;
  player_->appear(page_, still_);
  // Heard also when a screen reader starts listening only after the story appeared; once until
  // the person reaches the main content.
  if (first && !std::exchange(firstPageAnnounced(), true)) MacAnnouncements::announce(spokenPage(page_), true);
}

void OnboardingStoryState::resumeAt(int page) {
  if (appeared_) return;
  // With five pages, 9 becomes 4 and -1 becomes 0. The inner max keeps the upper bound from
  // falling below 0 when there are no pages, which `std::clamp` does not allow.
  const int kept = std::clamp(page, 0, std::max(0, pageCount() - 1));
  if (kept == page_) return;
  page_ = kept;
  Q_EMIT pageChanged();
}

void OnboardingStoryState::hearFirstPageAgain() { firstPageAnnounced() = false; }

bool OnboardingStoryState::firstPageHeard() { return firstPageAnnounced(); }

void OnboardingStoryState::markFirstPageHeardForTesting() { firstPageAnnounced() = true; }

QString OnboardingStoryState::spokenPage(int page) {
  // The index is not checked here: `page` must lie between 0 and `pageCount() - 1`.
  const OnboardingStoryCopy::Page& copy = OnboardingStoryCopy::pages()[static_cast<std::size_t>(page)];
  return spokenHeadline(copy) + QLatin1Char(' ') + copy.subtitle;
}

void OnboardingStoryState::setPage(int page, bool released) {
  // Stored before the early return and before `pageChanged`, so whoever reads `released` on that
  // signal gets the value for this change.
  released_ = released;
  if (page == page_) return;
  page_ = page;
  Q_EMIT pageChanged();
  platform::hapticPlayer().playSelection();
  MacAnnouncements::announce(spokenPage(page_));
}

void OnboardingStoryState::setDrag(double drag) {
  if (drag == drag_) return;
  drag_ = drag;
  Q_EMIT dragChanged();
}

void OnboardingStoryState::setScrubbing(bool scrubbing) {
  if (scrubbing == scrubbing_) return;
  scrubbing_ = scrubbing;
  Q_EMIT scrubbingChanged();
}

void OnboardingStoryState::goForward() {
  if (isLastPage()) {
    Q_EMIT getStarted();
    return;
  }
  player_->transition(page_, page_ + 1, 0);
  setPage(page_ + 1, false);
}

void OnboardingStoryState::goBack() {
  if (page_ == 0) return;
  player_->transition(page_, page_ - 1, 0);
  setPage(page_ - 1, false);
}

bool OnboardingStoryState::arrow(bool right) {
  if (scrubbing_) return false;
  if (right) {
    // Checked here because `goForward` would emit `getStarted` on the last page; the arrow key
    // must pass on instead.
    if (isLastPage()) return false;
    goForward();
  } else {
    if (page_ == 0) return false;
    goBack();
  }
  return true;
}

void OnboardingStoryState::dragMoved(double translationX, double width) {
  const auto progress = storyDragProgress(translationX, width, page_, pageCount());
  // No progress, as with a width of 0, leaves the drag and the scene as they were.
  if (!progress) return;
  setDrag(*progress);
  // A drag held at 0 by the story's edge never starts scrubbing, but one already scrubbing goes
  // on, so that returning to 0 also moves the scene back.
  if (drag_ == 0 && !scrubbing_) return;
  setScrubbing(true);
  if (player_->still()) return;
  // The sign picks the transition towards the next or previous page. On page 2, -331 over a width
  // of 1000 gives a drag of about 0.473; in a segment from 210 to 240 that is frame 224.19.
  if (const auto segment = player_->segment(page_, drag_ >= 0)) {
    player_->view().pause();
    player_->view().setCurrentFrame(storyScrubFrame(*segment, drag_));
  }
}

void OnboardingStoryState::dragEnded() {
  const double x = drag_;
  if (x != 0) {
    const int target = storyReleaseTarget(page_, x);
    player_->transition(page_, target, x);
    // Scrubbing ends first, so that the texts and dots animate to where the release lands.
    setScrubbing(false);
    // Reset without a signal until `setPage` has run, so listeners to `dragChanged` see the new
    // page together with a drag of 0, not the old page snapping back.
    drag_ = 0;
    setPage(target, true);
    Q_EMIT dragChanged();
    return;
  }
  // The finger came back to 0 after scrubbing: the scene is paused and no transition will restart
  // it, so the page's rest is started here.
  if (!scrubbing_) return;
  if (player_->still()) {
    player_->showStill(page_);
  } else {
    player_->loopRest(page_);
  }
  setScrubbing(false);
}

void OnboardingStoryState::adjustSlider(double value) {
  const int step = storySliderStep(page_, pageCount(), value);
  if (step > 0) {
    goForward();
  } else if (step < 0) {
    goBack();
  }
}

double OnboardingStoryState::textOpacity(double position, int index) const { return storyTextOpacity(position, index); }

QRectF OnboardingStoryState::sceneCanvas(double width, double height) const {
  const StoryCanvas canvas = storyCanvas(width, height);
  // Converts a centre to a top-left corner: a canvas 600 wide centred at 240 starts at x = -60.
  return {canvas.centerX - canvas.width / 2, canvas.centerY - canvas.height / 2, canvas.width, canvas.height};
}

}  // namespace vorla::app
