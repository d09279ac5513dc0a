// A streaming reply of 400 blocks redrawn on each of 1,000 updates (its last text grows): the
// segments and receipts the reply views show, against the shared reply layout's sections alone
// on the same blocks.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/reply/rules/quib_tool_receipt.hpp"

namespace {

using namespace vorla;
namespace cb = model::content_block;

// Each call fills in three sources whose hosts cycle through seven names, so neighbouring calls
// share hosts: n = 5 gives site5, site6 and site0, and n = 6 gives site6, site0 and site1. One
// call in three is a read_source instead of a web_search, so both kinds of step occur in the runs.
model::ContentBlock searchTool(int n) {
  cb::ToolUse use;
  use.toolUseId = "t" + std::to_string(n);
  use.toolName = n % 3 == 0 ? "read_source" : "web_search";
  use.status = model::ToolUseStatus::COMPLETED;
  model::ToolPresentation presentation;
  presentation.type = "sources";
  presentation.sources.emplace();
  for (int i = 0; i < 3; ++i) {
    presentation.sources->push_back({"Source", "https://www.site" + std::to_string((n + i) % 7) + ".example/p" + std::to_string(i)});
  }
  use.presentation = std::move(presentation);
  return use;
}

model::ContentBlock appTool(int n) {
  cb::ToolUse use;
  use.toolUseId = "c" + std::to_string(n);
  use.toolName = "mail_search";
  use.status = model::ToolUseStatus::COMPLETED;
  model::ToolPresentation presentation;
  presentation.type = "connectors";
  presentation.connectors = std::vector<model::LoadedConnectorPresentation>{
      {"mail", "Mail", "mail", std::nullopt, {{"find", "Find"}, {"read", "Read"}}},
      {"calendar", "Calendar", "calendar", std::nullopt, {{"events", "Events"}}}};
  use.presentation = std::move(presentation);
  return use;
}

// Runs of a thought, two searches and an app call, each closed by a text.
std::vector<model::ContentBlock> reply() {
  std::vector<model::ContentBlock> blocks;
  // A round adds five blocks, so the loop stops after 80 rounds with exactly 400; the resize below
  // only matters if the round's length is changed to one that does not divide 400.
  for (int n = 0; blocks.size() < 400; ++n) {
    blocks.emplace_back(cb::Thinking{"Weighing the options.", false, 1200 + n});
    blocks.push_back(searchTool(2 * n));
    blocks.push_back(searchTool(2 * n + 1));
    blocks.push_back(appTool(n));
    blocks.emplace_back(cb::Text{"Paragraph " + std::to_string(n), false});
  }
  blocks.resize(400);
  // The last block has to be a Text, because grow() takes it with std::get, which throws for
  // another alternative. Starting it empty and streaming makes it the one block that changes
  // between updates.
  blocks.back() = cb::Text{"", true};
  return blocks;
}

const app::ChatQuibActivity kActivity{"m1", "a1", model::QuibAction::WRITING, "Writing", std::nullopt, false};

void grow(std::vector<model::ContentBlock>& blocks) { std::get<cb::Text>(blocks.back()).text += "word "; }

void BM_SegmentsAndReceipts(benchmark::State& state) {
  for (auto _ : state) {
    // Built again for each iteration so that the text grows from empty to 5,000 characters every
    // time. The build is inside the timed part, once per 1,000 updates.
    auto blocks = reply();
    for (int update = 0; update < 1000; ++update) {
      grow(blocks);
      benchmark::DoNotOptimize(app::reply::segments(blocks, "m1", kActivity, "en"));
    }
  }
  // Counts updates, not iterations, so the reported rate is redraws per second.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SegmentsAndReceipts)->Unit(benchmark::kMillisecond);

void BM_LayoutSectionsOnly(benchmark::State& state) {
  // Converted once outside the timed loop, whereas segments() converts the activity on each call.
  const auto activity = app::reply::layoutActivity(kActivity);
  for (auto _ : state) {
    auto blocks = reply();
    for (int update = 0; update < 1000; ++update) {
      grow(blocks);
      benchmark::DoNotOptimize(model::QuibReplyLayout::sections(blocks, "m1", activity, model::RichToolCards::ENABLED));
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LayoutSectionsOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
