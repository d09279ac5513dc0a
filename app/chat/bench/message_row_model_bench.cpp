// A 2,000-message conversation whose last reply grows by 300 updates, every update delivered
// to the list and counted (each run checks its 300 dataChanged). A run times its 300 states
// only: every model is made and destroyed untimed.
// - the row model as the chat pane drives it: each row compared with the record it shows, the
//   changed row converted and signalled alone;
// - the row model handed the whole list each time (the path for lists whose rows differ);
// - the baseline: a plain QAbstractListModel over a std::vector, told which row changed, that
//   converts that one row's roles (the same roles: the record's fields through toQml, the reply
//   blocks and the attachments) and emits one dataChanged;
// - the message list's whole path per state, over the messages as the chat screen holds them
//   (the settled rows shared, the growing reply after them): its row configuration (the marks
//   walked from the newest message, every row's flags compared with the record it shows) and the
//   row model updated in place, against a plain QAbstractListModel over a std::vector<ChatMessage>
//   that compares the new list element by element and emits one dataChanged per changed row.

#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QCoreApplication>

#include <boost/mp11.hpp>

#include <optional>
#include <string>
#include <vector>

#include "app/chat/chat_message_list_rows.hpp"
#include "app/chat/message_row_model.hpp"
#include "app/reply/quib_reply_qml.hpp"
#include "platform/qt/to_qml.hpp"

namespace {

using vorla::app::chat::attachmentsValue;
using vorla::app::chat::MessageRowInput;
using vorla::app::chat::MessageRowModel;
using vorla::app::chat::MessageRowRecord;
using vorla::model::ChatMessage;

constexpr int kMessages = 2000;
constexpr int kUpdates = 300;

std::vector<ChatMessage> messages() {
  std::vector<ChatMessage> rows(kMessages);
  for (int i = 0; i < kMessages; ++i) {
    auto& message = rows[i];
    message.id = "m" + std::to_string(i);
    message.isCurrentUser = i % 2 == 0;
    message.senderName = message.isCurrentUser ? "You" : "Vorla";
    message.text = "A message of the conversation, number " + std::to_string(i) + ", long enough to be a sentence.";
  }
  rows.back().isStreaming = true;
  rows.back().text.clear();
  return rows;
}

MessageRowInput inputOf(const ChatMessage& message) {
  MessageRowInput input;
  input.message = message;
  input.onRateUp = [] {};
  return input;
}

std::vector<MessageRowInput> inputs(const std::vector<ChatMessage>& rows) {
  std::vector<MessageRowInput> out;
  out.reserve(rows.size());
  for (const auto& message : rows) out.push_back(inputOf(message));
  return out;
}

void grow(ChatMessage& reply, int update) {
  reply.text += " word" + std::to_string(update);
  reply.isStreaming = update < kUpdates - 1;
}

// Counts the dataChanged signals of `model` in this run.
struct Delivered {
  explicit Delivered(QAbstractItemModel& model) {
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [this] { ++count; });
  }
  void check(benchmark::State& state) const {
    if (count != kUpdates) state.SkipWithError("an update was not delivered as one dataChanged");
  }
  int count = 0;
};

// A fresh model showing the conversation, for each run.
struct Shown {
  Shown() : rows(messages()), list(inputs(rows)) { model.apply(list); }
  MessageRowModel model;
  std::vector<ChatMessage> rows;
  std::vector<MessageRowInput> list;
};

// Runs `body(fixture)` timed on a fresh `Fixture` per run; the fixture is made and destroyed
// untimed (a run times its 300 states, not the model's making or teardown).
template <class Fixture, class Body>
void timedOn(benchmark::State& state, Body body) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  std::optional<Fixture> fixture;
  for (auto _ : state) {
    state.PauseTiming();
    fixture.reset();
    fixture.emplace();
    state.ResumeTiming();
    body(*fixture);
    state.PauseTiming();
    fixture->delivered.check(state);
    state.ResumeTiming();
  }
}

struct ShownRows {
  Shown shown;
  Delivered delivered{shown.model.rowModel()};
};

// Times `step(shown, update)` for each update on a fresh model, then checks that every update
// reached the list.
template <class Step>
void streamed(benchmark::State& state, Step step) {
  timedOn<ShownRows>(state, [&](ShownRows& f) {
    for (int update = 0; update < kUpdates; ++update) step(f.shown, update);
  });
}

void RowModelChangedRow(benchmark::State& state) {
  streamed(state, [](Shown& shown, int update) {
    auto& rows = shown.rows;
    grow(rows.back(), update);
    shown.model.update(
        rows, [&](std::size_t i, const MessageRowRecord& record) { return record.hasRateUp && record.message == rows[i]; },
        [&](std::size_t i) { return inputOf(rows[i]); });
  });
}
BENCHMARK(RowModelChangedRow)->Unit(benchmark::kMillisecond);

void RowModelWholeList(benchmark::State& state) {
  streamed(state, [](Shown& shown, int update) {
    grow(shown.rows.back(), update);
    shown.list.back().message = shown.rows.back();
    shown.model.apply(shown.list);
  });
}
BENCHMARK(RowModelWholeList)->Unit(benchmark::kMillisecond);

