#include "platform/time/iso8601.hpp"

#include <fmt/format.h>

#include <limits>
#include <variant>

#include "platform/time/calendar.hpp"

namespace platform {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// A cursor over the text that records the first problem it meets.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool atEnd() const { return position_ == text_.size(); }
  std::size_t position() const { return position_; }
  std::optional<char> peek() const {
    if (atEnd()) return std::nullopt;
    return text_[position_];
  }

  bool accept(char c) {
    if (peek() != c) return false;
    ++position_;
    return true;
  }

  // Exactly `count` decimal digits.
  std::optional<std::int64_t> digits(std::size_t count) {
    if (text_.size() - position_ < count) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[position_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    position_ += count;
    return value;
  }

  // The run of decimal digits starting here (possibly empty).
  std::string_view digitRun() {
    const std::size_t start = position_;
    while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') ++position_;
    return text_.substr(start, position_ - start);
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

struct Failure {
  std::string reason;
};

std::string quoted(std::string_view text) {
  // Keep messages bounded whatever the caller passed.
  constexpr std::size_t kMax = 64;
  if (text.size() <= kMax) return fmt::format("\"{}\"", text);
  return fmt::format("\"{}...\"", text.substr(0, kMax));
}

std::int64_t saturatingMillis(std::int64_t seconds, std::int64_t millis) {
  // Wide arithmetic: near the lower end the whole seconds alone lie below the range while the
  // sum with the milliseconds does not.
  const __int128 wide = static_cast<__int128>(seconds) * 1000 + millis;
  if (wide > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (wide < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(wide);
}

// Parses into seconds since the epoch and nanoseconds of that second, or names the first problem.
std::variant<NanoInstant, Failure> parse(std::string_view text) {
  Scanner in(text);
  auto fail = [&](std::string_view what) {
    return Failure{fmt::format("Text {} is not an ISO-8601 instant: {} at index {}", quoted(text), what,
                               in.position())};
  };

  // Year: four digits, or a sign and four to nine digits.
  std::int64_t year = 0;
  if (in.peek() == '+' || in.peek() == '-') {
    const bool negative = in.accept('-');
    if (!negative) in.accept('+');
    const std::string_view run = in.digitRun();
    if (run.size() < 4 || run.size() > 9) return fail("expected a signed year of 4 to 9 digits");
    for (char c : run) year = year * 10 + (c - '0');
    if (negative) year = -year;
  } else {
    const auto digits = in.digits(4);
    if (!digits) return fail("expected a four-digit year");
    year = *digits;
  }
  if (!in.accept('-')) return fail("expected '-' after the year");
  const auto month = in.digits(2);
  if (!month || *month < 1 || *month > 12) return fail("expected a month 01-12");
  if (!in.accept('-')) return fail("expected '-' after the month");
  const auto day = in.digits(2);
  if (!day || *day < 1 || *day > daysInMonth(year, static_cast<int>(*month))) {
    return fail("expected a valid day of the month");
  }
  if (!in.accept('T') && !in.accept('t')) return fail("expected 'T'");
  const auto hour = in.digits(2);
  if (!hour || *hour > 23) return fail("expected an hour 00-23");
  if (!in.accept(':')) return fail("expected ':' after the hour");
  const auto minute = in.digits(2);
  if (!minute || *minute > 59) return fail("expected a minute 00-59");
  if (!in.accept(':')) return fail("expected ':' after the minute");
  const auto second = in.digits(2);
  if (!second || *second > 59) return fail("expected a second 00-59");

  std::int32_t nanos = 0;
  if (in.accept('.')) {
    const std::string_view fraction = in.digitRun();
    if (fraction.empty() || fraction.size() > 9) return fail("expected 1 to 9 digits of fraction");
    for (std::size_t i = 0; i < 9; ++i) nanos = nanos * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  }

  std::int64_t offsetSeconds = 0;
  if (in.accept('Z') || in.accept('z')) {
    // UTC
  } else if (in.peek() == '+' || in.peek() == '-') {
    const bool negative = in.accept('-');
    if (!negative) in.accept('+');
    const auto offsetHours = in.digits(2);
    if (!offsetHours) return fail("expected offset hours");
    if (!in.accept(':')) return fail("expected ':' in the offset");
    const auto offsetMinutes = in.digits(2);
    if (!offsetMinutes || *offsetMinutes > 59) return fail("expected offset minutes 00-59");
    std::int64_t offsetSecondsPart = 0;
    if (in.accept(':')) {
      const auto digits = in.digits(2);
      if (!digits || *digits > 59) return fail("expected offset seconds 00-59");
      offsetSecondsPart = *digits;
    }
    offsetSeconds = *offsetHours * 3600 + *offsetMinutes * 60 + offsetSecondsPart;
    if (offsetSeconds > 18 * 3600) return fail("offset beyond 18:00");
    if (negative) offsetSeconds = -offsetSeconds;
  } else {
    return fail("expected 'Z' or an offset");
  }
  if (!in.atEnd()) return fail("unexpected text after the instant");

  // A nine-digit year keeps every intermediate below 2^55: no overflow.
  const std::int64_t epochDay = epochDayOf(year, static_cast<int>(*month), static_cast<int>(*day));
  const std::int64_t seconds = epochDay * 86'400 + *hour * 3600 + *minute * 60 + *second - offsetSeconds;
  return NanoInstant{seconds, nanos};
}

// Whole seconds, then the fraction in groups of three digits, as many groups as it needs.
std::string format(std::int64_t epochSeconds, std::int32_t nanos) {
  const std::int64_t epochDay = floorDiv(epochSeconds, kSecondsPerDay);
  const std::int64_t secondOfDay = floorMod(epochSeconds, kSecondsPerDay);
  const CivilDate date = civilDateOf(epochDay);

  std::string text;
  if (date.year > 9999) {
    text = fmt::format("+{}", date.year);
  } else if (date.year < 0) {
    text = fmt::format("-{:04}", -date.year);
  } else {
    text = fmt::format("{:04}", date.year);
  }
  fmt::format_to(std::back_inserter(text), "-{:02}-{:02}T{:02}:{:02}:{:02}", date.month, date.day,
                 secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      fmt::format_to(std::back_inserter(text), ".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      fmt::format_to(std::back_inserter(text), ".{:06}", nanos / 1'000);
    } else {
      fmt::format_to(std::back_inserter(text), ".{:09}", nanos);
    }
  }
  text += 'Z';
  return text;
}

Instant toMillis(const NanoInstant& instant) {
  // Truncation of the nanoseconds runs towards the past: the instant is never moved later than
  // the text says.
  return Instant{Millis{saturatingMillis(instant.epochSeconds, instant.nanosecondOfSecond / 1'000'000)}};
}

}  // namespace

std::string formatInstant(Instant instant) {
  const std::int64_t millis = instant.time_since_epoch().count();
  return format(floorDiv(millis, 1000), static_cast<std::int32_t>(floorMod(millis, 1000)) * 1'000'000);
}

std::string formatInstant(const NanoInstant& instant) {
  if (instant.nanosecondOfSecond < 0 || instant.nanosecondOfSecond > 999'999'999) {
    throw IllegalArgumentError(
        fmt::format("Nanoseconds of a second out of range: {}", instant.nanosecondOfSecond));
  }
  return format(instant.epochSeconds, instant.nanosecondOfSecond);
}

Instant parseInstant(std::string_view text) { return toMillis(parseNanoInstant(text)); }

std::optional<Instant> tryParseInstant(std::string_view text) {
  const auto result = parse(text);
  if (const auto* instant = std::get_if<NanoInstant>(&result)) return toMillis(*instant);
  return std::nullopt;
}

NanoInstant parseNanoInstant(std::string_view text) {
  auto result = parse(text);
  if (auto* failure = std::get_if<Failure>(&result)) throw DateTimeParseError(std::move(failure->reason));
  return std::get<NanoInstant>(result);
}

std::optional<NanoInstant> tryParseNanoInstant(std::string_view text) {
  const auto result = parse(text);
  if (const auto* instant = std::get_if<NanoInstant>(&result)) return *instant;
  return std::nullopt;
}

NanoInstant NanoInstant::of(Instant instant) {
  const std::int64_t millis = instant.time_since_epoch().count();
  return NanoInstant{floorDiv(millis, 1000), static_cast<std::int32_t>(floorMod(millis, 1000)) * 1'000'000};
}

Instant NanoInstant::toInstant() const { return toMillis(*this); }

}  // namespace platform
