#pragma once
// What the onboarding story screen (OnboardingStoryView.qml) holds and decides: the page, the
// drag between pages and whether it scrubs the scene, and the scene's player. Going forward from
// the last page only asks to get started (`getStarted`); every page change plays the selection
// haptic and announces the new page's words once (its headline, then its text, as `spokenPage`
// gives them); the first appearance of the first story the process shows announces the page
// shown (the keyboard starts on "Next", so nothing else reads the first page), a later one
// nothing until the person has reached the main content: a story made anew for a moment as a flow
// passes over it is heard by its controls and its dialog's name alone; the story after signing
// out is heard as the first was. `still` is
// the screen's reduce-motion setting: set before `appear`, and every later change goes to the
// player. Main thread only.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/onboarding/onboarding_story_player.hpp"

namespace vorla::app {

class OnboardingStoryState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int page READ page NOTIFY pageChanged)
  Q_PROPERTY(double drag READ drag NOTIFY dragChanged)
  Q_PROPERTY(bool scrubbing READ scrubbing NOTIFY scrubbingChanged)
  Q_PROPERTY(bool still READ still WRITE setStill NOTIFY stillChanged)
  Q_PROPERTY(int pageCount READ pageCount CONSTANT)
  // Each page as {headline, spokenHeadline (what a reader hears of it: the wordmark as "Vorla."),
  // subtitle, isWordmark}.
  Q_PROPERTY(QVariantList pages READ pages CONSTANT)
  Q_PROPERTY(bool isLastPage READ isLastPage NOTIFY pageChanged)
  // The accessible slider's value text: "<page + 1> of <count>".
  Q_PROPERTY(QString pageValueText READ pageValueText NOTIFY pageChanged)
  // The last page change came from a released drag (eased out, not in and out).
  Q_PROPERTY(bool released READ released NOTIFY pageChanged)
  // The player's view, for the scene's canvas.
  Q_PROPERTY(QQuickItem* sceneView READ sceneView CONSTANT)

 public:
  explicit OnboardingStoryState(QObject* parent = nullptr);
  OnboardingStoryState(std::shared_ptr<OnboardingStoryPlayer> player, QObject* parent = nullptr);
  // A first page not yet heard is not spoken once the story is gone.
  ~OnboardingStoryState() override;

  int page() const { return page_; }
  double drag() const { return drag_; }
  bool scrubbing() const { return scrubbing_; }
  bool still() const { return still_; }
  void setStill(bool still);
  int pageCount() const;
  QVariantList pages() const;
  bool isLastPage() const { return page_ + 1 >= pageCount(); }
  QString pageValueText() const;
  bool released() const { return released_; }
  QQuickItem* sceneView() const;
  OnboardingStoryPlayer& player() { return *player_; }

  // The screen appeared: the player starts on the current page.
  Q_INVOKABLE void appear();
  // Before `appear`: the story shows `page` (kept to the story's pages) as it was left, with no
  // haptic and nothing announced: a story shown again is heard by its controls and its name.
  Q_INVOKABLE void resumeAt(int page);
  // The next story's first appearance announces its page again: once the person has reached the
  // main content (the window presenter calls it then), so the story shown after signing out is
  // heard as the first one was.
  static void hearFirstPageAgain();
  // Whether the first page was announced since the process started or `hearFirstPageAgain`.
  static bool firstPageHeard();
  // Tests: as if a story had announced its first page.
  static void markFirstPageHeardForTesting();
  // What is announced of `page`: its headline (the wordmark spoken as the product's name), a
  // space, its text.
  static QString spokenPage(int page);
  // Next, "Get started", Return and the right arrow.
  Q_INVOKABLE void goForward();
  // Back and the left arrow.
  Q_INVOKABLE void goBack();
  // An arrow key: whether it was acted on (else it goes on to other handlers).
  Q_INVOKABLE bool arrow(bool right);
  // The drag moved by `translationX` over a screen `width` wide.
  Q_INVOKABLE void dragMoved(double translationX, double width);
  Q_INVOKABLE void dragEnded();
  // The accessible slider was set to `value`: at most one page either way.
  Q_INVOKABLE void adjustSlider(double value);

  // Layout rules for the view.
  Q_INVOKABLE double textOpacity(double position, int index) const;
  // The scene's canvas in a region: {x, y, width, height}.
  Q_INVOKABLE QRectF sceneCanvas(double width, double height) const;

 Q_SIGNALS:
  void pageChanged();
  void dragChanged();
  void scrubbingChanged();
  void stillChanged();
  void getStarted();

 private:
  void setPage(int page, bool released);
  void setDrag(double drag);
  void setScrubbing(bool scrubbing);

  std::shared_ptr<OnboardingStoryPlayer> player_;
  int page_ = 0;
  double drag_ = 0;
  bool scrubbing_ = false;
  bool still_ = false;
  bool appeared_ = false;
  bool released_ = false;
};

}  // namespace vorla::app
