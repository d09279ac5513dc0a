import QtQuick
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings
import Vorla.Family

// The pending family access requests as cards, for the family and security page: nothing at
// all, header included, without a request; otherwise "Family access request" over one card per
// request (its device text, the requested time, a chevron and the attention dot), a divider
// between two cards, on the glass of 16. Choosing a card opens it (`open`: the request is
// selected, then the settings flow opens its step).
// Inputs: viewModel (the page's, observed); `requests` is its state's list unless given.
Item {
    id: root
    objectName: "familyAccessRequestCards"

    property FamilyAccessRequestsViewModel viewModel: null
    readonly property var state: root.viewModel ? root.viewModel.uiState : ({})
    property var requests: root.state.requests ?? []

    readonly property real s: MacTextSize.scale
    readonly property bool hasRequests: root.requests.length > 0

    visible: root.hasRequests
    width: parent ? parent.width : implicitWidth
    implicitWidth: 400
    implicitHeight: root.hasRequests ? stack.implicitHeight : 0

    Column {
        id: stack
        width: root.width
        spacing: 12
        visible: root.hasRequests

        SectionHeader {
            objectName: "familyAccessRequestHeader"
            width: stack.width
            title: DesignKit.localized("family.request.section", "Family access request")
            titleFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
            subtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)
            topPadding: 12
        }

        FamilyGlassCard {
            objectName: "familyAccessRequestList"
            width: stack.width

            // The delegates read the cards' ids (Qt 6.4's lint takes them for unqualified).
            // qmllint disable unqualified
            Repeater {
                model: root.requests
                delegate: Column {
                    id: cell
                    required property var modelData
                    required property int index
                    width: stack.width

                    SettingsCard {
                        objectName: "familyAccessRequestCard_" + cell.modelData.id
                        width: cell.width
                        title: DesignKit.localized("family.request.headline", "Family access request")
                        singleLineTitle: false
                        subtitle: cell.modelData.deviceText
                        detail: cell.modelData.requestedText
                        showsChevron: true
                        showsAttentionDot: true
                        action: () => root.viewModel && root.viewModel.open(cell.modelData.id)
                    }
                    SettingsDivider {
                        visible: cell.index < root.requests.length - 1
                        inset: 14
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
