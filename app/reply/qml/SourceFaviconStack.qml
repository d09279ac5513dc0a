import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Reply

// The favicons of a tool's web sources, one per host, on white circles ringed by 1 of
// "borderColorSubtle"; the "+" figure counts every other source, duplicates included.
// Inputs in order: sources, size.
OverlappingIconStack {
    id: root

    property var sources: []
    property real size: 18

    objectName: "sourceFaviconStack"
    items: QuibReplyRules.uniqueSources(root.sources || [])
    idRole: "url"
    total: (root.sources || []).length
    icon: Component {
        Rectangle {
            property var item: null
            width: root.size // qmllint disable unqualified
            height: root.size // qmllint disable unqualified
            radius: root.size / 2 // qmllint disable unqualified
            color: "white"
            clip: true

            SourceFavicon {
                anchors.centerIn: parent
                url: parent.item ? parent.item.url : ""
                size: root.size // qmllint disable unqualified
            }

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 1
                border.color: DesignColors.asset("borderColorSubtle", Environment.colorScheme)
            }
        }
    }
}
