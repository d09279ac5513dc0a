/*
 * Converts context-window figures and reply feedback between their working form and the flat
 * documents the cache stores. Writing stamps the conversation id on the document, and reading
 * compares that id before using anything else. Values that cannot be rebuilt are left out on
 * reading instead of raising an error.
 */
#include "shared/space/saved_feedback.hpp"

#include <utility>

#include "platform/core/errors.hpp"

namespace vorla::space {

SavedContextWindow::SavedContextWindow(std::string turnId, std::int64_t promptTokens, std::int64_t windowTokens)
    : turnId(std::move(turnId)), promptTokens(promptTokens), windowTokens(windowTokens) {
  // A count of 1 is the smallest accepted; 0 in either one throws.
  if (promptTokens < 1 || windowTokens < 1) throw platform::IllegalArgumentError();
}

CachedContextWindow toCachedWindow(const std::string& conversationId, const SavedContextWindow& window) {
  return CachedContextWindow{conversationId, window.turnId, window.promptTokens, window.windowTokens};
}

std::optional<SavedContextWindow> toSavedWindow(const std::string& conversationId,
                                                     const CachedContextWindow& document) {
  if (document.conversationId != conversationId) return std::nullopt;
  // Repeats the constructor's bounds so that a bad cached document gives no value instead of an
  // exception: 0 window tokens returns here and never reaches the constructor. The two checks must
  // change together.
  if (document.promptTokens < 1 || document.windowTokens < 1) return std::nullopt;
  return SavedContextWindow(document.turnId, document.promptTokens, document.windowTokens);
}

CachedResponseFeedback toCachedFeedback(const std::string& conversationId, const ResponseFeedbackMap& feedback) {
  CachedResponseFeedback out{conversationId, {}};
  for (const auto& [messageId, saved] : feedback) {
    CachedReplyFeedback entry;
    entry.generationId = saved.generationId;
    // A rating's value and time are written together or not at all, and toSavedFeedback relies on
    // finding both.
    if (saved.rating) {
      entry.rating = std::string(model::id(saved.rating->value));
      entry.ratedAt = saved.rating->ratedAt;
    }
    if (saved.report) {
      entry.reportReason = std::string(model::id(saved.report->reason));
      entry.reportNote = saved.report->note;
      entry.reportedAt = saved.report->submittedAt;
      entry.reportIdentifier = saved.report->identifier;
      entry.reportUrl = saved.report->url;
    }
    entry.timeToFirstTokenMs = saved.timeToFirstTokenMs;
    entry.outputTokens = saved.outputTokens;
    entry.tokensPerSecond = saved.tokensPerSecond;
    out.entries.put(messageId, std::move(entry));
  }
  return out;
}

ResponseFeedbackMap toSavedFeedback(const std::string& conversationId, const CachedResponseFeedback& document) {
  ResponseFeedbackMap out;
  if (document.conversationId != conversationId) return out;
  for (const auto& [messageId, entry] : document.entries) {
    SavedResponseFeedback saved;
    saved.generationId = entry.generationId;
    // An id that is not recognised becomes an absent value, so the rating is dropped below. Saving
    // the resulting map again through toCachedFeedback would therefore lose the stored id.
    std::optional<model::HumanRatingValue> value =
        entry.rating ? model::humanRatingValueFromId(std::string_view(*entry.rating)) : std::nullopt;
    if (value && entry.ratedAt) saved.rating = model::HumanRating{*value, *entry.ratedAt};
    std::optional<model::ResponseReportReason> reason =
        entry.reportReason ? model::responseReportReasonFromId(std::string_view(*entry.reportReason)) : std::nullopt;
    // The note is the one part of a report that may be missing. An entry with a known reason, time
    // and identifier but no URL loses the whole report, yet keeps its generation id, rating and
    // figures.
    if (reason && entry.reportedAt && entry.reportIdentifier && entry.reportUrl) {
      saved.report = model::ResponseReport{*reason, entry.reportNote, *entry.reportedAt, *entry.reportIdentifier,
                                           *entry.reportUrl};
    }
    // The timing and token figures do not depend on a rating or report, so an entry with neither
    // still carries them.
    saved.timeToFirstTokenMs = entry.timeToFirstTokenMs;
    saved.outputTokens = entry.outputTokens;
    saved.tokensPerSecond = entry.tokensPerSecond;
    out.put(messageId, std::move(saved));
  }
  return out;
}

}  // namespace vorla::space
