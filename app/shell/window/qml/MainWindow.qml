// The main window, for now: a small interim window until the main window's own screens land.
import QtQuick

Window {
    id: window
    title: "Vorla"
    width: 960
    height: 720
}
