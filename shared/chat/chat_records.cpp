/*
 * Derives which personal data a reply used, and gives the chat records their text, equality and
 * hashes. PersonalUse::of scans a reply's content blocks, and the SharedReplyReview constructor
 * keeps the result beside the blocks it came from. The hash functions at the end fold fields
 * through combine in a fixed order and have to stay in step with the equality operators.
 */
#include "shared/chat/chat_records.hpp"

#include "platform/core/values.hpp"

namespace vorla::chat {
namespace {

// Order matters: folding 3 into seed 2 gives 65, folding 2 into seed 3 gives 95. Overflow wraps,
// as the type is unsigned.
void combine(std::size_t& seed, std::size_t value) { seed = seed * 31 + value; }

}  // namespace

// A tool name absent from this set, other than LOCATION_TOOL, counts as app use in
// PersonalUse::of, so a new runner tool has to be added here.
const std::set<std::string, std::less<>>& PersonalUse::RUNNER_TOOLS() {
  static const std::set<std::string, std::less<>> names{"web_search", "read_source",    "get_weather",
                                                        "find_places", "get_sports",     "recall",
                                                        "notes",      "discover_tools", "find_connections"};
  return names;
}

PersonalUse PersonalUse::of(const std::vector<model::ContentBlock>& blocks) {
  PersonalUse use;
  bool anyLocationUse = false;
  for (const auto& block : blocks) {
    const auto* tool = std::get_if<model::content_block::ToolUse>(&block);
    if (!tool) continue;
    if (tool->toolName == LOCATION_TOOL) {
      anyLocationUse = true;
      // A use still in progress doesn't count as location use; if no other one sets the flag, the
      // line after the loop reports the location as unavailable.
      if (tool->status != model::ToolUseStatus::IN_PROGRESS) use.location = true;
      continue;
    }
    if (RUNNER_TOOLS().contains(tool->toolName)) continue;
    const auto& connectors = tool->presentation ? tool->presentation->connectors : std::nullopt;
    // A missing list and an empty one both mean an app without a name; the next line leaves only
    // for the missing one, since it can't be iterated.
    if (!connectors || connectors->empty()) use.unnamedApp = true;
    if (!connectors) continue;
    for (const auto& connector : *connectors) {
      // Keeps the first-seen order and drops repeats: a, b, a becomes a, b. Equality and the hash
      // both depend on that order.
      if (std::find(use.apps.begin(), use.apps.end(), connector.name) == use.apps.end()) use.apps.push_back(connector.name);
    }
  }
  use.locationUnavailable = anyLocationUse && !use.location;
  return use;
}

// A new enumerator doesn't appear here by itself; it has to be added by hand.
const std::vector<ChatCommandAction>& allChatCommandActions() {
  static const std::vector<ChatCommandAction> all{ChatCommandAction::SEND,   ChatCommandAction::ACCEPT,
                                                  ChatCommandAction::DENY,   ChatCommandAction::CANCEL,
                                                  ChatCommandAction::REFRESH, ChatCommandAction::RETRY};
  return all;
}

const std::vector<SharedReplyAction>& allSharedReplyActions() {
  static const std::vector<SharedReplyAction> all{SharedReplyAction::ACCEPT, SharedReplyAction::DENY,
                                                  SharedReplyAction::CANCEL};
  return all;
}

// The summary is computed from this->contentBlocks because the parameter of the same name has
// already been moved from. It relies on personal_ being declared after contentBlocks, as members
// are initialised in declaration order.
SharedReplyReview::SharedReplyReview(std::string conversationId, std::string turnId, std::string authorId,
                                     std::int64_t revision, std::optional<std::string> text,
                                     std::optional<std::string> sha256, std::vector<model::ContentBlock> contentBlocks,
                                     bool sharing, bool contentExcluded)
    : conversationId(std::move(conversationId)),
      turnId(std::move(turnId)),
      authorId(std::move(authorId)),
      revision(revision),
      text(std::move(text)),
      sha256(std::move(sha256)),
      contentBlocks(std::move(contentBlocks)),
      sharing(sharing),
      contentExcluded(contentExcluded),
      personal_(PersonalUse::of(this->contentBlocks)) {}

// Written out by hand, so a new field takes no part in comparison until it is added here.
bool SharedReplyReview::operator==(const SharedReplyReview& other) const {
  return conversationId == other.conversationId && turnId == other.turnId && authorId == other.authorId &&
         revision == other.revision && text == other.text && sha256 == other.sha256 &&
         contentBlocks == other.contentBlocks && sharing == other.sharing && contentExcluded == other.contentExcluded;
}

std::string ChatDisplayState::toText() const {
  std::string out = "ChatDisplayState(conversationId=";
  out += platform::toText(conversationId);
  out += ", messages=" + platform::toText(messages);
  out += ", streamState=" + platform::toText(streamState);
  out += ", sharedReview=";
  // Only presence is printed, which keeps the reply's text and ids out of the output.
  out += sharedReview ? "SharedReplyReview(REDACTED)" : "null";
  out += ", commandRecovery=";
  out += commandRecovery ? "ChatCommandRecovery(REDACTED)" : "null";
  out += ", familyId=" + platform::toText(familyId);
  out += ", returnedDraft=" + platform::toText(returnedDraft);
  out += ", isReplyToOtherMember=";
  out += isReplyToOtherMember ? "true" : "false";
  out += ")";
  return out;
}

ChatSendException::ChatSendException(bool canRetryAsNew, Fields fields, std::exception_ptr cause)
    : Error(std::string(MESSAGE), std::move(cause)), canRetryAsNew_(canRetryAsNew), fields_(std::move(fields)) {}

}  // namespace vorla::chat

std::size_t std::hash<vorla::chat::ShownRevision>::operator()(const vorla::chat::ShownRevision& value) const noexcept {
  std::size_t seed = std::hash<std::string>()(value.conversationId);
  vorla::chat::combine(seed, std::hash<std::int64_t>()(value.revision));
  return seed;
}

// Flags fold in as 0 or 1: with no apps, location alone gives 0, 1, then 31, while
// locationUnavailable alone gives 1.
std::size_t std::hash<vorla::chat::PersonalUse>::operator()(const vorla::chat::PersonalUse& value) const noexcept {
  std::size_t seed = 0;
  for (const auto& app : value.apps) vorla::chat::combine(seed, std::hash<std::string>()(app));
  vorla::chat::combine(seed, value.unnamedApp);
  vorla::chat::combine(seed, value.location);
  vorla::chat::combine(seed, value.locationUnavailable);
  return seed;
}

// Covers the same five fields as the defaulted equality. A field taken out of the comparison must
// go from here too, or equal values could hash differently.
std::size_t std::hash<vorla::chat::ChatCommandRecovery>::operator()(
    const vorla::chat::ChatCommandRecovery& value) const noexcept {
  std::size_t seed = std::hash<std::string>()(value.conversationId);
  vorla::chat::combine(seed, std::hash<std::string>()(value.commandId));
  vorla::chat::combine(seed, static_cast<std::size_t>(value.action));
  vorla::chat::combine(seed, std::hash<std::optional<std::string>>()(value.text));
  vorla::chat::combine(seed, std::hash<std::optional<std::string>>()(value.turnId));
  return seed;
}
