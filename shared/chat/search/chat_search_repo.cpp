/*
 * Turns a typed query into ranked conversation results. The query is split into terms, the index
 * is asked for messages holding them, and rankSearchResults joins those matches to the
 * conversation list by conversation id. The title-only search shares that ranking and just passes
 * it no matches. Comparison runs on folded forms of the texts, while snippets are cut from the
 * message text itself once its markup is stripped. The text helpers work on UTF-16 units and
 * convert from and to std::string at their edges.
 */
#include "shared/chat/search/chat_search_repo.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/async/job.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/search.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/lumar/log.hpp"

namespace vorla::chat {

namespace {

constexpr const char* kTag = "ChatSearchRepo";
constexpr std::size_t kLeadUnits = 36;
constexpr std::size_t kSnippetUnits = 140;
const std::string kEllipsis = "\u2026";

// Logs a failure of the index; the caller's own cancellation and fatal failures pass on.
void warnUnlessCancelled(const char* prefix) {
  // Callable only from inside a catch block: current_exception and the bare throws below need an
  // exception being handled.
  auto error = std::current_exception();
  // The caller's job is asked first, so once it is cancelled any error passes on, even an ordinary
  // one. A cancellation error that gets past this line came from somewhere else and is logged like
  // an ordinary failure.
  if (platform::isCurrentJobCancelled()) throw;
  if (!platform::isCancellation(error) && !platform::isOrdinaryFailure(error)) throw;
  lumar::logWarning(kTag, std::string(prefix) + platform::shortTypeName(error));
}

bool isMarkupChar(char16_t c) { return c == u'*' || c == u'_' || c == u'`' || c == u'#' || c == u'>' || c == u'|'; }

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// White space by the system's set; a lone surrogate is none.
bool isSpaceUnit(char16_t c) { return !isHighSurrogate(c) && !isLowSurrogate(c) && platform::isWhitespace(c); }

}  // namespace

ChatSearchRepo::ChatSearchRepo(std::shared_ptr<IChatSearchIndex> index,
                               std::shared_ptr<IConversationRepo> conversationRepo)
    : index_(std::move(index)), conversationRepo_(std::move(conversationRepo)) {}

void ChatSearchRepo::prepare() {
  try {
    index_->prepare();
  } catch (...) {
    warnUnlessCancelled("Failed to prepare search: ");
  }
}

void ChatSearchRepo::release() { index_->release(); }

std::vector<ChatSearchResult> ChatSearchRepo::search(const std::string& query) {
  auto terms = searchTerms(query);
  // A blank query has to stop here: all_of over no terms is true, so the ranking would return
  // every conversation as a title match.
  if (terms.empty()) return {};
  std::vector<ChatTextMatch> matches;
  try {
    // When this throws, matches stays empty and the ranking below goes on with titles alone.
    matches = index_->findMessages(terms);
  } catch (...) {
    warnUnlessCancelled("Failed to search messages: ");
  }
  return rankSearchResults(conversationRepo_->conversations().value(), matches, terms);
}

std::vector<ChatSearchResult> ChatSearchRepo::searchTitles(const std::string& query) {
  auto terms = searchTerms(query);
  if (terms.empty()) return {};
  return rankSearchResults(conversationRepo_->conversations().value(), {}, terms);
}

std::vector<std::string> ChatSearchRepo::searchTerms(std::string_view query) {
  std::vector<std::string> terms;
  std::u16string current;
  auto flush = [&] {
    // A run of several spaces calls flush once per space; only the first call finds a term to end.
    if (current.empty()) return;
    auto term = platform::fromUtf16(current);
    current.clear();
    if (platform::isBlank(term)) return;
    // Terms keep the order of their first appearance: "foo bar foo" gives foo, bar.
    if (std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(std::move(term));
  };
  // Every white space of the system's set lies in the basic plane: a UTF-16 unit test is exact.
  for (char16_t c : platform::toUtf16(platform::trim(query))) {
    if (isSpaceUnit(c)) {
      flush();
    } else {
      current.push_back(c);
    }
  }
  // The query was trimmed, so no white space follows the last term to end it.
  flush();
  return terms;
}

std::vector<ChatSearchResult> ChatSearchRepo::rankSearchResults(const std::vector<model::ChatListItem>& conversations,
                                                                const std::vector<ChatTextMatch>& matches,
                                                                const std::vector<std::string>& terms) {
  // The groups and messageForms hold addresses of elements of matches, so that vector must not
  // change while this method runs.
  std::unordered_map<std::string, std::vector<const ChatTextMatch*>> groups;
  for (const auto& match : matches) groups[match.conversationId].push_back(&match);
  // Each text in the form the search compares, made once: the terms', the titles', and a
  // message's the first time a term is looked for in it.
  std::vector<std::string> termForms;
  for (const auto& term : terms) termForms.push_back(platform::looseSearchForm(term));
  std::unordered_map<const ChatTextMatch*, std::string> messageForms;
  // The returned reference stays valid when later forms are added, because an unordered_map does
  // not move its elements on a rehash.
  const auto formOf = [&](const ChatTextMatch* match) -> const std::string& {
    auto found = messageForms.find(match);
    if (found == messageForms.end()) found = messageForms.emplace(match, platform::looseSearchForm(match->text)).first;
    return found->second;
  };

  struct Ranked {
    bool titleMatch;
    std::int64_t recency;
    ChatSearchResult result;
  };
  std::vector<Ranked> ranked;
  static const std::vector<const ChatTextMatch*> kNone;
  for (const auto& conversation : conversations) {
    const std::string nameForm = platform::looseSearchForm(conversation.name);
    // Decides only the order of the results. Whether the conversation is a result at all is
    // decided by qualifies.
    const bool titleMatch = std::all_of(termForms.begin(), termForms.end(), [&](const std::string& term) {
      return platform::looseFormContains(nameForm, term);
    });
    auto found = groups.find(conversation.id);
    std::vector<const ChatTextMatch*> own = found == groups.end() ? kNone : found->second;
    // Newest first, so that own.front() is the message the snippet and the recency come from.
    std::stable_sort(own.begin(), own.end(),
                     [](const ChatTextMatch* a, const ChatTextMatch* b) { return a->createdAt > b->createdAt; });
    // Terms may be spread over the title and several messages: for "alpha beta", a title with
    // alpha and one message with beta qualify, though titleMatch is false. The title is tried
    // first, which spares folding message texts.
    const bool qualifies = std::all_of(termForms.begin(), termForms.end(), [&](const std::string& term) {
      if (platform::looseFormContains(nameForm, term)) return true;
      return std::any_of(own.begin(), own.end(),
                         [&](const ChatTextMatch* m) { return platform::looseFormContains(formOf(m), term); });
    });
    if (!qualifies) continue;
    // Null when the conversation qualified by its title alone. Snippet and target id then stay
    // absent, and the recency falls back to the conversation's last activity.
    const ChatTextMatch* best = own.empty() ? nullptr : own.front();
    ChatSearchResult result;
    result.conversationId = conversation.id;
    result.title = conversation.name;
    if (best != nullptr) {
      result.snippet = searchSnippet(best->text, terms);
      result.targetMessageId = (best->role == "human" ? "human-" : "agent-") + best->messageId;
    }
    // Counts every matched message of the conversation, also those that hold only some of the
    // terms.
    result.matchCount = static_cast<std::int32_t>(own.size());
    result.formattedLastActivity = conversation.formattedLastActivity;
    ranked.push_back(Ranked{titleMatch, best != nullptr ? best->createdAt : conversation.lastActivityAt,
                            std::move(result)});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.titleMatch != b.titleMatch) return a.titleMatch;
    return a.recency > b.recency;
  });
  std::vector<ChatSearchResult> results;
  results.reserve(std::min(ranked.size(), MAX_RESULTS));
  // The cap is applied after sorting, so it drops the lowest ranked results.
  for (std::size_t i = 0; i < ranked.size() && i < MAX_RESULTS; ++i) results.push_back(std::move(ranked[i].result));
  return results;
}

