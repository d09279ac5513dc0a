// The statistics line under a reply: durations, the hosted figures and the on-device figures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "shared/sharedviewmodel/chat/inference_stats_text.hpp"

namespace vorla::sharedviewmodel::inference_stats_text_test {
namespace {

using chat::HostedReplyMetrics;
using inference::InferenceStats;

TEST(InferenceStatsTextTest, DurationsRoundToTenMillisecondsHalvesUp) {
  // Below 1000 the value stays in whole milliseconds. From there it shows two decimals: 1005 is a
  // tie and goes up to 1.01, and 1995 carries over into 2.00. As a double, 1.005 lies slightly
  // under the tie, so formatting the divided value directly could give 1.00. Minutes are not split
  // off, as 61234 shows.
  const std::vector<std::pair<std::int64_t, std::string>> cases{
      {0, "0 ms"},        {999, "999 ms"},    {1000, "1.00 s"},   {1004, "1.00 s"},   {1005, "1.01 s"},
      {1994, "1.99 s"},   {1995, "2.00 s"},   {61234, "61.23 s"}, {10090, "10.09 s"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(duration(ms), text) << ms;
}

HostedReplyMetrics hosted() { return HostedReplyMetrics{}; }

TEST(InferenceStatsTextTest, HostedFiguresInOrderWithTheirLabels) {
  struct Case {
    std::string name;
    std::function<void(HostedReplyMetrics&)> set;
    std::string text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 38.25 is exact in binary, so it is a true tie and tells halves-up from rounding to even, which
  // would give 38.2. A rate that is not a number is dropped along with its separator. The huge
  // rate stops at the largest 64-bit integer counted in tenths, 9223372036854775807, hence the .7
  // at the end.
  const std::vector<Case> cases{
      {"nothing", [](HostedReplyMetrics&) {}, "Hosted"},
      {"total", [](HostedReplyMetrics& m) { m.totalMs = 1500; }, "Hosted \u00B7 Total 1.50 s"},
      {"rate up", [](HostedReplyMetrics& m) { m.tokensPerSecond = 38.25; }, "Hosted \u00B7 38.3 tok/s"},
      {"rate down", [](HostedReplyMetrics& m) { m.tokensPerSecond = 38.24; }, "Hosted \u00B7 38.2 tok/s"},
      {"rate whole", [](HostedReplyMetrics& m) { m.tokensPerSecond = 23.0; }, "Hosted \u00B7 23.0 tok/s"},
      {"rate not a number", [=](HostedReplyMetrics& m) { m.tokensPerSecond = nan; }, "Hosted"},
      {"rate beyond range", [](HostedReplyMetrics& m) { m.tokensPerSecond = 1e300; },
       "Hosted \u00B7 922337203685477580.7 tok/s"},
      {"every figure",
       [](HostedReplyMetrics& m) {
         m.firstTextMs = 420;
         m.totalMs = 2005;
         m.providerFirstByteMs = 300;
         m.modelCalls = 2;
         // A set value is printed even when negative, and likewise the zero for cached tokens
         // below; only an absent figure is left out.
         m.retriedAttempts = -1;
         m.generationMs = 1000;
         m.promptTokens = 1200;
         m.completionTokens = 80;
         m.cachedPromptTokens = 0;
         m.tokensPerSecond = 12.04;
       },
       "Hosted \u00B7 First text 420 ms \u00B7 Total 2.01 s \u00B7 Provider first byte 300 ms \u00B7 Model calls 2 "
       "\u00B7 Retried attempts -1 \u00B7 Generation 1.00 s \u00B7 Prompt tokens 1200 \u00B7 Completion tokens 80 "
       "\u00B7 Cached prompt tokens 0 \u00B7 12.0 tok/s"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so figures set by one case can't leak into the next.
    HostedReplyMetrics m = hosted();
    c.set(m);
    EXPECT_EQ(formatHostedMetrics(m), c.text) << c.name;
  }
}

InferenceStats local(double rate, std::int64_t ttft) {
  InferenceStats s;
  s.tokensPerSecond = rate;
  s.ttftMs = ttft;
  return s;
}

TEST(InferenceStatsTextTest, LocalFiguresWithLayersFallbackAndDevice) {
  struct Case {
    std::string name;
    std::function<void(InferenceStats&)> set;
    std::string text;
  };
  // The time here has no space before "ms", unlike the hosted durations.
  const std::string base = "12.0 tok/s \u00B7 340ms";
  // A negative layer count reads as "all", and the requested count is added only when it differs
  // from the active one; with no active count the requested one takes its place. The device is
  // what follows the colon on the first line with a known prefix, leading space included, hence
  // "device= M2". An empty first match ends the search, so "CPU:" hides the Metal line after it.
  // The rate stops at the largest 32-bit integer in tenths, 214748364.7, printed in exponent form.
  const std::vector<Case> cases{
      {"plain", [](InferenceStats&) {}, base},
      {"backend", [](InferenceStats& s) { s.backendName = "llama"; }, "llama \u00B7 " + base},
      {"all layers requested 20",
       [](InferenceStats& s) {
         s.activeGpuLayers = -1;
         s.requestedGpuLayers = 20;
       },
       base + " \u00B7 gpuLayers=all requested=20"},
      {"equal layers",
       [](InferenceStats& s) {
         s.activeGpuLayers = 33;
         s.requestedGpuLayers = 33;
       },
       base + " \u00B7 gpuLayers=33"},
      {"requested only", [](InferenceStats& s) { s.requestedGpuLayers = -2; }, base + " \u00B7 gpuLayers=all"},
      {"fallback", [](InferenceStats& s) { s.fallbackReason = "no GPU memory"; }, base + " \u00B7 no GPU memory"},
      {"device on a later line", [](InferenceStats& s) { s.backendDetails = "threads: 8\nMetal: M2"; },
       base + " \u00B7 device= M2"},
      {"device prefix is case-sensitive", [](InferenceStats& s) { s.backendDetails = "threads: 8\nmetal: M2"; }, base},
      {"first matching line only", [](InferenceStats& s) { s.backendDetails = "CPU:\nMetal: M2"; }, base},
      {"blank device", [](InferenceStats& s) { s.backendDetails = "Vulkan:   "; }, base},
      {"rate not a number",
       [](InferenceStats& s) { s.tokensPerSecond = std::numeric_limits<double>::quiet_NaN(); }, "340ms"},
      {"rate beyond 32 bits", [](InferenceStats& s) { s.tokensPerSecond = 1e12; },
       "2.147483647E8 tok/s \u00B7 340ms"},
  };
  for (const auto& c : cases) {
    InferenceStats s = local(12.0, 340);
    c.set(s);
    EXPECT_EQ(formatInferenceStats(s), c.text) << c.name;
  }
}

// Hosted metrics replace the local line entirely, with no mixing of the two. With neither, the
// result is std::nullopt and not an empty string, so a caller can tell that there is no label.
TEST(InferenceStatsTextTest, HostedFiguresWinAndNeitherGivesNoLabel) {
  HostedReplyMetrics m = hosted();
  m.totalMs = 1500;
  EXPECT_EQ(inferenceStatsLabel(local(12.0, 340), m), "Hosted \u00B7 Total 1.50 s");
  EXPECT_EQ(inferenceStatsLabel(local(12.0, 340), std::nullopt), "12.0 tok/s \u00B7 340ms");
  EXPECT_EQ(inferenceStatsLabel(std::nullopt, std::nullopt), std::nullopt);
  // An absent value gives no segment at all, while a negative one is still printed.
  EXPECT_EQ(segment("Count", std::optional<std::int32_t>{}), std::nullopt);
  EXPECT_EQ(segment("Count", std::optional<std::int32_t>{-3}), "Count -3");
}

}  // namespace
}  // namespace vorla::sharedviewmodel::inference_stats_text_test
