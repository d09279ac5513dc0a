#pragma once
// The rows of a conversation for the message list (import Vorla.Chat): one record per message
// holding exactly what decides how its row looks (the message, the display flags, the context
// ring's figures and, of each action, whether it is there), keyed by the message's id, so that
// handing the model an equal list changes nothing and a streamed reply changes one row. A record
// holds its message as the list it was made from holds it (the very same object, no copy of its
// texts), beside its own few per-row fields. The actions and attachment loaders stay here; a row
// calls them with its id. Main thread; the loaders run on a worker and their results come back
// to the main thread. Beside the record's
// fields each row has the role "replyBlocks": the message's blocks as the reply views take them.

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <boost/describe.hpp>

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/shared_value.hpp"
#include "platform/core/shared_vector.hpp"
#include "platform/qt/id_list_model.hpp"
#include "shared/chat/context_usage.hpp"
#include "shared/model/chat_message.hpp"

namespace vorla::app::chat {

// The context ring's figures as a row compares them (the compact action is the model's).
struct ContextRingFigures {
  vorla::chat::ContextUsage usage;
  bool isCompacting = false;
  bool isResponding = false;
  bool canCompact = false;
  bool operator==(const ContextRingFigures&) const = default;
};
BOOST_DESCRIBE_STRUCT(ContextRingFigures, (), (usage, isCompacting, isResponding, canCompact))

struct MessageRowRecord {
  platform::SharedValue<model::ChatMessage> message;
  std::optional<std::int32_t> memberColorIndex;
  bool showsRestingQuib = false;
  bool showsDisclaimer = false;
  std::optional<ContextRingFigures> contextRing;
  bool showsInferenceStats = false;
  std::optional<std::string> inferenceStatsLabel;
  bool marksLatestReplyFooter = false;
  bool hasRetryReply = false;
  bool hasRateUp = false;
  bool hasRateDown = false;
  bool hasReport = false;
  bool hasReportFailure = false;
  bool operator==(const MessageRowRecord&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageRowRecord, (),
                      (message, memberColorIndex, showsRestingQuib, showsDisclaimer, contextRing,
                       showsInferenceStats, inferenceStatsLabel, marksLatestReplyFooter, hasRetryReply, hasRateUp,
                       hasRateDown, hasReport, hasReportFailure))

using Bytes = std::vector<std::uint8_t>;
// May block: it runs on a worker.
using ImageLoader = std::function<std::optional<Bytes>(const std::string& attachmentId, bool thumbnail)>;
using DocumentLoader = std::function<std::optional<Bytes>(const std::string& attachmentId)>;
using RowAction = std::function<void()>;

// One row's inputs as the list gives them.
struct MessageRowInput {
  platform::SharedValue<model::ChatMessage> message;
  std::optional<std::int32_t> memberColorIndex;
  bool showsRestingQuib = false;
  bool showsDisclaimer = false;
  std::optional<ContextRingFigures> contextRing;
  bool showsInferenceStats = false;
  std::optional<std::string> inferenceStatsLabel;
  bool marksLatestReplyFooter = false;
  RowAction onRetryReply;
  ImageLoader onLoadAttachmentImage;
  DocumentLoader onLoadAttachmentDocument;
  RowAction onRateUp;
  RowAction onRateDown;
  RowAction onReport;
  RowAction onReportFailure;
};

MessageRowRecord rowRecord(const MessageRowInput& input);

// A message's attachments as the rows take them: maps of "kind" ("IMAGE", "DOCUMENT"),
// "fileName", "id" (null when absent) and "thumbnailBytes" (a byte array or null).
QVariantList attachmentsValue(const std::vector<model::MessageAttachment>& attachments);
// The message as a row takes it: toQml's map with "attachments" as attachmentsValue gives them.
QVariantMap messageValue(const model::ChatMessage& message);

class MessageRowModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the chat screen makes the rows")
  Q_PROPERTY(QObject* rows READ rows CONSTANT)

 public:
  explicit MessageRowModel(QObject* parent = nullptr);
  ~MessageRowModel() override;

  platform::IdListModel<MessageRowRecord>& rowModel() { return *rows_; }
  QObject* rows() { return rows_.get(); }

