#pragma once
// What lets an update of the composer's text view tell the echo of the user's own typing from
// new text set by the owner: the last text the view reported upward, every earlier value a later
// local edit replaced while a report was pending, and the appearance the content was built for.
//
// The earlier values are kept as fingerprints (length and hash), oldest first, never as copies:
// a long draft typed far ahead of its echoes costs a few bytes a keystroke, not the draft's
// length. The owner echoes in order, so an older echo that arrives drops the record of the
// values before it: the record holds what the owner has still to echo, however long the typing.

#include <QString>

#include <cstddef>
#include <deque>
#include <optional>

namespace vorla::app {

struct NativeTextEdits {
  struct Fingerprint {
    qsizetype length = 0;
    std::size_t hash = 0;
    bool operator==(const Fingerprint&) const = default;
  };
  static Fingerprint fingerprintOf(const QString& text);

  std::optional<QString> pending;
  std::deque<Fingerprint> superseded;  // oldest first
  std::optional<QString> appliedAppearance;

  // False (the record kept, less what came before this echo's first entry) for an older text the owner is
  // still echoing; otherwise the record is cleared and the text goes through: the echo of the
  // latest edit, or a text the view never produced (a cleared or restored draft).
  bool accepts(const QString& text);
  // A local edit turned `current` (the owner's text) into `edited`.
  void recordEdit(const QString& current, const QString& edited);
  // Forgets the edits: after a send or a change of conversation, so an echo that never came
  // cannot hold the field on the sent text.
  void reset();

 private:
  void supersede(const QString& text);
};

}  // namespace vorla::app
