import QtQuick

// The invite flow shown in the family step's sheet; it makes its own invitations view model and
// reports `done` once the invitation is finished. For now an empty page.
Item {
    id: root
    objectName: "inviteView"

    signal done()

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
}
