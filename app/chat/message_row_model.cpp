/*
 * Holds the rows of a message list for QML and runs what the user does with a row. Each input is
 * split in two: a record for the row model to show, and the callbacks, kept in `actions_` under
 * the message id, which QML reaches by row id. Attachment loads run on the global thread pool and
 * return to the model's thread to call the JavaScript callback, with null when there is no result.
 * The footer class stands apart and merges the anchor lists of several reporters into one, by
 * their order.
 */
#include "app/chat/message_row_model.hpp"

#include <QByteArray>
#include <QJSEngine>
#include <QMetaObject>
#include <QThreadPool>
#include <QtQml/qqmlengine.h>

#include <algorithm>

#include "app/reply/quib_reply_qml.hpp"

namespace vorla::app::chat {

namespace {

// The record of one row's inputs (sharing its message); the actions stay in the input.
template <class Input>
MessageRowRecord recordOf(Input&& input) {
  // Of an rvalue input only `message` is moved out, so the callbacks are still whole for
  // `takeActions` afterwards, while `input.message` may no longer be read. A callback is recorded
  // as whether it is set, since a `std::function` cannot be compared with another.
  return {std::forward<Input>(input).message,
          input.memberColorIndex,
          input.showsRestingQuib,
          input.showsDisclaimer,
          input.contextRing,
          input.showsInferenceStats,
          input.inferenceStatsLabel,
          input.marksLatestReplyFooter,
          static_cast<bool>(input.onRetryReply),
          static_cast<bool>(input.onRateUp),
          static_cast<bool>(input.onRateDown),
          static_cast<bool>(input.onReport),
          static_cast<bool>(input.onReportFailure)};
}

}  // namespace

MessageRowRecord rowRecord(const MessageRowInput& input) { return recordOf(input); }

QVariantList attachmentsValue(const std::vector<model::MessageAttachment>& attachments) {
  QVariantList list;
  for (const auto& attachment : attachments) {
    QVariantMap map;
    map.insert("kind", attachment.kind == model::MessageAttachmentKind::IMAGE ? "IMAGE" : "DOCUMENT");
    // An absent value keeps its key with an invalid QVariant, which QML reads as undefined.
    map.insert("fileName", attachment.fileName ? QVariant(QString::fromStdString(*attachment.fileName)) : QVariant());
    map.insert("id", attachment.id ? QVariant(QString::fromStdString(*attachment.id)) : QVariant());
    // This constructor copies the bytes, so the value does not depend on the attachment staying
    // alive.
    map.insert("thumbnailBytes", attachment.thumbnailBytes
                                     ? QVariant(QByteArray(reinterpret_cast<const char*>(attachment.thumbnailBytes->data()),
                                                           static_cast<qsizetype>(attachment.thumbnailBytes->size())))
                                     : QVariant());
    list.append(map);
  }
  return list;
}

QVariantMap messageValue(const model::ChatMessage& message) {
  QVariantMap map = platform::toQml(message).toMap();
  // Replaces whatever the general conversion put under this key, so that QML sees the same
  // attachment shape here as in the `attachmentValues` role.
  map.insert("attachments", attachmentsValue(message.attachments));
  return map;
}

MessageRowModel::MessageRowModel(QObject* parent)
    : QObject(parent),
      rows_(std::make_unique<platform::IdListModel<MessageRowRecord>>(
          [](const MessageRowRecord& record) { return record.message->id; },
          std::vector<platform::IdListModel<MessageRowRecord>::DerivedRole>{
              {"replyBlocks",
               [](const MessageRowRecord& record) { return QVariant(reply::blocksValue(record.message->contentBlocks)); }},
              {"attachmentValues",
               [](const MessageRowRecord& record) { return QVariant(attachmentsValue(record.message->attachments)); }}})),
      alive_(std::make_shared<bool>(true)) {
  // The `unique_ptr` owns the rows. Without this the QML engine could take an object without a
  // parent for its own and delete it.
  QQmlEngine::setObjectOwnership(rows_.get(), QQmlEngine::CppOwnership);
}

MessageRowModel::~MessageRowModel() { *alive_ = false; }

void MessageRowModel::apply(std::vector<MessageRowInput> inputs) {
  listBasis_.reset();
  std::vector<MessageRowRecord> records;
  records.reserve(inputs.size());
  std::map<std::string, Actions, std::less<>> actions;
  std::vector<platform::SharedValue<model::ChatMessage>> given;
  given.reserve(inputs.size());
  for (auto& input : inputs) {
    // The id has to be read before the next steps move the message out of the input.
    auto& entry = actions[input.message->id];
    given.push_back(input.message);
    records.push_back(recordOf(std::move(input)));
    // Must come after `recordOf`, which still looks at the callbacks to see which are set; taking
    // them first would record a row without actions.
    entry = takeActions(input);
  }
  // The new actions are in place before the rows change, so anything that reacts to the row change
  // finds the callbacks that belong to the new list.
  actions_ = std::move(actions);
  rows_->apply(std::move(records));
  // A row left as it was holds the message it showed; it holds the equal one given instead, so
  // that the message the caller holds is the only one.
  const auto& shown = rows_->records();
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (!shown[i].message.sharesWith(given[i])) holdMessage(i, std::move(given[i]));
  }
  // Comes last, when rows, actions and held messages all match the new list.
  Q_EMIT rowsApplied();
}

