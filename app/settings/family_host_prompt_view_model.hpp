#pragma once
// What the composer shows about the family's host: the host repository's state mirrored into
// four properties on the main thread. The composer owns one while it is shown, draws its host
// card from the properties and asks the repository (`hosts`) to fix or refresh; the view model
// decides nothing itself.

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "app/bridge/view_model.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/host/runner_settings_phase.hpp"

namespace vorla::app {

class FamilyHostPromptViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made in C++ by the composer that shows it")
  // The name of the host's phase the composer presents ("FAMILY_REQUIRED", "FAMILY_HELD",
  // "FAMILY_WAITING", "CONNECT_HOST", "REPLACE_HOST", "PERSONAL_ACCESS"); null when the host
  // needs nothing from the composer.
  Q_PROPERTY(QVariant phase READ phaseName NOTIFY phaseChanged)
  Q_PROPERTY(bool isFixing READ isFixing NOTIFY isFixingChanged)
  Q_PROPERTY(bool fixFailed READ fixFailed NOTIFY fixFailedChanged)
  Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)

 public:
  // Over the process's family host repository (through the accessor object). The repository's
  // current state is applied before this returns, so the first drawing already shows it.
  explicit FamilyHostPromptViewModel(QObject* parent = nullptr);
  ~FamilyHostPromptViewModel() override;

  const std::optional<family::RunnerSettingsPhase>& phase() const { return phase_; }
  QVariant phaseName() const;
  bool isFixing() const { return isFixing_; }
  bool fixFailed() const { return fixFailed_; }
  bool isRefreshing() const { return isRefreshing_; }
  const std::shared_ptr<family::IFamilyHostRepo>& hosts() const { return hosts_; }

  // The card's repair button.
  Q_INVOKABLE void fix();
  // Without force when the composer is shown and when the application becomes active again;
  // forced from the card.
  Q_INVOKABLE void refreshInBackground(bool force);

 Q_SIGNALS:
  void phaseChanged();
  void isFixingChanged();
  void fixFailedChanged();
  void isRefreshingChanged();

 private:
  // Assigns every property, in the order isFixing, fixFailed, isRefreshing, phase; each
  // announces a change of its value.
  void apply(const family::FamilyHostState& state);

  std::optional<family::RunnerSettingsPhase> phase_;
  bool isFixing_ = false;
  bool fixFailed_ = false;
  bool isRefreshing_ = false;
  std::shared_ptr<family::IFamilyHostRepo> hosts_;
};

}  // namespace vorla::app
