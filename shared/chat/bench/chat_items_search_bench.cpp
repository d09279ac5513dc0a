// Chat-list items and chat search over 5,000 conversations: every row mapped to an item with
// activity inputs, against the same mapping done plainly with the raw libraries; one changed row
// through the façade's items; ranking 5,000 conversations against 2,000 message matches; and a
// plain std::stable_sort of the same 5,000 rows (the cost floor of touching them at all).
#include <benchmark/benchmark.h>

#include <date/date.h>
#include <date/tz.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string_view>

#include "platform/async/scope.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/chat/search/chat_search_repo.hpp"
#include "shared/model/presentation/timestamps.hpp"
#include "shared/space/space_conversation_entry.hpp"

namespace vorla::chat::chat_items_search_bench_test {
namespace {

constexpr int kCount = 5000;
constexpr std::int64_t kBase = 1'767'225'600'000;

// Gives the mapping varied work: every tenth title has "**" marks to strip, revisions run from 0
// to 4, and every seventh row has an ended turn.
std::vector<model::dto::ConversationListRow> manyRows() {
  std::vector<model::dto::ConversationListRow> rows;
  for (int i = 0; i < kCount; ++i) {
    model::dto::ConversationListRow r;
    r.id = "c" + std::to_string(i);
    r.name = (i % 10 == 0 ? "**Tea** plans " : "Conversation ") + std::to_string(i);
    r.createdAt = "2026-01-01T00:00:00Z";
    // Activity times repeat after 997 rows, so there are ties: row 1000 gets the same time as row
    // 3, three minutes after the base.
    r.lastActivityAt = space::isoTextOf(kBase + static_cast<std::int64_t>(i % 997) * 60'000);
    r.revision = i % 5;
    if (i % 7 == 0) r.turnState = model::ThreadTurnState::ENDED;
    rows.push_back(std::move(r));
  }
  return rows;
}

// Every third conversation has both an agent link and a seen value of 2, while the rows' revisions
// lie below, at and above 2. "c3" is also undelivered, so it meets several activity rules at once.
ActivityInputs manyInputs() {
  ActivityInputs inputs;
  ConversationReadDoc read;
  for (int i = 0; i < kCount; i += 3) {
    inputs.agentOrigins["c" + std::to_string(i)] = "link";
    read.seen.put("c" + std::to_string(i), 2);
  }
  inputs.replying = {"c1", "c2"};
  inputs.undelivered = {"c3"};
  inputs.read = read;
  return inputs;
}

void BM_RowsToItems(benchmark::State& state) {
  auto rows = manyRows();
  auto inputs = manyInputs();
  for (auto _ : state) benchmark::DoNotOptimize(chatListItems(rows, inputs));
}
BENCHMARK(BM_RowsToItems)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The same mapping in the plainest way with the raw libraries: each row's fields copied, "**"
// dropped from its title, its timestamps parsed by date::parse, its activity formatted against the
// clock and the zone read for each item, its inputs looked up in their maps. The zone is read as
// the mapping reads it: one readlink of /etc/localtime and date::locate_zone (date::current_zone
// resolves the whole path with realpath, a dozen system calls an item, which is not the same work).
void BM_PlainRowsToItems(benchmark::State& state) {
  auto rows = manyRows();
  auto inputs = manyInputs();
  auto millisOf = [](const std::string& text) {
    std::istringstream in(text);
    date::sys_time<std::chrono::milliseconds> at;
    in >> date::parse("%FT%TZ", at);
    return at;
  };
  // Takes the zone name from the link's target: one ending in "zoneinfo/Europe/Paris" gives
  // "Europe/Paris", as "zoneinfo/" has 9 characters. An unreadable link, or a target without that
  // part, falls back to UTC.
  auto zoneNow = []() -> const date::time_zone* {
    char target[4096];
    const ssize_t length = ::readlink("/etc/localtime", target, sizeof target);
    if (length > 0) {
      // `readlink` writes no terminating zero, so the view must take its size from the returned
      // length.
      const std::string_view path(target, static_cast<std::size_t>(length));
      const auto at = path.rfind("zoneinfo/");
      if (at != std::string_view::npos) return date::locate_zone(path.substr(at + 9));
    }
    return date::locate_zone("UTC");
  };
  for (auto _ : state) {
    std::vector<model::ChatListItem> items;
    items.reserve(rows.size());
    for (const auto& row : rows) {
      model::ChatListItem item;
      item.id = row.id;
      for (std::size_t i = 0; i < row.name.size(); ++i) {
        // At a lone last character `compare` sees one character and does not match. On a match
        // this `++i` and the loop's own skip both asterisks, so "**Tea** plans 0" becomes "Tea
        // plans 0".
        if (row.name.compare(i, 2, "**") == 0) {
          ++i;
          continue;
        }
        item.name += row.name[i];
      }
      const auto at = millisOf(row.lastActivityAt);
      item.lastActivityAt = at.time_since_epoch().count();
      const auto* zone = zoneNow();
      const auto local = date::make_zoned(zone, at).get_local_time();
      // Both sides are cut to local calendar days before subtracting, so activity at 23:50 seen at
      // 00:10 counts as one day and not as twenty minutes.
      const auto today = date::floor<date::days>(date::make_zoned(zone, std::chrono::system_clock::now()).get_local_time());
      const auto days = (today - date::floor<date::days>(local)).count();
      // Day 0 shows the time, 1 "Yesterday", 2 to 6 the weekday and 7 or more the date. At 7 the
      // weekday would be today's name again.
      item.formattedLastActivity = days == 0   ? date::format("%I:%M %p", local)
                                   : days == 1 ? std::string("Yesterday")
                                   : days <= 6 ? date::format("%A", local)
                                               : date::format("%b %d, %Y", local);
      if (row.pinnedAt) item.pinnedAt = millisOf(*row.pinnedAt).time_since_epoch().count();
      item.isShared = row.isShared;
      item.noteIds = row.noteIds;
      // A shared row gets no agent link, even when the inputs hold one for its id.
      if (!row.isShared) {
        auto origin = inputs.agentOrigins.find(row.id);
        if (origin != inputs.agentOrigins.end()) item.agentLinkId = origin->second;
      }
      const bool replying = inputs.replying.contains(row.id);
      // The order matters: the revision and the read document are both tested before they are
      // dereferenced.
      const bool unseen = row.revision && inputs.read && inputs.read->isUnseen(row.id, *row.revision, item.lastActivityAt);
      // The first match wins: replying, then undelivered, then unread. So "c3" shows as needing
      // the user whether or not it is also unseen.
      item.activity = replying                             ? model::ThreadActivity::REPLYING
                      : inputs.undelivered.contains(row.id) ? model::ThreadActivity::NEEDS_YOU
                      : unseen                              ? model::ThreadActivity::UNREAD
                                                            : model::ThreadActivity::IDLE;
      item.isMyTurn = replying;
      item.titleFollows = row.titleFollows;
      items.push_back(std::move(item));
    }
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_PlainRowsToItems)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// Feeds the repository from two streams that the benchmark can set directly; the editing methods
// do nothing.
struct RowsOnly final : IConversationListRepo {
  platform::MutableStateStream<platform::SharedVector<Row>> rows{manyRows()};
  platform::MutableStateStream<bool> syncing{false};
  platform::StateStream<platform::SharedVector<Row>> conversations() const override { return rows.asStateStream(); }
  platform::StateStream<bool> isSyncing() const override { return syncing.asStateStream(); }
  std::string createConversation(bool, const std::optional<std::string>&) override { return ""; }
  void deleteConversation(const std::string&) override {}
  std::vector<Row> fetchConversations() override { return {}; }
  void finalizeExpiredDeletes() override {}
  platform::Flow<platform::SharedVector<Row>> observeConversationPage(std::int32_t) const override {
    return rows.asFlow();
  }
  void renameConversation(const std::string&, const std::string&) override {}
  void setConversationPinned(const std::string&, bool) override {}
  void titleRegenerated(const std::string&, const std::string&) override {}
  void undoDeleteConversation(const std::string&) override {}
};

void BM_ChangedRowThroughConversations(benchmark::State& state) {
  auto list = std::make_shared<RowsOnly>();
  auto scope = platform::Scope::create();
  platform::MutableStateStream<std::map<std::string, std::string>> origins{manyInputs().agentOrigins};
  // One empty set serves both `replying` and `undelivered`, so neither adds any activity here.
  platform::MutableStateStream<std::set<std::string>> ids{{}};
  platform::MutableStateStream<std::optional<ConversationReadDoc>> read{manyInputs().read};
  platform::MutableStateStream<bool> online{true};
  ConversationRepo repo(ConversationRepo::Collaborators{.conversationList = list,
                                                        .scope = scope,
                                                        .agentOrigins = origins.asStateStream(),
                                                        .replying = ids.asFlow(),
                                                        .undelivered = ids.asFlow(),
                                                        .readState = read.asFlow(),
                                                        .isOnline = online.asStateStream()});
  // The first mapping of all 5,000 rows ends here, outside the timed loop.
  repo.conversations().waitUntil([](const auto& items) { return items.size() == kCount; });
  int n = 0;
  for (auto _ : state) {
    // The counter makes each name new, so the wait below cannot be met by an earlier pass, even
    // after the index wraps at 5,000. The name has no "**", so the item's name equals the row's.
    auto name = "renamed " + std::to_string(++n);
    // The list hands on the very same objects for the rows that did not change.
    auto rows = list->rows.value().elements();
    // Copies the row itself, not its pointer: the elements are shared and constant, so a change
    // needs a new object while the other pointers stay as they were.
    auto renamed = *rows[n % kCount];
    renamed.name = name;
    rows[n % kCount] = std::make_shared<const model::dto::ConversationListRow>(std::move(renamed));
    list->rows.set(platform::SharedVector<model::dto::ConversationListRow>(std::move(rows)));
    // Waiting inside the loop makes the time cover the whole way from the changed list to the
    // visible item.
    repo.conversations().waitUntil([&](const auto& items) { return items[n % kCount].name == name; });
  }
  scope.cancel();
  scope.join();
}
// Process CPU time counts every thread, so work the repository does away from the benchmark's own
// thread is included.
BENCHMARK(BM_ChangedRowThroughConversations)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_RankSearchResults(benchmark::State& state) {
  auto items = chatListItems(manyRows(), ActivityInputs{});
  std::vector<ChatTextMatch> matches;
  for (int i = 0; i < 2000; ++i) {
    // 7 and 5,000 share no factor, so the 2,000 matches fall on 2,000 different conversations:
    // match 1000 goes to "c2000". Every message contains "tea", and so does every tenth title.
    matches.push_back(ChatTextMatch{"m" + std::to_string(i), "c" + std::to_string((i * 7) % kCount), "agent",
                                    kBase + i,
                                    "Some **reply** about tea and [a link](https://example.com) number " +
                                        std::to_string(i)});
  }
  const std::vector<std::string> terms = {"tea"};
  for (auto _ : state) benchmark::DoNotOptimize(ChatSearchRepo::rankSearchResults(items, matches, terms));
}
BENCHMARK(BM_RankSearchResults)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_StdStableSortSameRows(benchmark::State& state) {
  auto source = manyRows();
  for (auto _ : state) {
    // A fresh copy each pass keeps the input unsorted; the copy is part of the measured time.
    auto rows = source;
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      // Compares the timestamps as text, which follows time as long as they share one fixed-width
      // format.
      return a.lastActivityAt > b.lastActivityAt;
    });
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_StdStableSortSameRows)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace vorla::chat::chat_items_search_bench_test
