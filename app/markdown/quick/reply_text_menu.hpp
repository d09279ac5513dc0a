#pragma once
// The reply's own menu on the rendered text of a chat reply: copy, share, rate and report. The
// chat screen decides which actions a reply has and hands them down the view tree as the
// environment value "replyMenuActions"; the Markdown view turns them into its text context menu
// and runs the chosen one. Main thread only.
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "app/markdown/quick/markdown_render_config.hpp"
#include "platform/qt/quick/environment_values.hpp"

namespace vorla::app {

using ReplyMenuAction = std::function<void()>;

struct ReplyMenuActions {
  ReplyMenuAction copy;
  ReplyMenuAction share;
  ReplyMenuAction rateUp;    // empty: none
  ReplyMenuAction rateDown;  // empty: none
  ReplyMenuAction report;    // empty: none
};

inline constexpr std::array<std::string_view, 5> kReplyMenuIdentifiers{
    "vorla.reply.copy", "vorla.reply.share", "vorla.reply.helpful", "vorla.reply.notHelpful", "vorla.reply.report"};

// The position of `identifier` among the five (0 to 4), 5 for anything else.
int replyMenuItemIndex(std::string_view identifier);

class ReplyTextMenu {
 public:
  // The items, in order, their titles looked up now: "Copy Message", "Share…", then "Helpful",
  // "Not Helpful" and "Report…" as the actions are present.
  static std::vector<MarkdownMenuItem> contextMenu(bool rateUp, bool rateDown, bool report);

  void setActions(std::optional<ReplyMenuActions> actions) { actions_ = std::move(actions); }
  const std::optional<ReplyMenuActions>& actions() const { return actions_; }

  // Runs the chosen item's action (the menu calls it on the main thread): nothing without actions, for an absent
  // optional action or for an identifier outside the five.
  void menuItemChosen(std::string_view identifier);

 private:
  std::optional<ReplyMenuActions> actions_;
};

// The environment key "replyMenuActions" (default none), registered on first use.
const platform::NamedEnvironmentKey& replyMenuActionsKey();

// A reply's actions as an environment value. Made in C++ over ReplyMenuActions, or in QML with a
// function per action:
//   ReplyMenuActions { id: actions; copy: () => row.copy(); share: () => row.share() }
//   Item { Environment.named.replyMenuActions: actions }
class ReplyMenuActionsObject : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ReplyMenuActions)
  Q_PROPERTY(QJSValue copy READ copy WRITE setCopy NOTIFY changed)
  Q_PROPERTY(QJSValue share READ share WRITE setShare NOTIFY changed)
  Q_PROPERTY(QJSValue rateUp READ rateUp WRITE setRateUp NOTIFY changed)
  Q_PROPERTY(QJSValue rateDown READ rateDown WRITE setRateDown NOTIFY changed)
  Q_PROPERTY(QJSValue report READ report WRITE setReport NOTIFY changed)

 public:
  explicit ReplyMenuActionsObject(QObject* parent = nullptr);
  ReplyMenuActionsObject(ReplyMenuActions actions, QObject* parent);

  // The actions: the C++ ones given, else the QML functions set.
  ReplyMenuActions actions() const;

  QJSValue copy() const { return copy_; }
  QJSValue share() const { return share_; }
  QJSValue rateUp() const { return rateUp_; }
  QJSValue rateDown() const { return rateDown_; }
  QJSValue report() const { return report_; }
  void setCopy(const QJSValue& value) { set(copy_, value); }
  void setShare(const QJSValue& value) { set(share_, value); }
  void setRateUp(const QJSValue& value) { set(rateUp_, value); }
  void setRateDown(const QJSValue& value) { set(rateDown_, value); }
  void setReport(const QJSValue& value) { set(report_, value); }

 Q_SIGNALS:
  void changed();

 private:
  void set(QJSValue& slot, const QJSValue& value);

  std::optional<ReplyMenuActions> native_;
  QJSValue copy_;
  QJSValue share_;
  QJSValue rateUp_;
  QJSValue rateDown_;
  QJSValue report_;
};

// The actions an environment value holds (a ReplyMenuActionsObject), or none.
std::optional<ReplyMenuActions> replyMenuActionsOf(const QVariant& value);

}  // namespace vorla::app
