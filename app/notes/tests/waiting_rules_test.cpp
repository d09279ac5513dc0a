// What waits for the user's okay: the pill's count, the suggestion card's texts and spoken
// label, the proposal card's lines and failure texts, the sheet's titles.

#include <gtest/gtest.h>

#include "app/notes/waiting_rules.hpp"

namespace vorla::app::waiting_rules_test {
namespace {

using sharedviewmodel::NoteBodyBlock;
using sharedviewmodel::NoteBodyBlockKind;
using sharedviewmodel::NoteBodyModel;
using sharedviewmodel::NotePartRow;
using sharedviewmodel::NoteRow;
using sharedviewmodel::NoteSuggestion;
using sharedviewmodel::NoteSuggestionPreview;
using sharedviewmodel::ProposalCard;
using sharedviewmodel::ProposalCardStatus;

// Locale, time zone and the number beside them are fixed, so the expected texts do not depend on
// the settings of the machine that runs the tests.
const NoteDateStyle kNewYork{"en_US", "America/New_York", 1772643600000};

// A whole new note offered to the user: `isSuggested` is set, there is no `suggestion`, and the
// source's name sits on the row itself.
NoteRow suggestedNote() {
  NoteRow row;
  row.objectId = "s";
  row.face.cover.headline = "Flight to Lisbon";
  row.isSuggested = true;
  row.sourceName = "Mail";
  return row;
}

// A change offered to a note that already exists: `suggestion` is filled, `isSuggested` is left
// alone, and the source's name sits on the suggestion instead of the row.
NoteRow updateWithPreview() {
  NoteRow row;
  row.objectId = "u";
  row.isFamily = true;
  row.face.cover.headline = "Trip";
  row.face.isWritten = true;
  NoteSuggestionPreview preview;
  // The body refers to part p1 through `partId` but does not mention p2. The spoken label depends
  // on that difference.
  preview.body = NoteBodyModel({NoteBodyBlock{.kind = NoteBodyBlockKind::PARAGRAPH, .text = "Leave at 9."},
                                NoteBodyBlock{.kind = NoteBodyBlockKind::PART, .text = "Pack", .partId = "p1"}});
  preview.parts = {NotePartRow{.id = "p1", .text = "Pack"}, NotePartRow{.id = "p2", .text = "Water the plants"}};
  row.suggestion = NoteSuggestion{.id = "x", .change = "Leave at 9.", .sourceName = "Calendar", .preview = preview};
  return row;
}

TEST(WaitingPill, CountsInTheLocaleAndSaysWhatWaits) {
  // A thousand is the smallest count that shows the locale's grouping sign; 3 below shows that
  // small counts stay bare.
  EXPECT_EQ(waitingCountText(1000, QStringLiteral("en_US")), QStringLiteral("1,000"));
  EXPECT_EQ(waitingCountText(3, QStringLiteral("en_US")), QStringLiteral("3"));
  EXPECT_EQ(waitingPillAccessibleName(2, QStringLiteral("en_US")), QStringLiteral("2 waiting for your okay"));
}

TEST(SuggestionCard, ASuggestedNoteIsTrackedFromItsSourceAndHasNoSpokenLabel) {
  NoteRow row = suggestedNote();
  // The colour is passed but leaves no trace, because it belongs to the word "family" and this row
  // is not a family note.
  EXPECT_EQ(suggestionSourceRichText(row, Qt::red), QStringLiteral("New · from your Mail"));
  EXPECT_EQ(suggestionAcceptTitle(row), QStringLiteral("Track this"));
  EXPECT_EQ(suggestionAcceptIcon(row), QStringLiteral("ic_check"));
  EXPECT_EQ(suggestionSpokenLabel(row, true, kNewYork), std::nullopt);
  EXPECT_FALSE(suggestionIsUpdate(row));
  EXPECT_FALSE(suggestionIsReadOnly(row));
  // With no source name the texts fall back to a general phrase. The read-only flag is read from
  // the row here, since the row has no suggestion to carry one.
  row.sourceName.reset();
  row.isReadOnly = true;
  EXPECT_EQ(suggestionSourceName(row), QStringLiteral("connected app"));
  EXPECT_TRUE(suggestionIsReadOnly(row));
  // The source is data: escaped, never markup.
  row.sourceName = "<b>Mail</b>";
  // The result is rich text, so an unescaped name would turn bold and lose its tags instead of
  // showing them.
  EXPECT_EQ(suggestionSourceRichText(row, Qt::red), QStringLiteral("New · from your &lt;b&gt;Mail&lt;/b&gt;"));
}

// The change's own full stop was followed by another ("Leave at 9.. Once shared").
TEST(SuggestionCard, AnUpdateWithAPreviewSpeaksTheWholeNoteAsItWillRead) {
  const NoteRow row = updateWithPreview();
  EXPECT_EQ(suggestionChange(row, true), SuggestionChange::PREVIEW);
  // `isFamily` decides the title, the icon and the coloured word: accepting this update shares it,
  // where a suggested note is merely tracked.
  EXPECT_EQ(suggestionAcceptTitle(row), QStringLiteral("Share with family"));
  EXPECT_EQ(suggestionAcceptIcon(row), QStringLiteral("ic_quibs"));
  EXPECT_EQ(suggestionSourceRichText(row, QColor("#112233")),
            QStringLiteral("Update for a <span style=\"color:#112233\">family</span> note · from your Calendar"));
  EXPECT_EQ(suggestionChangeRichText(row), QStringLiteral("<b>What changes:</b> Leave at 9."));
  // The pieces in order: source, headline, change, then the note as it will read. The change
  // already ends in a full stop, so none is added. "Pack" comes from the body and is not repeated
  // from the parts list, while p2, absent from the body, follows at the end.
  EXPECT_EQ(suggestionSpokenLabel(row, true, kNewYork),
            QStringLiteral("Update for a family note, from your Calendar. Trip. What changes: Leave at 9. Once shared, "
                           "the note reads: Leave at 9.\nPack. Water the plants"));
  // Passing false leaves out the headline "Trip", so the change follows the source directly. The
  // label is optional and must be checked before it is read.
  const std::optional<QString> withoutNote = suggestionSpokenLabel(row, false, kNewYork);
  ASSERT_TRUE(withoutNote);
  EXPECT_TRUE(withoutNote->startsWith(QStringLiteral("Update for a family note, from your Calendar. What changes:")));
}

TEST(SuggestionCard, AnUpdateWithoutAPreviewQuotesTheChangeAndAMissingSuggestionIsReadOnly) {
  NoteRow row = updateWithPreview();
  // Without a preview there is no resulting note to show or speak, so the card quotes the change
  // and gives no spoken label of its own.
  row.suggestion->preview.reset();
  row.suggestion->sourceName.reset();
  EXPECT_EQ(suggestionChange(row, true), SuggestionChange::QUOTED);
  EXPECT_EQ(suggestionQuotedChange(row), QStringLiteral("“Leave at 9.”"));
  EXPECT_EQ(suggestionSpokenLabel(row, true, kNewYork), std::nullopt);
  EXPECT_EQ(suggestionSourceName(row), QStringLiteral("connected app"));
  EXPECT_FALSE(suggestionIsReadOnly(row));
  // For an update the flag comes from the suggestion. Once the suggestion is gone there is nothing
  // left to accept, and the row counts as read-only even though its own flag was not set.
  row.suggestion->isReadOnly = true;
  EXPECT_TRUE(suggestionIsReadOnly(row));
  row.suggestion.reset();
  EXPECT_TRUE(suggestionIsReadOnly(row));

  NoteRow plain = suggestedNote();
  // The headline gets a second line. For such a suggested note the second argument alone decides
  // between LINE and NOTHING.
  plain.face.cover.headline = "Flight\nFriday 9:00";
  EXPECT_EQ(suggestionChange(plain, true), SuggestionChange::LINE);
  EXPECT_EQ(suggestionChange(plain, false), SuggestionChange::NOTHING);
}

TEST(ProposalCard, EachStatusHasItsLineAndEachFailureItsText) {
  ProposalCard card{.id = "p", .connectorName = "Slack", .actionName = "Send message",
                    .arguments = {{"Channel", "#team"}}};
  EXPECT_EQ(proposalSourceLine(card), QStringLiteral("Slack · Send message"));
  // Arguments stay visible while the action awaits or runs and disappear once it is done or has
  // failed. An unknown wire code and a missing failure both end in "Something went wrong", so a
  // failed card has a reason to show either way.
  const struct {
    ProposalCardStatus status;
    std::optional<note::ActionProposalFailure> failure;
    QString line;
    bool showsArguments;
  } cases[] = {
      {ProposalCardStatus::AWAITING, std::nullopt, QString(), true},
      {ProposalCardStatus::RUNNING, std::nullopt, QStringLiteral("Running…"), true},
      {ProposalCardStatus::DONE, std::nullopt, QStringLiteral("Done."), false},
      {ProposalCardStatus::FAILED, note::actionProposalFailureOfWire("rate_limited"),
       QStringLiteral("Couldn’t finish: The app was busy."), false},
      {ProposalCardStatus::FAILED, note::actionProposalFailureOfWire("no_such_code"),
       QStringLiteral("Couldn’t finish: Something went wrong."), false},
      {ProposalCardStatus::FAILED, std::nullopt, QStringLiteral("Couldn’t finish: Something went wrong."), false},
  };
  // One card is reused for all rows. Status and failure are both set on each pass, so a failure
  // from one row cannot leak into the next.
  for (const auto& c : cases) {
    card.status = c.status;
    card.failure = c.failure;
    EXPECT_EQ(proposalStatusLine(card), c.line) << c.line.toStdString();
    EXPECT_EQ(proposalShowsArguments(card), c.showsArguments) << c.line.toStdString();
  }
  // The first row showed that an awaiting card displays its arguments. Here the status is the same
  // and the list is empty, so the status alone is not enough.
  card.status = ProposalCardStatus::AWAITING;
  card.arguments.clear();
  EXPECT_FALSE(proposalShowsArguments(card)) << "no empty box";

  using note::ActionProposalFailure;
  // These texts are asked for by enum value, without the "Couldn’t finish" prefix that the status
  // line puts in front.
  EXPECT_EQ(proposalFailureText(ActionProposalFailure::UNAVAILABLE),
            QStringLiteral("This action isn’t available any more. Check the app in Connectors."));
  EXPECT_EQ(proposalFailureText(ActionProposalFailure::CHANGED),
            QStringLiteral("The app’s action changed since this was suggested."));
  EXPECT_EQ(proposalFailureText(ActionProposalFailure::OUTCOME_UNKNOWN),
            QStringLiteral("It may or may not have gone through. Check the app."));
  EXPECT_EQ(proposalFailureText(ActionProposalFailure::REFUSED), QStringLiteral("The app didn’t accept it."));
  EXPECT_EQ(proposalFailureText(ActionProposalFailure::NOT_AUTHORIZED), QStringLiteral("Vorla couldn’t act for you."));
}

TEST(WaitingSheetRules, TitlesAndTheSettledCondition) {
  model::ChatListItem chat;
  // A chat without a name still needs a title, so a general one stands in until the name is set.
  EXPECT_EQ(waitingChatTitle(chat), QStringLiteral("A family chat"));
  chat.name = "Weekend";
  EXPECT_EQ(waitingChatTitle(chat), QStringLiteral("Weekend"));
  EXPECT_EQ(proposalErrorTitle(sharedviewmodel::ProposalDecisionError::APPROVE), QStringLiteral("Couldn’t approve"));
  EXPECT_EQ(proposalErrorTitle(sharedviewmodel::ProposalDecisionError::DISMISS), QStringLiteral("Couldn’t dismiss"));
  EXPECT_TRUE(waitingAllSettled(true, true, true));
  // Each of these calls turns a single argument false, which shows that every one of the three
  // conditions can hold back the settled state by itself.
  EXPECT_FALSE(waitingAllSettled(true, false, true));
  EXPECT_FALSE(waitingAllSettled(true, true, false));
  EXPECT_FALSE(waitingAllSettled(false, true, true));
}

}  // namespace
}  // namespace vorla::app::waiting_rules_test
