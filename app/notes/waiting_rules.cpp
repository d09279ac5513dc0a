/*
 * Turns note rows and proposal cards into the finished texts, icon names and yes/no answers shown
 * to the user. Nothing is kept between calls. Words come from a localized lookup, with
 * placeholders filled afterwards, and functions returning rich text escape their pieces before
 * putting them together. On the suggestion card, isSuggested decides whether the note itself or
 * its attached suggestion supplies the data.
 */
#include "app/notes/waiting_rules.hpp"

#include <QLocale>
#include <QStringList>

#include "app/designkit/design_kit_rules.hpp"
#include "app/notes/note_body_speech.hpp"
#include "app/notes/note_event_words.hpp"
#include "app/notes/note_parts_list.hpp"
#include "app/notes/note_sticky_rules.hpp"
#include "app/notes/qt_values.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {
namespace {

using sharedviewmodel::NoteRow;
using sharedviewmodel::ProposalCard;
using sharedviewmodel::ProposalCardStatus;

// The English key doubles as the fallback text, so a key without a translation still reads
// properly. Filling comes after the lookup, because the placeholders belong to the translated
// sentence.
QString fill(const char* key, const QStringList& arguments) {
  return platform::fillPlaceholders(platform::localized(key, QString::fromUtf8(key)), arguments);
}

QString word(const char* key) { return platform::localized(key, QString::fromUtf8(key)); }

// A text as rich text: every character escaped, line feeds kept as breaks.
QString escaped(const QString& value) { return value.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>")); }

}  // namespace

QString waitingCountText(long long count, const QString& localeName) {
  const QLocale locale = localeName.isEmpty() ? QLocale() : QLocale(localeName);
  return locale.toString(static_cast<qlonglong>(count));
}

// The count goes in as text already formatted for the locale, not as a number: 1234 becomes
// "1,234" for en_US and then takes the place of %lld.
QString waitingPillAccessibleName(long long count, const QString& localeName) {
  return fill("%lld waiting for your okay", {waitingCountText(count, localeName)});
}

bool suggestionIsUpdate(const NoteRow& note) { return !note.isSuggested && note.suggestion.has_value(); }

QString suggestionSourceName(const NoteRow& note) {
  // The conditional makes a temporary optional, which this const reference keeps alive until the
  // function returns.
  const std::optional<std::string>& name =
      note.isSuggested ? note.sourceName : (note.suggestion ? note.suggestion->sourceName : std::nullopt);
  if (!name) return word("connected app");
  return text(*name);
}

bool suggestionIsReadOnly(const NoteRow& note) {
  if (note.isSuggested) return note.isReadOnly;
  return !note.suggestion || note.suggestion->isReadOnly;
}

// Both the localized template and the inserted name are escaped before filling. The filled result
// must not be escaped again, or the span tag around "family" would show as literal text.
QString suggestionSourceRichText(const NoteRow& note, const QColor& accent) {
  const QString source = escaped(suggestionSourceName(note));
  if (note.isSuggested) {
    return platform::fillPlaceholders(escaped(word("New · from your %@")), {source});
  }
  const QString family =
      QStringLiteral("<span style=\"color:%1\">%2</span>").arg(accent.name(QColor::HexRgb), escaped(word("family")));
  return platform::fillPlaceholders(escaped(word("Update for a %@ note · from your %@")), {family, source});
}

// An update is decided first, so it never falls back to the card line, whatever showsNote says. A
// suggested note that also carries a suggestion skips that branch and can only give LINE or
// NOTHING.
SuggestionChange suggestionChange(const NoteRow& note, bool showsNote) {
  if (note.suggestion && !note.isSuggested) {
    return note.suggestion->preview ? SuggestionChange::PREVIEW : SuggestionChange::QUOTED;
  }
  if (showsNote && note.face.cardLine()) return SuggestionChange::LINE;
  return SuggestionChange::NOTHING;
}

QString suggestionChangeRichText(const NoteRow& note) {
  const QString change = note.suggestion ? text(note.suggestion->change) : QString();
  return platform::fillPlaceholders(escaped(word("%@ %@")),
                                    {QStringLiteral("<b>%1</b>").arg(escaped(word("What changes:"))), escaped(change)});
}

QString suggestionQuotedChange(const NoteRow& note) {
  return fill("“%@”", {note.suggestion ? text(note.suggestion->change) : QString()});
}

// Builds plain text for speech, so nothing is escaped. The event lines and the body are joined
// first and then fill a single sentence: an event with a moved text gives three entries in reads,
// a note without an event just one. Unplaced parts follow as sentences of their own.
std::optional<QString> suggestionSpokenLabel(const NoteRow& note, bool showsNote, const NoteDateStyle& style) {
  if (note.isSuggested || !note.suggestion || !note.suggestion->preview) return std::nullopt;
  const sharedviewmodel::NoteSuggestion& suggestion = *note.suggestion;
  const sharedviewmodel::NoteSuggestionPreview& preview = *suggestion.preview;
  QStringList sentences{fill("Update for a family note, from your %@", {suggestionSourceName(note)})};
  if (showsNote) sentences << text(note.face.cardHeadline());
  sentences << fill("What changes: %@", {text(suggestion.change)});
  QStringList reads;
  if (preview.event) {
    reads << eventLineText(*preview.event, style);
    if (const std::optional<QString> moved = eventMovedText(*preview.event, style)) reads << *moved;
  }
  reads << text(preview.body.spokenText(NoteBodySpeech::shared()));
  sentences << fill("Once shared, the note reads: %@", {spokenSentences(reads)});
  for (const NotePartRow& part : unplacedPartRows(preview.body, preview.parts)) {
    sentences << notePartSpokenLabel(part, style);
  }
  return spokenSentences(sentences);
}

QString suggestionAcceptTitle(const NoteRow& note) {
  return note.isSuggested ? word("Track this") : word("Share with family");
}

QString suggestionAcceptIcon(const NoteRow& note) {
  return note.isSuggested ? QStringLiteral("ic_check") : QStringLiteral("ic_quibs");
}

QString proposalFailureText(const std::optional<note::ActionProposalFailure>& failure) {
  using note::ActionProposalFailure;
  // A missing failure is treated as OTHER, and both leave the switch for the general text at the
  // end. With no default label, compilers that check enum switches can report an enumerator added
  // later.
  switch (failure.value_or(ActionProposalFailure::OTHER)) {
    case ActionProposalFailure::UNAVAILABLE:
      return word("This action isn’t available any more. Check the app in Connectors.");
    case ActionProposalFailure::CHANGED: return word("The app’s action changed since this was suggested.");
    case ActionProposalFailure::RATE_LIMITED: return word("The app was busy.");
    case ActionProposalFailure::OUTCOME_UNKNOWN: return word("It may or may not have gone through. Check the app.");
    case ActionProposalFailure::REFUSED: return word("The app didn’t accept it.");
    case ActionProposalFailure::NOT_AUTHORIZED: return word("Vorla couldn’t act for you.");
    case ActionProposalFailure::OTHER: break;
  }
  return word("Something went wrong.");
}

QString proposalSourceLine(const ProposalCard& card) {
  return fill("%@ · %@", {text(card.connectorName), text(card.actionName)});
}

QString proposalStatusLine(const ProposalCard& card) {
  switch (card.status) {
    case ProposalCardStatus::AWAITING: return {};
    case ProposalCardStatus::RUNNING: return word("Running…");
    case ProposalCardStatus::DONE: return word("Done.");
    // The failure is read for this status alone; RATE_LIMITED, for example, gives "Couldn’t
    // finish: The app was busy."
    case ProposalCardStatus::FAILED: return fill("Couldn’t finish: %@", {proposalFailureText(card.failure)});
  }
  return {};
}

bool proposalShowsArguments(const ProposalCard& card) {
  return !card.arguments.empty() &&
         (card.status == ProposalCardStatus::AWAITING || card.status == ProposalCardStatus::RUNNING);
}

QString waitingChatTitle(const model::ChatListItem& chat) {
  if (chat.name.empty()) return word("A family chat");
  return text(chat.name);
}

QString proposalErrorTitle(sharedviewmodel::ProposalDecisionError error) {
  return error == sharedviewmodel::ProposalDecisionError::APPROVE ? word("Couldn’t approve") : word("Couldn’t dismiss");
}

// Empty lists alone are not enough, since they may be empty because loading has not finished:
// (true, false, true) gives false.
bool waitingAllSettled(bool listsEmpty, bool isSettled, bool nothingWorking) {
  return listsEmpty && isSettled && nothingWorking;
}

}  // namespace vorla::app
