#pragma once
// The environment values the chat screen sets for its message list: "chatQuibActivity" (the
// activity map, see activityValue), "chatQuibJourney" and "chatSendMotion" (the screen's
// objects) and "chatComposerFocus" (the object whose requestFocus() asks for the keyboard in
// the screen's composer); each none by default.

namespace platform {
class NamedEnvironmentKey;
}

namespace vorla::app {

const platform::NamedEnvironmentKey& chatQuibActivityKey();
const platform::NamedEnvironmentKey& chatQuibJourneyKey();
const platform::NamedEnvironmentKey& chatSendMotionKey();
const platform::NamedEnvironmentKey& chatComposerFocusKey();
// Registers the four keys; later calls do nothing.
void registerChatQuibKeys();

}  // namespace vorla::app
