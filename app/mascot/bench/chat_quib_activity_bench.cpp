// The chat's activity over a long conversation against the same last reply alone: both walks
// start at the end and stop at the first deciding message and block, so the two should cost
// about the same.

#include <benchmark/benchmark.h>

#include <vector>

#include "app/mascot/chat_quib_activity.hpp"

namespace {

using vorla::model::ChatMessage;
namespace block = vorla::model::content_block;

ChatMessage liveReply() {
  ChatMessage reply;
  reply.id = "reply";
  block::ToolUse tool;
  tool.toolUseId = "tu";
  tool.toolName = "web_search";
  tool.summary = "Looking up trains to Bern\u2026";
  reply.contentBlocks = {block::Thinking{"I should look it up. Then answer."}, std::move(tool)};
  return reply;
}

std::vector<ChatMessage> conversation(int length) {
  std::vector<ChatMessage> messages;
  messages.reserve(length);
  for (int i = 0; i + 1 < length; ++i) {
    ChatMessage message;
    message.id = "m" + std::to_string(i);
    message.isCurrentUser = i % 2 == 0;
    message.text = "A message of the conversation";
    if (!message.isCurrentUser) message.contentBlocks = {block::Text{message.text, false}};
    messages.push_back(std::move(message));
  }
  messages.push_back(liveReply());
  return messages;
}

void activity(benchmark::State& state) {
  const auto messages = conversation(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vorla::app::ChatQuibActivity::current(messages, true));
}
BENCHMARK(activity)->Arg(1)->Arg(5000)->ArgNames({"messages"});

}  // namespace

BENCHMARK_MAIN();
