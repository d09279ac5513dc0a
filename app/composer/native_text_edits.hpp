#pragma once
// What lets an update of the composer's text view tell the echo of the user's own typing from
// new text set by the owner: the last text the view reported upward, every earlier value a later
// local edit replaced while a report was pending, and the appearance the content was built for.
//
// An earlier value the view itself produced is kept as the document's revision, never as a copy:
// the document's own change reports (each change with the few characters it replaced) lead back
// from the pending text to any earlier revision, so a keystroke costs what it changed, however
// long the draft, and an echo is compared once, character for character, with the revision it may
// be. Only a text the view never produced (the owner's, overtaken by an edit before the view took
// it) is kept as that text, shared with the owner's, not copied. The owner echoes in order, so an
// older echo that arrives drops the record of the values before it: the record holds what the
// owner has still to echo, however long the typing.

#include <QString>

#include <cstdint>
#include <deque>
#include <optional>

namespace vorla::app {

struct NativeTextEdits {
  // One change of the document: at `position`, the characters `before` became `added` others.
  struct Change {
    qsizetype position = 0;
    QString before;
    qsizetype added = 0;
  };
  // An earlier value: a revision of the document, or a text the view never produced.
  struct Value {
    qsizetype length = 0;
    std::optional<std::uint64_t> revision;
    QString text;  // when no revision
  };

  std::optional<QString> pending;
  std::deque<Value> superseded;  // oldest first
  std::optional<QString> appliedAppearance;

  // The document changed (the user's editing): recorded before the edit's `recordEdit`.
  void documentChanged(qsizetype position, QString before, qsizetype added);
  // False (the record kept, less what came before this echo's first entry) for an older text the owner is
  // still echoing; otherwise the record is cleared and the text goes through: the echo of the
  // latest edit, or a text the view never produced (a cleared or restored draft).
  bool accepts(const QString& text);
  // A local edit turned `current` (the owner's text) into `edited`, the document's text now.
  void recordEdit(const QString& current, const QString& edited);
  // Forgets the edits: after a send or a change of conversation, so an echo that never came
  // cannot hold the field on the sent text.
  void reset();
  // The changes kept to lead back to the earliest revision still expected.
  std::size_t changeCount() const { return changes_.size(); }

 private:
  void supersede(Value value);
  // The value `text` is, when it is the pending text or the last refused echo itself.
  std::optional<Value> knownValue(const QString& text) const;
  bool holds(const Value& value, const QString& text) const;
  bool revisionHolds(std::uint64_t revision, const QString& text) const;
  void dropUnneededChanges();

  std::deque<Change> changes_;  // changes_[i] turned revision firstRevision_ + i into the next
  std::uint64_t firstRevision_ = 0;
  std::uint64_t pendingRevision_ = 0;
  std::optional<std::pair<QString, Value>> refused_;  // the last refused echo and what it is
};

}  // namespace vorla::app
