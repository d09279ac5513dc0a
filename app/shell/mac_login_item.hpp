#pragma once
// Opening at login: the application's entry in the desktop's autostart folder
// ($XDG_CONFIG_HOME/autostart/ai.vorlaapp.vorla.desktop), written atomically, starting this
// executable by its quoted absolute path. `MacLoginItem` is the settings section's model over
// it: `isOn` follows the entry's status, and a change that did not take effect leaves a problem
// for the section's alert. Main thread only.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QQmlEngine;
class QJSEngine;

namespace vorla::app {

enum class MacLoginItemStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

class MacLoginItemService {
 public:
  virtual ~MacLoginItemService() = default;
  virtual MacLoginItemStatus status() const = 0;
  // 0 on success, else the failure's error number.
  virtual long registerItem() = 0;
  virtual long unregisterItem() = 0;
};

// The autostart entry: this executable's entry is enabled; no entry (or another program's) is
// not registered; an entry the desktop switched off (Hidden=true,
// X-GNOME-Autostart-enabled=false) requires the user's approval in the desktop's settings and
// is left as it is by registering; an entry that cannot be read is not found.
class XdgAutostartLoginItem final : public MacLoginItemService {
 public:
  XdgAutostartLoginItem(std::filesystem::path entryFile, std::filesystem::path executable);

  // $XDG_CONFIG_HOME/autostart/ai.vorlaapp.vorla.desktop (~/.config when unset).
  static std::filesystem::path defaultEntryFile();
  // The entry's text for `executable`.
  static std::string entryText(const std::filesystem::path& executable);
  // `argument` as one argument of an Exec line: quoted, with the quoted form's escapes, then
  // the desktop file's own escapes.
  static std::string execArgument(const std::string& argument);

  MacLoginItemStatus status() const override;
  long registerItem() override;
  long unregisterItem() override;

 private:
  std::filesystem::path entryFile_;
  std::filesystem::path executable_;
};

class MacLoginItem : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool isOn READ isOn NOTIFY isOnChanged)
  Q_PROPERTY(bool hasProblem READ hasProblem NOTIFY problemChanged)
  Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)

 public:
  explicit MacLoginItem(std::unique_ptr<MacLoginItemService> service, QObject* parent = nullptr);

  // The process's model over this executable's autostart entry; made on first use, never
  // released.
  static MacLoginItem& shared();
  static MacLoginItem* create(QQmlEngine*, QJSEngine*);

  bool isOn() const { return isOn_; }
  const std::optional<QString>& problem() const { return problem_; }
  bool hasProblem() const { return problem_.has_value(); }
  QString problemText() const { return problem_.value_or(QString()); }

  // Asks for the change; a failure is logged with its error number. `isOn` then follows the
  // status, and a state other than `wanted` sets the problem.
  Q_INVOKABLE void setOn(bool wanted);
  // `isOn` from the current status (the section's appearing, the application's return).
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void clearProblem();

 Q_SIGNALS:
  void isOnChanged();
  void problemChanged();

 private:
  void setIsOn(bool on);

  std::unique_ptr<MacLoginItemService> service_;
  bool isOn_ = false;
  std::optional<QString> problem_;
};

}  // namespace vorla::app