std::string ChatSearchRepo::stripMarkup(std::string_view text) {
  // The pattern "[*_`#>|]+|\[([^\]]*)]\([^)]*\)" scanned in one pass: the positions of the next
  // "]" and ")" are known ahead, so an unclosed "[" costs nothing (the backtracking engine
  // rescans the rest of the text for each one).
  const auto units = platform::toUtf16(text);
  const std::size_t n = units.size();
  // The value n means "none". The extra last entry lets the lookups at i + 1 and close + 2 stay in
  // range at the end of the text.
  std::vector<std::size_t> nextBracket(n + 1, n), nextParen(n + 1, n);
  for (std::size_t i = n; i-- > 0;) {
    // Filled from the back. For "[a](b)" nextBracket[1] is 2 and nextParen[4] is 5, so the scan
    // below appends "a" and goes on at 6.
    nextBracket[i] = units[i] == u']' ? i : nextBracket[i + 1];
    nextParen[i] = units[i] == u')' ? i : nextParen[i + 1];
  }
  std::u16string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const char16_t c = units[i];
    if (isMarkupChar(c)) {
      while (i < n && isMarkupChar(units[i])) ++i;
      out.push_back(u' ');
      continue;
    }
    if (c == u'[') {
      const std::size_t close = nextBracket[i + 1];
      if (close + 1 < n && units[close + 1] == u'(') {
        const std::size_t end = nextParen[close + 2];
        if (end < n) {
          if (close > i + 1) {
            // The label is copied without being scanned, so markup characters inside it stay.
            out.append(units, i + 1, close - i - 1);
          } else {
            out.push_back(u' ');
          }
          i = end + 1;
          continue;
        }
      }
    }
    // A "[" that does not open a complete link also ends up here and is kept as an ordinary
    // character.
    out.push_back(c);
    ++i;
  }
  return platform::fromUtf16(out);
}

