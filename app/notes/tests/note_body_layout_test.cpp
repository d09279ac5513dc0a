/*
 * Checks the note rules without a window: spacing, row kinds, block faces, paragraph styles, links
 * and the reading of QML maps, then the lines and callbacks of the parts list. Blocks and part
 * rows are built by two small helpers, and each test passes them straight to the rules. The parts
 * list tests depend on order, since an open field or a sent answer in the state changes the lines
 * made after it.
 */
#include <gtest/gtest.h>

#include <QVariantList>
#include <QVariantMap>

#include "app/notes/note_body_layout.hpp"
#include "app/notes/note_parts_qml.hpp"
#include "app/notes/note_qml_values.hpp"

namespace vorla::app::note_body_layout_test {
namespace {

// The default text is a filler for the tests in which just the kind matters.
NoteBodyBlock blockOf(NoteBodyBlockKind kind, std::string text = "t") {
  NoteBodyBlock block;
  block.kind = kind;
  block.text = std::move(text);
  return block;
}

// Leaving out `ask` makes a part to tick; passing a list, even an empty one, makes it a question.
NotePartRow partRow(std::string id, std::string text, std::optional<std::vector<std::string>> ask = std::nullopt) {
  NotePartRow row;
  row.id = std::move(id);
  row.text = std::move(text);
  row.ask = std::move(ask);
  return row;
}

TEST(NoteBodyLayout, SpacingRowKindsAndWhatTheBlockViewDraws) {
  using K = NoteBodyBlockKind;
  // An empty body counts as one of paragraphs only, so it gets 8; a single place among paragraphs
  // is enough for 12.
  EXPECT_EQ(noteBodySpacing(NoteBodyModel{}), 8);
  EXPECT_EQ(noteBodySpacing(NoteBodyModel({blockOf(K::PARAGRAPH), blockOf(K::PARAGRAPH)})), 8);
  EXPECT_EQ(noteBodySpacing(NoteBodyModel({blockOf(K::PARAGRAPH), blockOf(K::PLACE)})), 12);

  // Four blocks make three rows, because the date and the place stand next to each other and share
  // a chips row. The size is asserted before the rows are indexed.
  const NoteBodyModel body({blockOf(K::WHEN), blockOf(K::PLACE), blockOf(K::PART), blockOf(K::QUOTE)});
  ASSERT_EQ(body.rows().size(), 3u);
  EXPECT_EQ(noteBodyRowKind(body.rows()[0]), NoteBodyRowKind::chips);
  EXPECT_EQ(noteBodyRowKind(body.rows()[1]), NoteBodyRowKind::part);
  EXPECT_EQ(noteBodyRowKind(body.rows()[2]), NoteBodyRowKind::block);
  // A row with no blocks has a kind of its own, so callers needn't look at its first block to find
  // out.
  EXPECT_EQ(noteBodyRowKind(NoteBodyRow{}), NoteBodyRowKind::nothing);

  const std::vector<std::pair<K, NoteBlockFace>> faces{
      {K::PARAGRAPH, NoteBlockFace::paragraph}, {K::COUNTDOWN, NoteBlockFace::countdown},
      {K::QUOTE, NoteBlockFace::quote},         {K::MARKDOWN, NoteBlockFace::markdown},
      {K::WHEN, NoteBlockFace::nothing},        {K::PLACE, NoteBlockFace::nothing},
      {K::PART, NoteBlockFace::nothing}};
  // The kind is printed as a number on failure, which tells which pair of the table went wrong.
  for (const auto& [kind, face] : faces) EXPECT_EQ(noteBlockFace(kind), face) << static_cast<int>(kind);
}

TEST(NoteBodyLayout, APartBlockFindsTheFirstRowWithItsIdAndNothingElse) {
  const std::vector<NotePartRow> rows{partRow("p", "first"), partRow("p", "second")};
  NoteBodyBlock part = blockOf(NoteBodyBlockKind::PART);
  // The block has no part id yet, so it finds nothing although rows are there.
  EXPECT_EQ(noteBodyLivePart(part, &rows), std::nullopt);
  part.partId = "p";
  ASSERT_TRUE(noteBodyLivePart(part, &rows));
  // Both rows carry the id "p"; the earlier one wins.
  EXPECT_EQ(noteBodyLivePart(part, &rows)->text, "first");
  // A null pointer stands for a body shown without its parts and gives no live part.
  EXPECT_EQ(noteBodyLivePart(part, nullptr), std::nullopt);
  // Ids are compared with their case, so "P" doesn't find "p".
  part.partId = "P";
  EXPECT_EQ(noteBodyLivePart(part, &rows), std::nullopt);
  NoteBodyBlock paragraph = blockOf(NoteBodyBlockKind::PARAGRAPH);
  // A matching id isn't enough: the block must also be of the part kind.
  paragraph.partId = "p";
  EXPECT_EQ(noteBodyLivePart(paragraph, &rows), std::nullopt);
}

TEST(NoteBodyLayout, ALeadParagraphThatIsNoDetailIsAHeading) {
  NoteBodyBlock paragraph = blockOf(NoteBodyBlockKind::PARAGRAPH);
  // The two flags are isLead and isFull. A heading is 20 points in an opened note and 17 in a
  // preview, where its weight alone sets it apart from the text below.
  EXPECT_EQ(noteParagraphStyle(paragraph, true, true),
            (NoteParagraphStyle{true, QStringLiteral("Figtree-SemiBold"), 20, QStringLiteral("primaryTextColor")}));
  EXPECT_EQ(noteParagraphStyle(paragraph, true, false),
            (NoteParagraphStyle{true, QStringLiteral("Figtree-SemiBold"), 17, QStringLiteral("primaryTextColor")}));
  EXPECT_EQ(noteParagraphStyle(paragraph, false, true),
            (NoteParagraphStyle{false, QStringLiteral("Figtree-Regular"), 17, QStringLiteral("primaryTextColor")}));
  // Being a detail outranks being the lead: the same call that gave a heading now gives regular
  // grey text at 17.
  paragraph.isDetail = true;
  EXPECT_EQ(noteParagraphStyle(paragraph, true, true),
            (NoteParagraphStyle{false, QStringLiteral("Figtree-Regular"), 17, QStringLiteral("secondaryTextColor")}));
}

TEST(NoteBodyLayout, LinkedRichTextEscapesMarkupAndColoursItsLinks) {
  // The colour 20, 184, 166 is 14, b8, a6 in hex, hence #14b8a6. The address must be escaped too,
  // so its & becomes &amp; within the href.
  const QString rich = noteLinkedRichText("<b>x</b> https://example.com/a?b=1&c=2", QColor(20, 184, 166));
  EXPECT_TRUE(rich.startsWith(QStringLiteral("&lt;b&gt;x&lt;/b&gt; ")));
  EXPECT_TRUE(rich.contains(QStringLiteral("<a style=\"color:#14b8a6\" href=\"https://example.com/a?b=1&amp;c=2\">")));
  EXPECT_FALSE(noteLinkedRichText("plain").contains(QStringLiteral("<a")));
}

TEST(NoteBodyLayout, BlocksAndPartsReadBackFromQmlValuesKindsInEitherCase) {
  const QVariantMap place{{QStringLiteral("kind"), QStringLiteral("place")},
                          {QStringLiteral("text"), QStringLiteral("Home")},
                          {QStringLiteral("address"), QVariant::fromValue(nullptr)}};
  // The null address has to read back as no address at all and not as an empty text.
  const NoteBodyBlock read = noteBodyBlockOf(place);
  EXPECT_EQ(read.kind, NoteBodyBlockKind::PLACE);
  EXPECT_EQ(read.address, std::nullopt);
  EXPECT_EQ(noteBodyBlockOf(QVariantMap{{QStringLiteral("kind"), QStringLiteral("COUNTDOWN")}}).kind,
            NoteBodyBlockKind::COUNTDOWN);
  // An unknown kind falls back to a paragraph instead of failing.
  EXPECT_EQ(noteBodyBlockOf(QVariantMap{{QStringLiteral("kind"), QStringLiteral("nonsense")}}).kind,
            NoteBodyBlockKind::PARAGRAPH);
  // A body may also be a map that holds its blocks; its two places share one chips row, hence a
  // single row.
  const NoteBodyModel model = noteBodyModelOf(QVariantMap{{QStringLiteral("blocks"), QVariantList{place, place}}});
  EXPECT_EQ(model.rows().size(), 1u);

  // An empty `ask` list still makes a question, while a null one below doesn't. The time is too
  // big for 32 bits but is a whole number that a double holds exactly, so it comes back unchanged.
  const NotePartRow part = notePartRowOf(QVariantMap{{QStringLiteral("id"), QStringLiteral("q")},
                                                     {QStringLiteral("ask"), QVariantList{}},
                                                     {QStringLiteral("atMillis"), 1772643600000.0}});
  EXPECT_TRUE(part.isQuestion());
  EXPECT_EQ(part.atMillis, 1772643600000);
  EXPECT_FALSE(notePartRowOf(QVariantMap{{QStringLiteral("ask"), QVariant::fromValue(nullptr)}}).isQuestion());
}

TEST(NotePartLines, AWorkableToggleOffersItsMenuAndHintAQuestionItsOptionsUntilAnswered) {
  NotePartRow toggle = partRow("t", "Call +1 212 555 0100");
  toggle.isDone = true;
  const NotePartRow question = partRow("q", "Which?", std::vector<std::string>{"x", "y"});
  const NotePartsListMode mode{.hasToggle = true, .hasAnswer = true};
  NotePartsListState state;
  // The field is opened before the lines are made, because showsField is read from this state.
  state.startWriting(question);

  std::vector<NotePartLine> lines = notePartLines({toggle, question}, mode, true, state);
  EXPECT_EQ(lines[0].kind, "toggle");
  // The description is the state, then the hint of what a press does; the menu title and icon
  // likewise show what the part would become.
  EXPECT_EQ(lines[0].accessibleDescription, "Done, Marks it open again");
  EXPECT_EQ(lines[0].menuToggleTitle, "Mark as not done");
  EXPECT_EQ(lines[0].menuToggleIcon, "ic_circle");
  // The phone number in the text counts as a link, labelled "Open " and the number as written.
  ASSERT_EQ(lines[0].linkUrls.size(), 1u);
  EXPECT_EQ(lines[0].linkLabels[0], "Open +1 212 555 0100");
  EXPECT_EQ(lines[1].kind, "question");
  EXPECT_EQ(lines[1].options, (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(lines[1].showsField);
  EXPECT_EQ(lines[1].accessibleDescription, "Not answered");

  // When the list may not be worked, the hint and the menu title go but the state "Done" is still
  // spoken.
  lines = notePartLines({toggle}, mode, false, state);
  EXPECT_EQ(lines[0].accessibleDescription, "Done");
  EXPECT_EQ(lines[0].menuToggleTitle, "");

  // Returning true accepts the answer. The state then remembers it and closes the field opened
  // above, so the question row itself needn't change for its line to do so.
  state.sendAnswer(QStringLiteral("y"), question, [](const NotePartRow&, const QString&) { return true; });
  lines = notePartLines({question}, mode, true, state);
  EXPECT_FALSE(lines[0].showsOptions);
  EXPECT_FALSE(lines[0].showsField);
  EXPECT_TRUE(lines[0].options.empty());
  EXPECT_EQ(lines[0].accessibleDescription, "Answered: y");
  // The answer is known to the state but the row carries none yet, so it doesn't count as stored.
  EXPECT_FALSE(lines[0].isAnswerStored);
}

TEST(NotePartLines, TheBodysPartsMadeInCppTickAndAnswerThroughTheirOwnCallbacks) {
  const NotePartRow open = partRow("a", "Open");
  const NotePartRow question = partRow("q", "Open", std::vector<std::string>{"x"});
  // Declared ahead of the parts object, whose callbacks hold a reference to it. One list for both
  // callbacks also records the order between them.
  std::vector<std::string> calls;
  NoteBodyPartsObject parts({.rows = {open, question},
                             .isToggleEnabled = true,
                             .onToggle = [&](const NotePartRow& part) { calls.push_back("toggle " + part.id); },
                             .onAnswer =
                                 [&](const NotePartRow& part, const QString& text) {
                                   calls.push_back("answer " + part.id + " " + text.toStdString());
                                   return true;
                                 }},
                            nullptr);
  NotePartsList list;
  list.setParts(parts.rows());
  list.setActions(&parts);
  list.toggle(QStringLiteral("a"));
  EXPECT_TRUE(calls.empty()) << "the list is not workable until told so";
  // The list takes its enabled flag separately from its rows and actions, so it has to be copied
  // over from the parts object.
  list.setIsToggleEnabled(parts.isToggleEnabled());
  list.toggle(QStringLiteral("a"));
  // An id that matches no row reaches no callback.
  list.toggle(QStringLiteral("missing"));
  list.sendAnswer(QStringLiteral("q"), QStringLiteral("x"));
  // The first answer was accepted, so the question is closed and this repeat is dropped: one
  // "answer q x" is expected, not two.
  list.sendAnswer(QStringLiteral("q"), QStringLiteral("x"));
  EXPECT_EQ(calls, (std::vector<std::string>{"toggle a", "answer q x"}));
  EXPECT_DOUBLE_EQ(list.spacing(), 0);

  // With no actions set the list is read-only even when enabled: the toggle adds no call, so the
  // count stays at 2. Such a list spaces its rows by 8, the one with actions by 0.
  NotePartsList readOnly;
  readOnly.setParts(parts.rows());
  readOnly.setIsToggleEnabled(true);
  readOnly.toggle(QStringLiteral("a"));
  EXPECT_DOUBLE_EQ(readOnly.spacing(), 8);
  EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
}  // namespace vorla::app::note_body_layout_test
