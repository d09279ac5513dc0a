#pragma once
// Whether the web engine can start in this process, decided before it does: the engine ends the
// whole program when it cannot start (as the root user without its sandbox switched off it
// prints "Running as root without --no-sandbox is not supported" and exits), so a page whose
// engine would not start makes none and shows why in its place; the rest of the program goes on.
//
// QML (import Vorla.WebView), inside WebPageView: WebEngineStart.problem, the reason as text,
// empty when the engine can start.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

namespace vorla::app {

// What the engine's start depends on.
struct WebEngineStartInputs {
  // The effective user is the root user.
  bool isRoot = false;
  // QTWEBENGINE_DISABLE_SANDBOX is set (to any value: the engine reads only that it is).
  bool sandboxDisabled = false;
  // QTWEBENGINE_CHROMIUM_FLAGS, when set: the engine's switches, read instead of the program's.
  std::optional<std::string> chromiumFlags;
  // The program's arguments; the engine reads those after "--webEngineArgs" as its switches when
  // QTWEBENGINE_CHROMIUM_FLAGS is not set.
  std::vector<std::string> arguments;

  static WebEngineStartInputs ofThisProcess();
};

// The words shown, and logged, when the engine cannot start as the root user.
std::string webEngineRootProblem();

// Why the engine cannot start with these inputs; none when it can: as the root user, its
// sandbox must be switched off (QTWEBENGINE_DISABLE_SANDBOX, or the engine's own --no-sandbox).
std::optional<std::string> webEngineStartProblem(const WebEngineStartInputs& inputs);

// For tests: the inputs read in place of this process's, until given none again.
void useWebEngineStartInputsForProcess(std::optional<WebEngineStartInputs> inputs);

// Before the engine starts (its first page's profile): its pages are read to assistive
// technologies. On Linux the engine leaves a page out of the accessible tree (a nameless, empty
// "document" is all a screen reader finds) unless QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY is set as
// it starts; it builds a page's tree only while an assistive technology listens. Sets it unless
// the environment says otherwise already.
void readWebPagesToAssistiveTechnologies();

class WebEngineStart : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // Why no page can start its engine here (logged once per process), empty when one can.
  Q_PROPERTY(QString problem READ problem CONSTANT)

 public:
  explicit WebEngineStart(QObject* parent = nullptr);
  QString problem() const { return problem_; }

 private:
  QString problem_;
};

}  // namespace vorla::app
