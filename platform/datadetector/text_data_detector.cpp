#include "platform/datadetector/text_data_detector.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <string>

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>

#include "platform/text/regex.hpp"
#include "platform/text/utf16.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Candidates the telephone matcher tries per text at most, so that no text holds it up.
constexpr int kPhoneTries = 4096;

// Bounded so that no text can hold the caller up; a pass that runs over finds nothing.
RegexOptions bounded(bool ignoreCase = false) {
  RegexOptions options;
  options.ignoreCase = ignoreCase;
  options.timeLimit = 50ms;
  return options;
}

// Trailing punctuation belongs to the sentence, not the address; a ")" stays when it closes a
// "(" of the address.
std::size_t trimmedEnd(std::string_view value) {
  std::size_t end = value.size();
  // Counted once and kept up to date as the end moves: a long run of ")" stays linear.
  auto opens = std::count(value.begin(), value.end(), '(');
  auto closes = std::count(value.begin(), value.end(), ')');
  while (end > 0) {
    char c = value[end - 1];
    if (c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'' || c == '"') {
      --end;
    } else if (c == ')') {
      if (closes <= opens) break;
      --closes;
      --end;
    } else {
      break;
    }
  }
  return end;
}

}  // namespace

struct TextDataDetector::Patterns {
  Regex web{R"((?<![\w@.])(?:https?://|www\.)[^\s<>"`]+)", bounded(true)};
  Regex mail{R"((?<![\w.%+-])[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}\b)", bounded()};
  Regex address{
      R"(\b\d{1,6}(?: [A-Z][A-Za-z'-]*){1,4} (?:St|Street|Ave|Avenue|Rd|Road|Blvd|Boulevard|Dr|Drive|Ln|Lane|Way|Ct|Court|Pl|Place|Sq|Square|Ter|Terrace|Pkwy|Parkway|Hwy|Highway)\b\.?(?:, [A-Z][A-Za-z'-]*(?: [A-Z][A-Za-z'-]*){0,2}(?:, [A-Z]{2}(?: \d{5}(?:-\d{4})?)?)?)?)",
      bounded()};
};

std::string TextDataDetector::defaultRegion() {
  const std::string country = icu::Locale::getDefault().getCountry();
  const auto& util = *i18n::phonenumbers::PhoneNumberUtil::GetInstance();
  std::set<std::string> supported;
  util.GetSupportedRegions(&supported);
  return supported.contains(country) ? country : std::string("US");
}

TextDataDetector::TextDataDetector() : TextDataDetector(defaultRegion()) {}

TextDataDetector::TextDataDetector(std::string region)
    : patterns_(std::make_unique<Patterns>()), region_(std::move(region)) {}
TextDataDetector::~TextDataDetector() = default;

std::vector<DataDetectorMatch> TextDataDetector::matches(std::string_view text) const {
  std::vector<DataDetectorMatch> found;
  auto collect = [&](const Regex& pattern, auto&& make) {
    try {
      for (const RegexMatch& match : pattern.findAll(text)) make(match);
    } catch (const RegexError&) {
      // Over its time limit: this kind finds nothing in this text.
    }
  };
  collect(patterns_->web, [&](const RegexMatch& match) {
    std::string_view value = match.value;
    const std::size_t end = trimmedEnd(value);
    if (end == 0) return;
    std::string written(value.substr(0, end));
    std::string url = written;
    // The pattern starts every match with a scheme or with "www." (any case); a "://" later on,
    // as in a redirect's query, does not make the address absolute.
    if (url[0] == 'w' || url[0] == 'W') url = "https://" + url;
    // The range shrinks by the trimmed ASCII bytes, one UTF-16 unit each.
    found.push_back({DataDetectorKind::link, match.start, match.end - (value.size() - end), url, std::nullopt});
  });
  collect(patterns_->mail, [&](const RegexMatch& match) {
    found.push_back({DataDetectorKind::link, match.start, match.end, "mailto:" + match.value, std::nullopt});
  });
  collect(patterns_->address, [&](const RegexMatch& match) {
    std::string_view value = match.value;
    std::size_t end = value.size();
    while (end > 0 && value[end - 1] == '.') --end;
    found.push_back({DataDetectorKind::address, match.start, match.end - (value.size() - end), std::nullopt,
                     std::nullopt});
  });
  {
    // Valid numbers of the region (or written with their country code), as the matcher finds
    // them; its positions count bytes of the text.
    namespace pn = i18n::phonenumbers;
    const std::string valid = isValidUtf8(text) ? std::string(text) : toValidUtf8(text);
    pn::PhoneNumberMatcher matcher(*pn::PhoneNumberUtil::GetInstance(), valid, region_, pn::PhoneNumberMatcher::VALID,
                                   kPhoneTries);
    Utf16Cursor units(valid);
    while (matcher.HasNext()) {
      pn::PhoneNumberMatch match;
      if (!matcher.Next(&match)) break;
      const auto start = units.utf16IndexOf(static_cast<std::size_t>(match.start()));
      const auto end = units.utf16IndexOf(static_cast<std::size_t>(match.end()));
      if (!start || !end || *start >= *end) continue;
      found.push_back({DataDetectorKind::phoneNumber, *start, *end, std::nullopt, match.raw_string()});
    }
  }
  // In the order of the text; of overlapping matches the earlier (then the longer) wins.
  std::stable_sort(found.begin(), found.end(), [](const DataDetectorMatch& a, const DataDetectorMatch& b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  std::vector<DataDetectorMatch> out;
  for (DataDetectorMatch& match : found) {
    if (!out.empty() && match.start < out.back().end) continue;
    out.push_back(std::move(match));
  }
  return out;
}

std::shared_ptr<const DataDetector> sharedDataDetector() {
  static std::once_flag once;
  static std::shared_ptr<const DataDetector> detector;
  std::call_once(once, [] {
    try {
      detector = std::make_shared<TextDataDetector>();
    } catch (const std::exception&) {
      detector = nullptr;
    }
  });
  return detector;
}

}  // namespace platform
