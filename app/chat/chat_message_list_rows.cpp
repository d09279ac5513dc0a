#include "app/chat/chat_message_list_rows.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vorla::app::chat {

using model::ChatMessage;

namespace {

bool belongsToOtherMember(const ChatMessage& message) { return message.familyMemberId.has_value(); }

std::string lowerCased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether `mark` names the message `id`: ids of one length mostly differ in their last character,
// which is looked at before the rest.
bool marks(const std::optional<std::string>& mark, const std::string& id) {
  return mark && mark->size() == id.size() && (id.empty() || (mark->back() == id.back() && *mark == id));
}

// What a row is given beside its message; one place decides it for building and comparing.
struct RowShape {
  std::optional<std::int32_t> memberColorIndex;
  bool showsDisclaimer = false;
  bool showsRestingQuib = false;
  bool contextRing = false;
  bool showsInferenceStats = false;
  bool marksLatestReplyFooter = false;
  bool retries = false;
  bool reports = false;
  bool reportsFailure = false;
};

RowShape shapeOf(const ChatMessage& m, const ChatMessageListRowInputs& in, const ChatMessageListMarks& marks) {
  RowShape shape;
  if (m.familyMemberId) {
    const auto color = in.memberColors.find(lowerCased(*m.familyMemberId));
    if (color != in.memberColors.end()) shape.memberColorIndex = color->second;
  }
  shape.showsDisclaimer = chat::marks(marks.disclaimerMessageId, m.id);
  shape.showsRestingQuib = chat::marks(marks.restingQuibMessageId, m.id) && !in.isModelMissing;
  shape.contextRing = shape.showsDisclaimer && !in.isModelMissing && in.contextUsage.isKnown() &&
                      in.contextUsage.isMeasured();
  shape.showsInferenceStats = shape.showsDisclaimer && in.showsInferenceStats;
  shape.marksLatestReplyFooter = chat::marks(marks.latestReplyFooterMessageId, m.id);
  shape.retries = chat::marks(in.recoverableMessageId, m.id);
  shape.reports = m.isResponseReportEligible;
  if (shape.reports) {
    const auto kind = m.replyRecoveryKind();
    shape.reportsFailure = kind && model::isFailure(*kind);
  }
  return shape;
}

std::optional<ContextRingFigures> ringOf(const RowShape& shape, const ChatMessageListRowInputs& in) {
  if (!shape.contextRing) return std::nullopt;
  return ContextRingFigures{in.contextUsage, in.isCompacting, in.isResponding, in.canCompact};
}

std::optional<std::string> statsLabelOf(const RowShape& shape, const ChatMessageListRowInputs& in) {
  return shape.showsDisclaimer ? in.inferenceStatsLabel : std::nullopt;
}

RowAction bound(const std::function<void(const std::string&)>& action, const std::string& id) {
  if (!action) return {};
  return [action, id] { action(id); };
}

// The row of message i, holding the very message object the list holds.
MessageRowInput rowOf(const ChatMessages& messages, std::size_t i, const RowShape& shape,
                      const ChatMessageListRowInputs& in, const ChatMessageListCallbacks& callbacks) {
  MessageRowInput row;
  row.message = platform::SharedValue<ChatMessage>(messages.element(i));
  const ChatMessage& m = *row.message;
  row.memberColorIndex = shape.memberColorIndex;
  row.showsDisclaimer = shape.showsDisclaimer;
  row.showsRestingQuib = shape.showsRestingQuib;
  row.contextRing = ringOf(shape, in);
  row.showsInferenceStats = shape.showsInferenceStats;
  row.inferenceStatsLabel = statsLabelOf(shape, in);
  row.marksLatestReplyFooter = shape.marksLatestReplyFooter;
  if (shape.retries) row.onRetryReply = bound(callbacks.onRetryReply, m.id);
  row.onLoadAttachmentImage = callbacks.onLoadAttachmentImage;
  row.onLoadAttachmentDocument = callbacks.onLoadAttachmentDocument;
  row.onRateUp = bound(callbacks.onRateUp, m.id);
  row.onRateDown = bound(callbacks.onRateDown, m.id);
  if (shape.reports) row.onReport = bound(callbacks.onReport, m.id);
  if (shape.reportsFailure) row.onReportFailure = bound(callbacks.onReportFailure, m.id);
  return row;
}

// Whether `shown` is what rowOf gives (the loaders show in no field). The flags come first, the
// message last (at once when the row holds the very object `m`); nothing is copied. It runs for
// every row of every state: the message's comparison is inlined into it (calls per field cost
// more than the comparisons).
[[gnu::flatten]] bool shows(const MessageRowRecord& shown, const ChatMessage& m, const RowShape& shape,
           const ChatMessageListRowInputs& in, const ChatMessageListCallbacks& callbacks) {
  if (shown.showsDisclaimer != shape.showsDisclaimer || shown.showsRestingQuib != shape.showsRestingQuib ||
      shown.showsInferenceStats != shape.showsInferenceStats ||
      shown.marksLatestReplyFooter != shape.marksLatestReplyFooter ||
      shown.hasRetryReply != (shape.retries && callbacks.onRetryReply) ||
      shown.hasRateUp != static_cast<bool>(callbacks.onRateUp) ||
      shown.hasRateDown != static_cast<bool>(callbacks.onRateDown) ||
      shown.hasReport != (shape.reports && callbacks.onReport) ||
      shown.hasReportFailure != (shape.reportsFailure && callbacks.onReportFailure) ||
      shown.memberColorIndex != shape.memberColorIndex || shown.contextRing.has_value() != shape.contextRing) {
    return false;
  }
  if (shape.contextRing && *shown.contextRing != *ringOf(shape, in)) return false;
  if (shape.showsDisclaimer ? shown.inferenceStatsLabel != in.inferenceStatsLabel : shown.inferenceStatsLabel.has_value()) {
    return false;
  }
  return shown.message == m;
}

}  // namespace

