import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Connectors

// The open connector's card in the connectors screen's detail column, from the view model's
// `detailPane.card` (ConnectorDetailCard): the header (logo 64, the name in Figtree SemiBold
// 20 × s, the status line in "accent" Figtree Bold 15 × s while connected, else secondary),
// the Proactive row, the category chips, the description, "Access details" (collapsed again
// for every other connector) and the actions that fit: "Open authorization" / "Cancel
// connection" while this connector's authorization is pending; otherwise the offline note and
// "Use @… in chat" while it has an active account, one entry per account (its status words and
// its disconnect button), and the reconnect note, "Connect" with "via Composio" and its
// blocked reason, or the availability note. 16 in, 14 between sections, on glass in a
// rounded rectangle of 16. Names and descriptions are data: plain text. The keyboard on the
// actions that go as the authorization comes to wait, or ends, goes on to the control in their
// place: from Connect to "Cancel connection", from the authorization's to the connection's
// first control (Connect again, or "Use @… in chat" once connected), a reader hearing only that
// control.
// Inputs: card (the map), view (the ConnectorsView whose state and view model it uses).
Item {
    id: root

    property var card: ({})
    property var view: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property var connector: root.card && root.card.connector ? root.card.connector : ({})
    readonly property var accounts: root.card && root.card.accounts ? root.card.accounts : []
    readonly property font secondaryFont: DesignKit.font("Figtree-Regular", 15 * root.s)
    readonly property color secondaryColor: DesignColors.asset("secondaryTextColor", root.scheme)
    readonly property bool authorizationPending: root.card.authorizationPending === true

    objectName: "connectorDetailCard"
    width: parent ? parent.width : 480
    implicitHeight: 32 + content.implicitHeight

    // The actions that went holding the keyboard (or let it go as their control went to work:
    // Connect while it connects), and the control that takes it from them as soon as it can
    // (shown and enabled: "Cancel connection" is disabled while Connect still works).
    property Item keyboardFrom: null
    property Item keyboardHeir: null
    // The person's moves of the keyboard as it began to wait.
    property real keyboardMoves: 0

    onAuthorizationPendingChanged: {
        const went = root.authorizationPending ? connectionActions : authorizationActions
        if (!FlowChrome.holdsKeyboard(went) && root.keyboardFrom !== went)
            return
        if (root.keyboardFrom !== went)
            root.keyboardMoves = FlowChrome.keyboardMovesByThePerson()
        root.keyboardFrom = went
        root.keyboardHeir = root.authorizationPending ? cancelConnection : connectionActions
        Qt.callLater(root.passKeyboard) // qmllint disable type
    }
    onCardChanged: {
        if (root.keyboardHeir !== null)
            Qt.callLater(root.passKeyboard) // qmllint disable type
    }

    // The keyboard still waiting (where it was left, or wherever code put it meanwhile: the
    // window's layer hands it to the sheet's first control as Connect goes to work), on to the
    // heir once it can take it; one the person has moved themselves since stays where they put it.
    function passKeyboard() {
        if (root.keyboardHeir === null)
            return
        const waits = FlowChrome.holdsKeyboard(root.keyboardFrom) || FlowChrome.keyboardMovesByThePerson() === root.keyboardMoves
        if (!waits || FlowChrome.focusFirstStopIn(root.keyboardHeir)) {
            root.keyboardFrom = null
            root.keyboardHeir = null
        }
    }

    ControlGlassSurface {
        anchors.fill: parent
        radius: 16
        enabled: false
    }

    Column {
        id: content
        x: 16
        y: 16
        width: Math.max(0, root.width - 32)
        spacing: 14

        Row {
            objectName: "connectorDetailHeader"
            spacing: 14
            width: content.width

            ConnectorLogo {
                anchors.verticalCenter: parent.verticalCenter
                url: root.connector.logoUrl ?? null
                size: 64
                showsPlaceholder: true
                placeholderTint: root.secondaryColor
                onLightPlate: false // qmllint disable unqualified
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: content.width - 64 - 14
                spacing: 4

                SectionHeader {
                    objectName: "connectorDetailName"
                    width: parent.width
                    title: root.connector.name ?? ""
                    titleFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                    subtitleFont: root.secondaryFont
                    topPadding: 0
                }

                Text {
                    textFormat: Text.PlainText
                    objectName: "connectorDetailStatusLine"
                    visible: root.card.statusLine !== null && root.card.statusLine !== undefined
                    width: parent.width
                    text: root.card.statusLine ?? ""
                    wrapMode: Text.Wrap
                    font: root.card.statusLineAccent ? DesignKit.font("Figtree-Bold", 15 * root.s) : root.secondaryFont
                    color: root.card.statusLineAccent ? DesignColors.asset("accent", root.scheme) : root.secondaryColor
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        ProactiveSetting {
            objectName: "connectorDetailProactive"
            visible: root.card.showsProactive === true
            width: content.width
            connector: root.connector
            account: root.card.proactiveAccountId ? { id: root.card.proactiveAccountId, proactiveOn: root.card.proactiveOn } : null
            isDisabled: root.card.proactiveDisabled === true
            onChange: (accountId, value) => root.view.viewModel.setProactive(accountId, value) // qmllint disable unqualified
        }

        // Delegates and the disclosure's content are components of their own; they read this
        // card's ids (Qt 6.4's lint takes them for unqualified).
        // qmllint disable unqualified
        FlowLayout {
            objectName: "connectorDetailCategories"
            visible: (root.card.categories ?? []).length > 0
            width: content.width
            spacing: 8
            verticalSpacing: 0
            verticalAlignment: Qt.AlignVCenter

            Repeater {
                model: root.card.categories ?? []
                delegate: SmallChip {
                    required property var modelData
                    text: modelData.title
                    foregroundColor: root.secondaryColor
                    backgroundColor: "transparent"
                }
            }
        }

        Text {
            objectName: "connectorDetailDescription"
            width: content.width
            text: root.connector.description ?? ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: root.secondaryFont
            color: root.secondaryColor
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Loader {
            objectName: "connectorDetailAccess"
            width: content.width
            active: root.card.showsAccessDetails === true
            visible: active
            // A new row per connector, so it starts collapsed for every other one.
            sourceComponent: root.connector.id ? accessComponent : null
            property string connectorId: root.connector.id ?? ""
            onConnectorIdChanged: {
                if (active) {
                    sourceComponent = null
                    sourceComponent = accessComponent
                }
            }
        }

        Component {
            id: accessComponent
            DisclosureRow {
                objectName: "accessDetailsRow"
                title: DesignKit.localized("Access details")
                font: DesignKit.font("Figtree-Bold", 15 * root.s)
                color: DesignColors.asset("primaryTextColor", root.scheme)
                content: Component {
                    Text {
                        objectName: "accessDetailsText"
                        width: parent ? parent.width : 0
                        text: root.connector.permissions ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: root.secondaryFont
                        color: root.secondaryColor
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }

        // qmllint enable unqualified

        // The authorization actions.
        Column {
            id: authorizationActions
            objectName: "connectorAuthorizationActions"
            visible: root.authorizationPending
            width: content.width
            spacing: 4

            ProminentButton {
                objectName: "openAuthorizationButton"
                width: parent.width
                title: DesignKit.localized("Open authorization")
                isLoading: root.card.busy === true
                capsWidth: true
                onAction: root.view.reopenAuthorization()
            }

            TextButton {
                id: cancelConnection
                objectName: "cancelConnectionButton"
                anchors.horizontalCenter: parent.horizontalCenter
                title: DesignKit.localized("Cancel connection")
                isDisabled: root.card.busy === true
                keepsKeyboard: true
                font: root.secondaryFont
                isDestructive: true
                isInline: false
                onAction: root.view.viewModel.cancelAuthorization()
            }
        }

        // The connection actions.
        Column {
            id: connectionActions
            objectName: "connectorConnectionActions"
            visible: !root.authorizationPending
            width: content.width
            spacing: 12

            Text {
                textFormat: Text.PlainText
                objectName: "connectorOfflineNote"
                visible: root.card.offlineNote !== null && root.card.offlineNote !== undefined
                width: parent.width
                text: root.card.offlineNote ?? ""
                wrapMode: Text.Wrap
                font: root.secondaryFont
                color: root.secondaryColor
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            ConnectorUseInChatButton {
                visible: root.card.showsUseInChat === true
                width: parent.width
                enabled: root.card.useInChatDisabled !== true
                name: root.connector.name ?? ""
                action: () => root.view.viewModel.useInChat(root.connector.id)
            }

            // qmllint disable unqualified
            Repeater {
                model: root.accounts
                delegate: Column {
                    id: accountRow
                    required property var modelData
                    objectName: "accountRow_" + accountRow.modelData.id
                    width: content.width
                    spacing: 8

                    Text {
                        textFormat: Text.PlainText
                        objectName: "accountStatusText"
                        visible: accountRow.modelData.statusText !== null && accountRow.modelData.statusText !== undefined
                        width: parent.width
                        text: accountRow.modelData.statusText ?? ""
                        font: root.secondaryFont
                        color: root.secondaryColor
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    ConnectorDisconnectButton {
                        width: parent.width
                        besidePrimaryAction: accountRow.modelData.besidePrimaryAction
                        isDisconnecting: accountRow.modelData.isDisconnecting
                        isDisabled: accountRow.modelData.isDisabled
                        action: () => { root.view.accountToDisconnect = { id: accountRow.modelData.id } }
                    }
                }
            }

            // qmllint enable unqualified

            Text {
                textFormat: Text.PlainText
                objectName: "connectorReconnectNote"
                visible: root.card.reconnectNote !== null && root.card.reconnectNote !== undefined
                width: parent.width
                text: root.card.reconnectNote ?? ""
                wrapMode: Text.Wrap
                font: root.secondaryFont
                color: root.secondaryColor
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            ProminentButton {
                id: connectButton
                objectName: "connectButton"
                visible: root.card.showsConnect === true
                width: parent.width
                // At work (its own connection, or the removal of one abandoned) it keeps the keyboard
                // it holds, doing nothing meanwhile, until what the work brings takes its place, and
                // takes it from the authorization's actions as they go: the window would put it on
                // the sheet's first control, told should the work take long.
                readonly property bool heir: root.keyboardHeir === connectionActions
                enabled: root.card.connectDisabled !== true || (root.card.busy === true && (connectButton.heldKeyboard || connectButton.heir))
                isDisabled: root.card.connectDisabled === true
                keepsKeyboard: true
                takesKeyboard: connectButton.heir
                title: DesignKit.localized("Connect")
                subtitle: DesignKit.localized("via Composio")
                isLoading: root.card.connectLoading === true
                capsWidth: true
                onAction: root.view.viewModel.connect(root.connector.id)
                // Let go as it went to work: what comes of it takes the keyboard (the authorization's
                // "Cancel connection", or Connect itself once enabled again).
                onActiveFocusChanged: {
                    if (activeFocus || (enabled && !isLoading))
                        return
                    root.keyboardFrom = connectionActions
                    root.keyboardMoves = FlowChrome.keyboardMovesByThePerson()
                    if (root.keyboardHeir === null)
                        root.keyboardHeir = connectionActions
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "connectBlockedReason"
                visible: root.card.showsConnect === true && root.card.connectBlockedReason !== null && root.card.connectBlockedReason !== undefined
                width: parent.width
                text: root.card.connectBlockedReason ?? ""
                wrapMode: Text.Wrap
                font: root.secondaryFont
                color: root.secondaryColor
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Text {
                textFormat: Text.PlainText
                objectName: "connectorAvailabilityNote"
                visible: root.card.availabilityNote !== null && root.card.availabilityNote !== undefined
                width: parent.width
                text: root.card.availabilityNote ?? ""
                wrapMode: Text.Wrap
                font: root.secondaryFont
                color: root.secondaryColor
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
