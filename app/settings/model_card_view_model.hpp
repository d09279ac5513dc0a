#pragma once
// What each on-device model card owns: the models shared view model's state mirrored on the main
// thread (read at construction, so the first drawing shows it, then every delivered state, one
// uiStateChanged each) and the shared view model itself, on which the card's clicks land. The
// rows of the visible variants reach QML through one keyed model (by id, updated in place), each
// with the card's rules for it (model_card_rules) as extra roles. Main thread.
//
// QML (import Vorla.Settings): box ("unsupportedBuild", "unsuitableDevice" or "list"), rows,
// storageShortfall (null or neededLabel, freeLabel and message), confirmingDelete, hasError,
// allowsUninstall (the card's, set once); select(id) answers whether the card's onModelActivated
// runs; progress(id), install(id), requestUninstall(id), cancelUninstall(), confirmUninstall(),
// discardDownload(id) are one call each; heldRow(id) copies a row for an alert.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "app/bridge/view_model.hpp"
#include "platform/qt/id_list_model.hpp"
#include "shared/sharedviewmodel/models/models_ui_state.hpp"

namespace vorla::sharedviewmodel {
class ModelsSharedViewModel;
}

namespace vorla::app {

class ModelCardViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString box READ box NOTIFY uiStateChanged)
  Q_PROPERTY(QObject* rows READ rows CONSTANT)
  Q_PROPERTY(QVariant storageShortfall READ storageShortfallForQml NOTIFY uiStateChanged)
  Q_PROPERTY(bool confirmingDelete READ confirmingDelete NOTIFY uiStateChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY uiStateChanged)
  Q_PROPERTY(bool allowsUninstall READ allowsUninstall WRITE setAllowsUninstall NOTIFY allowsUninstallChanged)
  Q_PROPERTY(QString activeMarkLabel READ activeMarkLabel CONSTANT)

 public:
  using Rows = platform::IdListModel<sharedviewmodel::ModelVariantRow>;

  // Over the process's shared view model (through the accessor object).
  explicit ModelCardViewModel(QObject* parent = nullptr);
  explicit ModelCardViewModel(std::shared_ptr<sharedviewmodel::ModelsSharedViewModel> sharedViewModel,
                              QObject* parent = nullptr);
  ~ModelCardViewModel() override;

  const sharedviewmodel::ModelsUiState& uiState() const { return uiState_; }
  const std::shared_ptr<sharedviewmodel::ModelsSharedViewModel>& sharedViewModel() const { return shared_; }
  // What each delivery does: the state assigned, its rows applied, uiStateChanged.
  void assign(sharedviewmodel::ModelsUiState state);

  QString box() const;
  Rows* rows() const { return rows_.get(); }
  QVariant storageShortfallForQml() const;
  bool confirmingDelete() const { return uiState_.confirmingDelete(); }
  bool hasError() const { return uiState_.errorMessage.has_value(); }
  bool allowsUninstall() const { return allowsUninstall_; }
  void setAllowsUninstall(bool allows);
  QString activeMarkLabel() const;

  Q_INVOKABLE bool select(const QString& id);
  Q_INVOKABLE void progress(const QString& id);
  Q_INVOKABLE void install(const QString& id);
  Q_INVOKABLE void requestUninstall(const QString& id);
  Q_INVOKABLE void cancelUninstall();
  Q_INVOKABLE void confirmUninstall();
  Q_INVOKABLE void discardDownload(const QString& id);
  // The row as it is now: id, displayName, detailsTitle and detailsMessage (null: no such row).
  Q_INVOKABLE QVariant heldRow(const QString& id) const;
  Q_INVOKABLE QString detailsFallbackTitle() const;
  Q_INVOKABLE QString downloadLabel(const QString& displayName, bool stateHasError) const;

 Q_SIGNALS:
  void uiStateChanged();
  void allowsUninstallChanged();

 private:
  std::optional<sharedviewmodel::ModelVariantRow> visibleRow(const QString& id) const;
  std::vector<Rows::DerivedRole> derivedRoles();

  std::shared_ptr<sharedviewmodel::ModelsSharedViewModel> shared_;
  sharedviewmodel::ModelsUiState uiState_;
  bool allowsUninstall_ = true;
  std::unique_ptr<Rows> rows_;
};

}  // namespace vorla::app
