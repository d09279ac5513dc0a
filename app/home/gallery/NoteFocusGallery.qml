import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Fixtures
import Vorla.Home

// The note focus screen over the sample household, light and dark: the pinned yellow note with
// its chats and its management, the first suggested note, the note let go and the missing note.
Row {
    Repeater {
        model: [Environment.Light, Environment.Dark]

        WithScreenBackground {
            id: column

            required property int modelData
            readonly property string scheme: column.modelData === Environment.Dark ? "dark" : "light"

            objectName: column.scheme + "NoteFocus"
            Environment.colorScheme: column.modelData
            Environment.theme: AppTheme.theme
            ControlColors.scheme: column.modelData
            width: 1640
            height: 1100

            Row {
                x: 10; y: 10; spacing: 10

                Repeater {
                    model: ["chats", "suggested", "archived", "missing"]

                    Item {
                        id: cell
                        required property string modelData
                        objectName: column.scheme + "Sample_" + cell.modelData
                        width: 400
                        height: 1080
                        clip: true

                        FixtureFeed {
                            id: sample
                            sample: cell.modelData
                        }
                        ScreenBackground {}
                        NoteFocusView {
                            anchors.fill: parent
                            viewModel: sample.feed
                            chatViewModel: null
                        }
                    }
                }
            }
        }
    }
}
