#pragma once
// The user interface's wording of a note body's spoken phrases (countdowns, dates, places,
// quotes), and what a date or place chip shows and opens.

#include <QString>

#include <optional>
#include <string>

#include "app/notes/note_dates.hpp"
#include "shared/sharedviewmodel/notes/note_body.hpp"

namespace vorla::app {

class NoteBodySpeech final : public sharedviewmodel::NoteBodyWords {
 public:
  // The one wording of the process: made on first use, never released.
  static const NoteBodySpeech& shared();

  explicit NoteBodySpeech(NoteDateStyle style = {}) : style_(std::move(style)) {}

  std::string countdown(std::int32_t daysLeft, const std::optional<std::string>& label) const override;
  std::string moment(const sharedviewmodel::NoteBodyMoment& moment,
                     const std::optional<std::string>& label) const override;
  std::string place(const std::string& name, const std::optional<std::string>& address) const override;
  std::string quote(const std::string& text, const std::optional<std::string>& from) const override;

 private:
  NoteDateStyle style_;
};

// A date chip: the moment text led by the label and " · "; a place chip: the name, " · " and the
// address; any other block its text.
QString noteChipText(const sharedviewmodel::NoteBodyBlock& block, const NoteDateStyle& style = {});
// The Apple Maps address of a place block: its name and address, the empty ones dropped, joined
// by ", "; none when that query is blank.
std::optional<QString> notePlaceURL(const sharedviewmodel::NoteBodyBlock& block);
// "ic_map_pin" for a place, "ic_clock" for a timed moment, else "ic_calendar".
QString noteChipIcon(const sharedviewmodel::NoteBodyBlock& block);

}  // namespace vorla::app
