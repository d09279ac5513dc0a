import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Family

// The join screens, light (top row) and dark: the preview of Ada's family with an error, the
// offer to join instead (ticked), already a member, and the invite that can't be used for each
// reason. scripts/render-qml draws it for people.
Grid {
    id: gallery

    readonly property var states: [
        {kind: "preview", inviterName: "Ada", endsFamily: false, joining: false, acknowledged: false,
         error: "familyNotEnded"},
        {kind: "preview", inviterName: null, endsFamily: true, joining: false, acknowledged: true, error: null},
        {kind: "alreadyMember"},
        {kind: "unavailable", reason: "invalidLink"},
        {kind: "unavailable", reason: "unavailable"},
        {kind: "unavailable", reason: "alreadyInFamily"},
        {kind: "unavailable", reason: "accountUnverified"},
        {kind: "unavailable", reason: "noLongerAvailable"},
        {kind: "unavailable", reason: "familyNotEnded"},
        {kind: "unavailable", reason: "familyEndedNotJoined"}
    ]

    columns: gallery.states.length
    width: gallery.states.length * 400
    height: 2 * 620

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    Repeater {
        model: 2 * gallery.states.length
        delegate: Item {
            required property int index
            readonly property bool dark: index >= gallery.states.length
            objectName: (dark ? "dark" : "light") + "Join" + (index % gallery.states.length)
            width: 400
            height: 620
            Environment.colorScheme: dark ? Environment.Dark : Environment.Light

            JoinInvitationScreen {
                anchors.fill: parent
                state: gallery.states[parent.index % gallery.states.length]
            }
        }
    }
}
