#pragma once
// A note's body as the notes screens show it: typed blocks grouped into display rows, with
// the spoken form the screens use as the body's accessibility label, and the readers that
// make bodies from a note's payload.

#include <boost/describe.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/text/regex.hpp"
#include "shared/note/note_payload.hpp"

namespace vorla::sharedviewmodel {

enum class NoteBodyBlockKind { PARAGRAPH, COUNTDOWN, WHEN, PLACE, QUOTE, MARKDOWN, PART };
BOOST_DESCRIBE_ENUM(NoteBodyBlockKind, PARAGRAPH, COUNTDOWN, WHEN, PLACE, QUOTE, MARKDOWN, PART)

// A local calendar date, with the exact instant when it was written with a time of day.
struct NoteBodyMoment {
  std::int32_t year = 1;
  std::int32_t month = 1;
  std::int32_t day = 1;
  std::optional<std::int64_t> epochMillis;

  bool hasTime() const { return epochMillis.has_value(); }
  bool operator==(const NoteBodyMoment&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteBodyMoment, (), (year, month, day, epochMillis))

// The phrases spoken for the blocks that are not plain text; the user interface words them.
class NoteBodyWords {
 public:
  virtual ~NoteBodyWords() = default;
  // daysLeft is negative once the date has passed, 0 for today.
  virtual std::string countdown(std::int32_t daysLeft, const std::optional<std::string>& label) const = 0;
  virtual std::string moment(const NoteBodyMoment& moment, const std::optional<std::string>& label) const = 0;
  virtual std::string place(const std::string& name, const std::optional<std::string>& address) const = 0;
  virtual std::string quote(const std::string& text, const std::optional<std::string>& from) const = 0;
};

struct NoteBodyBlock {
  NoteBodyBlockKind kind = NoteBodyBlockKind::PARAGRAPH;
  std::string text;
  bool isDetail = false;
  std::optional<NoteBodyMoment> moment;
  std::optional<std::int32_t> daysLeft;
  std::optional<std::string> label;
  std::optional<std::string> address;
  std::optional<std::string> from;
  std::optional<std::string> partId;

  // Date and place chips share a row with the chips next to them.
  bool isChip() const { return kind == NoteBodyBlockKind::WHEN || kind == NoteBodyBlockKind::PLACE; }
  std::string spokenText(const NoteBodyWords& words) const;
  bool operator==(const NoteBodyBlock&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteBodyBlock, (), (kind, text, isDetail, moment, daysLeft, label, address, from, partId))

// Blocks shown on one line of the body; never empty.
struct NoteBodyRow {
  std::vector<NoteBodyBlock> blocks;

  bool isChips() const { return blocks.front().isChip(); }
  bool operator==(const NoteBodyRow&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteBodyRow, (), (blocks))

class NoteBodyModel {
 public:
  explicit NoteBodyModel(std::vector<NoteBodyBlock> blocks = {});

  const std::vector<NoteBodyBlock>& blocks() const { return blocks_; }
  const std::vector<NoteBodyBlock>& shownBlocks() const { return blocks_; }
  const std::vector<NoteBodyRow>& rows() const { return rows_; }
  const std::set<std::string>& placedPartIds() const { return placedPartIds_; }

  // The given parts this body does not place, in their order, whatever their state.
  std::vector<note::NotePart> unplacedParts(const std::vector<note::NotePart>& parts) const;
  // The blocks' spoken texts, one per line.
  std::string spokenText(const NoteBodyWords& words) const;

  // Equality and the text form look at the blocks only: rows and placed ids follow from them.
  bool operator==(const NoteBodyModel& other) const { return blocks_ == other.blocks_; }
  std::string toText() const;

 private:
  std::vector<NoteBodyBlock> blocks_;
  std::vector<NoteBodyRow> rows_;
  std::set<std::string> placedPartIds_;
};

// Makes a note's body from its stored payload; `size` is the note's size.
class NoteBodyReader {
 public:
  virtual ~NoteBodyReader() = default;
  virtual NoteBodyModel read(const note::NotePayload& payload, note::NoteSize size) const = 0;
};

// The note's text in paragraphs: blank lines separate them, single line breaks stay inside.
class PlainNoteBody final : public NoteBodyReader {
 public:
  static const std::shared_ptr<const PlainNoteBody>& instance();

  NoteBodyModel read(const note::NotePayload& payload, note::NoteSize size) const override;

 private:
  PlainNoteBody();
  platform::Regex paragraphBreak_;
};

}  // namespace vorla::sharedviewmodel
