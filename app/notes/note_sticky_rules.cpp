/*
 * Decides what a sticky shows and says, how its grid is laid out and walked, and which paper it
 * gets. Each function computes its result from its arguments alone. stickyMiddle is the shared
 * choice behind the middle of the sticky, and the spoken text goes through it too, so both follow
 * one precedence. The grid functions agree on one layout: position i sits in row i / columns and
 * column i % columns, with a column count below 1 treated as 1.
 */
#include "app/notes/note_sticky_rules.hpp"

#include <QRegularExpression>
#include <QStringList>

#include <boost/describe/enum_from_string.hpp>

#include <algorithm>
#include <cctype>

#include "app/notes/qt_values.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {
namespace {

// A "%d" key with its count (the table's filler takes "%@" and "%lld" only).
QString withCount(const char* key, std::size_t count) {
  // The count goes in after the lookup, so a translated text must itself contain "%d" for the
  // number to appear.
  return platform::localized(key, QString::fromUtf8(key)).replace(QStringLiteral("%d"), QString::number(count));
}

QString connectedApp() { return platform::localized("connected app", QStringLiteral("connected app")); }

}  // namespace

// The tiny tolerance lets a scale that arithmetic left just under 1.45 still count as 1.45.
bool isAccessibilityTextSize(double scale) { return scale >= 1.45 - 1e-9; }

// The order is the precedence: a pending suggestion hides the next parts, and those hide the
// detail. DETAIL is returned only when a detail is present, which the spoken text relies on when
// it dereferences it.
StickyMiddle stickyMiddle(const NoteRow& note) {
  if (note.suggestion) return StickyMiddle::UPDATE_CHIP;
  if (!note.nextParts().empty()) return StickyMiddle::PARTS;
  if (note.face.cover.detail) return StickyMiddle::DETAIL;
  return StickyMiddle::NOTHING;
}

int stickyTextLineLimit(double scale) { return isAccessibilityTextSize(scale) ? 0 : 2; }

int stickyPartLineLimit(std::size_t partCount, int lineLimit) {
  // Tested first so that 0, meaning unlimited, survives any part count. With a limit of 2, a
  // single part gets 2 lines and three parts get 1 each.
  if (lineLimit <= 0) return 0;
  return partCount >= 2 ? 1 : lineLimit;
}

QString stickyMoreText(std::size_t moreOpenParts) {
  if (moreOpenParts < 1) return {};
  return withCount("+%d more", moreOpenParts);
}

std::optional<QString> stickyWhenText(const NoteCoverFace& face, const NoteDateStyle& style) {
  if (!face.atMillis) return std::nullopt;
  return dayLabel(*face.atMillis, !face.isAllDay, style);
}

QString stickyWhenIcon(bool isEvent) { return isEvent ? QStringLiteral("ic_calendar") : QStringLiteral("ic_clock"); }

QString stickyAudienceIcon(bool isFamily) { return isFamily ? QStringLiteral("ic_quibs") : QStringLiteral("ic_quib"); }

QString noteStickyAccessibilityText(const NoteRow& note, const NoteDateStyle& style) {
  QStringList lines;
  if (note.isSuggested) {
    lines << platform::fillPlaceholders(
        platform::localized("Suggestion from your %@", QStringLiteral("Suggestion from your %@")),
        {note.sourceName ? text(*note.sourceName) : connectedApp()});
  }
  lines << text(note.face.cover.headline);
  switch (stickyMiddle(note)) {
    case StickyMiddle::UPDATE_CHIP: lines << platform::localized("Update waiting", QStringLiteral("Update waiting")); break;
    case StickyMiddle::PARTS: {
      QStringList texts;
      for (const NotePartRow& part : note.nextParts()) texts << text(part.text);
      lines << platform::fillPlaceholders(platform::localized("Next: %@", QStringLiteral("Next: %@")),
                                          {texts.join(QStringLiteral(", "))});
      if (const std::size_t more = note.moreOpenParts(); more >= 1) {
        lines << withCount("%d more", more);
      }
      break;
    }
    case StickyMiddle::DETAIL: lines << text(*note.face.cover.detail); break;
    case StickyMiddle::NOTHING: break;
  }
  if (const std::optional<QString> when = stickyWhenText(note.face, style)) {
    lines << (note.face.isEvent ? platform::fillPlaceholders(
                                      platform::localized("Calendar event, %@", QStringLiteral("Calendar event, %@")),
                                      {*when})
                                : *when);
  }
  lines << (note.isFamily ? platform::localized("Family", QStringLiteral("Family"))
                          : platform::localized("Private", QStringLiteral("Private")));
  if (note.isPinned) lines << platform::localized("Pinned", QStringLiteral("Pinned"));
  if (note.isNew) lines << platform::localized("New", QStringLiteral("New"));
  // One line: a part written over several lines (a headline or detail with line breaks) is said
  // as one, and the parts follow one another after commas.
  static const QRegularExpression kBreaks(QStringLiteral("\\s*[\\r\\n\\x{2028}\\x{2029}]+\\s*"));
  // Whitespace around a break goes with it, so "Milk \n  eggs" becomes "Milk eggs". Trimming has
  // to come before the removal below, so that a text of blanks only ends up empty and is dropped.
  for (QString& line : lines) line = line.replace(kBreaks, QStringLiteral(" ")).trimmed();
  lines.removeIf([](const QString& line) { return line.isEmpty(); });
  return lines.join(QStringLiteral(", "));
}

