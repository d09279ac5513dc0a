/*
 * Follows one chat and offers its secure chain and active model to a sheet. Each uiStateChanged
 * runs read(), which copies the chain into chain_ and emits stateChanged; the model getters
 * compute their values from the chat when asked.
 */
#include "mac_privacy_details.hpp"

#include <QUrl>

#include "app/composer/chat_input_bar.hpp"

namespace vorla::app {

MacPrivacyDetails::MacPrivacyDetails(QObject* parent) : QObject(parent) {}

void MacPrivacyDetails::setChat(chat::ChatViewModel* chat) {
  if (chat_ == chat) return;
  if (chat_) disconnect(chat_, nullptr, this, nullptr);
  chat_ = chat;
  if (chat_) connect(chat_, &chat::ChatViewModel::uiStateChanged, this, &MacPrivacyDetails::read);
  // Read at once, since the new chat's present state was announced before the connection; with no
  // chat this puts back an empty chain.
  read();
  Q_EMIT chatChanged();
}

void MacPrivacyDetails::read() {
  chain_.setChain(chat_ ? chat_->uiState().rest().secureChain : reply::SecureChainState{});
  Q_EMIT stateChanged();
}

namespace {

input_bar::ChipModel modelOf(const chat::ChatViewModel* chat) {
  // Without a chat the empty option list yields chipModel's result for no active option.
  return input_bar::chipModel(chat ? chat->uiStateValue().modelOptions() : QVariantList{});
}

}  // namespace

QString MacPrivacyDetails::modelLabel() const { return modelOf(chat_).label; }

QVariant MacPrivacyDetails::effortLabel() const { return modelOf(chat_).effortLabel; }

QVariant MacPrivacyDetails::brand() const { return modelOf(chat_).brand; }

void MacPrivacyDetails::check() {
  if (chat_) chat_->sharedActions()->checkSecureChain(true);
}

QVariant MacPrivacyDetails::reportURL() const {
  // A QVariant holding nullptr reaches QML as null, where an invalid QVariant would be undefined.
  if (!chat_) return QVariant::fromValue(nullptr);
  const QVariant text = chat_->sharedActions()->secureChainReportUri();
  if (!text.isValid() || text.isNull()) return QVariant::fromValue(nullptr);
  const QUrl url(text.toString(), QUrl::StrictMode);
  // A relative text such as "report/1" is a valid QUrl, so the scheme needs its own check.
  if (!url.isValid() || url.scheme().isEmpty()) return QVariant::fromValue(nullptr);
  return url;
}

}  // namespace vorla::app
