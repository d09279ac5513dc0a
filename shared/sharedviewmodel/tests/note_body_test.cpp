/*
 * Checks a note body's model on small literal inputs: how blocks group into rows, which parts they
 * place, what is spoken for them, and how plain text turns into paragraphs. Most tests build a
 * NoteBodyModel from a list of blocks and compare its answers with expected values. For speech,
 * SpellingWords takes the place of the phrase maker handed to spokenText, so the expected string
 * shows which phrase was asked for and with which arguments. The last test works one step earlier,
 * on the blocks that PlainNoteBody reads out of a payload.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/sharedviewmodel/notes/note_body.hpp"

namespace vorla::sharedviewmodel::note_body_test {
namespace {

using Kind = NoteBodyBlockKind;

// Words that spell out what they were asked, and remember it.
class SpellingWords final : public NoteBodyWords {
 public:
  // Mutable because the phrase methods are const in the interface, yet each call has to be
  // recorded here.
  mutable std::vector<std::string> asked;

  // A missing label is spelled as "-", so the expected text shows that no label reached the call.
  std::string countdown(std::int32_t daysLeft, const std::optional<std::string>& label) const override {
    return note("countdown " + std::to_string(daysLeft) + " " + label.value_or("-"));
  }
  std::string moment(const NoteBodyMoment& moment, const std::optional<std::string>& label) const override {
    return note("moment " + platform::toText(moment) + " " + label.value_or("-"));
  }
  std::string place(const std::string& name, const std::optional<std::string>& address) const override {
    return note("place " + name + " " + address.value_or("-"));
  }
  std::string quote(const std::string& text, const std::optional<std::string>& from) const override {
    return note("quote " + text + " " + from.value_or("-"));
  }

 private:
  std::string note(std::string phrase) const {
    asked.push_back(phrase);
    return phrase;
  }
};

NoteBodyBlock blockOf(Kind kind) { return NoteBodyBlock{.kind = kind}; }

note::NotePart part(std::string id, note::NotePartState state = note::NotePartState::OPEN) {
  return note::NotePart{.id = std::move(id), .text = "text", .state = state};
}

TEST(NoteBodyModel, RunsOfChipsShareARow) {
  struct Case {
    std::vector<Kind> kinds;
    std::vector<std::size_t> rowSizes;
    std::vector<bool> rowsAreChips;
  };
  // WHEN and PLACE count as chips, COUNTDOWN does not. So PARAGRAPH, WHEN, PLACE gives rows of 1
  // and 2, while a paragraph between two WHEN blocks breaks the run into three rows of 1. No
  // blocks means no rows.
  const Case cases[] = {
      {{Kind::WHEN, Kind::PLACE, Kind::WHEN}, {3}, {true}},
      {{Kind::WHEN, Kind::PARAGRAPH, Kind::WHEN}, {1, 1, 1}, {true, false, true}},
      {{Kind::PARAGRAPH, Kind::WHEN, Kind::PLACE}, {1, 2}, {false, true}},
      {{Kind::COUNTDOWN, Kind::WHEN}, {1, 1}, {false, true}},
      {{Kind::MARKDOWN, Kind::QUOTE}, {1, 1}, {false, false}},
      {{}, {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<NoteBodyBlock> blocks;
    for (Kind kind : c.kinds) blocks.push_back(blockOf(kind));
    const NoteBodyModel model(blocks);
    std::vector<std::size_t> sizes;
    std::vector<bool> chips;
    for (const auto& row : model.rows()) {
      sizes.push_back(row.blocks.size());
      chips.push_back(row.isChips());
    }
    EXPECT_EQ(sizes, c.rowSizes) << platform::toText(c.kinds);
    EXPECT_EQ(chips, c.rowsAreChips) << platform::toText(c.kinds);
    // Grouping into rows must not drop or reorder a block.
    EXPECT_EQ(model.shownBlocks(), blocks);
  }
}

TEST(NoteBodyModel, PlacesEachPartIdOnceAndKeepsTheOthersInOrder) {
  NoteBodyBlock placed{.kind = Kind::PART, .text = "one", .partId = "p1"};
  // The same part is placed twice and a third PART block has no id: the id set holds "p1" once,
  // and the block without an id adds nothing.
  const NoteBodyModel model({placed, placed, NoteBodyBlock{.kind = Kind::PART, .text = "no id"}});
  EXPECT_EQ(model.placedPartIds(), (std::set<std::string>{"p1"}));

  const std::vector<note::NotePart> parts = {part("p3"), part("p1"), part("p2", note::NotePartState::LET_GO),
                                             part("p0", note::NotePartState::DONE)};
  // Only p1 is taken out. The order stays as stored, not sorted by id, and the let-go and done
  // parts remain, since state plays no role in this choice.
  EXPECT_EQ(model.unplacedParts(parts),
            (std::vector<note::NotePart>{parts[0], parts[2], parts[3]}));
  EXPECT_EQ(NoteBodyModel().unplacedParts(parts), parts);
  EXPECT_TRUE(NoteBodyModel().placedPartIds().empty());
}

TEST(NoteBodyModel, SpeaksEachBlockAndAsksTheWordsOnlyWhereNeeded) {
  SpellingWords words;
  EXPECT_EQ(NoteBodyModel().spokenText(words), "");

  const NoteBodyMoment moment{2025, 5, 11, std::nullopt};
  // Paragraph text is spoken as it stands, with its leading spaces and asterisks, while MARKDOWN
  // text loses its marks. The third block has no moment to speak of.
  const NoteBodyModel model({
      NoteBodyBlock{.kind = Kind::PARAGRAPH, .text = "  plain **kept**"},
      NoteBodyBlock{.kind = Kind::MARKDOWN, .text = "# Head\n- **bold**"},
      NoteBodyBlock{.kind = Kind::WHEN},
      NoteBodyBlock{.kind = Kind::WHEN, .moment = moment, .label = "trip"},
      NoteBodyBlock{.kind = Kind::COUNTDOWN, .moment = moment},
      NoteBodyBlock{.kind = Kind::PLACE, .text = "Cafe", .address = "Main St"},
      NoteBodyBlock{.kind = Kind::QUOTE, .text = "Hi", .from = "Ann"},
      NoteBodyBlock{.kind = Kind::PART, .text = "a part", .partId = "p"},
  });
  // Blocks are joined by one line break. The WHEN without a moment still adds an empty entry,
  // hence the two breaks after "bold", and the COUNTDOWN without daysLeft is spoken as 0.
  EXPECT_EQ(model.spokenText(words),
            "  plain **kept**\nHead\nbold\n\nmoment NoteBodyMoment(year=2025, month=5, day=11, epochMillis=null) "
            "trip\ncountdown 0 -\nplace Cafe Main St\nquote Hi Ann\na part");
  // The four are moment, countdown, place and quote; paragraph, markdown and part blocks are
  // spoken from their own text.
  EXPECT_EQ(words.asked.size(), 4u) << "a WHEN without a moment asks nothing";
}

TEST(NoteBodyModel, EqualityAndTextFormFollowTheBlocks) {
  const NoteBodyModel a({NoteBodyBlock{.kind = Kind::PARAGRAPH, .text = "a"}});
  EXPECT_EQ(a, NoteBodyModel({NoteBodyBlock{.kind = Kind::PARAGRAPH, .text = "a"}}));
  EXPECT_NE(a, NoteBodyModel({NoteBodyBlock{.kind = Kind::PARAGRAPH, .text = "b"}}));
  EXPECT_EQ(platform::toText(a),
            "NoteBodyModel(blocks=[NoteBodyBlock(kind=PARAGRAPH, text=a, isDetail=false, moment=null, daysLeft=null, "
            "label=null, address=null, from=null, partId=null)])");
}

TEST(PlainNoteBody, SplitsTheTextAtBlankLines) {
  struct Case {
    std::string text;
    std::vector<std::string> paragraphs;
  };
  // One line break stays inside a paragraph; a line of spaces or tabs ends it, also with carriage
  // returns. A line holding only a no-break space is not blank, so it does not split.
  const Case cases[] = {
      {"a\n\n\n  \nb", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "b"}},
      {"x\ny", {"x\ny"}},
      {"x\n\u00A0\ny", {"x\n\u00A0\ny"}},
      {"  \n \n\t\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    note::NotePayload payload;
    payload.text = c.text;
    const NoteBodyModel model = PlainNoteBody::instance()->read(payload, note::NoteSize::FULL);
    std::vector<NoteBodyBlock> expected;
    for (const auto& paragraph : c.paragraphs) {
      // The flag is worked out before the push, so the first paragraph gets false and the later
      // ones true: "a" and "b" give false, true.
      expected.push_back(NoteBodyBlock{.kind = Kind::PARAGRAPH, .text = paragraph, .isDetail = !expected.empty()});
    }
    EXPECT_EQ(model.blocks(), expected) << c.text;
  }
}

}  // namespace
}  // namespace vorla::sharedviewmodel::note_body_test
