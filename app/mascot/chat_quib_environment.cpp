/*
 * Creates four named environment keys on first use, with an invalid QVariant as the default, and
 * hands out references to them.
 */
#include "app/mascot/chat_quib_environment.hpp"

#include <QCoreApplication>

#include "platform/qt/quick/environment_values.hpp"

namespace vorla::app {

namespace {
platform::NamedEnvironmentKey registered(const char* name) {
  return platform::EnvironmentValues::registerKey(QString::fromLatin1(name), QVariant());
}
}  // namespace

// The function-local static registers the name on the first call; later calls return the same
// object, so the reference stays valid until static destruction. The three accessors below work
// alike.
const platform::NamedEnvironmentKey& chatQuibActivityKey() {
  static const platform::NamedEnvironmentKey key = registered("chatQuibActivity");
  return key;
}

const platform::NamedEnvironmentKey& chatQuibJourneyKey() {
  static const platform::NamedEnvironmentKey key = registered("chatQuibJourney");
  return key;
}

const platform::NamedEnvironmentKey& chatSendMotionKey() {
  static const platform::NamedEnvironmentKey key = registered("chatSendMotion");
  return key;
}

const platform::NamedEnvironmentKey& chatComposerFocusKey() {
  static const platform::NamedEnvironmentKey key = registered("chatComposerFocus");
  return key;
}

// The returned references are ignored: calling the accessors is what registers the names.
void registerChatQuibKeys() {
  chatQuibActivityKey();
  chatQuibJourneyKey();
  chatSendMotionKey();
  chatComposerFocusKey();
}

// QML reads the keys by name: they exist as soon as the application object does.
Q_COREAPP_STARTUP_FUNCTION(registerChatQuibKeys)

}  // namespace vorla::app
