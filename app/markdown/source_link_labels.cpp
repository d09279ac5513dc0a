#include "app/markdown/source_link_labels.hpp"
#include "app/markdown/text_scan.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <unordered_map>
#include <vector>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "platform/text/whitespace.hpp"

namespace vorla::app {
namespace {

// What one scan found: the stop position ("]" or ")") when `found`, else where it gave up.
struct Scan {
  std::size_t from = kNone;
  std::size_t stop = kNone;
  bool found = false;
};

// Scans of one walk remembered so that a line of many "[" costs linear time. A label scan from a
// later bracket before the last scan's stop ends at that same stop: the escape state agrees again
// right after any "[". A destination scan settles every "(" it passes (each destination "(" follows
// a "]", so no scan passes one as escaped), and URL parses are keyed by the "(" they start at.
struct ScanCache {
  Scan label;
  std::unordered_map<std::size_t, Scan> destinations;
  std::size_t parsedAt = kNone;
  std::optional<std::string> parsedHost;  // nullopt: not an http(s) URL
};

// The first unescaped "]" after the bracket at `bracket`, or the line feed or end that ends
// the attempt.
Scan scanLabel(std::string_view text, std::size_t bracket) {
  const std::size_t start = bracket;
  std::size_t i = bracket + 1;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') return {bracket, i, false};
    if (c == '\\') {
      // An escaped line feed still ends the line, and with it the attempt.
      if (i + 1 < text.size() && text[i + 1] == '\n') return {start, i + 1, false};
      i += 2;
      continue;
    }
    if (c == ']') return {bracket, i, true};
    ++i;
  }
  return {bracket, text.size(), false};
}

Scan scanDestination(std::string_view text, std::size_t paren) {
  const std::size_t start = paren;
  int depth = 1;
  std::size_t i = paren + 1;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') return {paren, i, false};
    if (c == '\\') {
      // An escaped line feed still ends the line, and with it the attempt.
      if (i + 1 < text.size() && text[i + 1] == '\n') return {start, i + 1, false};
      i += 2;
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 1) return {paren, i, true};
      --depth;
    }
    ++i;
  }
  return {paren, text.size(), false};
}

// Settles the scan from `paren` and, into `settled`, that of every "(" it passes: each ends at
// its matching ")", or fails where the line ends.
Scan scanDestinations(std::string_view text, std::size_t paren, std::unordered_map<std::size_t, Scan>& settled) {
  if (auto known = settled.find(paren); known != settled.end()) return known->second;
  std::vector<std::size_t> open{paren};
  std::size_t i = paren + 1;
  std::size_t end = text.size();
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') {
      end = i;
      break;
    }
    if (c == '\\') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        end = i + 1;
        break;
      }
      i += 2;
      continue;
    }
    if (c == '(') {
      open.push_back(i);
    } else if (c == ')') {
      settled[open.back()] = {open.back(), i, true};
      open.pop_back();
      if (open.empty()) return settled[paren];
    }
    ++i;
  }
  for (std::size_t unclosed : open) settled[unclosed] = {unclosed, end, false};
  return settled[paren];
}

