import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Composer
import Vorla.Chat

// The sheet that sends feedback about the application or reports one reply. Report mode while
// the form is a report ("Report response", the four reason chips, an optional note, the notice
// of what the report shares, "Send report"); feedback mode otherwise ("Send feedback", the
// e-mail field, the description, the conversation toggle when the form has a conversation,
// "Send"). Above either the "Included with your report" disclosure while the form has rows to
// show, below it the sign-in message. Everything is read from the view model's form (the empty
// form's defaults while the state is Submitted) and every edit goes straight to the shared view
// model; the sheet keeps only its text input's focus and the disclosure's state.
//
// Coming on screen it opens the form for its input (`openResponseReport` with
// `responseReportContext`, else `open` with `conversation`), and half a second later gives the
// text input the focus; in a layer that gives its first focus as it opens, the text input is that
// first focus. A Submitted state that arrives after that (not one already there when
// the sheet was made) shows "Report sent" or "Feedback sent", by the sheet's input, and
// dismisses the sheet. A failed submission shows its error in an alert; its "OK" clears the
// error and gives the text input the focus again. The sheet is dismissed only through its close
// button or after a submission: `dismiss` calls the environment's "dismiss".
//
// `viewModel`: made on first build (the process's shared view model) unless handed one.
// `responseReportContext`: null, or the reply to report as FeedbackSheetViewModel takes it.
// Inputs in order: conversation, responseReportContext.
Item {
    id: root

    property var conversation: null
    property var responseReportContext: null
    property FeedbackSheetViewModel viewModel: null

    property bool descriptionFocused: false
    property bool showsMetadata: false

    readonly property bool hasReportContext: root.responseReportContext !== null && root.responseReportContext !== undefined
    readonly property bool isEditing: root.viewModel !== null && !root.viewModel.isSubmitted
    readonly property var form: root.viewModel ? root.viewModel.form : ({})
    readonly property bool isReportMode: root.isEditing && root.form.isResponseReport === true
    readonly property var metadata: root.isEditing && root.form.metadata ? root.form.metadata : []
    readonly property var selectedReason: root.viewModel ? root.viewModel.selectedReason : null
    readonly property var signInMessage: root.viewModel ? root.viewModel.signInMessage : null
    readonly property var submissionError: root.viewModel ? root.viewModel.submissionError : null
    readonly property var reasons: root.viewModel ? root.viewModel.feedbackReasons() : []
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property font headingFont: DesignKit.font("Figtree-Bold", 17 * root.s)
    readonly property font smallFont: DesignKit.font("Figtree-Regular", 13 * root.s)

    objectName: "feedbackSheet"
    implicitWidth: fitted.implicitWidth
    implicitHeight: fitted.implicitHeight
    width: implicitWidth
    height: implicitHeight

    function dismiss() {
        const presenter = root.Environment.named.dismiss // qmllint disable type
        if (presenter)
            presenter.dismiss()
    }

    Component {
        id: viewModelMaker
        FeedbackSheetViewModel {}
    }

    Component.onCompleted: {
        if (!root.viewModel)
            root.viewModel = viewModelMaker.createObject(root)
        // The state the sheet finds is not acted on: the watch starts from it.
        watch.viewModel = root.viewModel
        if (root.hasReportContext)
            root.viewModel.openResponseReport(root.responseReportContext)
        else
            root.viewModel.open(root.conversation)
    }

    FeedbackSubmissionWatch {
        id: watch
        onSubmitted: {
            root.viewModel.showToast(root.hasReportContext ? DesignKit.localized("Report sent") : DesignKit.localized("Feedback sent"),
                                     "check_circle")
            root.dismiss()
        }
    }

    SheetFocusDelay {
        onElapsed: root.descriptionFocused = true
    }

    // The two multi-line inputs' chrome: 8 around the input, a rounded field of "foregroundColor"
    // under the system gray at 20 %, the focus ring while the input has the focus.
    component InputChrome: Item {
        id: chrome

        property string placeholder
        // What a reader names the field by: the heading above it, never the placeholder.
        property string label
        property int minLines: 1
        property string text
        property bool isFocused: false
        property int scheme: Environment.Light
        signal textEdited(string text)
        signal focusEdited(bool focused)

        width: parent ? parent.width : implicitWidth
        implicitHeight: field.implicitHeight + 16
        // The sheet's first focus: a reader hears the field as the sheet opens, not its "Close"
        // first (the half-second focus below then finds it there).
        FocusChain.takesFirstFocus: true

        Rectangle {
            anchors.fill: parent
            radius: 10
            color: DesignColors.asset("foregroundColor", chrome.scheme)
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Qt.rgba(0.557, 0.557, 0.576, 0.2)
        }
        ExpandingTextInput {
            id: field
            objectName: "feedbackTextInput"
            x: 8
            y: 8
            width: chrome.width - 16
            height: implicitHeight
            placeholder: chrome.placeholder
            label: chrome.label
            minLines: chrome.minLines
            text: chrome.text
            isFocused: chrome.isFocused
            onTextChanged: if (field.text !== chrome.text) chrome.textEdited(field.text)
            onIsFocusedChanged: if (field.isFocused !== chrome.isFocused) chrome.focusEdited(field.isFocused)
        }
        MacFocusRingOverlay {
            anchors.fill: parent
            isFocused: chrome.isFocused
            cornerRadius: 10
        }
    }

    // A reason chip: its text on a capsule, "accent" while selected.
    component ReasonChip: T.AbstractButton {
        id: chip

        property bool isSelected: false
        property int scheme: Environment.Light

        padding: 0
        leftPadding: 12
        rightPadding: 12
        topPadding: 8
        bottomPadding: 8
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        Accessible.role: Accessible.Button
        Accessible.name: chip.text
        Accessible.selectable: true
        Accessible.selected: chip.isSelected

        // The template brings no content of its own to defer to.
        contentItem: Text { // qmllint disable deferred-property-id
            objectName: "feedbackReasonTitle"
            text: chip.text
            textFormat: Text.PlainText
            font: chip.font
            color: DesignColors.asset(chip.isSelected ? "accent" : "primaryTextColor", chip.scheme)
            Accessible.ignored: true
        }
        background: Rectangle { // qmllint disable deferred-property-id
            objectName: "feedbackReasonCapsule"
            radius: height / 2
            color: chip.isSelected ? DesignKit.withOpacity(DesignColors.asset("accent", chip.scheme), 0.15)
                                   : DesignColors.asset("foregroundColor", chip.scheme)
            border.width: 1
            border.color: DesignColors.asset(chip.isSelected ? "accent" : "borderColorSubtle", chip.scheme)
        }
    }

    FontMetrics {
        id: smallMetrics
        font: root.smallFont
    }

    MacFittedSheet {
        id: fitted

        ModalFlowScaffold {
            objectName: "feedbackScaffold"
            navigation: FlowChrome.modalRoot(root.isReportMode ? DesignKit.localized("Report response") : DesignKit.localized("Send feedback"),
                                             DesignKit.localized("Close"), () => root.dismiss())

            // The form's components and delegates read the sheet's ids (Qt 6.4's lint takes them for
            // unqualified).
            // qmllint disable unqualified
            FlowForm {
                id: flowForm
                objectName: "feedbackForm"
                spacing: 14

                DisclosureRow {
                    objectName: "feedbackMetadata"
                    width: parent.width
                    visible: root.metadata.length > 0
                    title: DesignKit.localized("Included with your report")
                    font: root.headingFont
                    color: DesignColors.asset("primaryTextColor", root.scheme)
                    isExpanded: root.showsMetadata
                    onIsExpandedChanged: root.showsMetadata = isExpanded
                    content: Item {
                        width: parent ? parent.width : 0
                        implicitHeight: card.height

                        RoundedCard {
                            id: card
                            objectName: "feedbackMetadataCard"
                            width: parent.width
                            height: grid.implicitHeight + 28

                            Grid {
                                id: grid
                                readonly property real labelWidth: Math.ceil(root.metadata.reduce((widest, field) => Math.max(widest, smallMetrics.advanceWidth(field.label)), 0))
                                x: 14
                                y: 14
                                width: card.width - 28
                                columns: 2
                                columnSpacing: 14
                                rowSpacing: 8

                                // Two cells per row: the label, then the value taking the rest.
                                Repeater {
                                    model: root.metadata.reduce((cells, field) => cells.concat([{ text: field.label, isLabel: true }, { text: field.value, isLabel: false }]), [])
                                    delegate: Text {
                                        id: cell
                                        required property var modelData
                                        objectName: cell.modelData.isLabel ? "feedbackMetadataLabel" : "feedbackMetadataValue"
                                        width: cell.modelData.isLabel ? grid.labelWidth : Math.max(0, grid.width - grid.labelWidth - 14)
                                        text: cell.modelData.text
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        font: root.smallFont
                                        color: DesignColors.asset(cell.modelData.isLabel ? "secondaryTextColor" : "primaryTextColor", root.scheme)
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                    }
                                }
                            }
                        }
                    }
                }

                // Report mode.
                Column {
                    objectName: "feedbackReportForm"
                    width: parent.width
                    visible: root.isReportMode
                    spacing: 14

                    Column {
                        width: parent.width
                        spacing: 8

                        Text {
                            objectName: "feedbackReasonHeading"
                            width: parent.width
                            text: DesignKit.localized("What went wrong?")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: root.headingFont
                            color: DesignColors.asset("primaryTextColor", root.scheme)
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        FlowLayout {
                            objectName: "feedbackReasons"
                            width: parent.width
                            spacing: 8
                            verticalSpacing: 8
                            verticalAlignment: Qt.AlignVCenter

                            Repeater {
                                model: root.reasons
                                delegate: ReasonChip {
                                    id: reasonChip
                                    required property var modelData
                                    objectName: "feedbackReason" + reasonChip.modelData.index
                                    text: reasonChip.modelData.title
                                    font: root.smallFont
                                    scheme: root.scheme
                                    isSelected: root.selectedReason === reasonChip.modelData.index
                                    // Also when already selected: there is no way to clear the choice.
                                    onClicked: root.viewModel.setReason(reasonChip.modelData.index)
                                }
                            }
                        }
                    }

                    Column {
                        width: parent.width
                        spacing: 8

                        Text {
                            width: parent.width
                            text: DesignKit.localized("Add a note (optional)")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: root.headingFont
                            color: DesignColors.asset("primaryTextColor", root.scheme)
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        Loader {
                            objectName: "feedbackNote"
                            width: parent.width
                            active: root.isReportMode
                            sourceComponent: InputChrome {
                                label: DesignKit.localized("Add a note (optional)")
                                placeholder: DesignKit.localized("Anything else we should know?")
                                minLines: 3
                                scheme: root.scheme
                                text: root.form.descriptionText ?? ""
                                isFocused: root.descriptionFocused
                                onTextEdited: text => root.viewModel.setDescription(text)
                                onFocusEdited: focused => root.descriptionFocused = focused
                            }
                        }
                    }

                    Row {
                        objectName: "feedbackReportNotice"
                        width: parent.width
                        spacing: 6

                        Image {
                            width: 16 * root.s
                            height: width
                            fillMode: Image.PreserveAspectFit
                            cache: false
                            sourceSize: Qt.size(width, height) // qmllint disable type
                            source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_alert_circle"), DesignColors.asset("errorColor", root.scheme))
                            Accessible.ignored: true
                        }
                        Text {
                            width: parent.width - 16 * root.s - 6
                            text: DesignKit.localized("This report includes this chat excerpt and, when available, a detailed generation trace with prior context and tool or Search inputs and results. It will be shared with the Vorla team without linking it to your account.")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: root.smallFont
                            color: DesignColors.asset("errorColor", root.scheme)
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }

                // Feedback mode: three rows, 14 apart as the form's own.
                Column {
                    objectName: "feedbackGeneralForm"
                    width: parent.width
                    visible: !root.isReportMode
                    spacing: 14

                    TextInput {
                        objectName: "feedbackEmail"
                        width: parent.width
                        placeholder: DesignKit.localized("Email")
                        text: root.form.email ?? ""
                        textContentType: "emailAddress"
                        leadingIcon: "ic_mail"
                        onTextEdited: edited => root.viewModel.setEmail(edited)
                    }

                    Column {
                        width: parent.width
                        spacing: 8

                        Text {
                            width: parent.width
                            text: DesignKit.localized("What happened?")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: root.headingFont
                            color: DesignColors.asset("primaryTextColor", root.scheme)
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Loader {
                            objectName: "feedbackDescription"
                            width: parent.width
                            active: !root.isReportMode
                            sourceComponent: InputChrome {
                                label: DesignKit.localized("What happened?")
                                placeholder: DesignKit.localized("Tell us what went wrong, or what you’d like to see.")
                                minLines: 4
                                scheme: root.scheme
                                text: root.form.descriptionText ?? ""
                                isFocused: root.descriptionFocused
                                onTextEdited: text => root.viewModel.setDescription(text)
                                onFocusEdited: focused => root.descriptionFocused = focused
                            }
                        }
                    }

                    RoundedCard {
                        objectName: "feedbackIncludeConversation"
                        width: parent.width
                        height: toggle.implicitHeight
                        visible: root.isEditing && root.form.hasConversation === true

                        VorlaToggle {
                            id: toggle
                            width: parent.width
                            title: DesignKit.localized("Include this conversation")
                            subtitle: DesignKit.localized("Attach a plaintext copy of this chat — our team can read it to help debug.")
                            isOn: root.form.includeConversation === true
                            onToggled: isOn => root.viewModel.setIncludeConversation(isOn)
                        }
                    }
                }

                Text {
                    objectName: "feedbackSignInMessage"
                    width: parent.width
                    visible: root.signInMessage !== null && root.signInMessage !== undefined
                    text: visible ? String(root.signInMessage) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: root.smallFont
                    color: DesignColors.asset("errorColor", root.scheme)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                ProminentButton {
                    objectName: "feedbackSend"
                    width: parent.width
                    title: root.isReportMode ? DesignKit.localized("Send report") : DesignKit.localized("Send")
                    isLoading: root.isEditing && root.form.isSubmitting === true
                    isDisabled: !(root.isEditing && root.form.canSubmit === true)
                    isDestructive: false
                    isDefault: false
                    capsWidth: true
                    onAction: root.viewModel.submit()
                }
            }
            // qmllint enable unqualified
        }
    }

    ErrorAlert {
        objectName: "feedbackErrorAlert"
        text: root.submissionError
        title: root.isReportMode ? DesignKit.localized("Couldn’t send report") : DesignKit.localized("Couldn’t send feedback")
        onDismiss: {
            root.viewModel.dismissSubmissionError()
            root.descriptionFocused = true
        }
    }
}
