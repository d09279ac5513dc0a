/*
 * Checks how a note's parts are divided between the visible list and the folded done ones, how a
 * row is styled and spoken, and how an answer travels. The mode's flags decide the folding and the
 * kind of row. An answer, picked or typed, goes through the list state to a callback, and the
 * returned bool decides whether the state keeps it. An answer stored on the row itself takes
 * precedence over the kept one.
 */
#include <gtest/gtest.h>

#include <QString>

#include <vector>

#include "app/notes/note_parts_list.hpp"

namespace vorla::app::note_parts_list_test {
namespace {

// Without ask the part is no question; an empty list still makes it one, just without options to
// pick.
NotePartRow part(std::string id, bool isDone = false, std::optional<std::vector<std::string>> ask = std::nullopt) {
  NotePartRow row;
  row.id = id;
  row.text = "Part " + id;
  row.isDone = isDone;
  row.ask = std::move(ask);
  return row;
}

std::vector<std::string> idsOf(const std::vector<NotePartRow>& rows) {
  std::vector<std::string> ids;
  for (const NotePartRow& row : rows) ids.push_back(row.id);
  return ids;
}

TEST(NotePartsList, ReadOnlyAndInPlaceShowEverythingInOrderInteractiveFoldsTheDone) {
  const std::vector<NotePartRow> parts{part("a", true), part("b"), part("c", true)};
  // With no flag set the list is read-only. In place has the same abilities as interactive but
  // leaves done parts where they stand.
  const NotePartsListMode readOnly{};
  const NotePartsListMode interactive{.hasToggle = true, .hasAnswer = true};
  const NotePartsListMode inPlace{.hasToggle = true, .hasAnswer = true, .isInPlace = true};
  EXPECT_EQ(idsOf(notePartsShown(parts, readOnly)), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(notePartsDone(parts, readOnly).empty());
  EXPECT_EQ(idsOf(notePartsShown(parts, interactive)), (std::vector<std::string>{"b"}));
  EXPECT_EQ(idsOf(notePartsDone(parts, interactive)), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(idsOf(notePartsShown(parts, inPlace)), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(notePartsDone(parts, inPlace).empty());

  // A strike needs a done part that is not a question, and a mode that strikes: the same part is
  // struck read-only but not in place.
  EXPECT_TRUE(notePartIsStruck(parts[0], readOnly));
  EXPECT_TRUE(notePartIsGrey(parts[0]));
  EXPECT_FALSE(notePartIsStruck(parts[0], inPlace));
  const NotePartRow doneQuestion = part("q", true, std::vector<std::string>{});
  EXPECT_FALSE(notePartIsGrey(doneQuestion));
  EXPECT_FALSE(notePartIsStruck(doneQuestion, readOnly));

  EXPECT_EQ(notePartRowKind(doneQuestion, interactive), NotePartRowKind::question);
  // A question row needs the ability to answer. With only a toggle it falls back to a toggle row,
  // and with neither ability it is plain.
  EXPECT_EQ(notePartRowKind(doneQuestion, {.hasToggle = true}), NotePartRowKind::toggle);
  EXPECT_EQ(notePartRowKind(parts[1], interactive), NotePartRowKind::toggle);
  EXPECT_EQ(notePartRowKind(doneQuestion, readOnly), NotePartRowKind::plain);
  EXPECT_EQ(notePartsDoneHeader(3), QStringLiteral("3 done"));
}

TEST(NotePartsList, TheSpokenLabelHasTheStoredAnswerOnlyAndTheDate) {
  NotePartRow row = part("a", false, std::vector<std::string>{"Yes"});
  // The offered option "Yes" is not spoken until it is the stored answer.
  EXPECT_EQ(notePartSpokenLabel(row), QStringLiteral("Part a"));
  row.answer = "";
  // An empty stored answer still counts as present, so its separator remains.
  EXPECT_EQ(notePartSpokenLabel(row), QStringLiteral("Part a, "));
  row.answer = "Yes";
  // Wednesday, 4 March 2026, 12:00 in New York, an all-day part that day.
  const NoteDateStyle newYork{"en_US", "America/New_York", 1772643600000};
  // Exactly 12 hours before now, the midnight that starts the same New York day, hence "Today";
  // being all-day, it has no time.
  row.atMillis = 1772600400000;
  row.isAllDay = true;
  EXPECT_EQ(notePartSpokenLabel(row, newYork), QStringLiteral("Part a, Yes, Today"));
  EXPECT_EQ(notePartDate(part("b"), newYork), std::nullopt);
}

// Stands in for the receiver of answers: it records each call, refused ones too, and replies with
// accepts. The flag is read at call time, so a test can flip it between sends. The callback holds
// a pointer to this object, which must outlive it.
struct Answers {
  bool accepts = true;
  std::vector<std::pair<std::string, QString>> calls;

  NotePartsListState::Answer callback() {
    return [this](const NotePartRow& row, const QString& text) {
      calls.emplace_back(row.id, text);
      return accepts;
    };
  }
};

TEST(NotePartsList, AnOptionTakenIsSentOnceAndShownGreyARefusedOneKeepsTheOptions) {
  const NotePartRow question = part("q", false, std::vector<std::string>{"x", "y"});
  NotePartsListState state;
  Answers answers;
  answers.accepts = false;
  state.sendAnswer(QStringLiteral("x"), question, answers.callback());
  // A refusal leaves the question open, so the same option can be sent again.
  EXPECT_EQ(state.answerOf(question), std::nullopt);
  answers.accepts = true;
  state.sendAnswer(QStringLiteral("x"), question, answers.callback());
  state.sendAnswer(QStringLiteral("y"), question, answers.callback());
  // Two calls, not three: "x" refused, then "x" accepted. "y" never reaches the callback because
  // the question already has its answer.
  EXPECT_EQ(answers.calls.size(), 2u);
  ASSERT_TRUE(state.answerOf(question));
  EXPECT_EQ(state.answerOf(question)->text, QStringLiteral("x"));
  EXPECT_FALSE(state.answerOf(question)->isStored);

  // The state still holds "x" for this id, but the row's own answer wins and is marked as stored.
  NotePartRow stored = question;
  stored.answer = "z";
  EXPECT_EQ(state.answerOf(stored)->text, QStringLiteral("z"));
  EXPECT_TRUE(state.answerOf(stored)->isStored);
  state.sendAnswer(QStringLiteral("x"), question, nullptr);
}

TEST(NotePartsList, TheOwnAnswerFieldOpensForOnePartSendsTrimmedTextAndClosesOnDisable) {
  const NotePartRow first = part("1", false, std::vector<std::string>{});
  const NotePartRow second = part("2", false, std::vector<std::string>{});
  NotePartsListState state;
  Answers answers;
  state.startWriting(first);
  state.setWritten(QStringLiteral("draft"));
  // One field is open at a time: opening it for another part moves it there and drops the draft.
  state.startWriting(second);
  EXPECT_EQ(state.writingPartId(), "2");
  EXPECT_TRUE(state.written().isEmpty());
  EXPECT_TRUE(state.isWriting());

  // Only white space is left after trimming, so nothing is sent and the field stays open.
  state.setWritten(QStringLiteral("  \n"));
  state.submitWrittenAnswer(second, true, answers.callback());
  EXPECT_TRUE(answers.calls.empty());
  EXPECT_EQ(state.writingPartId(), "2");

  state.setWritten(QStringLiteral("  hi \n"));
  // A false flag holds the answer back, and the field stays open for a later try.
  state.submitWrittenAnswer(second, false, answers.callback());
  EXPECT_TRUE(answers.calls.empty());
  EXPECT_EQ(state.writingPartId(), "2");

  // The draft from the held-back try is still there and goes out trimmed as "hi". Once sent, the
  // field closes and empties even when the answer is refused, and no answer is kept.
  answers.accepts = false;
  state.submitWrittenAnswer(second, true, answers.callback());
  ASSERT_EQ(answers.calls.size(), 1u);
  EXPECT_EQ(answers.calls[0].second, QStringLiteral("hi"));
  EXPECT_EQ(state.writingPartId(), std::nullopt);
  EXPECT_TRUE(state.written().isEmpty());
  EXPECT_EQ(state.answerOf(second), std::nullopt);

  state.startWriting(first);
  state.setWritten(QStringLiteral("text"));
  // Enabling leaves an open field alone; disabling closes it and discards the draft.
  state.toggleEnabledChanged(true);
  EXPECT_EQ(state.writingPartId(), "1");
  state.toggleEnabledChanged(false);
  EXPECT_EQ(state.writingPartId(), std::nullopt);
  EXPECT_TRUE(state.written().isEmpty());
  EXPECT_FALSE(state.isWriting());
}

}  // namespace
}  // namespace vorla::app::note_parts_list_test
