/*
 * Turns a note's page into display blocks, one line at a time. PageNoteBody::read splits the page,
 * PageTag::parse tries each line as a tag and Page::blockOf tries to make a block of that tag; a
 * line that fails at either step joins the pending text. Pending text becomes a Markdown block
 * just before the next tag block and once more at the end, which keeps the blocks in page order.
 * Page carries the state of a single read: the zone, today's date, the parts that may be placed
 * and those already placed.
 */
#include "shared/sharedviewmodel/notes/page_note_body.hpp"

#include <set>
#include <unordered_map>
#include <vector>

#include "platform/text/regex.hpp"
#include "platform/text/whitespace.hpp"
#include "platform/time/calendar.hpp"
#include "platform/time/local_date_time.hpp"
#include "shared/sharedviewmodel/notes/page_text.hpp"
#include "shared/sharedviewmodel/notes/text_lines.hpp"

namespace vorla::sharedviewmodel {
namespace {

using platform::Regex;

const Regex& tagLinePattern() {
  // Groups: 1 the name, 2 all attributes as one string, 3 the words, 4 the closing name. Groups 3
  // and 4 take part only in the paired form. The words may hold no angle bracket, so a line with a
  // tag nested in another is not a tag line.
  static const Regex pattern(
      R"re(^<([A-Za-z][A-Za-z0-9]*)((?:\s+[A-Za-z][A-Za-z0-9]*="[^"]*")*)\s*(?:/>|>([^<>]*)</([A-Za-z][A-Za-z0-9]*)>)\s*$)re");
  return pattern;
}
const Regex& attributePattern() {
  static const Regex pattern(R"re(([A-Za-z][A-Za-z0-9]*)="([^"]*)")re");
  return pattern;
}
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// A date written in a tag: a date alone, or a date-time with its UTC offset.
struct PageDate {
  platform::CivilDate date;
  // Both optionals are set together or not at all: momentOf tests only this one before it reads
  // the offset too.
  std::optional<std::int64_t> secondOfDay;
  std::optional<std::int32_t> offsetSeconds;
};

std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  // A range past the end gives none, so parsePageDate can ask for fixed positions before it knows
  // how long the text is.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!isAsciiDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool charAt(std::string_view text, std::size_t at, char expected) { return at < text.size() && text[at] == expected; }

// YYYY-MM-DD, or that and "T" hh:mm[:ss] then "Z" or ±hh:mm. Hour 24 is 00:00 of the next day,
// only with minute and second 0.
std::optional<PageDate> parsePageDate(std::string_view text) {
  const auto year = digitsAt(text, 0, 4);
  const auto month = digitsAt(text, 5, 2);
  const auto day = digitsAt(text, 8, 2);
  if (!year || !month || !day || !charAt(text, 4, '-') || !charAt(text, 7, '-')) return std::nullopt;
  // The month is checked before daysInMonth is called with it, so that call only sees months 1 to
  // 12.
  if (*year < 1 || *month < 1 || *month > 12 || *day < 1 || *day > platform::daysInMonth(*year, *month)) {
    return std::nullopt;
  }
  PageDate page{platform::CivilDate{*year, *month, *day}, std::nullopt, std::nullopt};
  // Exactly ten characters is a date alone; anything longer must go on with a complete time and
  // offset.
  if (text.size() == 10) return page;

  const auto hour = digitsAt(text, 11, 2);
  const auto minute = digitsAt(text, 14, 2);
  if (!charAt(text, 10, 'T') || !hour || !charAt(text, 13, ':') || !minute) return std::nullopt;
  std::size_t at = 16;
  int second = 0;
  if (charAt(text, at, ':')) {
    const auto written = digitsAt(text, at + 1, 2);
    if (!written) return std::nullopt;
    second = *written;
    // Moves past the seconds to where the offset starts: in "2024-05-01T10:30:15Z" from 16 to 19,
    // the place of the "Z". The size tests below then reject trailing characters.
    at += 3;
  }
  std::int32_t offset = 0;
  if (charAt(text, at, 'Z') && text.size() == at + 1) {
    offset = 0;
  } else if ((charAt(text, at, '+') || charAt(text, at, '-')) && text.size() == at + 6 && charAt(text, at + 3, ':')) {
    const auto offsetHours = digitsAt(text, at + 1, 2);
    const auto offsetMinutes = digitsAt(text, at + 4, 2);
    if (!offsetHours || !offsetMinutes) return std::nullopt;
    // "+05:30" gives (5 * 60 + 30) * 60 = 19800 seconds, and "-05:30" the same negated. An offset
    // of a whole day or more is refused.
    offset = (*offsetHours * 60 + *offsetMinutes) * 60;
    if (offset >= 86400) return std::nullopt;
    if (text[at] == '-') offset = -offset;
  } else {
    return std::nullopt;
  }

  std::int64_t secondOfDay = 0;
  if (*hour == 24 && *minute == 0 && second == 0) {
    // Going through the epoch day carries over month and year ends: 2024-12-31T24:00Z becomes
    // 2025-01-01 with second 0.
    page.date = platform::civilDateOf(platform::epochDayOf(page.date) + 1);
  } else if (*hour <= 23 && *minute <= 59 && second <= 59) {
    secondOfDay = (*hour * 60 + *minute) * 60 + second;
  } else {
    return std::nullopt;
  }
  page.secondOfDay = secondOfDay;
  page.offsetSeconds = offset;
  return page;
}

// The state of one read.
struct Page {
  std::int64_t today = 0;  // epoch day in the read's zone
  platform::TimeZone zone = platform::TimeZone::utc();
  // The pointers lead into the payload's parts, so a Page must not outlive the payload it was
  // filled from.
  std::unordered_map<std::string, const note::NotePart*> liveParts;
  // Ids of the parts that already have a block; blockOf refuses a second tag for the same part.
  std::set<std::string> placed;
  std::vector<NoteBodyBlock> blocks;
  std::vector<std::string> pending;

  // The moment and the epoch day it falls on in the read's zone.
  std::pair<NoteBodyMoment, std::int64_t> momentOf(const PageDate& written) const {
    // A date alone names no instant, so it is kept as written, without milliseconds and without
    // any shift into the zone.
    if (!written.secondOfDay) {
      return {NoteBodyMoment{static_cast<std::int32_t>(written.date.year), written.date.month, written.date.day,
                             std::nullopt},
              platform::epochDayOf(written.date)};
    }
    // Subtracting the offset gives UTC: 2024-01-01T01:00+02:00 is 3600 - 7200 = -3600 seconds into
    // that day, thus 23:00 on 2023-12-31. The local date is taken from that instant and can differ
    // from the written one.
    const std::int64_t millis =
        (platform::epochDayOf(written.date) * 86400 + *written.secondOfDay - *written.offsetSeconds) * 1000;
    const platform::LocalDateTime local = platform::localDateTime(platform::Instant{platform::Millis{millis}}, zone);
    return {NoteBodyMoment{static_cast<std::int32_t>(local.year), local.month, local.day, millis}, local.epochDay()};
  }

  void flush() {
    // Pending lines that are all blank give no text, so two tags with only blank lines between
    // them get no empty Markdown block.
    if (auto text = joinPendingText(pending)) {
      blocks.push_back(NoteBodyBlock{.kind = NoteBodyBlockKind::MARKDOWN, .text = std::move(*text)});
    }
    pending.clear();
  }

  // None means that the line is to be treated as text, not that reading failed. The method changes
  // nothing; read records a placed part once it has the block.
  std::optional<NoteBodyBlock> blockOf(const PageTag& tag) const {
    const auto attribute = [&](const char* name) -> std::optional<std::string> {
      const auto found = tag.attributes.find(name);
      if (found == tag.attributes.end()) return std::nullopt;
      return found->second;
    };
    // True for a tag without attributes or with just the named one; an unexpected attribute turns
    // the whole tag down.
    const auto onlyAttribute = [&](const char* name) {
      return tag.attributes.empty() || (tag.attributes.size() == 1 && tag.attributes.contains(name));
    };
    const auto nonBlank = [](std::optional<std::string> text) {
      return text && !platform::isBlank(*text) ? text : std::nullopt;
    };

    if (tag.name == "Part") {
      const auto id = attribute("id");
      // Only the self-closing form with an id and nothing else places a part. A repeated tag
      // becomes a text line, where removing the tag leaves a blank.
      if (tag.words || tag.attributes.size() != 1 || !id || placed.contains(*id)) return std::nullopt;
      const auto part = liveParts.find(*id);
      if (part == liveParts.end()) return std::nullopt;
      return NoteBodyBlock{.kind = NoteBodyBlockKind::PART, .text = part->second->text, .partId = *id};
    }
    if (tag.name == "When" || tag.name == "Countdown") {
      const bool isWhen = tag.name == "When";
      const char* dateAttribute = isWhen ? "at" : "to";
      const auto written = attribute(dateAttribute);
      // The paired form is required here, but its words may be empty; the block then has no label.
      if (!tag.words || tag.attributes.size() != 1 || !written) return std::nullopt;
      const auto date = parsePageDate(*written);
      if (!date) return std::nullopt;
      const auto [moment, day] = momentOf(*date);
      NoteBodyBlock block{.kind = isWhen ? NoteBodyBlockKind::WHEN : NoteBodyBlockKind::COUNTDOWN,
                          .moment = moment,
                          .label = nonBlank(tag.words)};
      // Both days are epoch days in the read's zone, so the difference counts calendar days, not
      // spans of 24 hours. It is 0 today and negative for a past date.
      if (!isWhen) block.daysLeft = static_cast<std::int32_t>(day - today);
      return block;
    }
    if (tag.name == "Place" || tag.name == "Quote") {
      const bool isPlace = tag.name == "Place";
      const char* extra = isPlace ? "address" : "from";
      // Here the words are the content, so blank ones refuse the tag, while a blank address or
      // source is merely dropped.
      if (!tag.words || platform::isBlank(*tag.words) || !onlyAttribute(extra)) return std::nullopt;
      NoteBodyBlock block{.kind = isPlace ? NoteBodyBlockKind::PLACE : NoteBodyBlockKind::QUOTE, .text = *tag.words};
      (isPlace ? block.address : block.from) = nonBlank(attribute(extra));
      return block;
    }
    return std::nullopt;
  }

  void addTextLine(std::string_view line) { sharedviewmodel::addTextLine(pending, line); }
};

}  // namespace

std::optional<PageTag> PageTag::parse(std::string_view line) {
  // An expression the engine gives up on counts as no tag, so one difficult line cannot end the
  // read of the page.
  try {
    const auto match = tagLinePattern().find(line);
    if (!match) return std::nullopt;
    const auto group = [&](std::size_t index) {
      return match->groups[index] ? match->groups[index]->value : std::string();
    };
    PageTag tag{group(1), {}, std::nullopt};
    // The pattern requires a letter in a closing name, so an empty string here can only mean the
    // self-closing form.
    const std::string closingName = group(4);
    if (!closingName.empty() && closingName != tag.name) return std::nullopt;
    for (const platform::RegexMatch& attribute : attributePattern().findAll(group(2))) {
      if (!tag.attributes.emplace(attribute.groups[1]->value, attribute.groups[2]->value).second) return std::nullopt;
    }
    if (!closingName.empty()) tag.words = platform::trim(group(3));
    return tag;
  } catch (const platform::RegexError&) {
    return std::nullopt;
  }
}

// The clock pointer has a deleter that does nothing, because the system clock is not owned by this
// object.
PageNoteBody::PageNoteBody()
    : PageNoteBody(std::shared_ptr<const platform::WallClock>(&platform::systemWallClock(), [](const auto*) {}),
                   [] { return platform::currentTimeZone(); }, PlainNoteBody::instance()) {}

PageNoteBody::PageNoteBody(std::shared_ptr<const platform::WallClock> clock, TimeZoneSource timeZone,
                           std::shared_ptr<const NoteBodyReader> fallback)
    : clock_(std::move(clock)), timeZone_(std::move(timeZone)), fallback_(std::move(fallback)) {}

NoteBodyModel PageNoteBody::read(const note::NotePayload& payload, note::NoteSize size) const {
  if (!payload.page || platform::isBlank(*payload.page)) return fallback_->read(payload, size);
  // This goes straight to the plain reader, even when another fallback was passed in.
  if (payload.page->size() > MAX_PAGE_BYTES) return PlainNoteBody::instance()->read(payload, size);

  Page page;
  page.zone = timeZone_();
  // Needs the zone set just above. Fixing today once lets all countdowns of one read count from
  // the same day.
  page.today = platform::localDateTime(clock_->now(), page.zone).epochDay();
  for (const note::NotePart& part : payload.parts) {
    // Parts that were let go are left out, so a tag naming one finds nothing and falls back to
    // text.
    if (part.state != note::NotePartState::LET_GO) page.liveParts[part.id] = &part;
  }
  for (std::string_view line : splitLines(*payload.page)) {
    const auto tag = PageTag::parse(line);
    auto block = tag ? page.blockOf(*tag) : std::nullopt;
    if (!block) {
      page.addTextLine(line);
      continue;
    }
    // Must come before the block is moved from below.
    if (block->partId) page.placed.insert(*block->partId);
    page.flush();
    page.blocks.push_back(std::move(*block));
  }
  page.flush();
  // Reached when the page held only blanks or tags that were refused and left no text.
  if (page.blocks.empty()) return fallback_->read(payload, size);
  return NoteBodyModel(std::move(page.blocks));
}

}  // namespace vorla::sharedviewmodel
