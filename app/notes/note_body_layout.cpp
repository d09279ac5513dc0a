/*
 * Pure functions that turn a note body's model into drawing decisions; they keep no state, so an
 * answer depends on the arguments alone. noteBodyRowKind tells part rows from the others,
 * noteBodyLivePart finds the data behind a part block, and noteBlockFace and noteParagraphStyle
 * settle the look of the remaining blocks. noteLinkedRichText builds the markup first and colours
 * its links afterwards.
 */
#include "app/notes/note_body_layout.hpp"

#include <algorithm>

#include "app/links/note_link.hpp"

namespace vorla::app {

double noteBodySpacing(const NoteBodyModel& model) {
  const auto& blocks = model.shownBlocks();
  const bool allParagraphs = std::all_of(blocks.begin(), blocks.end(), [](const NoteBodyBlock& block) {
    return block.kind == NoteBodyBlockKind::PARAGRAPH;
  });
  return allParagraphs ? 8 : 12;
}

NoteBodyRowKind noteBodyRowKind(const NoteBodyRow& row) {
  // The empty check has to come first, because front() below is undefined on an empty container.
  if (row.blocks.empty()) return NoteBodyRowKind::nothing;
  if (row.isChips()) return NoteBodyRowKind::chips;
  return row.blocks.front().kind == NoteBodyBlockKind::PART ? NoteBodyRowKind::part : NoteBodyRowKind::block;
}

std::optional<NotePartRow> noteBodyLivePart(const NoteBodyBlock& block, const std::vector<NotePartRow>* rows) {
  if (block.kind != NoteBodyBlockKind::PART || !block.partId || !rows) return std::nullopt;
  const auto found = std::find_if(rows->begin(), rows->end(), [&](const NotePartRow& row) { return row.id == *block.partId; });
  if (found == rows->end()) return std::nullopt;
  // The match is returned as a copy, so it stays usable after the caller's rows change.
  return *found;
}

NoteBlockFace noteBlockFace(NoteBodyBlockKind kind) {
  switch (kind) {
    case NoteBodyBlockKind::PARAGRAPH:
      return NoteBlockFace::paragraph;
    case NoteBodyBlockKind::COUNTDOWN:
      return NoteBlockFace::countdown;
    case NoteBodyBlockKind::QUOTE:
      return NoteBlockFace::quote;
    case NoteBodyBlockKind::MARKDOWN:
      return NoteBlockFace::markdown;
    case NoteBodyBlockKind::WHEN:
    case NoteBodyBlockKind::PLACE:
    case NoteBodyBlockKind::PART:
      break;
  }
  return NoteBlockFace::nothing;
}

NoteParagraphStyle noteParagraphStyle(const NoteBodyBlock& block, bool isLead, bool isFull) {
  NoteParagraphStyle style;
  style.isHeading = isLead && !block.isDetail;
  style.face = style.isHeading ? QStringLiteral("Figtree-SemiBold") : QStringLiteral("Figtree-Regular");
  style.points = style.isHeading && isFull ? 20 : 17;
  style.colorName = block.isDetail ? QStringLiteral("secondaryTextColor") : QStringLiteral("primaryTextColor");
  return style;
}

QString noteLinkedRichText(const std::string& text, const std::optional<QColor>& linkColor) {
  QString rich = QString::fromStdString(richTextOf(linkedText(text)));
  if (linkColor && linkColor->isValid()) {
    // The colour goes in by text replacement on the finished markup, so it relies on link tags
    // that open with href as their first attribute. HexRgb leaves out alpha: a half-transparent
    // red still gives color:#ff0000.
    rich.replace(QStringLiteral("<a href=\""),
                 QStringLiteral("<a style=\"color:%1\" href=\"").arg(linkColor->name(QColor::HexRgb)));
  }
  return rich;
}

}  // namespace vorla::app
