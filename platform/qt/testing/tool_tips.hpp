#pragma once
// What a window's tooltips do, as a test sees it: the one shown now, and a watch of each
// tooltip's delay running out and of each time one shows.

#include <QList>
#include <QObject>
#include <QQuickWindow>

namespace platform::uitest {

// The tooltip `window` shows now (its item in the overlay over the window's content, visible),
// null when none.
QObject* shownToolTip(QQuickWindow* window);

// Sees each tooltip's timer (its delay running out, or its shown time) before the application's
// rules do: installed on the application after them, it comes first. From a tooltip's first
// timer on, counts each time that tooltip shows.
class ToolTipWatch : public QObject {
 public:
  ToolTipWatch();
  ~ToolTipWatch() override;
  ToolTipWatch(const ToolTipWatch&) = delete;
  ToolTipWatch& operator=(const ToolTipWatch&) = delete;

  int timers() const { return timers_; }
  int shown() const { return shown_; }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int timers_ = 0;
  int shown_ = 0;
  QList<QObject*> seen_;
};

}  // namespace platform::uitest
