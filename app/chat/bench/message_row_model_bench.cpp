// A 2,000-message conversation whose last reply grows by 300 updates: handing the whole list to
// the row model each time (one row changes, one dataChanged), against converting only the
// changed message with toQml each time (the least any list view must do).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <string>
#include <vector>

#include "app/chat/message_row_model.hpp"
#include "platform/qt/to_qml.hpp"

namespace {

using vorla::app::chat::MessageRowInput;
using vorla::app::chat::MessageRowModel;

std::vector<MessageRowInput> conversation() {
  std::vector<MessageRowInput> rows(2000);
  for (int i = 0; i < 2000; ++i) {
    auto& message = rows[i].message;
    message.id = "m" + std::to_string(i);
    message.isCurrentUser = i % 2 == 0;
    message.senderName = message.isCurrentUser ? "You" : "Vorla";
    message.text = "A message of the conversation, number " + std::to_string(i) + ", long enough to be a sentence.";
    rows[i].onRateUp = [] {};
  }
  rows.back().message.isStreaming = true;
  rows.back().message.text.clear();
  return rows;
}

void grow(std::vector<MessageRowInput>& rows, int update) {
  auto& reply = rows.back().message;
  reply.text += " word" + std::to_string(update);
  reply.isStreaming = update < 299;
}

void RowModelWholeList(benchmark::State& state) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    MessageRowModel model;
    auto rows = conversation();
    model.apply(rows);
    state.ResumeTiming();
    for (int update = 0; update < 300; ++update) {
      grow(rows, update);
      model.apply(rows);
    }
  }
}
BENCHMARK(RowModelWholeList)->Unit(benchmark::kMillisecond);

void ToQmlChangedMessageOnly(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto rows = conversation();
    state.ResumeTiming();
    for (int update = 0; update < 300; ++update) {
      grow(rows, update);
      benchmark::DoNotOptimize(platform::toQml(rows.back().message));
    }
  }
}
BENCHMARK(ToQmlChangedMessageOnly)->Unit(benchmark::kMillisecond);

}  // namespace