  void apply(std::vector<MessageRowInput> inputs);
  // The records shown, in row order.
  const platform::SharedVector<MessageRowRecord>& records() const { return rows_->records(); }
  // Brings the rows to `messages` in place when every row still shows the message id it shows:
  // a row for which `unchanged(i, shown)` holds is left alone, any other takes `input(i)` and is
  // converted and signalled alone, keeping its place and delegate. A streamed reply thus costs
  // one comparison per row and one conversion, and copies no other row. `messages` is any list
  // of messages read by index (a vector, or the chat's settled rows with the preview after
  // them). `unchanged` holds only for a row whose record has messages[i] (its id included).
  // Rows before `knownUnchanged` are taken as unchanged without asking, except those listed in
  // `checked` (the caller knows them to show messages[i] as they did, held in the same objects).
  // When `messages` shares its objects (element(i)), an unchanged row whose record holds an equal
  // message in another object takes messages[i]'s object, unsignalled, so a message is held once.
  // False (nothing done) when the count or an id differs: the caller then applies the whole list.
  template <class Messages, class Unchanged, class Input>
  bool update(const Messages& messages, const Unchanged& unchanged, const Input& input, std::size_t knownUnchanged = 0,
              const std::vector<std::size_t>& checked = {}) {
    const auto& shown = records();
    if (shown.size() != messages.size() || knownUnchanged > shown.size()) return false;
    std::vector<std::size_t> changed;
    std::vector<std::size_t> elsewhere;  // unchanged, held in another object
    const auto check = [&](std::size_t i) {
      if (unchanged(i, shown[i])) {
        if constexpr (kSharesElements<Messages>) {
          if (!shown[i].message.holds(messages[i])) elsewhere.push_back(i);
        }
        return true;
      }
      if (shown[i].message->id != messages[i].id) return false;
      changed.push_back(i);
      return true;
    };
    for (const std::size_t i : checked) {
      if (i < knownUnchanged && !check(i)) return false;
    }
    for (std::size_t i = knownUnchanged; i < shown.size(); ++i) {
      if (!check(i)) return false;
    }
    if constexpr (kSharesElements<Messages>) {
      for (const std::size_t i : elsewhere) holdMessage(i, platform::SharedValue<model::ChatMessage>(messages.element(i)));
    }
    for (const std::size_t i : changed) replaceRow(i, input(i));
    if (!changed.empty()) Q_EMIT rowsApplied();
    return true;
  }
  // What a list update last brought the rows to, kept by that update (the message list's own
  // rule, see updateChatMessageListRows) so that the next one can pass over rows it knows
  // unchanged: the settled messages it was given as one shared list, the places of the rows
  // whose looks depended on more than their message, and what every other row's looks depended
  // on.
  // apply() drops it; update() leaves it for its caller to set.
  struct ListBasis {
    platform::SharedVector<model::ChatMessage> settled;
    std::vector<std::size_t> markedRows;
    std::map<std::string, std::int32_t, std::less<>> memberColors;
    unsigned actions = 0;
  };
  const std::optional<ListBasis>& listBasis() const { return listBasis_; }
  void setListBasis(std::optional<ListBasis> basis) { listBasis_ = std::move(basis); }

  // The ring's compact action (shared by every row that shows the ring).
  void setCompact(RowAction compact) { compact_ = std::move(compact); }

  // Each runs the row's action when it has one; false when it has none.
  Q_INVOKABLE bool retryReply(const QString& rowId);
  Q_INVOKABLE bool rateUp(const QString& rowId);
  Q_INVOKABLE bool rateDown(const QString& rowId);
  Q_INVOKABLE bool report(const QString& rowId);
  Q_INVOKABLE bool reportFailure(const QString& rowId);
  Q_INVOKABLE bool compact();
  // Runs the row's loader on a worker and calls `done` on the main thread with the bytes (an
  // ArrayBuffer) or null. A row without a loader answers null at once.
  Q_INVOKABLE void loadAttachmentImage(const QString& rowId, const QString& attachmentId, bool thumbnail,
                                       const QJSValue& done);
  Q_INVOKABLE void loadAttachmentDocument(const QString& rowId, const QString& attachmentId, const QJSValue& done);

 Q_SIGNALS:
  // After apply or an update that changed a row, once records() shows the new rows (the row
  // model's own signals come while it is changing).
  void rowsApplied();

 private:
  struct Actions {
    RowAction retryReply, rateUp, rateDown, report, reportFailure;
    ImageLoader loadImage;
    DocumentLoader loadDocument;
  };
  template <class Messages>
  static constexpr bool kSharesElements = requires(const Messages& m) {
    { m.element(std::size_t{}) } -> std::convertible_to<platform::SharedValue<model::ChatMessage>::Element>;
  };
  // Row i takes `input` when it is for row i's message (else the row stays as it was).
  void replaceRow(std::size_t i, MessageRowInput input);
  // Row i's record holds `message`, equal to the one it holds, in its stead (no signal).
  void holdMessage(std::size_t i, platform::SharedValue<model::ChatMessage> message);
  const Actions* actionsOf(const QString& rowId) const;
  bool run(const QString& rowId, RowAction Actions::*action);
  static Actions takeActions(MessageRowInput& input);
  void answer(QJSValue done, std::function<std::optional<Bytes>()> load);

  std::unique_ptr<platform::IdListModel<MessageRowRecord>> rows_;
  std::map<std::string, Actions, std::less<>> actions_;
  std::optional<ListBasis> listBasis_;
  RowAction compact_;
  std::shared_ptr<bool> alive_;
};

// The latest reply's footer as rows report it: each reporter (a row) gives its anchors (the
// failure row's, then the action bar's) and its place in the list; `anchors` is every
// reporter's list joined in view order. Main thread.
class ChatLatestReplyFooter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList anchors READ anchors NOTIFY anchorsChanged)

 public:
  using QObject::QObject;
  QVariantList anchors() const;
  // An empty list withdraws the reporter.
  Q_INVOKABLE void report(QObject* reporter, int order, const QVariantList& anchors);

 Q_SIGNALS:
  void anchorsChanged();

 private:
  struct Entry {
    QPointer<QObject> reporter;
    int order = 0;
    QVariantList anchors;
  };
  std::vector<Entry> entries_;
};

}  // namespace vorla::app::chat
