#include "app/family/held_family_access_view_model.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QVariantList>

#include <utility>

#include "app/family/family_qml_values.hpp"
#include "shared/di/inject.hpp"

namespace vorla::app {

using sharedviewmodel::HeldFamilyAccessSharedViewModel;
using sharedviewmodel::HeldFamilyAccessUiState;
using sharedviewmodel::HeldFamilyCard;

namespace {

QString trHeldCard(const char* text) { return QCoreApplication::translate("HeldFamilyCardView", text); }

constexpr HeldFamilyCard kCards[] = {HeldFamilyCard::PENDING, HeldFamilyCard::DECLINED, HeldFamilyCard::ASK_AGAIN};

}  // namespace

QString heldFamilyCardName(HeldFamilyCard card) {
  switch (card) {
    case HeldFamilyCard::PENDING:
      return QStringLiteral("pending");
    case HeldFamilyCard::DECLINED:
      return QStringLiteral("declined");
    case HeldFamilyCard::ASK_AGAIN:
      break;
  }
  return QStringLiteral("askAgain");
}

QVariantMap heldFamilyStateForQml(const HeldFamilyAccessUiState& state) {
  return {{"card", state.card ? QVariant(heldFamilyCardName(*state.card)) : QVariant()},
          {"familyId", optionalText(state.familyId)},
          {"requestId", optionalText(state.requestId)},
          {"isWorking", state.isWorking},
          {"errorMessage", optionalText(state.errorMessage)},
          {"leftFamily", state.leftFamily}};
}

HeldFamilyCardContent heldFamilyCardContent(HeldFamilyCard card) {
  const HeldFamilyCardButton askAgain{trHeldCard("Ask again"), QStringLiteral("askAgain")};
  switch (card) {
    case HeldFamilyCard::PENDING:
      return {trHeldCard("Shared chats are locked on this device until someone in your family approves it."),
              {{trHeldCard("Cancel request"), QStringLiteral("cancelRequest")}}};
    case HeldFamilyCard::DECLINED:
      return {trHeldCard("A family member declined. Shared chats stay locked. You can ask again or leave the family."),
              {askAgain, {trHeldCard("Leave family"), QStringLiteral("leaveFamily")}}};
    case HeldFamilyCard::ASK_AGAIN:
      break;
  }
  return {trHeldCard("The request expired."), {askAgain}};
}

HeldFamilyAccessViewModel::HeldFamilyAccessViewModel(QObject* parent)
    : HeldFamilyAccessViewModel(di::Inject().heldFamilyAccessSharedViewModel(), parent) {}

HeldFamilyAccessViewModel::HeldFamilyAccessViewModel(std::shared_ptr<HeldFamilyAccessSharedViewModel> shared,
                                                     QObject* parent)
    : ViewModel(parent), shared_(std::move(shared)) {
  const auto states = shared_->uiState();
  uiState_ = states.value();
  // Held weakly: a delivery after the view model went assigns nothing.
  follow<HeldFamilyAccessUiState>(states, [self = QPointer<HeldFamilyAccessViewModel>(this)](const auto& state) {
    if (!self) return;
    self->uiState_ = state;
    Q_EMIT self->uiStateChanged();
  });
}

HeldFamilyAccessViewModel::~HeldFamilyAccessViewModel() { end(); }

void HeldFamilyAccessViewModel::cancelRequest() {
  fromQml([&] { shared_->cancelRequest(); });
}

void HeldFamilyAccessViewModel::askAgain() {
  fromQml([&] { shared_->askAgain(); });
}

void HeldFamilyAccessViewModel::leaveFamily() {
  fromQml([&] { shared_->leaveFamily(); });
}

void HeldFamilyAccessViewModel::refresh() {
  fromQml([&] { shared_->refresh(); });
}

QVariantMap HeldFamily::content(const QString& card) const {
  for (const auto value : kCards) {
    if (heldFamilyCardName(value) != card) continue;
    const auto content = heldFamilyCardContent(value);
    QVariantList buttons;
    for (const auto& button : content.buttons) buttons.push_back(QVariantMap{{"title", button.title}, {"handler", button.handler}});
    return {{"message", content.message}, {"buttons", buttons}};
  }
  return {{"message", QString()}, {"buttons", QVariantList()}};
}

}  // namespace vorla::app
