/*
 * Borrows the target's maximumLineCount and elide and gives them back: every setter that changes
 * something ends in apply(), which either saves and overrides both or calls release().
 */
#include "app/components/mac_unbroken_value.hpp"

namespace vorla::app {

namespace {
// Text.ElideMiddle.
constexpr int kElideMiddle = 2;
}  // namespace

void MacUnbrokenValue::setIsOneWord(bool isOneWord) {
  if (isOneWord_ == isOneWord) return;
  isOneWord_ = isOneWord;
  apply();
}

void MacUnbrokenValue::setTarget(QQuickItem* target) {
  if (target_ == target) return;
  // Must come before target_ changes, since the saved values belong to the old item.
  release();
  target_ = target;
  apply();
}

void MacUnbrokenValue::setTargetHasOwnLimit(bool hasOwnLimit) {
  if (targetHasOwnLimit_ == hasOwnLimit) return;
  targetHasOwnLimit_ = hasOwnLimit;
  apply();
}

void MacUnbrokenValue::release() {
  if (applied_ && target_) {
    target_->setProperty("maximumLineCount", savedLineCount_);
    target_->setProperty("elide", savedElide_);
  }
  applied_ = false;
}

void MacUnbrokenValue::apply() {
  const bool wanted = isOneWord_ && !targetHasOwnLimit_ && target_;
  // applied_ keeps a repeated call from saving the override as if it were the original.
  if (wanted && !applied_) {
    savedLineCount_ = target_->property("maximumLineCount");
    savedElide_ = target_->property("elide");
    target_->setProperty("maximumLineCount", 1);
    target_->setProperty("elide", kElideMiddle);
    applied_ = true;
  } else if (!wanted) {
    release();
  }
  Q_EMIT changed();
}

}  // namespace vorla::app
