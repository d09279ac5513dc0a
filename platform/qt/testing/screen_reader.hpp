#pragma once
// A screen reader listening to the application, for a test: while one lives, Qt's accessibility is
// on as the desktop turns it on when a screen reader starts (the offscreen platform has no bridge
// of its own to do it), so every item shows its accessible side as it would to the reader, and
// each accessibility update the application passes on to the desktop's bridge (through
// platform::ShownAccessibility, once the application has installed it) is read as the bridge
// reads it for a listener: the object's
// role, name, description and state, its parent and its place in that parent, its window. A read
// of an object that is already half gone shows under AddressSanitizer as it would crash the
// reader's application. The focus moves are kept with what a reader says of each: the focused
// object and the dialogs it lies in; every update told, with whether its object was shown; every
// object made, as the reader meets it after the turn that made it. One at a time; main thread
// only.

#include <QAccessible>
#include <QQuickWindow>
#include <QObject>
#include <QPointer>
#include <QString>

#include <string>
#include <vector>

namespace platform::uitest {

// An accessible object as a reader says it.
struct Spoken {
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  QString description;
  friend bool operator==(const Spoken&, const Spoken&) = default;
};
std::string describe(const Spoken& spoken);

// What a reader says as the focus moves: the object that has it, and the dialogs and alerts it
// lies in (the innermost first).
struct FocusMove {
  QPointer<QObject> object;
  Spoken focused;
  std::vector<Spoken> dialogs;
  // Who told it and when: the keyboard rule delivering a focus-in it held or Qt's own focus-in it
  // let through (how the keyboard came), or neither (told by other code); the turn of the event
  // loop it was told in.
  std::string toldBy;
};
std::string describe(const FocusMove& move);
// describe's text followed by who told it and when.
std::string describeWithTeller(const FocusMove& move);
// Whether a reader heard the focus land on a control it can name: a named object that is no
// container (no window, client area, panel, dialog, menu bar or grouping).
bool landsOnANamedControl(const FocusMove& move);

// What a reader is told of a change of an object's text: at `position`, `removed` went and
// `inserted` came (as a reader echoes typing).
struct TextHeard {
  QPointer<QObject> object;
  Spoken field;
  int position = 0;
  QString removed;
  QString inserted;
};
std::string describe(const TextHeard& text);

// What a reader is told of a change of an object's checked state (of a control's on and off
// states, the one the desktop's bridge sends: a change of pressed or selected is never sent): the
// object and whether it is checked now, read from the object as the bridge reads it.
struct CheckedHeard {
  QPointer<QObject> object;
  Spoken control;
  bool checked = false;
};
std::string describe(const CheckedHeard& checked);

// An update a reader is told of (every kind but those that change the tree's shape: an object
// made, destroyed or moved), and whether its object was shown to the reader as it was told: in
// the accessible tree (its holders lead up to a shown window of the application) with neither it
// nor a holder hidden.
struct Told {
  QPointer<QObject> object;
  QAccessible::Event type = QAccessible::InvalidEvent;
  Spoken spoken;
  bool shown = false;
  // The object's Qt class and objectName, and those of the dialog or alert it lies in.
  std::string where;
};
std::string describe(const Told& told);
// An object made while the reader listens, as a reader meets it: the desktop's bridge tells a
// listener that its holder has a new child as the object is made, and the listener reads the new
// object (its role, name, description) once the application answers, after the turn that made it.
// What it read then, and whether the object was shown; nothing of one gone by then.
struct Met {
  QPointer<QObject> object;
  Spoken spoken;
  bool shown = false;
  // As Told's.
  std::string where;
};
std::string describe(const Met& met);

// Whether `object` is shown to a reader now (as `Told::shown` says of an update as it was told);
// false for an object gone or with no accessible side.
bool shownToAReaderNow(QObject* object);

class ScreenReader;
// The objects a reader was shown (told of as they showed, while shown) that it can say nothing
// of: no role (an indicator among them, which the desktop's bridge hears as "unknown"), or no
// name. Each as describe(Told) says it.
std::vector<std::string> shownWithoutARoleOrName(const ScreenReader& reader);

// The words a person sees in `window` that a reader cannot reach, each as "Class(objectName)
// \"words\"": every visible text item (Qt Quick's Text) in view with a letter or digit is either
// an object of the accessible tree walked from the window (neither it nor a holder invisible) with
// a name (its words, or what it was given to say: a wordmark's spoken name), or its words are in
// the name or description of such an object that holds it, or of one beside it (in the nearest
// holder with any: a switch named by the title drawn next to it). A text drawn transparent, or outside the window or a clipping holder, is not seen.
std::vector<std::string> wordsNoReaderReaches(QQuickWindow* window);

class ScreenReader {
 public:
  ScreenReader();
  ~ScreenReader();
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  // The focus moves heard since the reader started or was last cleared, in order.
  const std::vector<FocusMove>& focusMoves() const { return focusMoves_; }
  // The text changes heard since then, in order.
  const std::vector<TextHeard>& textChanges() const { return textChanges_; }
  // The changes of checked heard since then, in order.
  const std::vector<CheckedHeard>& checkedChanges() const { return checkedChanges_; }
  // The updates told since then, in order.
  const std::vector<Told>& told() const { return told_; }
  // The objects made since then and read after the turn that made them, in order.
  const std::vector<Met>& met() const { return met_; }
  // How many updates of any kind were read.
  int updatesRead() const { return updatesRead_; }
  void clear() {
    focusMoves_.clear();
    textChanges_.clear();
    checkedChanges_.clear();
    told_.clear();
    met_.clear();
  }

  // An object as a reader says it, and the dialogs and alerts `object` lies in, innermost first.
  static Spoken spokenOf(QAccessibleInterface* face);
  static std::vector<Spoken> dialogsAround(QAccessibleInterface* face);

 private:
  static void read(QAccessibleEvent* event);
  static void readThroughTheRule(QAccessibleEvent* event);
  // Reads the objects made that wait to be met.
  static void meetTheMade();

  QAccessible::UpdateHandler previous_ = nullptr;
  QAccessible::UpdateHandler bridgeBefore_ = nullptr;
  std::vector<FocusMove> focusMoves_;
  std::vector<TextHeard> textChanges_;
  std::vector<CheckedHeard> checkedChanges_;
  std::vector<Told> told_;
  std::vector<Met> met_;
  std::vector<QPointer<QObject>> madeToMeet_;
  int updatesRead_ = 0;
};

}  // namespace platform::uitest
