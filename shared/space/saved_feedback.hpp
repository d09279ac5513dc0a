#pragma once
// Two small facts the device keeps beside a conversation's history in its local cache: the
// context-window figures of its latest turn and the user's feedback on replies. Each has the
// form the shared core handles (Saved…) and the JSON document the cache seals (Cached…).

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/core/ordered_map.hpp"
#include "shared/model/codec/record_codec.hpp"
#include "shared/model/feedback.hpp"

namespace vorla::space {

struct SavedContextWindow {
  std::string turnId;
  std::int64_t promptTokens = 0;
  std::int64_t windowTokens = 0;

  // Both counts at least 1, else IllegalArgumentError "Failed requirement.".
  SavedContextWindow(std::string turnId, std::int64_t promptTokens, std::int64_t windowTokens);

  bool operator==(const SavedContextWindow&) const = default;
};
BOOST_DESCRIBE_STRUCT(SavedContextWindow, (), (turnId, promptTokens, windowTokens))

struct CachedContextWindow {
  std::string conversationId;
  std::string turnId;
  std::int64_t promptTokens = 0;
  std::int64_t windowTokens = 0;

  bool operator==(const CachedContextWindow&) const = default;
};
BOOST_DESCRIBE_STRUCT(CachedContextWindow, (), (conversationId, turnId, promptTokens, windowTokens))

struct SavedResponseFeedback {
  std::string generationId;
  std::optional<model::HumanRating> rating;
  std::optional<model::ResponseReport> report;
  std::optional<std::int64_t> timeToFirstTokenMs;
  std::optional<std::int32_t> outputTokens;
  std::optional<double> tokensPerSecond;

  bool operator==(const SavedResponseFeedback&) const = default;
};
BOOST_DESCRIBE_STRUCT(SavedResponseFeedback, (),
                      (generationId, rating, report, timeToFirstTokenMs, outputTokens, tokensPerSecond))

// A conversation's feedback: the reply's chat message id to what was said about it.
using ResponseFeedbackMap = platform::OrderedMap<std::string, SavedResponseFeedback>;

struct CachedReplyFeedback {
  std::string generationId;
  std::optional<std::string> rating;
  std::optional<std::int64_t> ratedAt;
  std::optional<std::string> reportReason;
  std::optional<std::string> reportNote;
  std::optional<std::int64_t> reportedAt;
  std::optional<std::string> reportIdentifier;
  std::optional<std::string> reportUrl;
  std::optional<std::int64_t> timeToFirstTokenMs;
  std::optional<std::int32_t> outputTokens;
  std::optional<double> tokensPerSecond;

  bool operator==(const CachedReplyFeedback&) const = default;
};
BOOST_DESCRIBE_STRUCT(CachedReplyFeedback, (),
                      (generationId, rating, ratedAt, reportReason, reportNote, reportedAt, reportIdentifier,
                       reportUrl, timeToFirstTokenMs, outputTokens, tokensPerSecond))

struct CachedResponseFeedback {
  std::string conversationId;
  platform::OrderedMap<std::string, CachedReplyFeedback> entries;

  bool operator==(const CachedResponseFeedback&) const = default;
};
BOOST_DESCRIBE_STRUCT(CachedResponseFeedback, (), (conversationId, entries))

// The window as the cache keeps it for `conversationId`.
CachedContextWindow toCachedWindow(const std::string& conversationId, const SavedContextWindow& window);
// The window back: absent when the document names another conversation or a count is below 1
// (never a failure).
std::optional<SavedContextWindow> toSavedWindow(const std::string& conversationId,
                                                     const CachedContextWindow& document);
CachedResponseFeedback toCachedFeedback(const std::string& conversationId, const ResponseFeedbackMap& feedback);
// Empty when the document names another conversation. An unknown or incomplete rating or
// report reads as absent; the entry is kept.
ResponseFeedbackMap toSavedFeedback(const std::string& conversationId, const CachedResponseFeedback& document);

inline auto jsonSchema(std::type_identity<CachedContextWindow>) {
  using namespace model::codec;
  using Long = IntegerOnlyCodec<std::int64_t>;
  using R = CachedContextWindow;
  return recordSchema<R>("space.CachedContextWindow", requiredField("conversation_id", &R::conversationId),
                         requiredField("turn_id", &R::turnId), requiredField<Long>("prompt_tokens", &R::promptTokens),
                         requiredField<Long>("window_tokens", &R::windowTokens));
}

inline auto jsonSchema(std::type_identity<CachedReplyFeedback>) {
  using namespace model::codec;
  using Long = IntegerOnlyCodec<std::optional<std::int64_t>>;
  using Int = IntegerOnlyCodec<std::optional<std::int32_t>>;
  using R = CachedReplyFeedback;
  return recordSchema<R>(
      "space.CachedReplyFeedback", requiredField("generation_id", &R::generationId),
      optionalField("rating", &R::rating), optionalField<Long>("rated_at", &R::ratedAt),
      optionalField("report_reason", &R::reportReason), optionalField("report_note", &R::reportNote),
      optionalField<Long>("reported_at", &R::reportedAt), optionalField("report_identifier", &R::reportIdentifier),
      optionalField("report_url", &R::reportUrl), optionalField<Long>("time_to_first_token_ms", &R::timeToFirstTokenMs),
      optionalField<Int>("output_tokens", &R::outputTokens), optionalField("tokens_per_second", &R::tokensPerSecond));
}

inline auto jsonSchema(std::type_identity<CachedResponseFeedback>) {
  using namespace model::codec;
  using R = CachedResponseFeedback;
  return recordSchema<R>("space.CachedResponseFeedback", requiredField("conversation_id", &R::conversationId),
                         requiredField("entries", &R::entries));
}

}  // namespace vorla::space
