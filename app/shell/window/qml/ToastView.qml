import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit

// One toast: the kit's toast with the toast's message, the theme's image "ic_" + its icon and,
// with an action label, a button that asks the container's view model to run the action of
// this toast (by its id). Drawn in the app's theme.
LumarToast {
    id: view
    objectName: "toastView"

    // The toast's fields and the view model that runs its action.
    required property string toastId
    required property string toastMessage
    required property string toastIcon
    required property var toastActionLabel
    required property var viewModel

    Environment.theme: AppTheme.theme
    message: view.toastMessage
    icon: "ic_" + view.toastIcon
    actionTitle: view.toastActionLabel
    action: () => view.viewModel.performAction(view.toastId)
}
