/*
 * Selects the action proposals worth showing and turns them into sorted cards. For each record
 * proposalCards reads the times, asks statusOf whether and how it shows, and builds the card with
 * argumentLabel and argumentValue. All records are judged against the same moment, so one call
 * gives a consistent list.
 */
#include "shared/sharedviewmodel/notes/proposal_cards.hpp"

#include <algorithm>

#include "platform/text/regex.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/note/note_text_checks.hpp"

namespace vorla::sharedviewmodel {

namespace {

using note::ActionProposalState;

constexpr std::int64_t kRecentDecisionSeconds = 24 * 60 * 60;

// The reader the record codec checked the times with, so a record it accepted always reads.
std::optional<platform::NanoInstant> instantOf(std::string_view text) {
  if (!note::validInstant(text)) return std::nullopt;
  return platform::tryParseNanoInstant(text);
}

const platform::Regex& labelWords() {
  // The lookahead makes a run of capitals give back its last letter when a small letter follows:
  // "URLPath" splits into "URL" and "Path". Digits form words of their own and other characters
  // only separate.
  static const platform::Regex words("[A-Z]+(?![a-z])|[A-Z]?[a-z]+|[0-9]+");
  return words;
}

// A letter of a label's all-capitals word ("API", "V2"); its own name, for the files it
// shares a build unit with.
bool isCapitalOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isPrimitive(const note::Json& value) { return value.is_string() || value.is_number() || value.is_boolean(); }

std::string primitiveText(const note::Json& value) {
  // A string is taken without the quotes and escapes that dump would add.
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// The status a record shows in at `now`, or none when it is not shown; `decided` is its
// decision time, read.
std::optional<ProposalCardStatus> statusOf(ActionProposalState state, const platform::NanoInstant& expires,
                                           const std::optional<platform::NanoInstant>& decided,
                                           const platform::NanoInstant& now) {
  // A decision time in the future counts as recent.
  const platform::NanoInstant windowStart{now.epochSeconds - kRecentDecisionSeconds, now.nanosecondOfSecond};
  // A decision exactly 24 hours old is still recent; a record without a decision time never is.
  const bool recent = decided && *decided >= windowStart;
  switch (state) {
    case ActionProposalState::OPEN:
      // An open proposal disappears at the very moment it expires, whether or not its stored state
      // has changed.
      if (expires > now) return ProposalCardStatus::AWAITING;
      return std::nullopt;
    case ActionProposalState::APPROVED:
      // Expiry and age play no part once a proposal is approved: it shows as running until its
      // state changes.
      return ProposalCardStatus::RUNNING;
    case ActionProposalState::DONE:
      if (recent) return ProposalCardStatus::DONE;
      return std::nullopt;
    case ActionProposalState::FAILED:
      if (recent) return ProposalCardStatus::FAILED;
      return std::nullopt;
    case ActionProposalState::DISMISSED:
    case ActionProposalState::EXPIRED:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string prettyJson(const note::Json& value) { return value.dump(4); }

std::vector<ProposalCard> proposalCards(const std::vector<note::ActionProposalRecord>& records, platform::Instant now,
                                        const std::set<std::string>& deciding) {
  struct Shown {
    ProposalCard card;
    platform::NanoInstant createdAt;
  };
  const platform::NanoInstant nowNanos = platform::NanoInstant::of(now);
  std::vector<Shown> shown;
  for (const note::ActionProposalRecord& record : records) {
    const note::ActionProposalPayload& payload = record.payload;
    const auto created = instantOf(payload.createdAt);
    const auto expires = instantOf(payload.expiresAt);
    const auto decided = payload.decidedAt ? instantOf(*payload.decidedAt) : std::nullopt;
    // A missing decision time is fine, but one that is present and unreadable drops the record.
    if (!created || !expires || (payload.decidedAt && !decided)) continue;
    const auto status = statusOf(payload.state, *expires, decided, nowNanos);
    if (!status) continue;

    ProposalCard card;
    card.id = record.objectId;
    card.revision = record.revision;
    card.connectorId = payload.connectorId;
    card.connectorName = payload.connectorName;
    card.actionName = payload.actionName;
    card.summary = payload.summary;
    // Arguments that are not an object have no names to label, so the card shows none.
    if (payload.arguments.is_object()) {
      for (const auto& [name, value] : payload.arguments.items()) {
        card.arguments.push_back({argumentLabel(name), argumentValue(value)});
      }
    }
    card.status = *status;
    if (*status == ProposalCardStatus::FAILED) {
      // A failed record that gives no reason still gets one, so a FAILED card always has its
      // failure set.
      card.failure = payload.failure ? note::actionProposalFailureOfWire(*payload.failure)
                                     : note::ActionProposalFailure::OTHER;
    }
    card.isDeciding = deciding.contains(record.objectId);
    // The creation time travels beside the card because the sort needs it and the card has no
    // field for it.
    shown.push_back({std::move(card), *created});
  }
  // Statuses compare by their order in the enum. Being stable, the sort leaves cards of equal
  // status and creation time in record order.
  std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
    if (a.card.status != b.card.status) return a.card.status < b.card.status;
    return a.createdAt > b.createdAt;
  });
  std::vector<ProposalCard> cards;
  cards.reserve(shown.size());
  for (Shown& entry : shown) cards.push_back(std::move(entry.card));
  return cards;
}

std::string argumentLabel(std::string_view key) {
  const auto matches = labelWords().findAll(key);
  if (matches.empty()) return std::string(key);
  std::string label;
  for (const platform::RegexMatch& match : matches) {
    std::string word = match.value;
    // Words of two or more capitals keep their case and the rest become lower case: "xAPIKey"
    // gives "x", "API", "key" and finally "X API key".
    const bool keep = word.size() >= 2 &&
                      std::all_of(word.begin(), word.end(), isCapitalOrDigit);
    if (!keep) {
      for (char& c : word) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
    if (!label.empty()) label += ' ';
    label += word;
  }
  // The label cannot be empty here, since there was at least one match and a match has at least
  // one character.
  if (label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
  return label;
}

std::string argumentValue(const note::Json& value) {
  if (isPrimitive(value)) return primitiveText(value);
  // [1, "a"] becomes "1, a". An empty list, or one holding a null, list or object, goes to the
  // pretty form instead, as does a null by itself.
  if (value.is_array() && !value.empty() && std::all_of(value.begin(), value.end(), isPrimitive)) {
    std::string joined;
    bool first = true;
    for (const note::Json& element : value) {
      if (!first) joined += ", ";
      first = false;
      joined += primitiveText(element);
    }
    return joined;
  }
  return prettyJson(value);
}

}  // namespace vorla::sharedviewmodel
