#pragma once
// What lets an update of the composer's text view tell the echo of the user's own typing from
// new text set by the owner: the last text the view reported upward, every earlier value a later
// local edit replaced while a report was pending, and the appearance the content was built for.

#include <QString>

#include <optional>
#include <set>

namespace vorla::app {

struct NativeTextEdits {
  std::optional<QString> pending;
  std::set<QString> superseded;
  std::optional<QString> appliedAppearance;

  // False (the record kept) for an older text the owner is still echoing; otherwise the record
  // is cleared and the text goes through: the echo of the latest edit, or a text the view never
  // produced (a cleared or restored draft).
  bool accepts(const QString& text);
  // A local edit turned `current` (the owner's text) into `edited`.
  void recordEdit(const QString& current, const QString& edited);
  // Forgets the edits: after a send or a change of conversation, so an echo that never came
  // cannot hold the field on the sent text.
  void reset();
};

}  // namespace vorla::app
