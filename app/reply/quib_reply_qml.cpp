/*
 * Turns the reply's C++ model into QVariant maps and lists for QML and back again, and exposes the
 * reply rules as methods over those values. A typical QuibReplyRules call parses its arguments
 * with a "From" helper, runs the free function of the reply namespace and packs the result with a
 * "Value" helper, keeping no state between calls. The map keys are therefore a contract between
 * the two directions and the views. QuibElapsedTime is the stateful part: it takes the process's
 * clock when built and reschedules itself once a second, hopping to the main thread for each tick.
 */
#include "app/reply/quib_reply_qml.hpp"

#include <QMetaObject>
#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/links/quick/link_opening.hpp"
#include "app/mascot/quib_action.hpp"
#include "app/reply/qt_text.hpp"
#include "app/reply/rules/quib_tool_receipt.hpp"
#include "app/reply/rules/receipt_details.hpp"
#include "app/reply/rules/source_favicon_rules.hpp"
#include "app/reply/source_favicon_qml.hpp"
#include "app/reply/tool_cards_qml.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"
#include "shared/model/tool_presentation.hpp"
#include "platform/async/timer_clock.hpp"

namespace vorla::app::reply {

namespace {

namespace cb = model::content_block;

// A missing key gives an invalid QVariant, which reads here as an empty string. Use optionalStr
// where absent and empty must stay different.
std::string str(const QVariant& value) { return value.toString().toStdString(); }
// A missing or null entry becomes nullopt, while an entry that is present but empty stays an
// engaged, empty string.
std::optional<std::string> optionalStr(const QVariantMap& map, const char* key) {
  const QVariant value = map.value(QLatin1String(key));
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toString().toStdString();
}

// Guards the override below; both the reader and the setter take it before touching the pointer.
std::mutex clockMutex;
// Returns a reference into the function's static, so call it only with clockMutex held. An empty
// pointer means no override.
std::shared_ptr<platform::TimerClock>& clockOverride() {
  static std::shared_ptr<platform::TimerClock> clock;
  return clock;
}
// Hands out a shared_ptr copy made under the lock, so the caller's clock stays alive even if the
// override is replaced later.
std::shared_ptr<platform::TimerClock> replyClock() {
  std::lock_guard lock(clockMutex);
  return clockOverride() ? clockOverride() : platform::systemTimerClock();
}

QVariantMap sourceValue(const model::ToolSourcePresentation& source) {
  return {{"title", qs(source.title)}, {"url", qs(source.url)}};
}

QVariantList sourcesValue(const std::vector<model::ToolSourcePresentation>& sources) {
  QVariantList list;
  for (const auto& source : sources) list.append(sourceValue(source));
  return list;
}

// The inverse of sourcesValue. Order and duplicates are kept; removing duplicates is left to
// uniqueSources.
std::vector<model::ToolSourcePresentation> sourcesFrom(const QVariantList& list) {
  std::vector<model::ToolSourcePresentation> sources;
  for (const auto& item : list) {
    const QVariantMap map = item.toMap();
    sources.push_back({str(map.value("title")), str(map.value("url"))});
  }
  return sources;
}

// iconImage is derived from iconName for the views and is not read back by connectorsFrom. The
// logoUrl key is written even without a logo, holding an invalid QVariant that optionalStr turns
// back into nullopt.
QVariantList connectorsValue(const std::vector<model::LoadedConnectorPresentation>& connectors) {
  QVariantList list;
  for (const auto& connector : connectors) {
    QVariantList tools;
    for (const auto& tool : connector.tools) tools.append(QVariantMap{{"id", qs(tool.id)}, {"name", qs(tool.name)}});
    QVariantMap map{{"id", qs(connector.id)},
                    {"name", qs(connector.name)},
                    {"iconName", qs(connector.iconName)},
                    {"iconImage", qs(reply::connectorIconImage(connector.iconName))},
                    {"tools", tools}};
    map.insert("logoUrl", connector.logoUrl ? QVariant(qs(*connector.logoUrl)) : QVariant());
    list.append(map);
  }
  return list;
}

std::vector<model::LoadedConnectorPresentation> connectorsFrom(const QVariantList& list) {
  std::vector<model::LoadedConnectorPresentation> connectors;
  for (const auto& item : list) {
    const QVariantMap map = item.toMap();
    model::LoadedConnectorPresentation connector{str(map.value("id")), str(map.value("name")),
                                                 str(map.value("iconName")), optionalStr(map, "logoUrl"), {}};
    for (const auto& tool : map.value("tools").toList()) {
      const QVariantMap t = tool.toMap();
      connector.tools.push_back({str(t.value("id")), str(t.value("name"))});
    }
    connectors.push_back(std::move(connector));
  }
  return connectors;
}

// These words are matched literally in blocksFrom, so change both together. The return after the
// switch covers a value outside the enumerators.
QString statusText(model::ToolUseStatus status) {
  switch (status) {
    case model::ToolUseStatus::IN_PROGRESS:
      return "inProgress";
    case model::ToolUseStatus::COMPLETED:
      return "completed";
    case model::ToolUseStatus::FAILED:
      return "failed";
  }
  return "inProgress";
}

// Absent text becomes an invalid QVariant, which QML sees as undefined rather than as an empty
// string.
QVariant optionalValue(const std::optional<std::string>& text) { return text ? QVariant(qs(*text)) : QVariant(); }

// Besides the stored fields the map carries derived ones: iconName, uniqueSources, contentKey and
// hasDetails. receiptFrom ignores these, so changing one of them in QML has no effect when the
// receipt is passed back.
QVariantMap receiptValue(const QuibToolReceipt& receipt) {
  QVariantList steps;
  for (const auto& step : receipt.steps) {
    steps.append(QVariantMap{
        {"id", qs(step.id)}, {"title", qs(step.title)}, {"body", optionalValue(step.body)}, {"failed", step.failed}});
  }
  QStringList members;
  for (const auto& id : receipt.memberIDs) members.append(qs(id));
  return {{"id", qs(receipt.id)},
          {"title", qs(receipt.title)},
          {"action", qs(model::animationState(receipt.action))},
          {"iconName", qs(iconName(receipt.action))},
          {"compactTitle", optionalValue(receipt.compactTitle)},
          {"failed", receipt.failed},
          {"connectors", connectorsValue(receipt.connectors)},
          {"sources", sourcesValue(receipt.sources)},
          {"uniqueSources", sourcesValue(reply::uniqueSources(receipt.sources))},
          {"steps", steps},
          {"memberIDs", members},
          {"group", optionalValue(receipt.group)},
          {"contentKey", qs(receipt.contentKey())},
          {"hasDetails", receipt.hasDetails()}};
}

}  // namespace

// Passing null restores the system clock. A QuibElapsedTime that already exists keeps the clock it
// was built with, so set this before creating one.
void setReplyTimerClockForProcess(std::shared_ptr<platform::TimerClock> clock) {
  std::lock_guard lock(clockMutex);
  clockOverride() = std::move(clock);
}

// Writes one map per block, in order, tagged by "kind". An alternative that is not text, thinking
// or a tool is written as "processing", so a new block type needs its own branch here and in
// blocksFrom.
QVariantList blocksValue(const std::vector<model::ContentBlock>& blocks) {
  QVariantList list;
  for (const auto& block : blocks) {
    QVariantMap map;
    if (const auto* text = std::get_if<cb::Text>(&block)) {
      map = {{"kind", "text"}, {"text", qs(text->text)}, {"isStreaming", text->isStreaming}};
    } else if (const auto* thinking = std::get_if<cb::Thinking>(&block)) {
      map = {{"kind", "thinking"}, {"text", qs(thinking->text)}, {"isStreaming", thinking->isStreaming}};
      // An unknown duration is written as an invalid value, which keeps it distinct from a known
      // duration of 0.
      map.insert("durationMs", thinking->durationMs ? QVariant(static_cast<qlonglong>(*thinking->durationMs)) : QVariant());
    } else if (const auto* tool = std::get_if<cb::ToolUse>(&block)) {
      map = {{"kind", "tool"},
             {"toolUseId", qs(tool->toolUseId)},
             {"toolName", qs(tool->toolName)},
             {"summary", optionalValue(tool->summary)},
             {"result", optionalValue(tool->result)},
             {"status", statusText(tool->status)}};
      // Without a presentation none of these keys is written at all. blocksFrom tests for the
      // keys' presence, so inserting one with an empty value would create a presentation on the
      // way back.
      if (tool->presentation) {
        map.insert("presentationType", qs(tool->presentation->type));
        if (tool->presentation->sources) map.insert("sources", sourcesValue(*tool->presentation->sources));
        if (tool->presentation->connectors) map.insert("connectors", connectorsValue(*tool->presentation->connectors));
        if (tool->presentation->location)
          map.insert("location", QVariantMap{{"address", qs(tool->presentation->location->address)}});
        // The full presentation map goes along only for weather or sports; other tools carry just
        // the separate keys above.
        if (tool->presentation->weather || tool->presentation->sports)
          map.insert("presentation", presentationValue(*tool->presentation));
      }
    } else {
      map = {{"kind", "processing"}};
    }
    list.append(map);
  }
  return list;
}

// The inverse of blocksValue. A value that is not a list gives no blocks, and an item with an
// unknown kind is dropped, so the result can be shorter than the input.
std::vector<model::ContentBlock> blocksFrom(const QVariant& value) {
  std::vector<model::ContentBlock> blocks;
  for (const auto& item : value.toList()) {
    const QVariantMap map = item.toMap();
    const QString kind = map.value("kind").toString();
    if (kind == "text") {
      blocks.emplace_back(cb::Text{str(map.value("text")), map.value("isStreaming").toBool()});
    } else if (kind == "thinking") {
      const QVariant duration = map.value("durationMs");
      std::optional<std::int64_t> durationMs;
      if (duration.isValid() && !duration.isNull()) durationMs = duration.toLongLong();
      blocks.emplace_back(cb::Thinking{str(map.value("text")), map.value("isStreaming").toBool(), durationMs});
    } else if (kind == "tool") {
      cb::ToolUse tool;
      tool.toolUseId = str(map.value("toolUseId"));
      tool.toolName = str(map.value("toolName"));
      tool.summary = optionalStr(map, "summary");
      tool.result = optionalStr(map, "result");
      const QString status = map.value("status").toString();
      // A status that is missing or unknown counts as still in progress.
      tool.status = status == "completed" ? model::ToolUseStatus::COMPLETED
                    : status == "failed"  ? model::ToolUseStatus::FAILED
                                          : model::ToolUseStatus::IN_PROGRESS;
      if (map.contains("presentationType") || map.contains("sources") || map.contains("connectors") ||
          map.contains("location") || map.contains("presentation")) {
        // The nested map is read first and the separate keys then overwrite its fields. Reversing
        // the order would lose the separate sources, connectors and location.
        model::ToolPresentation presentation = presentationFrom(map.value("presentation"));
        presentation.type = str(map.value("presentationType"));
        if (map.contains("sources")) presentation.sources = sourcesFrom(map.value("sources").toList());
        if (map.contains("connectors")) presentation.connectors = connectorsFrom(map.value("connectors").toList());
        // Only the address crosses to QML, so the location's other fields come back empty.
        if (map.contains("location"))
          presentation.location = model::LocationPresentation{str(map.value("location").toMap().value("address")), {}, {}, {}};
        tool.presentation = std::move(presentation);
      }
      blocks.emplace_back(std::move(tool));
    } else if (kind == "processing") {
      blocks.emplace_back(cb::Processing{});
    }
  }
  return blocks;
}

// Rebuilds a receipt from the map made by receiptValue. Anything that is not a map gives a receipt
// with empty fields, and an unknown action falls back to CONNECTION.
QuibToolReceipt receiptFrom(const QVariant& value) {
  const QVariantMap map = value.toMap();
  QuibToolReceipt receipt;
  receipt.id = str(map.value("id"));
  receipt.title = str(map.value("title"));
  receipt.action = quibActionFromId(str(map.value("action"))).value_or(QuibAction::CONNECTION);
  receipt.compactTitle = optionalStr(map, "compactTitle");
  receipt.failed = map.value("failed").toBool();
  receipt.connectors = connectorsFrom(map.value("connectors").toList());
  receipt.sources = sourcesFrom(map.value("sources").toList());
  for (const auto& item : map.value("steps").toList()) {
    const QVariantMap step = item.toMap();
    receipt.steps.push_back(
        {str(step.value("id")), str(step.value("title")), optionalStr(step, "body"), step.value("failed").toBool()});
  }
  for (const auto& id : map.value("memberIDs").toList()) receipt.memberIDs.push_back(str(id));
  receipt.group = optionalStr(map, "group");
  return receipt;
}

// An empty map, which is also what null or undefined converts to, means that there is no activity.
// Otherwise an unknown action falls back to THINKING.
std::optional<ChatQuibActivity> activityFrom(const QVariant& value) {
  const QVariantMap map = value.toMap();
  if (map.isEmpty()) return std::nullopt;
  ChatQuibActivity activity;
  activity.messageID = str(map.value("messageID"));
  activity.id = str(map.value("id"));
  activity.action = quibActionFromId(str(map.value("action"))).value_or(QuibAction::THINKING);
  activity.title = str(map.value("title"));
  activity.detail = optionalStr(map, "detail");
  activity.isTransient = map.value("isTransient").toBool();
  return activity;
}

QVariantList QuibReplyRules::segments(const QVariant& blocks, const QString& messageID,
                                      const QVariant& activity) const {
  QVariantList list;
  // The reply:: prefix is required here and in the methods below that share a name with a free
  // function: unqualified, the name would find the member itself.
  for (const auto& segment : reply::segments(blocksFrom(blocks), messageID.toStdString(), activityFrom(activity))) {
    QVariantList receipts;
    for (const auto& receipt : segment.receipts) receipts.append(receiptValue(receipt));
    // "content" starts as an empty string and stays so for a segment that has receipts alone. Text
    // turns it into "text" and a tool into "rich", and the further keys exist only in those cases.
    QVariantMap map{{"id", segment.id}, {"receipts", receipts}, {"content", QString()}};
    if (segment.content) {
      if (const auto* text = std::get_if<cb::Text>(&*segment.content)) {
        map.insert("content", "text");
        map.insert("text", qs(text->text));
        map.insert("isStreaming", text->isStreaming);
      } else if (const auto* tool = std::get_if<cb::ToolUse>(&*segment.content)) {
        map.insert("content", "rich");
        map.insert("presentationType", tool->presentation ? qs(tool->presentation->type) : QString());
        map.insert("presentation", tool->presentation ? QVariant(presentationValue(*tool->presentation)) : QVariant());
      }
    }
    list.append(map);
  }
  return list;
}

bool QuibReplyRules::richToolCards() { return model::RichToolCards::ENABLED; }

// An id that names no action gives an empty string, as it does for the icon and the caption below.
QString QuibReplyRules::actionLabel(const QString& action) const {
  const auto a = quibActionFromId(action.toStdString());
  return a ? qs(label(*a)) : QString();
}

QString QuibReplyRules::actionIcon(const QString& action) const {
  const auto a = quibActionFromId(action.toStdString());
  return a ? qs(iconName(*a)) : QString();
}

QString QuibReplyRules::actionCaption(const QString& action) const {
  const auto a = quibActionFromId(action.toStdString());
  return a ? qs(caption(*a)) : QString();
}

// Unlike the texts above, an unknown action still gets a colour, that of THINKING. Any scheme
// number other than Dark counts as Light.
QColor QuibReplyRules::actionTint(const QString& action, int scheme) const {
  const auto a = quibActionFromId(action.toStdString()).value_or(QuibAction::THINKING);
  return tint(a).in(scheme == static_cast<int>(platform::ColorScheme::Dark) ? platform::ColorScheme::Dark
                                                                             : platform::ColorScheme::Light);
}

QString QuibReplyRules::elapsedText(double seconds) const {
  // Written as a negation so that NaN also gives no text. 1.9 shows nothing, 2.0 and 2.9 both show
  // "2s".
  if (!(seconds >= 2)) return {};
  return QString::number(static_cast<qlonglong>(std::floor(seconds))) + "s";
}

QVariantList QuibReplyRules::uniqueSources(const QVariantList& sources) const {
  return sourcesValue(reply::uniqueSources(sourcesFrom(sources)));
}

QString QuibReplyRules::connectorIconImage(const QString& iconName) const {
  return qs(reply::connectorIconImage(iconName.toStdString()));
}

// An address without a usable host gives an empty string instead of an undefined value.
QString QuibReplyRules::faviconHost(const QString& url) const {
  return qs(reply::faviconHost(url.toStdString()).value_or(std::string()));
}

QString QuibReplyRules::placeholderLetter(const QString& url) const {
  return qs(reply::placeholderLetter(url.toStdString()));
}

bool QuibReplyRules::keepSourceFavicon(const QString& host, const QString& base64) const {
  return keepSourceFaviconForProcess(host, base64.toStdString());
}

// Each details method parses the whole receipt map again, so in QML it is cheaper to bind the
// result once than to call these repeatedly.
QString QuibReplyRules::detailsTitle(const QVariant& receipt) const {
  return qs(reply::detailsTitle(receiptFrom(receipt)));
}

QVariant QuibReplyRules::detailsSummary(const QVariant& receipt) const {
  return optionalValue(reply::detailsSummary(receiptFrom(receipt)));
}

bool QuibReplyRules::showsDetailsHeader(const QVariant& receipt) const {
  return reply::showsDetailsHeader(receiptFrom(receipt));
}

// "secondary" is undefined when a row has no second line; the other fields are plain strings.
QVariantList QuibReplyRules::webSources(const QVariantList& sources) const {
  QVariantList rows;
  for (const auto& row : reply::webSources(sourcesFrom(sources))) {
    rows.append(QVariantMap{{"url", qs(row.url)},
                            {"primary", qs(row.primary)},
                            {"secondary", optionalValue(row.secondary)},
                            {"accessibilityLabel", qs(row.accessibilityLabel)}});
  }
  return rows;
}

int QuibReplyRules::shownSourceRows(int count, bool showsAll) const {
  // The count is raised to at least 0 before the cast, since -1 as a size_t would become a huge
  // number of rows.
  return static_cast<int>(reply::shownSourceRows(static_cast<std::size_t>(std::max(count, 0)), showsAll));
}

QString QuibReplyRules::showMoreText(int hidden) const {
  // The placeholder stays in the lookup key and is filled after translation, so a translation can
  // put the number elsewhere. With 3 hidden rows the English text is "Show 3 more".
  return platform::fillPlaceholders(platform::localized("Show %lld more", QStringLiteral("Show %lld more")),
                                    {QString::number(hidden)});
}

QString QuibReplyRules::outputAccessibilityLabel(const QString& title) const {
  return platform::fillPlaceholders(platform::localized("Output of %@", QStringLiteral("Output of %@")), {title});
}

QString QuibReplyRules::prettyToolOutput(const QString& text) const {
  return qs(reply::prettyToolOutput(text.toStdString()));
}

bool QuibReplyRules::openSource(QObject* item, const QString& url) const { return openUrlIn(item, url); }

// Before the sheet has been measured the result is undefined, so QML can tell this from a height
// of 0. The dereference relies on the rule giving a height for any measured number.
QVariant QuibReplyRules::fittedSheetHeight(const QVariant& measured) const {
  if (!measured.isValid() || measured.isNull()) return {};
  return *reply::fittedSheetHeight(measured.toDouble());
}

// Counting starts at construction, before a step id is set. alive_ is shared with the timer
// callbacks, which may still be under way when the object is gone.
QuibElapsedTime::QuibElapsedTime(QObject* parent)
    : QObject(parent), clock_(replyClock()), alive_(std::make_shared<bool>(true)) {
  restart();
}

QuibElapsedTime::~QuibElapsedTime() {
  *alive_ = false;
  // Cancelling does not reach a tick already posted to the main thread's queue. That one is
  // stopped by the alive flag, which is why the flag is cleared as well.
  if (timer_) clock_->cancelTimer(*timer_);
}

// Setting the same id again leaves the count running, so a binding that is merely re-evaluated
// does not reset it. A different id starts again from 0.
void QuibElapsedTime::setStepID(const QString& id) {
  if (id == stepID_) return;
  stepID_ = id;
  Q_EMIT stepIDChanged();
  restart();
}

// Uses the same formatting as the rules object, so the text stays empty for the first two seconds.
QString QuibElapsedTime::text() const { return QuibReplyRules().elapsedText(seconds_); }

void QuibElapsedTime::restart() {
  // The pending timer has to be cancelled first, because scheduleNext overwrites timer_ and its
  // handle would be lost.
  if (timer_) clock_->cancelTimer(*timer_);
  timer_.reset();
  // Must be set before scheduleNext, which computes the next tick from it.
  startedAt_ = clock_->now();
  seconds_ = 0;
  Q_EMIT secondsChanged();
  scheduleNext();
}

void QuibElapsedTime::tick() {
  // This timer has already fired, so its handle is dropped without cancelling.
  timer_.reset();
  // Measured from the start rather than adding 1 per tick, so late ticks do not add up to an
  // error.
  seconds_ = std::chrono::duration<double>(clock_->now() - startedAt_).count();
  Q_EMIT secondsChanged();
  scheduleNext();
}

void QuibElapsedTime::scheduleNext() {
  using std::chrono::seconds;
  const auto elapsed = clock_->now() - startedAt_;
  // The cast cuts the elapsed time to whole seconds, which keeps ticks on the start's second
  // marks. At 3.4 s elapsed the next tick is due at 4 s; after a delay until 6.2 s it is due at 7
  // s, with no catching up.
  const auto next = startedAt_ + std::chrono::duration_cast<seconds>(elapsed) + seconds(1);
  // Held weakly, so a waiting callback sees the flag expire with the object. The raw self pointer
  // may be used only after the flag has been checked.
  std::weak_ptr<bool> alive = alive_;
  QuibElapsedTime* self = this;
  // The application object serves as the receiver because it lives on the main thread and, unlike
  // this object, is not destroyed with a reply's view.
  QObject* home = QCoreApplication::instance();
  timer_ = clock_->schedule(next, [alive, self, home] {
    // The clock may call from its own thread: the tick runs on the main thread, where the
    // object is destroyed, so the flag read there is current.
    QMetaObject::invokeMethod(
        home,
        [alive, self] {
          // Both checks are needed: lock() fails once the object's flag is released, and *a is
          // false from the moment the destructor starts.
          if (auto a = alive.lock(); a && *a) self->tick();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace vorla::app::reply