// The host of an http(s) destination as written, "" when it has none; nullopt when the
// destination is not an http(s) URL.
std::optional<std::string> httpHost(std::string_view writtenDestination) {
  // "](" has no place in a URL after the "]" that may close an IP-literal host. Refusing it first
  // keeps nested link attempts from reading the same destination again and again.
  std::size_t from = 0;
  if (writtenDestination.starts_with("http://[") || writtenDestination.starts_with("https://[")) {
    from = writtenDestination.find(']');
    if (from == std::string_view::npos) from = writtenDestination.size();
    ++from;
  }
  if (from < writtenDestination.size() && writtenDestination.find("](", from) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string destination;
  destination.reserve(writtenDestination.size());
  for (std::size_t i = 0; i < writtenDestination.size(); ++i) {
    if (writtenDestination[i] == '\\' && i + 1 < writtenDestination.size() &&
        (writtenDestination[i + 1] == '(' || writtenDestination[i + 1] == ')')) {
      continue;
    }
    destination.push_back(writtenDestination[i]);
  }
  auto parsed = boost::urls::parse_uri(destination);
  if (!parsed) return std::nullopt;
  if (parsed->scheme() != "http" && parsed->scheme() != "https") return std::nullopt;
  if (!parsed->has_authority()) return std::string();
  return std::string(parsed->encoded_host_address());
}

std::optional<InlineLink> parseLink(std::string_view text, std::size_t at, ScanCache* cache) {
  if (at >= text.size() || text[at] != '[') return std::nullopt;
  Scan label;
  if (cache && cache->label.from != kNone && cache->label.from < at && at < cache->label.stop) {
    label = cache->label;
  } else {
    label = scanLabel(text, at);
    if (cache) cache->label = label;
  }
  if (!label.found) return std::nullopt;
  std::size_t paren = label.stop + 1;
  if (paren >= text.size() || text[paren] != '(') return std::nullopt;
  Scan destination = cache ? scanDestinations(text, paren, cache->destinations) : scanDestination(text, paren);
  if (!destination.found) return std::nullopt;
  std::string_view written = text.substr(paren + 1, destination.stop - paren - 1);
  std::optional<std::string> host;
  if (cache && cache->parsedAt == paren) {
    host = cache->parsedHost;
  } else {
    host = httpHost(written);
    if (cache) {
      cache->parsedAt = paren;
      cache->parsedHost = host;
    }
  }
  if (!host) return std::nullopt;
  // Trimmed only now: brackets sharing one label end share its host test first.
  std::string trimmedLabel = platform::trim(text.substr(at + 1, label.stop - at - 1));
  if (trimmedLabel.empty()) return std::nullopt;
  return InlineLink{std::move(trimmedLabel), std::string(written), std::move(*host),
                    std::string(text.substr(at, destination.stop + 1 - at)), destination.stop + 1};
}

std::optional<ShortenedLink> shortened(std::string_view text, std::size_t at, ScanCache* cache) {
  auto link = parseLink(text, at, cache);
  if (!link) return std::nullopt;
  std::string label;
  for (char c : link->label) {
    if (c != '\\') label.push_back(c);
  }
  if (isSourceLabel(label) && !link->host.empty()) {
    std::string_view host = link->host;
    if (host.starts_with("www.")) host.remove_prefix(4);
    std::string replacement = "[";
    replacement.append(host).append("](").append(link->writtenDestination).append(")");
    return ShortenedLink{std::move(replacement), link->endIndex};
  }
  return ShortenedLink{link->original, link->endIndex};
}

}  // namespace

std::optional<InlineLink> InlineLink::parse(std::string_view text, std::size_t at) {
  return parseLink(text, at, nullptr);
}

std::optional<ShortenedLink> shortenedLink(std::string_view text, std::size_t at) {
  return shortened(text, at, nullptr);
}

bool isSourceLabel(std::string_view label) {
  if (label.size() < 2 || label[0] != 'S' || label[1] == '0') return false;
  std::int32_t i = 1;
  const auto length = static_cast<std::int32_t>(label.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(label.data(), i, length, c);
    if (c < 0 || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) return false;
  }
  return true;
}

std::string shortenedLinkLabels(std::string_view text) { return shortenedLinkLabels(text, nullptr); }

std::string shortenedLinkLabels(std::string_view text, std::vector<std::size_t>* quietLineStarts) {
  std::string out;
  out.reserve(text.size());
  ScanCache cache;
  std::string_view fence;
  bool inCodeSpan = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!fence.empty()) {
      std::size_t close = text.find(fence, i);
      if (close == kNone) {
        out.append(text.substr(i));
        break;
      }
      out.append(text.substr(i, close + 3 - i));
      i = close + 3;
      fence = {};
      continue;
    }
    std::string_view rest = text.substr(i);
    if (rest.starts_with("```") || rest.starts_with("~~~")) {
      fence = rest.substr(0, 3);
      out.append(fence);
      i += 3;
      continue;
    }
    char c = text[i];
    if (c == '`') {
      inCodeSpan = !inCodeSpan;
    } else if (c == '[' && !inCodeSpan && (i == 0 || text[i - 1] != '!')) {
      if (auto link = shortened(text, i, &cache)) {
        out.append(link->replacement);
        i = link->endIndex;
        continue;
      }
    }
    out.push_back(c);
    ++i;
    // Links never hold a line feed, so a line start is never inside one.
    if (c == '\n' && quietLineStarts && fence.empty() && !inCodeSpan && i < text.size()) quietLineStarts->push_back(i);
  }
  return out;
}

}  // namespace vorla::app
