#pragma once
// The held family access as the screens see it: the shared view model's state mirrored on the
// main thread (seeded with its current value, then every delivered state assigned, one
// uiStateChanged each), and the shared view model itself, which the card's owners call. The
// card's texts and buttons by card are heldFamilyCardContent. Main thread.
//
// QML (import Vorla.Family): the owner keeps one as its own state object:
//   HeldFamilyAccessViewModel { id: heldFamily }
//   HeldFamilyCardView { state: heldFamily.uiState; onCancelRequest: heldFamily.cancelRequest() ... }

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/bridge/view_model.hpp"
#include "shared/sharedviewmodel/family/held_family_access_shared_view_model.hpp"

namespace vorla::app {

// The card's QML name: "pending", "declined" or "askAgain".
QString heldFamilyCardName(sharedviewmodel::HeldFamilyCard card);
// The state as QML reads it: {card (a card name or null), familyId, requestId, isWorking,
// errorMessage, leftFamily}, absent texts as null.
QVariantMap heldFamilyStateForQml(const sharedviewmodel::HeldFamilyAccessUiState& state);

// What a card shows: its message and its buttons, left to right, each with the handler it calls
// ("cancelRequest", "askAgain" or "leaveFamily").
struct HeldFamilyCardButton {
  QString title;
  QString handler;
  bool operator==(const HeldFamilyCardButton&) const = default;
};
struct HeldFamilyCardContent {
  QString message;
  std::vector<HeldFamilyCardButton> buttons;
};
HeldFamilyCardContent heldFamilyCardContent(sharedviewmodel::HeldFamilyCard card);

class HeldFamilyAccessViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // See heldFamilyStateForQml.
  Q_PROPERTY(QVariantMap uiState READ uiStateForQml NOTIFY uiStateChanged)

 public:
  // Over the process's shared view model (through the accessor object).
  explicit HeldFamilyAccessViewModel(QObject* parent = nullptr);
  explicit HeldFamilyAccessViewModel(std::shared_ptr<sharedviewmodel::HeldFamilyAccessSharedViewModel> shared,
                                     QObject* parent = nullptr);
  ~HeldFamilyAccessViewModel() override;

  const sharedviewmodel::HeldFamilyAccessUiState& uiState() const { return uiState_; }
  QVariantMap uiStateForQml() const { return heldFamilyStateForQml(uiState_); }
  const std::shared_ptr<sharedviewmodel::HeldFamilyAccessSharedViewModel>& shared() const { return shared_; }

  // QML's face of the shared view model's calls, one call each.
  Q_INVOKABLE void cancelRequest();
  Q_INVOKABLE void askAgain();
  Q_INVOKABLE void leaveFamily();
  Q_INVOKABLE void refresh();

 Q_SIGNALS:
  void uiStateChanged();

 private:
  std::shared_ptr<sharedviewmodel::HeldFamilyAccessSharedViewModel> shared_;
  sharedviewmodel::HeldFamilyAccessUiState uiState_;
};

// QML's face of the card rules (import Vorla.Family): HeldFamily.content("declined") is
// {message, buttons: [{title, handler}]}; an unknown name gives an empty message and no button.
class HeldFamily : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QVariantMap content(const QString& card) const;
};

}  // namespace vorla::app
