#pragma once
// The rules of what waits for the user's okay: the waiting pill's count and spoken name, the
// suggestion card's source, change and spoken label, the action proposal card's lines and
// failure texts, and the waiting sheet's titles. Pure functions.

#include <QColor>
#include <QString>

#include <optional>
#include <string>

#include "app/notes/note_dates.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/note/action_proposal_records.hpp"
#include "shared/sharedviewmodel/notes/note_rows.hpp"
#include "shared/sharedviewmodel/notes/proposal_cards.hpp"

namespace vorla::app {

// --- The pill --------------------------------------------------------------------------------

// `count` as an integer of the locale `localeName` (empty: the current default locale).
QString waitingCountText(long long count, const QString& localeName = {});
// "%lld waiting for your okay".
QString waitingPillAccessibleName(long long count, const QString& localeName = {});

// --- The suggestion card ---------------------------------------------------------------------

// The suggesting app: the note's source for a suggested note, the suggestion's for an update;
// "connected app" without one.
QString suggestionSourceName(const sharedviewmodel::NoteRow& note);
// A suggested note's own flag; an update without a suggestion, or a read-only one, is read-only.
bool suggestionIsReadOnly(const sharedviewmodel::NoteRow& note);
// The note is a suggested update of a family note rather than a suggested note.
bool suggestionIsUpdate(const sharedviewmodel::NoteRow& note);
// "New · from your %@", or "Update for a %@ note · from your %@" with "family" in `accent`;
// rich text, every character of the data escaped.
QString suggestionSourceRichText(const sharedviewmodel::NoteRow& note, const QColor& accent);

// What the card shows under the headline.
enum class SuggestionChange {
  PREVIEW,  // "What changes:" and the change, then the preview
  QUOTED,   // the change in quotes and why only it is shared
  LINE,     // the note's card line
  NOTHING,
};
SuggestionChange suggestionChange(const sharedviewmodel::NoteRow& note, bool showsNote);
// "%@ %@" of the bold "What changes:" and the change, as rich text.
QString suggestionChangeRichText(const sharedviewmodel::NoteRow& note);
// "“%@”" with the change.
QString suggestionQuotedChange(const sharedviewmodel::NoteRow& note);

// The card's one spoken label: none for a suggested note and for an update without a preview;
// otherwise the update sentence with the source, the headline (with `showsNote`), the change,
// "Once shared, the note reads: " with the preview's event lines and body, and each unplaced
// preview part's spoken label, joined by ". ".
std::optional<QString> suggestionSpokenLabel(const sharedviewmodel::NoteRow& note, bool showsNote,
                                             const NoteDateStyle& style = {});

// "Track this" with "ic_check" for a suggested note, "Share with family" with "ic_quibs" for an update.
QString suggestionAcceptTitle(const sharedviewmodel::NoteRow& note);
QString suggestionAcceptIcon(const sharedviewmodel::NoteRow& note);

// --- The action proposal card ----------------------------------------------------------------

// The failure's text; "Something went wrong." for OTHER and for none.
QString proposalFailureText(const std::optional<note::ActionProposalFailure>& failure);
// "%@ · %@" of the app and its action.
QString proposalSourceLine(const sharedviewmodel::ProposalCard& card);
// "Running…", "Done." or "Couldn’t finish: %@"; "" while awaiting.
QString proposalStatusLine(const sharedviewmodel::ProposalCard& card);
// The arguments box: while awaiting or running, with arguments.
bool proposalShowsArguments(const sharedviewmodel::ProposalCard& card);

// --- The waiting sheet -----------------------------------------------------------------------

// The chat's name, or "A family chat" for one without a title.
QString waitingChatTitle(const model::ChatListItem& chat);
// "Couldn’t approve" or "Couldn’t dismiss".
QString proposalErrorTitle(sharedviewmodel::ProposalDecisionError error);
// Nothing is left to decide, the state is loaded and no decision is in flight.
bool waitingAllSettled(bool listsEmpty, bool isSettled, bool nothingWorking);

}  // namespace vorla::app
