import QtQuick
import QtQuick.Window
import PlatformUI

// A rectangle the mascot can go to: while this item is in a window and shown (it and every item
// it is in visible) it is published under `anchorID` with the journey of the environment
// ("chatQuibJourney"); the latest item to publish an id wins. A hidden place is none: the mascot
// never goes where nothing shows. Hidden from accessibility.
Item {
    id: root

    property string anchorID: ""
    readonly property var journey: Environment.named.chatQuibJourney // qmllint disable type
    readonly property bool inWindow: Window.window !== null
    readonly property bool shown: root.inWindow && root.visible

    property var _journey: null
    property string _id: ""

    Accessible.ignored: true

    function publish() {
        const wanted = root.shown && root.anchorID !== "" && root.journey ? root.journey : null
        if (wanted === root._journey && root.anchorID === root._id)
            return
        if (root._journey)
            root._journey.anchors.unregisterAnchor(root._id, root)
        root._journey = wanted
        root._id = root.anchorID
        if (wanted)
            wanted.anchors.registerAnchor(root.anchorID, root)
    }

    onAnchorIDChanged: publish()
    onJourneyChanged: publish()
    onShownChanged: publish()
    Component.onCompleted: publish()
    Component.onDestruction: {
        if (root._journey)
            root._journey.anchors.unregisterAnchor(root._id, root)
    }
}
