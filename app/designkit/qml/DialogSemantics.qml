import QtQuick
import QtQuick.Templates as T
import Vorla.DesignKit

// A popup (an alert, a sheet) as a person meets it from the keyboard or through a screen reader:
// each time it opens, `firstControl` takes the keyboard (none: the popup's own rules decide), so
// that whatever had it there the last time (a button clicked) does not keep it; assistive
// technologies read the popup as a dialog named by `title` and described by `message`.
// Inputs in order: popup, title, message, firstControl.
QtObject {
    id: root

    required property T.Popup popup
    property string title
    property string message
    property Item firstControl: null

    // The popup's own item, which holds its content: what assistive technologies see of it.
    readonly property Item popupItem: root.popup && root.popup.contentItem ? root.popup.contentItem.parent : null

    readonly property Binding nameBinding: Binding {
        target: root.popupItem ? root.popupItem.Accessible : null
        property: "name"
        value: root.title
    }
    readonly property Binding descriptionBinding: Binding {
        target: root.popupItem ? root.popupItem.Accessible : null
        property: "description"
        value: root.message
    }
    readonly property PopupFirstFocus firstFocus: PopupFirstFocus {
        popup: root.popup
        control: root.firstControl
    }
}
