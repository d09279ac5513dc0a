/*
 * Decides which parts a note's list shows, how a row looks and reads, and keeps the state of
 * answering. The free functions depend on their arguments alone, while NotePartsListState holds
 * one open answer field and the answers accepted so far. A written answer goes from
 * submitWrittenAnswer to sendAnswer, whose callback decides whether it is remembered, and answerOf
 * reads it back.
 */
#include "app/notes/note_parts_list.hpp"

#include "app/links/note_link.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/localized_plural.hpp"

namespace vorla::app {
namespace {

std::vector<NotePartRow> partsWhere(const std::vector<NotePartRow>& parts, bool isDone) {
  std::vector<NotePartRow> out;
  for (const NotePartRow& part : parts) {
    if (part.isDone == isDone) out.push_back(part);
  }
  return out;
}

// notePartsShown and notePartsDone both ask this, so a part lands in exactly one of their lists:
// either all are shown and none split off, or isDone divides them.
bool showsEverything(const NotePartsListMode& mode) { return !mode.hasToggle || mode.isInPlace; }

}  // namespace

std::vector<NotePartRow> notePartsShown(const std::vector<NotePartRow>& parts, const NotePartsListMode& mode) {
  return showsEverything(mode) ? parts : partsWhere(parts, false);
}

std::vector<NotePartRow> notePartsDone(const std::vector<NotePartRow>& parts, const NotePartsListMode& mode) {
  return showsEverything(mode) ? std::vector<NotePartRow>{} : partsWhere(parts, true);
}

NotePartRowKind notePartRowKind(const NotePartRow& part, const NotePartsListMode& mode) {
  // The question test comes first; in a list without answers a question falls through and is
  // treated like any other part.
  if (mode.hasAnswer && part.isQuestion()) return NotePartRowKind::question;
  return mode.hasToggle ? NotePartRowKind::toggle : NotePartRowKind::plain;
}

// A done question stays ungreyed and therefore unstruck too, since notePartIsStruck builds on
// this.
bool notePartIsGrey(const NotePartRow& part) { return part.isDone && !part.isQuestion(); }

bool notePartIsStruck(const NotePartRow& part, const NotePartsListMode& mode) {
  return notePartIsGrey(part) && !mode.isInPlace;
}

std::optional<QString> notePartDate(const NotePartRow& part, const NoteDateStyle& style) {
  if (!part.atMillis) return std::nullopt;
  return dayLabel(*part.atMillis, !part.isAllDay, style);
}

QString notePartSpokenLabel(const NotePartRow& part, const NoteDateStyle& style) {
  // Absent pieces are left out before joining, so no stray comma appears: "Coming?" answered "yes"
  // and dated today reads "Coming?, yes, Today".
  QStringList pieces{QString::fromStdString(part.text)};
  if (part.answer) pieces << QString::fromStdString(*part.answer);
  if (const std::optional<QString> date = notePartDate(part, style)) pieces << *date;
  return pieces.join(QStringLiteral(", "));
}

QString notePartsDoneHeader(long long count) {
  return platform::localizedPlural("%lld done", count, {.one = QStringLiteral("%lld done"), .other = QStringLiteral("%lld done")});
}

std::vector<NotePartLinkAction> notePartLinkActions(const NotePartRow& part) {
  std::vector<NotePartLinkAction> out;
  // Matches are not merged, so a link that noteLinks reports twice gives two actions.
  for (const NoteLinkMatch& match : noteLinks(part.text)) {
    out.push_back({platform::fillPlaceholders(platform::localized("Open %@", QStringLiteral("Open %@")),
                                              {QString::fromStdString(match.link.text)}),
                   QString::fromStdString(match.link.url)});
  }
  return out;
}

std::optional<NotePartsListState::ShownAnswer> NotePartsListState::answerOf(const NotePartRow& part) const {
  // The part's own answer wins over one sent from here; the flag is true for the former and false
  // for the latter.
  if (part.answer) return ShownAnswer{QString::fromStdString(*part.answer), true};
  const auto sent = sent_.find(part.id);
  if (sent != sent_.end()) return ShownAnswer{sent->second, false};
  return std::nullopt;
}

void NotePartsListState::sendAnswer(const QString& text, const NotePartRow& part, const Answer& onAnswer) {
  // Once an answer has been accepted for a part id, later ones are dropped before the callback
  // runs.
  if (sent_.contains(part.id) || !onAnswer) return;
  // A refused answer is not stored, so the part can be answered again.
  if (onAnswer(part, text)) sent_[part.id] = text;
}

void NotePartsListState::startWriting(const NotePartRow& part) {
  // There is one field for the whole list: starting on another part discards the text written so
  // far.
  written_.clear();
  writingPartId_ = part.id;
  isWriting_ = true;
}

void NotePartsListState::submitWrittenAnswer(const NotePartRow& part, bool isToggleEnabled, const Answer& onAnswer) {
  const QString trimmed = written_.trimmed();
  // Both early exits leave the field open and its text untouched.
  if (!isToggleEnabled || trimmed.isEmpty()) return;
  sendAnswer(trimmed, part, onAnswer);
  // Closing comes after sending because it clears written_; the trimmed copy was taken before.
  closeField();
}

void NotePartsListState::toggleEnabledChanged(bool isToggleEnabled) {
  // Disabling discards unsent text but keeps the answers in sent_; enabling does not reopen a
  // field.
  if (!isToggleEnabled) closeField();
}

void NotePartsListState::closeField() {
  writingPartId_.reset();
  written_.clear();
  isWriting_ = false;
}

}  // namespace vorla::app