void MessageRowModel::holdMessage(std::size_t i, platform::SharedValue<model::ChatMessage> message) {
  // Works on a copy of the record and swaps nothing but the message; `i` must be the index of an
  // existing row.
  MessageRowRecord record = records()[i];
  record.message = std::move(message);
  rows_->keepAt(i, std::move(record));
}

MessageRowModel::Actions MessageRowModel::takeActions(MessageRowInput& input) {
  return {std::move(input.onRetryReply),    std::move(input.onRateUp),
          std::move(input.onRateDown),      std::move(input.onReport),
          std::move(input.onReportFailure), std::move(input.onLoadAttachmentImage),
          std::move(input.onLoadAttachmentDocument)};
}

void MessageRowModel::replaceRow(std::size_t i, MessageRowInput input) {
  // Copied because the message is moved out of the input on the next step, and the id is still
  // needed to find the actions.
  const std::string id = input.message->id;
  // An input for another message leaves the row as it was (its key is checked again).
  if (!rows_->replaceAt(i, recordOf(std::move(input)))) return;
  const auto entry = actions_.find(id);
  // Reached only after the row was replaced, so a refused input leaves the old callbacks too. An
  // id without an entry gets none.
  if (entry != actions_.end()) entry->second = takeActions(input);
}

// The pointer leads into `actions_` and is good only until the next `apply`, which replaces the
// whole map. Null means an unknown row.
const MessageRowModel::Actions* MessageRowModel::actionsOf(const QString& rowId) const {
  const auto found = actions_.find(rowId.toStdString());
  return found == actions_.end() ? nullptr : &found->second;
}

bool MessageRowModel::run(const QString& rowId, RowAction Actions::*action) {
  const Actions* actions = actionsOf(rowId);
  // False tells QML that nothing ran, either because the row is unknown or because it has no such
  // action.
  if (actions == nullptr || !(actions->*action)) return false;
  // A copy: the action may hand the model a new list.
  const RowAction run = actions->*action;
  run();
  return true;
}

bool MessageRowModel::retryReply(const QString& rowId) { return run(rowId, &Actions::retryReply); }
bool MessageRowModel::rateUp(const QString& rowId) { return run(rowId, &Actions::rateUp); }
bool MessageRowModel::rateDown(const QString& rowId) { return run(rowId, &Actions::rateDown); }
bool MessageRowModel::report(const QString& rowId) { return run(rowId, &Actions::report); }
bool MessageRowModel::reportFailure(const QString& rowId) { return run(rowId, &Actions::reportFailure); }

bool MessageRowModel::compact() {
  if (!compact_) return false;
  // Copied for the same reason as in `run`: the action may replace `compact_` while it is running.
  const RowAction run = compact_;
  run();
  return true;
}

