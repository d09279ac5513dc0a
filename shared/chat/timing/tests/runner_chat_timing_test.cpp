// The timing lines of one send and the failed-send line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <thread>

#include "shared/chat/timing/runner_chat_timing.hpp"
#include "platform/core/errors.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::chat::runner_chat_timing_test {
namespace {

using Stage = RunnerChatTiming::Stage;
using Step = RunnerChatTiming::SendStep;

// Collects stage lines from several threads. The function from log() holds `this`, so the Lines
// object must outlive the timing that uses it.
struct Lines {
  std::mutex mutex;
  std::vector<std::string> lines;
  RunnerChatTiming::StageLog log() {
    return [this](std::string_view tag, std::string_view line) {
      std::lock_guard lock(mutex);
      // Copies both views, which need not stay valid after the call.
      lines.push_back(std::string(tag) + " " + std::string(line));
    };
  }
};

TEST(RunnerChatTimingTest, LogsEachStageOnceInTheOrderOfMarking) {
  Lines out;
  RunnerChatTiming timing(RunnerChatTiming::defaultSink(), out.log());
  // Marked against the order of the enum, to show that lines follow the marking.
  timing.mark(Stage::TERMINAL_OBSERVED);
  timing.mark(Stage::FIRST_TEXT);
  const auto firstText = timing.marked(Stage::FIRST_TEXT);
  // The second mark must change nothing. Both could fall in the same millisecond, so the line
  // count below is the firmer proof.
  timing.mark(Stage::FIRST_TEXT);
  EXPECT_EQ(timing.marked(Stage::FIRST_TEXT), firstText);
  EXPECT_EQ(timing.marked(Stage::ACKNOWLEDGED), std::nullopt);

  // STARTED from the constructor plus two marks; the repeated one adds none.
  ASSERT_EQ(out.lines.size(), 3u);
  const std::string trace = timing.traceId();
  const std::regex line("RunnerChatTiming trace=" + trace + " stage=([A-Z_]+) elapsed_ms=[0-9]+");
  std::vector<std::string> stages;
  for (const auto& l : out.lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(l, match, line)) << l;
    stages.push_back(match[1]);
  }
  EXPECT_THAT(stages, ::testing::ElementsAre("STARTED", "TERMINAL_OBSERVED", "FIRST_TEXT"));
}

TEST(RunnerChatTimingThreads, ConcurrentMarksLogAStageOnce) {
  Lines out;
  RunnerChatTiming timing(RunnerChatTiming::defaultSink(), out.log());
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      // Numbers 1 to 8 are the stages after STARTED, which the constructor has already marked.
      for (int s = 1; s <= 8; ++s) timing.mark(static_cast<Stage>(s));
    });
  }
  for (auto& t : threads) t.join();
  // 64 marks, eight threads times eight stages, give eight lines, and STARTED makes nine.
  EXPECT_EQ(out.lines.size(), 9u);
}

TEST(RunnerChatTimingTest, FailedSendLinesNameStepAndReason) {
  std::vector<std::string> sunk;
  // The empty stage log swallows the STARTED line, so only the sink is observed.
  RunnerChatTiming timing([&](const std::string& line) { sunk.push_back(line); }, [](auto, auto) {});
  timing.logSendFailed(Step::SUBMIT,
                       std::make_exception_ptr(runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE)));
  EXPECT_THAT(sunk, ::testing::ElementsAre("trace=" + timing.traceId() +
                                           " send_failed step=submit reason=runner_unavailable"));

  std::string line;
  // The static form has no timing behind it, so only the shape of its fresh trace id can be
  // checked. The type name comes without its namespace.
  RunnerChatTiming::logSendFailed(Step::BEFORE_SUBMIT, std::make_exception_ptr(std::out_of_range("x")),
                                  [&](const std::string& l) { line = l; });
  EXPECT_THAT(line, ::testing::MatchesRegex("trace=[0-9a-f-]{36} send_failed step=before_submit reason=out_of_range"));
  // A thrown int is no runner failure and yields no type name, which leaves "unknown".
  EXPECT_EQ(RunnerChatTiming::failureReason(std::make_exception_ptr(42)), "unknown");
  // A failure that wraps the runner's refusal (a failed send does) names the refusal.
  const auto refused = std::make_exception_ptr(runner::RunnerClientException(runner::RunnerClientFailure::AUTHORIZATION));
  // The outer Error is passed over in favour of its cause.
  EXPECT_EQ(RunnerChatTiming::failureReason(std::make_exception_ptr(platform::Error("send", refused))),
            "runner_authorization");
}

}  // namespace
}  // namespace vorla::chat::runner_chat_timing_test