std::string ChatSearchRepo::searchSnippet(std::string_view text, const std::vector<std::string>& terms) {
  // Plain text: markup replaced, white space runs made one space, trimmed.
  const auto stripped = platform::toUtf16(stripMarkup(text));
  std::u16string plain;
  plain.reserve(stripped.size());
  bool inSpace = false;
  for (char16_t c : stripped) {
    if (isSpaceUnit(c)) {
      inSpace = true;
      continue;
    }
    // The space is written only when another character follows, so trailing white space leaves
    // nothing, and leading white space is dropped by the empty check.
    if (inSpace && !plain.empty()) plain.push_back(u' ');
    inSpace = false;
    plain.push_back(c);
  }
  const std::size_t length = plain.size();
  const auto plainText = platform::fromUtf16(plain);

  std::optional<std::size_t> firstHit;
  for (const auto& term : terms) {
    auto found = platform::findIgnoringCaseAndDiacritics(plainText, term);
    // The earliest hit of any term wins, whatever the order of the terms. The start is used below
    // as an index into plain, so it must count UTF-16 units.
    if (found && (!firstHit || found->start < *firstHit)) firstHit = found->start;
  }
  // With no hit, as when the terms are only in the title, the snippet starts at the beginning of
  // the text.
  const std::size_t hit = firstHit.value_or(0);

  std::size_t start = 0;
  // With a hit at 100, s is 64; if the next space is at 70, the snippet starts at 71. Without a
  // space before the hit it starts at 64, inside a word. A hit at 36 or less keeps the start at 0.
  if (hit >= kLeadUnits + 1) {
    const std::size_t s = hit - kLeadUnits;
    auto space = plain.find(u' ', s);
    start = space != std::u16string::npos && space < hit ? space + 1 : s;
  }
  // Never start inside a surrogate pair: take the whole character.
  if (start > 0 && start < length && isLowSurrogate(plain[start]) && isHighSurrogate(plain[start - 1])) --start;

  std::size_t end = std::min(start + kSnippetUnits, length);
  if (end < length) {
    auto space = plain.rfind(u' ', end);
    // Going back to a space at or before the hit would cut the found term away, so the end then
    // stays where it was, inside a word.
    if (space != std::u16string::npos && space > hit) end = space;
  }
  // Never end inside a surrogate pair: keep the whole character.
  if (end > 0 && end < length && isHighSurrogate(plain[end - 1]) && isLowSurrogate(plain[end])) ++end;

  std::string snippet;
  if (start > 0) snippet += kEllipsis;
  snippet += platform::trim(platform::fromUtf16(plain.substr(start, end - start)));
  if (end < length) snippet += kEllipsis;
  return snippet;
}

}  // namespace vorla::chat
