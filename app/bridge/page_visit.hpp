#pragma once
// What a page shows of a shared view model that lets its visit go as its step is left: the
// shared one blanks its state then, while the page is still on screen on its way out (a sheet's
// next page made, the flow moving on), and a field the blank state empties was heard by a reader
// as its text deleted (the preferred name, the sign-in code). The rule, one for every such page:
// once it has shown a visit, a blank state keeps what the page's fields showed of the visit
// (`keep` puts it back into the blank state) and takes the rest (work no longer running, no
// error). A later visit's state is taken as it comes. Main thread, as the page's view model.

#include <utility>

namespace vorla::app {

template <class State>
class PageVisit {
 public:
  // `presented`: whether a state is bound to a visit (false: blank, its visit let go).
  using Presented = bool (*)(const State& state);
  // Puts into `blank` what the page's fields showed in `shown`.
  using Keep = void (*)(const State& shown, State& blank);

  PageVisit(const State& initial, Presented presented, Keep keep)
      : presented_(presented), keep_(keep), showedAVisit_(presented(initial)) {}

  // The state the page shows next, after `shown`, for `delivered`.
  State next(const State& shown, State delivered) {
    if (showedAVisit_ && !presented_(delivered)) keep_(shown, delivered);
    showedAVisit_ = showedAVisit_ || presented_(delivered);
    return delivered;
  }

 private:
  Presented presented_;
  Keep keep_;
  bool showedAVisit_;
};

// A typed field's text as the page reads it: the shared view model's as it is now while the visit
// runs, never the page's copy of a state (a state still on its way, sent before the last keys,
// would set the field back to an older text, heard by a reader as the text deleted and typed
// again). Once the visit is let go, the text last read: the blank state may come off the main
// thread, so the page may read it blank in any turn before the blank state itself reaches the page.
// Main thread, as the page's view model.
template <class Text>
class VisitField {
 public:
  explicit VisitField(Text initial = Text()) : shown_(std::move(initial)) {}

  // `now`: the field's text in the shared view model's state now; `presented`: whether that
  // state is bound to a visit.
  const Text& read(bool presented, Text now) const {
    if (presented) shown_ = std::move(now);
    return shown_;
  }

 private:
  mutable Text shown_;
};

}  // namespace vorla::app
