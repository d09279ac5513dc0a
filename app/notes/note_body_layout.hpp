#pragma once
// The rules of a note's body on screen: the spacing of its column, what each row is (chips, a
// part, a block), which part row a part block stands for, what the block view draws for each
// kind and how a paragraph is set.

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/sharedviewmodel/notes/note_body.hpp"
#include "shared/sharedviewmodel/notes/note_row_lines.hpp"

namespace vorla::app {

using sharedviewmodel::NoteBodyBlock;
using sharedviewmodel::NoteBodyBlockKind;
using sharedviewmodel::NoteBodyModel;
using sharedviewmodel::NoteBodyRow;
using sharedviewmodel::NotePartRow;

// What a caller hands the body so that its part blocks show as live part rows.
struct NoteBodyParts {
  std::vector<NotePartRow> rows;
  bool isToggleEnabled = false;
  std::function<void(const NotePartRow&)> onToggle;
  // True when the answer was taken.
  std::function<bool(const NotePartRow&, const QString&)> onAnswer;
};

// 8 between rows when every block is a paragraph (an empty body too), else 12.
double noteBodySpacing(const NoteBodyModel& model);

enum class NoteBodyRowKind { nothing, chips, part, block };
// A chip row, a part block, any other block; nothing for a row without blocks.
NoteBodyRowKind noteBodyRowKind(const NoteBodyRow& row);
// The first of `rows` whose id is the block's part id (none without an id, without rows or
// without a match): the part a part block shows live.
std::optional<NotePartRow> noteBodyLivePart(const NoteBodyBlock& block, const std::vector<NotePartRow>* rows);

enum class NoteBlockFace { nothing, paragraph, countdown, quote, markdown };
// What the block view draws: chips and parts are the body's, so nothing for them.
NoteBlockFace noteBlockFace(NoteBodyBlockKind kind);

struct NoteParagraphStyle {
  bool isHeading = false;
  QString face;
  double points = 17;
  QString colorName;
  bool operator==(const NoteParagraphStyle&) const = default;
};
// A lead paragraph that is no detail is a heading: SemiBold 20 in a full body, 17 in a
// preview; any other is Regular 17; details are "secondaryTextColor". Points before the scale.
NoteParagraphStyle noteParagraphStyle(const NoteBodyBlock& block, bool isLead, bool isFull);

// A plain text as rich text whose web links, numbers and addresses are links drawn in
// `linkColor` (none: the text's palette), every character escaped.
QString noteLinkedRichText(const std::string& text, const std::optional<QColor>& linkColor = std::nullopt);

}  // namespace vorla::app
