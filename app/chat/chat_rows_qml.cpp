/*
 * Answers what a chat row asks from QML. Arguments arrive as QVariants, maps or QStrings, are
 * turned into model types or std::string, go through plain functions that hold the rules, and come
 * back as values QML can read. An absent answer is a null or invalid QVariant, or an empty text or
 * list. Apart from the process-wide toast target used when copying, nothing changeable is kept
 * here between calls.
 */
#include "app/chat/chat_rows_qml.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QVariantList>
#include <QVariantMap>

#include <boost/describe.hpp>
#include <boost/mp11.hpp>

#include <atomic>

#include "app/chat/chat_row_rules.hpp"
#include "app/chat/qml_text.hpp"
#include "app/designkit/design_colors.hpp"
#include "app/markdown/quick/reply_text_menu.hpp"
#include "app/markdown/source_link_labels.hpp"
#include "platform/qt/color_scheme.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"
#include "shared/model/presentation/toasts.hpp"

namespace vorla::app::chat {

namespace {

// Not owned: whoever sets a manager keeps it alive until another one, or null, is set. Null stands
// for the shared manager.
std::atomic<model::ToastManager*> copyToasts{nullptr};

// A missing key and an explicit null both count as no reason. The id is a named local because the
// string_view only points into it.
std::optional<model::GenerationFinishReason> reasonOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  const std::string id = value.toString().toStdString();
  return model::generationFinishReasonFromId(std::string_view(id));
}

// toInt() gives 0 for a missing or non-numeric entry, so a value that is not a map becomes 0 used
// of 0.
vorla::chat::ContextUsage usageOf(const QVariant& value) {
  const QVariantMap map = value.toMap();
  vorla::chat::ContextUsage usage;
  usage.usedTokens = map.value("usedTokens").toInt();
  usage.maxTokens = map.value("maxTokens").toInt();
  return usage;
}

}  // namespace

void setCopyToastsForProcess(model::ToastManager* toasts) { copyToasts = toasts; }

void copyMessageText(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(qs(text));
  // Loaded once, so the null test and the call below work on the same pointer even if another is
  // set in between.
  model::ToastManager* toasts = copyToasts.load();
  (toasts != nullptr ? *toasts : model::ToastManager::shared()).showToast("Copied", "check_circle");
}

ChatRowRules::ChatRowRules(QObject* parent) : QObject(parent) { (void)replyMenuActionsKey(); }

QVariant ChatRowRules::recovery(const QVariant& message) const {
  const QVariantMap map = message.toMap();
  const QVariant metadata = map.value("generationMetadata");
  std::optional<model::GenerationFinishReason> reason;
  // Metadata without a finishReason therefore ends in no recovery, even when replyFinishReason is
  // set; the two are not merged.
  if (metadata.isValid() && !metadata.isNull()) {
    reason = reasonOf(metadata.toMap().value("finishReason"));
  } else {
    reason = reasonOf(map.value("replyFinishReason"));
  }
  if (!reason) return {};
  const auto kind = model::recoveryKindFor(*reason);
  if (!kind) return {};
  const char* name = "";
  // Visits the described enumerators to find the name of this kind. QML hands the same name back
  // to recoveryText, so renaming an enumerator changes what QML sees.
  boost::mp11::mp_for_each<boost::describe::describe_enumerators<model::ReplyRecoveryKind>>([&](auto entry) {
    if (entry.value == *kind) name = entry.name;
  });
  return QVariantMap{{"kind", QString::fromLatin1(name)},
                     {"text", qs(replyRecoveryText(*kind))},
                     {"offersRetry", offersRetry(*kind)},
                     {"isFailure", model::isFailure(*kind)}};
}

// The reverse lookup, from name to enumerator to sentence. The match is case-sensitive, and an
// unknown name leaves the text empty.
QString ChatRowRules::recoveryText(const QString& kind) const {
  QString text;
  boost::mp11::mp_for_each<boost::describe::describe_enumerators<model::ReplyRecoveryKind>>([&](auto entry) {
    if (kind == QLatin1String(entry.name)) text = qs(replyRecoveryText(entry.value));
  });
  return text;
}

