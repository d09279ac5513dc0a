#include "app/settings/push_permission_view_model.hpp"

#include <QPointer>

namespace vorla::app {

PushPermissionViewModel::PushPermissionViewModel(QObject* parent) : QObject(parent) {}

PushPermissionViewModel::~PushPermissionViewModel() = default;

void PushPermissionViewModel::setPresented(bool value) {
  if (presented_ == value) return;
  presented_ = value;
  Q_EMIT presentedChanged();
}

FlowPresentationBinding PushPermissionViewModel::presentationBinding(bool covered) {
  isCovered_ = covered;
  const QPointer<PushPermissionViewModel> self(this);
  return {[self, covered] { return self && !covered && self->presented(); },
          [self](bool value) {
            if (value || !self || self->isCovered_ || !self->presented()) return;
            self->setPresented(false);
            self->skipNotifications();
          }};
}

}  // namespace vorla::app