// The baseline list: rows by index, each row's roles converted once.
class PlainRows final : public QAbstractListModel {
 public:
  explicit PlainRows(std::vector<MessageRowRecord> records) : records_(std::move(records)) {
    for (const auto& record : records_) values_.push_back(convert(record));
  }
  int rowCount(const QModelIndex& = QModelIndex()) const override { return static_cast<int>(records_.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    return values_[static_cast<std::size_t>(index.row())].value(role - Qt::UserRole - 1);
  }
  void set(std::size_t row, MessageRowRecord record) {
    records_[row] = std::move(record);
    values_[row] = convert(records_[row]);
    const QModelIndex at = index(static_cast<int>(row));
    Q_EMIT dataChanged(at, at);
  }

 private:
  static QList<QVariant> convert(const MessageRowRecord& record) {
    QList<QVariant> values;
    using Members = boost::describe::describe_members<MessageRowRecord, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Members>([&](auto member) { values.push_back(platform::toQml(record.*member.pointer)); });
    values.push_back(vorla::app::reply::blocksValue(record.message->contentBlocks));
    values.push_back(attachmentsValue(record.message->attachments));
    return values;
  }

  std::vector<MessageRowRecord> records_;
  std::vector<QList<QVariant>> values_;
};

struct PlainRowsShown {
  static std::vector<MessageRowRecord> recordsOf(const std::vector<ChatMessage>& rows) {
    std::vector<MessageRowRecord> records;
    for (const auto& message : rows) records.push_back(vorla::app::chat::rowRecord(inputOf(message)));
    return records;
  }
  std::vector<ChatMessage> rows = messages();
  PlainRows model{recordsOf(rows)};
  Delivered delivered{model};
};

void PlainListModelChangedRow(benchmark::State& state) {
  timedOn<PlainRowsShown>(state, [](PlainRowsShown& f) {
    for (int update = 0; update < kUpdates; ++update) {
      grow(f.rows.back(), update);
      f.model.set(f.rows.size() - 1, vorla::app::chat::rowRecord(inputOf(f.rows.back())));
    }
  });
}
BENCHMARK(PlainListModelChangedRow)->Unit(benchmark::kMillisecond);

// The messages as the chat screen state holds them: the settled rows shared between states,
// then the reply; each state makes its one-row tail from the grown reply.
struct ListShown {
  ListShown() {
    callbacks.onRateUp = [](const std::string&) {};
    callbacks.onRateDown = [](const std::string&) {};
    std::vector<ChatMessage> all = messages();
    reply = all.back();
    all.pop_back();
    settled = std::move(all);
    vorla::app::chat::updateChatMessageListRows(model, shown(), inputs, callbacks);
  }
  vorla::app::chat::ChatMessages shown() const { return {settled, platform::SharedVector<ChatMessage>({reply})}; }
  vorla::app::chat::ChatMessageListRowInputs inputs;
  vorla::app::chat::ChatMessageListCallbacks callbacks;
  platform::SharedVector<ChatMessage> settled;
  ChatMessage reply;
  MessageRowModel model;
  Delivered delivered{model.rowModel()};
};

void ListConfigurationAndRowModel(benchmark::State& state) {
  timedOn<ListShown>(state, [](ListShown& f) {
    for (int update = 0; update < kUpdates; ++update) {
      grow(f.reply, update);
      vorla::app::chat::updateChatMessageListRows(f.model, f.shown(), f.inputs, f.callbacks);
    }
  });
}
BENCHMARK(ListConfigurationAndRowModel)->Unit(benchmark::kMillisecond);

// The list's baseline: the messages by index, compared one by one with the new list.
class PlainMessages final : public QAbstractListModel {
 public:
  explicit PlainMessages(std::vector<ChatMessage> rows) : rows_(std::move(rows)) {}
  int rowCount(const QModelIndex& = QModelIndex()) const override { return static_cast<int>(rows_.size()); }
  QVariant data(const QModelIndex& index, int) const override {
    return QString::fromStdString(rows_[static_cast<std::size_t>(index.row())].text);
  }
  void set(const std::vector<ChatMessage>& next) {
    for (std::size_t i = 0; i < next.size(); ++i) {
      if (rows_[i] == next[i]) continue;
      rows_[i] = next[i];
      const QModelIndex at = index(static_cast<int>(i));
      Q_EMIT dataChanged(at, at);
    }
  }

 private:
  std::vector<ChatMessage> rows_;
};

struct PlainMessagesShown {
  std::vector<ChatMessage> rows = messages();
  PlainMessages model{rows};
  Delivered delivered{model};
};

void PlainVectorModelCompared(benchmark::State& state) {
  timedOn<PlainMessagesShown>(state, [](PlainMessagesShown& f) {
    for (int update = 0; update < kUpdates; ++update) {
      grow(f.rows.back(), update);
      f.model.set(f.rows);
    }
  });
}
BENCHMARK(PlainVectorModelCompared)->Unit(benchmark::kMillisecond);

}  // namespace