void MessageRowModel::answer(QJSValue done, std::function<std::optional<Bytes>()> load) {
  auto callback = std::make_shared<QJSValue>(std::move(done));
  // Without a loader the callback gets its null before this function returns. With one the answer
  // comes on a later turn, so callers must cope with both orders.
  if (!load) {
    if (callback->isCallable()) callback->call({QJSValue(QJSValue::NullValue)});
    return;
  }
  QPointer<MessageRowModel> self(this);
  std::weak_ptr<bool> alive = alive_;
  // `load` runs on a pool thread and may block there; a loader must therefore not count on being
  // called in the model's thread.
  QThreadPool::globalInstance()->start([self, alive, callback, load = std::move(load)] {
    std::optional<Bytes> bytes = load();
    if (alive.expired()) return;
    // Queued to the model's thread, as a JavaScript value must be used in the thread of its
    // engine.
    QMetaObject::invokeMethod(
        self.data(),
        [self, callback, bytes = std::move(bytes)] {
          if (self.isNull() || !callback->isCallable()) return;
          QJSEngine* engine = qjsEngine(self.data());
          // A load without a result looks to QML just like a row without a loader: null.
          if (!bytes || engine == nullptr) {
            callback->call({QJSValue(QJSValue::NullValue)});
            return;
          }
          const QByteArray data(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
          callback->call({engine->toScriptValue(data)});
        },
        Qt::QueuedConnection);
  });
}

void MessageRowModel::loadAttachmentImage(const QString& rowId, const QString& attachmentId, bool thumbnail,
                                          const QJSValue& done) {
  const Actions* actions = actionsOf(rowId);
  // Stays empty for an unknown row or one without a loader, which `answer` turns into null, so
  // `done` is answered in these cases too.
  std::function<std::optional<Bytes>()> load;
  if (actions != nullptr && actions->loadImage) {
    // Holds its own copy of the loader and the id, because it runs after this call has returned,
    // when `apply` may already have replaced the row's actions.
    load = [loader = actions->loadImage, id = attachmentId.toStdString(), thumbnail] { return loader(id, thumbnail); };
  }
  answer(done, std::move(load));
}

void MessageRowModel::loadAttachmentDocument(const QString& rowId, const QString& attachmentId,
                                             const QJSValue& done) {
  const Actions* actions = actionsOf(rowId);
  std::function<std::optional<Bytes>()> load;
  if (actions != nullptr && actions->loadDocument) {
    load = [loader = actions->loadDocument, id = attachmentId.toStdString()] { return loader(id); };
  }
  answer(done, std::move(load));
}

QVariantList ChatLatestReplyFooter::anchors() const {
  QVariantList all;
  for (const auto& entry : entries_) {
    // A reporter that is gone no longer counts, even while its entry is still in the list.
    if (!entry.reporter.isNull()) all.append(entry.anchors);
  }
  return all;
}

void ChatLatestReplyFooter::report(QObject* reporter, int order, const QVariantList& anchors) {
  // Taken before any entry changes, to tell at the end whether the merged list differs.
  const QVariantList before = this->anchors();
  // A reporter has one entry at most, so its new report replaces the old one. A null reporter or
  // an empty list ends here as a plain removal.
  std::erase_if(entries_, [&](const Entry& entry) { return entry.reporter.isNull() || entry.reporter == reporter; });
  if (reporter != nullptr && !anchors.isEmpty()) {
    // Keeps the entries sorted by `order`, with equal orders in the order reported: a new 2 among
    // 1, 2, 5 goes between the 2 and the 5.
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), order,
                                     [](int value, const Entry& entry) { return value < entry.order; });
    entries_.insert(at, Entry{reporter, order, anchors});
    // Qt clears its QPointers before it emits `destroyed`, so the entry already reads as null in
    // the handler and can be found that way.
    connect(reporter, &QObject::destroyed, this, [this] {
      std::erase_if(entries_, [](const Entry& entry) { return entry.reporter.isNull(); });
      Q_EMIT anchorsChanged();
    });
  }
  // Compares the merged lists and not the entries, so repeating the same anchors notifies nobody.
  if (this->anchors() != before) Q_EMIT anchorsChanged();
}

}  // namespace vorla::app::chat
