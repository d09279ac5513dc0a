#pragma once
// The reply content views' side in C++ (import Vorla.Reply): `QuibReplyRules` turns a reply's
// blocks into its segments and receipts as plain maps and answers how an action, a source stack
// or a connector badge is drawn; `QuibElapsedTime` counts the seconds of the live step on a
// timer clock that tests replace. Main thread.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/mascot/chat_quib_activity.hpp"
#include "app/reply/rules/quib_tool_receipt.hpp"
#include "shared/model/content_block.hpp"

class QQmlEngine;
class QJSEngine;

namespace platform {
class TimerClock;
}

namespace vorla::app::reply {

// A reply's blocks as the views take them: a list of maps, each with "kind" ("text",
// "thinking", "tool", "processing") and the block's fields ("text", "isStreaming",
// "durationMs"; "toolUseId", "toolName", "summary", "result", "status" ("inProgress",
// "completed", "failed"), "sources" [{title, url}], "connectors" [{id, name, iconName,
// logoUrl, tools [{id, name}]}], "location" {address}).
QVariantList blocksValue(const std::vector<model::ContentBlock>& blocks);
std::vector<model::ContentBlock> blocksFrom(const QVariant& value);
// A receipt map of `segments` back as the receipt.
QuibToolReceipt receiptFrom(const QVariant& value);
// The environment's activity map (see activityValue) back as an activity; none when absent.
std::optional<ChatQuibActivity> activityFrom(const QVariant& value);

// The clock of the live row's elapsed time; null goes back to the system's.
void setReplyTimerClockForProcess(std::shared_ptr<platform::TimerClock> clock);

class QuibReplyRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool richToolCards READ richToolCards CONSTANT)

 public:
  using QObject::QObject;
  static QuibReplyRules* create(QQmlEngine*, QJSEngine*) { return new QuibReplyRules(); }

  // Whether the interface draws a tool's result as a rich card.
  static bool richToolCards();

  // Each segment: "id", "receipts" (maps of the receipt's fields and "contentKey",
  // "hasDetails", "iconName", "uniqueSources"), "content" ("text", "rich" or ""), "text",
  // "isStreaming", "presentationType" and "presentation" (presentationValue).
  Q_INVOKABLE QVariantList segments(const QVariant& blocks, const QString& messageID, const QVariant& activity) const;
  // The action by its raw value ("search"): label, icon image, caption.
  Q_INVOKABLE QString actionLabel(const QString& action) const;
  Q_INVOKABLE QString actionIcon(const QString& action) const;
  Q_INVOKABLE QString actionCaption(const QString& action) const;
  Q_INVOKABLE QColor actionTint(const QString& action, int scheme) const;
  // Nothing below 2 seconds, else the whole seconds and "s".
  Q_INVOKABLE QString elapsedText(double seconds) const;
  // The sources with one per host (maps with "title" and "url").
  Q_INVOKABLE QVariantList uniqueSources(const QVariantList& sources) const;
  Q_INVOKABLE QString connectorIconImage(const QString& iconName) const;
  // The host a source's icon is asked for, lower-cased; "" when none is.
  Q_INVOKABLE QString faviconHost(const QString& url) const;
  // The letter drawn while a source has no icon ("•" without a host).
  Q_INVOKABLE QString placeholderLetter(const QString& url) const;

  // Galleries only (they reach no site-icon service): the icon of a base64 text kept for `host`
  // as if it had been loaded; false when the text makes no acceptable icon.
  Q_INVOKABLE bool keepSourceFavicon(const QString& host, const QString& base64) const;

  // The details sheet of a receipt map: its title, summary (null: none) and whether it shows
  // its header.
  Q_INVOKABLE QString detailsTitle(const QVariant& receipt) const;
  Q_INVOKABLE QVariant detailsSummary(const QVariant& receipt) const;
  Q_INVOKABLE bool showsDetailsHeader(const QVariant& receipt) const;
  // The listed web sources: maps with "url", "primary", "secondary" (null without a host) and
  // "accessibilityLabel".
  Q_INVOKABLE QVariantList webSources(const QVariantList& sources) const;
  Q_INVOKABLE int shownSourceRows(int count, bool showsAll) const;
  // "Show %lld more" with the count (localized).
  Q_INVOKABLE QString showMoreText(int hidden) const;
  // "Output of %@" with the step's title (localized).
  Q_INVOKABLE QString outputAccessibilityLabel(const QString& title) const;
  Q_INVOKABLE QString prettyToolOutput(const QString& text) const;
  // Opens a listed source's address in the browser through the open-URL action `item` sees.
  Q_INVOKABLE bool openSource(QObject* item, const QString& url) const;
  // The measured height (null before the first measurement) capped at 620; null stays null.
  Q_INVOKABLE QVariant fittedSheetHeight(const QVariant& measured) const;
};

// The seconds since the step named `stepID` began: restarts whenever `stepID` changes and
// ticks once a second. `text` is what the live row shows.
class QuibElapsedTime : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString stepID READ stepID WRITE setStepID NOTIFY stepIDChanged)
  Q_PROPERTY(double seconds READ seconds NOTIFY secondsChanged)
  Q_PROPERTY(QString text READ text NOTIFY secondsChanged)

 public:
  explicit QuibElapsedTime(QObject* parent = nullptr);
  ~QuibElapsedTime() override;

  const QString& stepID() const { return stepID_; }
  void setStepID(const QString& id);
  double seconds() const { return seconds_; }
  QString text() const;

 Q_SIGNALS:
  void stepIDChanged();
  void secondsChanged();

 private:
  void restart();
  void tick();
  void scheduleNext();

  std::shared_ptr<platform::TimerClock> clock_;
  std::shared_ptr<bool> alive_;
  std::optional<std::uint64_t> timer_;
  std::chrono::nanoseconds startedAt_{0};
  QString stepID_;
  double seconds_ = 0;
};

}  // namespace vorla::app::reply