ChatMessageListMarks chatMessageListMarks(const ChatMessages& messages,
                                          const std::optional<std::string>& responseAnchorMessageId) {
  ChatMessageListMarks marks;
  marks.responseAnchorId = chatResponseAnchorId(
      messages.size(), [&](std::size_t i) -> const ChatMessage& { return messages[i]; }, responseAnchorMessageId);
  for (auto m = messages.rbegin(); m != messages.rend(); ++m) {
    if (belongsToOtherMember(*m)) continue;
    marks.restingQuibMessageId = m->id;
    break;
  }
  for (auto m = messages.rbegin(); m != messages.rend(); ++m) {
    if (m->isDivider || belongsToOtherMember(*m)) continue;
    if (!m->isCurrentUser) {
      marks.latestReplyFooterMessageId = m->id;
      if (!m->isTypingPreview && !m->isStreaming && !m->text.empty()) marks.disclaimerMessageId = m->id;
    }
    break;
  }
  return marks;
}

std::vector<MessageRowInput> chatMessageListRows(const ChatMessages& messages, const ChatMessageListRowInputs& inputs,
                                                 const ChatMessageListCallbacks& callbacks) {
  const auto marks = chatMessageListMarks(messages, inputs.responseAnchorMessageId);
  std::vector<MessageRowInput> rows;
  rows.reserve(messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    rows.push_back(rowOf(messages, i, shapeOf(messages[i], inputs, marks), inputs, callbacks));
  }
  return rows;
}

namespace {

// Which of the row actions are given: with the member colours, all a row that no mark names
// depends on beside its message.
unsigned actionsGiven(const ChatMessageListCallbacks& callbacks) {
  return (callbacks.onRetryReply ? 1u : 0u) | (callbacks.onRateUp ? 2u : 0u) | (callbacks.onRateDown ? 4u : 0u) |
         (callbacks.onReport ? 8u : 0u) | (callbacks.onReportFailure ? 16u : 0u);
}

// The places of the rows whose looks depend on more than their message, the member colours and
// the actions given: the marked ones and the one that can be retried. Each is looked for from the
// newest message back (the marks are found that way; a retried reply is a recent one).
std::vector<std::size_t> markedRowsOf(const ChatMessages& messages, const ChatMessageListMarks& marks,
                                      const ChatMessageListRowInputs& inputs) {
  std::vector<std::size_t> rows;
  for (const auto* id : {&marks.disclaimerMessageId, &marks.restingQuibMessageId, &marks.latestReplyFooterMessageId,
                         &inputs.recoverableMessageId}) {
    if (!*id) continue;
    for (std::size_t i = messages.size(); i-- > 0;) {
      if (chat::marks(*id, messages[i].id)) {
        rows.push_back(i);
        break;
      }
    }
  }
  return rows;
}

}  // namespace

void updateChatMessageListRows(MessageRowModel& rows, const ChatMessages& messages,
                               const ChatMessageListRowInputs& inputs, const ChatMessageListCallbacks& callbacks) {
  const auto marks = chatMessageListMarks(messages, inputs.responseAnchorMessageId);
  MessageRowModel::ListBasis basis{messages.head(), markedRowsOf(messages, marks, inputs), inputs.memberColors,
                                   actionsGiven(callbacks)};
  // The settled rows were brought last time to the very same message objects, with what they
  // depend on unchanged: such a row is unchanged unless a mark names it, now or then. A streamed
  // reply thus compares the few marked rows and its own, not the whole conversation.
  const auto& last = rows.listBasis();
  const bool sameBasis = last && last->settled.sharesValuesWith(basis.settled) &&
                         last->actions == basis.actions && last->memberColors == basis.memberColors;
  std::vector<std::size_t> checked;
  if (sameBasis) {
    checked = basis.markedRows;
    checked.insert(checked.end(), last->markedRows.begin(), last->markedRows.end());
    std::sort(checked.begin(), checked.end());
    checked.erase(std::unique(checked.begin(), checked.end()), checked.end());
  }
  const bool inPlace = rows.update(
      messages,
      [&](std::size_t i, const MessageRowRecord& shown) {
        return shows(shown, messages[i], shapeOf(messages[i], inputs, marks), inputs, callbacks);
      },
      [&](std::size_t i) { return rowOf(messages, i, shapeOf(messages[i], inputs, marks), inputs, callbacks); },
      sameBasis ? basis.settled.size() : 0, checked);
  if (!inPlace) rows.apply(chatMessageListRows(messages, inputs, callbacks));
  rows.setListBasis(std::move(basis));
}

}  // namespace vorla::app::chat
