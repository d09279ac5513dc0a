/*
 * Formats reply figures into one line, leaving out whatever is absent. Hosted figures are first
 * gathered as optional pieces and then joined, so separators fall only between present ones. The
 * on-device text is built around the first-token time, which is always written: pieces before it
 * bring a separator after them, pieces after it bring one in front. Both rates are rounded to
 * whole tenths by tenthsOf, and inferenceStatsLabel prefers the hosted figures.
 */
#include "shared/sharedviewmodel/chat/inference_stats_text.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/core/values.hpp"
#include "platform/text/lines.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::sharedviewmodel {

namespace {

constexpr std::string_view SEPARATOR = " \u00B7 ";

// floor(10·rate + 0.5) limited to the range of I; none for a rate that is not a number.
template <class I>
std::optional<I> tenthsOf(double rate) {
  // Has to come first: a NaN fails both range comparisons below and would reach the cast, where
  // its conversion is undefined.
  if (std::isnan(rate)) return std::nullopt;
  // 12.36 becomes floor(124.1) = 124, read as 12.4; halves go up even below zero, so -0.25 becomes
  // -2.
  const double n = std::floor(10.0 * rate + 0.5);
  // 2^(digits) is exact as a double; anything at or beyond it does not fit.
  const double limit = std::ldexp(1.0, std::numeric_limits<I>::digits);
  // The bounds differ on purpose: for 32 bits 2^31 itself does not fit but -2^31 does. Infinities
  // are caught here as well.
  if (n >= limit) return std::numeric_limits<I>::max();
  if (n < -limit) return std::numeric_limits<I>::min();
  return static_cast<I>(n);
}

std::optional<std::string> hostedRate(const std::optional<double>& rate) {
  if (!rate) return std::nullopt;
  auto n = tenthsOf<std::int64_t>(*rate);
  if (!n) return std::nullopt;
  // Written from the magnitude so that the most negative value needs no negation.
  const bool negative = *n < 0;
  // Working on the magnitude also keeps the sign of small values: -3 is written "-0.3", where the
  // signed quotient -3 / 10 would be a plain 0.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(*n) : static_cast<std::uint64_t>(*n);
  return fmt::format("{}{}.{} tok/s", negative ? "-" : "", magnitude / 10, magnitude % 10);
}

// Any negative count reads as "all", while 0 stays "0".
std::string layerCount(std::int32_t count) { return count < 0 ? "all" : std::to_string(count); }

std::optional<std::string> deviceOf(const std::optional<std::string>& details) {
  if (!details) return std::nullopt;
  // The first line with a known prefix decides: if nothing but blanks follows its colon the result
  // is none, and later lines are not tried.
  for (const std::string& line : platform::splitLines(*details)) {
    for (std::string_view prefix : {"Vulkan:", "Metal:", "CPU:"}) {
      if (!line.starts_with(prefix)) continue;
      std::string value = line.substr(line.find(':') + 1);
      if (platform::isBlank(value)) return std::nullopt;
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string duration(std::int64_t milliseconds) {
  if (milliseconds <= 999) return fmt::format("{} ms", milliseconds);
  // Adding 5 before splitting lets the rounding carry into the seconds: 1995 gives 2000 and "2.00
  // s", while 1994 gives 1999 and "1.99 s".
  const std::int64_t r = milliseconds + 5;
  return fmt::format("{}.{:02} s", r / 1000, (r / 10) % 100);
}

std::string formatHostedMetrics(const chat::HostedReplyMetrics& m) {
  // The order here is the order on screen. The first item is always present, so the line is never
  // empty.
  const std::vector<std::optional<std::string>> items{
      std::string("Hosted"),
      segment("First text", m.firstTextMs, duration),
      segment("Total", m.totalMs, duration),
      segment("Provider first byte", m.providerFirstByteMs, duration),
      segment("Model calls", m.modelCalls),
      segment("Retried attempts", m.retriedAttempts),
      segment("Generation", m.generationMs, duration),
      segment("Prompt tokens", m.promptTokens),
      segment("Completion tokens", m.completionTokens),
      segment("Cached prompt tokens", m.cachedPromptTokens),
      hostedRate(m.tokensPerSecond),
  };
  std::string out;
  for (const auto& item : items) {
    if (!item) continue;
    if (!out.empty()) out += SEPARATOR;
    out += *item;
  }
  return out;
}

std::string formatInferenceStats(const inference::InferenceStats& s) {
  std::string out;
  if (s.backendName) {
    out += *s.backendName;
    out += SEPARATOR;
  }
  // The separator belongs to the rate: for a NaN both are left out and no stray dot remains.
  if (auto n = tenthsOf<std::int32_t>(s.tokensPerSecond)) {
    out += platform::doubleText(*n / 10.0);
    out += " tok/s";
    out += SEPARATOR;
  }
  out += fmt::format("{}ms", s.ttftMs);
  // Active 20 of requested 32 reads "gpuLayers=20 requested=32", equal counts read just
  // "gpuLayers=20", and with no active count the requested one takes its place.
  if (s.activeGpuLayers) {
    out += " \u00B7 gpuLayers=" + layerCount(*s.activeGpuLayers);
    if (s.requestedGpuLayers && *s.requestedGpuLayers != *s.activeGpuLayers) {
      out += " requested=" + layerCount(*s.requestedGpuLayers);
    }
  } else if (s.requestedGpuLayers) {
    out += " \u00B7 gpuLayers=" + layerCount(*s.requestedGpuLayers);
  }
  if (s.fallbackReason) {
    out += SEPARATOR;
    out += *s.fallbackReason;
  }
  if (auto device = deviceOf(s.backendDetails)) {
    out += SEPARATOR;
    out += "device=" + *device;
  }
  return out;
}

std::optional<std::string> inferenceStatsLabel(const std::optional<inference::InferenceStats>& stats,
                                               const std::optional<chat::HostedReplyMetrics>& metrics) {
  if (metrics) return formatHostedMetrics(*metrics);
  if (stats) return formatInferenceStats(*stats);
  return std::nullopt;
}

}  // namespace vorla::sharedviewmodel
