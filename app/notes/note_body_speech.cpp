/*
 * Words the pieces of a note body and builds the text, icon and map link of its chips. The
 * NoteBodySpeech overrides take standard strings, convert them to QString for the phrase helpers
 * and convert the result back. They use the date style held by the instance, while noteChipText
 * takes its style as an argument.
 */
#include "app/notes/note_body_speech.hpp"

#include "app/components/note_phrases.hpp"
#include "app/links/maps_app.hpp"

namespace vorla::app {
namespace {

using sharedviewmodel::NoteBodyBlock;
using sharedviewmodel::NoteBodyBlockKind;

std::optional<QString> qt(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return QString::fromStdString(*text);
}

}  // namespace

const NoteBodySpeech& NoteBodySpeech::shared() {
  // The object is never deleted, so a reference to it stays valid even while other statics are
  // destroyed at exit.
  static const auto* speech = new NoteBodySpeech();
  return *speech;
}

std::string NoteBodySpeech::countdown(std::int32_t daysLeft, const std::optional<std::string>& label) const {
  return labelledCountdownText(daysLeft, qt(label)).toStdString();
}

std::string NoteBodySpeech::moment(const sharedviewmodel::NoteBodyMoment& moment,
                                   const std::optional<std::string>& label) const {
  return joinedWithMiddleDot(noteMomentText(moment, style_), qt(label)).toStdString();
}

std::string NoteBodySpeech::place(const std::string& name, const std::optional<std::string>& address) const {
  return joinedPhrase(QString::fromStdString(name), qt(address), QStringLiteral(", ")).toStdString();
}

std::string NoteBodySpeech::quote(const std::string& text, const std::optional<std::string>& from) const {
  return joinedPhrase(QString::fromStdString(text), qt(from), QStringLiteral(", said ")).toStdString();
}

QString noteChipText(const NoteBodyBlock& block, const NoteDateStyle& style) {
  if (block.kind == NoteBodyBlockKind::WHEN) {
    // A missing moment becomes an empty string, so the label still goes through the same join.
    const QString moment = block.moment ? noteMomentText(*block.moment, style) : QString();
    return joinedWithMiddleDot(moment, qt(block.label));
  }
  if (block.kind == NoteBodyBlockKind::PLACE && block.address) {
    return joinedWithMiddleDot(QString::fromStdString(*block.address), QString::fromStdString(block.text));
  }
  return QString::fromStdString(block.text);
}

std::optional<QString> notePlaceURL(const NoteBodyBlock& block) {
  std::string query = block.text;
  // The separator depends on the text: "Cafe" with "Main St 1" gives "Cafe, Main St 1", while an
  // empty text gives "Main St 1" without a leading comma.
  if (block.address && !block.address->empty()) query += (query.empty() ? "" : ", ") + *block.address;
  const std::optional<std::string> url = placeURL(MapsApp::apple, query);
  if (!url) return std::nullopt;
  return QString::fromStdString(*url);
}

QString noteChipIcon(const NoteBodyBlock& block) {
  if (block.kind == NoteBodyBlockKind::PLACE) return QStringLiteral("ic_map_pin");
  // hasTime is asked only once a moment is known to be present; a block without one gets the
  // calendar icon.
  return block.moment && block.moment->hasTime() ? QStringLiteral("ic_clock") : QStringLiteral("ic_calendar");
}

}  // namespace vorla::app
