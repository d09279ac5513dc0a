#pragma once
// The environment values the chat screen sets for its message list: "chatQuibActivity" (the
// activity map, see activityValue), "chatQuibJourney" and "chatSendMotion" (the screen's
// objects); each none by default.

namespace platform {
class NamedEnvironmentKey;
}

namespace vorla::app {

const platform::NamedEnvironmentKey& chatQuibActivityKey();
const platform::NamedEnvironmentKey& chatQuibJourneyKey();
const platform::NamedEnvironmentKey& chatSendMotionKey();
// Registers the three keys; later calls do nothing.
void registerChatQuibKeys();

}  // namespace vorla::app
