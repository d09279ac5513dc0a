import QtQuick
import Vorla.DesignKit

// The loading view in the main window, before the root coordinator's first state.
LoadingView {
    objectName: "loadingView"
}
