import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.DesignKit

// The window theme around a window's or a sheet's content: in the content's environment the app
// theme with its code boxes 48 × s by 72 × s (AppTheme.windowTheme), and for the controls inside
// the body font, Figtree Regular at 17 × s (AppTheme.windowFont); s is the shared text size.
// A control only so that the font reaches the controls inside: none of a reader's own (a reader
// met it as a nameless filler around a sheet's page).
T.Control {
    id: root

    default property alias content: holder.data

    Accessible.ignored: true
    padding: 0
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    font: AppTheme.windowFont
    Environment.theme: AppTheme.windowTheme

    // The template brings no content of its own to defer to.
    contentItem: Item { // qmllint disable deferred-property-id
        id: holder
        objectName: "windowThemeContent"
    }
}
