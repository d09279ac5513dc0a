import QtQuick
import Vorla.DesignKit

// The account-setup steps of the login flow (setup, its error, the PIN pages, no recovery,
// starting over). For now a loading view for every step; the setup pages take its place.
Item {
    id: root

    property string step: "ACCOUNT_SETUP"

    objectName: "accountSetupView"
    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    LoadingView {
        anchors.fill: parent
    }
}