int stickyColumnCount(double width, bool accessibilitySize) {
  if (accessibilitySize) return 1;
  // Truncated toward zero: a negative width never reaches 3.
  const double k = (std::max(width, 0.0) + 12) / 272;
  // A width of 804 gives 816 / 272 = 3 and so three columns; 803 falls just short and gives two.
  return k >= 3 ? 3 : 2;
}

StickyArrowResult stickyArrow(const std::vector<std::string>& noteIds, std::string_view noteId, StickyArrowKey key,
                              int columns, bool rightToLeft) {
  const auto found = std::find(noteIds.begin(), noteIds.end(), noteId);
  // The default result is not handled. Past this point the list holds at least one note, so n - 1
  // is a valid position.
  if (found == noteIds.end()) return {};
  // Signed positions keep the subtractions below from wrapping around.
  const auto i = static_cast<long long>(found - noteIds.begin());
  const auto n = static_cast<long long>(noteIds.size());
  const long long c = std::max(columns, 1);
  const auto exitAt = [](StickyGridExit::Edge edge, long long column) {
    return StickyArrowResult{.handled = true, .focus = std::nullopt,
                             .exit = StickyGridExit{edge, static_cast<int>(column)}};
  };
  long long target = i;
  switch (key) {
    case StickyArrowKey::LEFT:
    case StickyArrowKey::RIGHT: {
      // Reading direction flips the meaning: Right is forward unless the layout is right-to-left,
      // where Left is.
      const bool forward = (key == StickyArrowKey::RIGHT) != rightToLeft;
      if (forward) {
        // Sideways moves follow list order across row ends, so the focus leaves the grid only
        // after the last note or before the first.
        if (i + 1 >= n) return exitAt(StickyGridExit::Edge::FORWARD, 0);
        target = i + 1;
      } else {
        if (i < 1) return exitAt(StickyGridExit::Edge::BACK, 0);
        target = i - 1;
      }
      break;
    }
    case StickyArrowKey::UP:
      if (i < c) return exitAt(StickyGridExit::Edge::UP, i % c);
      target = i - c;
      break;
    case StickyArrowKey::DOWN:
      // Compares row numbers, so every sticky of the last row exits downwards, even when that row
      // is short.
      if (i / c >= (n - 1) / c) return exitAt(StickyGridExit::Edge::DOWN, i % c);
      // With 7 notes in 3 columns, Down from position 5 aims at 8, which does not exist, and lands
      // on 6.
      target = std::min(n - 1, i + c);
      break;
  }
  return {.handled = true, .focus = noteIds[static_cast<std::size_t>(target)], .exit = std::nullopt};
}

std::vector<std::size_t> stickyRowStarts(std::size_t count, int columns) {
  std::vector<std::size_t> starts;
  const auto step = static_cast<std::size_t>(std::max(columns, 1));
  for (std::size_t start = 0; start < count; start += step) starts.push_back(start);
  return starts;
}

// 7 stickies in 3 columns leave 1 in the last row and need 2 fillers. An empty grid or a full last
// row needs none.
int stickyFillerCount(std::size_t count, int columns) {
  const auto c = static_cast<std::size_t>(std::max(columns, 1));
  if (count == 0 || count % c == 0) return 0;
  return static_cast<int>(c - count % c);
}

note::NoteCoverColor noteCoverColorNamed(std::string_view name) {
  std::string upper(name);
  // The lookup matches enumerator names exactly, hence the upper-case copy. The unsigned char
  // parameter matters because toupper is undefined for negative values.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
  note::NoteCoverColor color = note::NoteCoverColor::PURPLE;
  if (!boost::describe::enum_from_string(upper.c_str(), color)) return note::NoteCoverColor::PURPLE;
  return color;
}

StickyPaperLook stickyPaperLook(note::NoteCoverColor color, bool isSuggested) {
  return {.paper = DesignColors::notePaper(color),
          .paperOpacity = isSuggested ? 0.72 : 1.0,
          .hasShadow = !isSuggested,
          .hasDashedOutline = isSuggested};
}

// Order and repeated rows in the input are kept; a part is left out only when its id is among the
// body's placed ones.
std::vector<NotePartRow> unplacedPartRows(const NoteBodyModel& body, const std::vector<NotePartRow>& parts) {
  std::vector<NotePartRow> out;
  for (const NotePartRow& part : parts) {
    if (!body.placedPartIds().contains(part.id)) out.push_back(part);
  }
  return out;
}

}  // namespace vorla::app