QColor ChatRowRules::ringColor(double fraction, bool subdued, int scheme) const {
  const std::string_view name = contextRingColor(fraction, subdued);
  // Amber is a fixed colour, the same in every scheme. Other names go to the colour table, where
  // `scheme` has to be the number of a platform::ColorScheme value.
  if (name == kAmberRing) return QColor(245, 166, 35);
  return DesignColors::asset(name).in(static_cast<platform::ColorScheme>(scheme));
}

// The chat:: qualifier matters: without it the name finds this member, which would call itself
// without end.
int ChatRowRules::roundedPercentage(double fraction) const { return chat::roundedPercentage(fraction); }

double ChatRowRules::usageFraction(const QVariant& usage) const {
  return static_cast<double>(usageOf(usage).fraction());
}

QVariant ChatRowRules::percentLabel(const QVariant& usage) const {
  return optionalText(contextPercentLabel(usageOf(usage)));
}

QString ChatRowRules::tokenLabel(int count) const { return qs(vorla::chat::tokenCountLabel(count)); }

QVariantMap ChatRowRules::statsSummary(const QString& line) const {
  const InferenceStatsSummary summary = parseInferenceStats(line.toStdString());
  QVariantList rows;
  // A row without a name stays in the list with a null name, so the parsed order and count are
  // kept.
  for (const auto& row : summary.rows) rows.append(QVariantMap{{"name", optionalText(row.name)}, {"value", qs(row.value)}});
  return {{"source", optionalText(summary.source)}, {"rows", rows}};
}

QVariant ChatRowRules::statsHeadline(const QString& line) const {
  return optionalText(inferenceStatsHeadline(parseInferenceStats(line.toStdString())));
}

QString ChatRowRules::upperCased(const QString& text) const { return qs(chat::upperCased(text.toStdString())); }

double ChatRowRules::glyphSize(double scale) const { return actionGlyphSize(scale); }
double ChatRowRules::glyphInset(double scale) const { return actionGlyphInset(scale); }

QString ChatRowRules::shortenedLinkLabels(const QString& text) const {
  return qs(app::shortenedLinkLabels(text.toStdString()));
}

QString ChatRowRules::replyControlsDescription(const QString& markdown) const {
  const std::string gist = replyGist(markdown.toStdString());
  // Without this check a reply with no words would be described by the bare prefix.
  if (gist.empty()) return {};
  // The gist is filled in after the lookup, so a translation can place it anywhere in its
  // sentence.
  return platform::fillPlaceholders(platform::localized("Reply: %@", QStringLiteral("Reply: %@")), {qs(gist)});
}

void ChatRowRules::copyMessageText(const QString& text) const { chat::copyMessageText(text.toStdString()); }

QVariantList ChatRowRules::replyMenuItems(bool hasActions, bool rateUp, bool rateDown, bool report) const {
  QVariantList items;
  if (!hasActions) return items;
  // Read by replyMenuItemIndex, so the order here has to follow those indexes. An index of 5 or
  // more takes the first icon instead of reading past the end.
  static const char* const icons[] = {"ic_copy", "ic_share", "ic_thumbs_up", "ic_thumbs_down", "ic_flag"};
  const auto menu = ReplyTextMenu::contextMenu(rateUp, rateDown, report);
  for (const auto& item : menu) {
    const int index = replyMenuItemIndex(item.identifier);
    // The separator goes in when two items are listed and the next has index 2 or higher. With
    // only `report` on, copy and share make the size 2 and the flag, index 4, brings the
    // separator. The size is then 3, so no second one follows.
    if (index == 2 && items.size() == 2) items.append(QVariantMap{{"separator", true}});
    if (index > 2 && items.size() == 2) items.append(QVariantMap{{"separator", true}});
    items.append(QVariantMap{{"id", qs(item.identifier)},
                             {"title", item.title},
                             {"icon", QString::fromLatin1(icons[index < 5 ? index : 0])},
                             {"separator", false}});
  }
  return items;
}

QString ChatRowRules::text(const QString& key) const {
  const QByteArray bytes = key.toUtf8();
  return platform::localized(bytes.constData(), key);
}

}  // namespace vorla::app::chat
