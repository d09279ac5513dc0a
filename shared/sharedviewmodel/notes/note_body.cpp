/*
 * Turns a note's text into paragraph blocks, groups blocks into display rows and joins their
 * spoken forms. PlainNoteBody::read makes the blocks and hands them to the NoteBodyModel
 * constructor, which derives the rows and the placed part ids once. No method changes them
 * afterwards, so all three stay in step.
 */
#include "shared/sharedviewmodel/notes/note_body.hpp"

#include "platform/core/values.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/sharedviewmodel/notes/note_markdown.hpp"

namespace vorla::sharedviewmodel {

std::string NoteBodyBlock::spokenText(const NoteBodyWords& words) const {
  switch (kind) {
    case NoteBodyBlockKind::PARAGRAPH:
    case NoteBodyBlockKind::PART:
      return text;
    case NoteBodyBlockKind::MARKDOWN:
      return NoteMarkdown::plainText(text);
    case NoteBodyBlockKind::COUNTDOWN:
      return words.countdown(daysLeft.value_or(0), label);
    case NoteBodyBlockKind::WHEN:
      return moment ? words.moment(*moment, label) : std::string();
    case NoteBodyBlockKind::PLACE:
      return words.place(text, address);
    case NoteBodyBlockKind::QUOTE:
      return words.quote(text, from);
  }
  return text;
}

NoteBodyModel::NoteBodyModel(std::vector<NoteBodyBlock> blocks) : blocks_(std::move(blocks)) {
  for (const NoteBodyBlock& block : blocks_) {
    // A chip joins the last row only when that row ends in a chip: WHEN, PLACE, PARAGRAPH, WHEN
    // gives three rows. Each row starts with one block, so back() on its blocks is valid.
    if (block.isChip() && !rows_.empty() && rows_.back().blocks.back().isChip()) {
      rows_.back().blocks.push_back(block);
    } else {
      rows_.push_back(NoteBodyRow{{block}});
    }
    if (block.kind == NoteBodyBlockKind::PART && block.partId) placedPartIds_.insert(*block.partId);
  }
}

std::vector<note::NotePart> NoteBodyModel::unplacedParts(const std::vector<note::NotePart>& parts) const {
  std::vector<note::NotePart> unplaced;
  for (const note::NotePart& part : parts) {
    if (!placedPartIds_.contains(part.id)) unplaced.push_back(part);
  }
  return unplaced;
}

std::string NoteBodyModel::spokenText(const NoteBodyWords& words) const {
  std::string spoken;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    // Goes by index, so a block that speaks as an empty string still takes its line.
    if (i > 0) spoken += '\n';
    spoken += blocks_[i].spokenText(words);
  }
  return spoken;
}

std::string NoteBodyModel::toText() const { return "NoteBodyModel(blocks=" + platform::toText(blocks_) + ")"; }

// \s also matches line breaks, so several blank lines in a row count as one break.
PlainNoteBody::PlainNoteBody() : paragraphBreak_(R"re(\n\s*\n)re") {}

const std::shared_ptr<const PlainNoteBody>& PlainNoteBody::instance() {
  static const std::shared_ptr<const PlainNoteBody> reader(new PlainNoteBody());
  return reader;
}

NoteBodyModel PlainNoteBody::read(const note::NotePayload& payload, note::NoteSize) const {
  std::vector<std::string> pieces;
  try {
    pieces = paragraphBreak_.split(payload.text);
  } catch (const platform::RegexError&) {
    // Reading never fails: a text the engine gives up on stays one paragraph.
    pieces = {payload.text};
  }
  std::vector<NoteBodyBlock> blocks;
  for (const std::string& piece : pieces) {
    std::string paragraph = platform::trim(piece);
    if (paragraph.empty()) continue;
    // isDetail is read before the push: the first paragraph kept gets false, later ones true.
    // Skipped blank pieces do not count.
    blocks.push_back(NoteBodyBlock{.kind = NoteBodyBlockKind::PARAGRAPH,
                                   .text = std::move(paragraph),
                                   .isDetail = !blocks.empty()});
  }
  return NoteBodyModel(std::move(blocks));
}

}  // namespace vorla::sharedviewmodel
