#pragma once
// The one line of figures shown under the latest reply: the hosted runner's timings and
// tokens, or an on-device model's rate, first-token time, GPU layers and device. Pure.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "shared/chat/hosted_reply_metrics.hpp"
#include "shared/inference/catalogue/inference_stats.hpp"

namespace vorla::sharedviewmodel {

// "999 ms" up to 999, else seconds rounded to the nearest 10 ms, halves up: "1.01 s".
std::string duration(std::int64_t milliseconds);

// The label, a blank and the formatted value; none without a value.
template <class T, class Format>
std::optional<std::string> segment(std::string_view label, const std::optional<T>& value, Format format) {
  if (!value) return std::nullopt;
  return fmt::format("{} {}", label, format(*value));
}

template <class T>
std::optional<std::string> segment(std::string_view label, const std::optional<T>& value) {
  return segment(label, value, [](const T& v) { return fmt::format("{}", v); });
}

// "Hosted", then each present figure, joined by " · ".
std::string formatHostedMetrics(const chat::HostedReplyMetrics& metrics);
// Backend, rate, first-token time, GPU layers, fallback and device, as one text.
std::string formatInferenceStats(const inference::InferenceStats& stats);

// The hosted text when there are hosted figures, else the on-device text, else none.
std::optional<std::string> inferenceStatsLabel(const std::optional<inference::InferenceStats>& stats,
                                               const std::optional<chat::HostedReplyMetrics>& metrics);

}  // namespace vorla::sharedviewmodel
