import QtQuick
import QtQuick.Controls
import Vorla.DesignKit
import Vorla.Shell

// One flow sheet of the root flow: a modal in-window popup, up while the root view model's
// `flag` is true. Its content, made only while the sheet is up, lies on the sheet background
// inside a MacFlowSheet of the given size. When the content comes on screen the sheet records
// its `step` as the view model's visibleFlowStep (`appearing` runs first). With
// `allowsDismissal`, Escape closes it (not while `dismissalBlocked`, nor while the content
// reports isDismissalBlocked) and writes false into the flag; otherwise only the flag closes it.
// The content is a component, or a file (`contentSource`, relative to the sheets) read when the
// sheet first shows, with `contentProperties` as its initial properties: a file keeps the
// screen's own files from being read with the window.
// Every close reports the step through flowPresentationDismissed, and so does a sheet destroyed
// while up (its window closed, its content rebuilt), once. Opening, the start of closing and the
// close are announced to MacSheetNotices, which the window presenter follows.
Popup {
    id: sheet

    required property var viewModel
    required property string step
    // The name of the view model's flag this sheet follows.
    required property string flag
    property bool allowsDismissal: false
    property real sheetWidth: 560
    property real sheetHeight: 720
    property real minWidth: 560
    property bool keepsActionsAtFoot: false
    property Component content: null
    property url contentSource
    property var contentProperties: ({})

    readonly property bool requested: sheet.viewModel ? sheet.viewModel[sheet.flag] === true : false
    // The content's own say (a composed flow's isDismissalBlocked); other contents have none.
    readonly property var contentView: contentLoader.item
    readonly property bool dismissalBlocked: sheet.contentView ? sheet.contentView.isDismissalBlocked === true : false
    // A showing whose dismissal is not reported yet.
    property bool owesReport: false

    signal appearing()

    // Named for assistive technologies after the page it shows.
    SheetAccessibleName { popup: sheet }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    closePolicy: sheet.allowsDismissal && !sheet.dismissalBlocked ? Popup.CloseOnEscape : Popup.NoAutoClose

    onRequestedChanged: sheet.follow()
    Component.onCompleted: sheet.follow()
    Component.onDestruction: sheet.report()

    onAboutToShow: {
        sheet.owesReport = true
        MacSheetNotices.willBegin()
    }
    // Still up: the window presenter decides where the keyboard goes before the sheet gives it back.
    onAboutToHide: MacSheetNotices.willEnd()
    onOpened: {
        sheet.appearing()
        sheet.viewModel.visibleFlowStep = sheet.step
    }
    onClosed: {
        // Still requested: the user closed it.
        if (sheet.requested)
            sheet.viewModel[sheet.flag] = false
        sheet.report()
        MacSheetNotices.didEnd()
    }

    function follow() {
        if (sheet.requested)
            sheet.open()
        else
            sheet.close()
    }

    function report() {
        if (!sheet.owesReport)
            return
        sheet.owesReport = false
        if (sheet.viewModel)
            sheet.viewModel.flowPresentationDismissed(sheet.step)
    }

    // The template brings no content of its own to defer to.
    contentItem: MacFlowSheet { // qmllint disable deferred-property-id
        // "<the sheet's name>Content": what finds the sheet on screen looks for this.
        objectName: sheet.objectName + "Content"
        sheetWidth: sheet.sheetWidth
        sheetHeight: sheet.sheetHeight
        minWidth: sheet.minWidth
        keepsActionsAtFoot: sheet.keepsActionsAtFoot

        FillsSheetBackground {
            Loader {
                id: contentLoader
                objectName: "flowSheetContentLoader"
                anchors.fill: parent
                active: sheet.visible
                sourceComponent: sheet.content
                Component.onCompleted: {
                    if (sheet.contentSource != "")
                        contentLoader.setSource(sheet.contentSource, sheet.contentProperties)
                }
            }
        }
    }
}
