#include "app/settings/join_invitation_view_model.hpp"

#include <QPointer>

namespace vorla::app {

JoinInvitationViewModel::JoinInvitationViewModel(QObject* parent) : QObject(parent) {}

JoinInvitationViewModel::~JoinInvitationViewModel() = default;

FlowPresentationBinding JoinInvitationViewModel::presentationBinding(bool covered) {
  isCovered_ = covered;
  const QPointer<JoinInvitationViewModel> self(this);
  return {[self, covered] { return self && !covered && self->presentsFlow(); },
          [self](bool value) {
            if (value || !self || self->isCovered_ || !self->presentsFlow()) return;
            self->close();
          }};
}

}  // namespace vorla::app
