import QtQuick
import PlatformUI
import Vorla.DesignKit

// The feedback sheet under the application theme, light and dark side by side: a reply's
// report and general feedback for a conversation. scripts/render-qml draws it for people
// (VORLA_RENDER_SETTLE_MS=1000: the diagnostics rows arrive a moment after the sheet opens).
Row {
    width: 1000
    height: 1610

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    FeedbackColumn { scheme: Environment.Light; height: parent.height }
    FeedbackColumn { scheme: Environment.Dark; height: parent.height }
}
