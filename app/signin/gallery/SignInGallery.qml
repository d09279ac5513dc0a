import QtQuick
import PlatformUI
import Vorla.DesignKit

// The sign-in screens, light above and dark below: the e-mail entry with an address typed, the
// code screen in link mode, and in manual mode after a rejected code (the feedback line shows
// the error). scripts/render-qml draws it for people
// (VORLA_RENDERER=app/signin/signin-render-qml).
Column {
    width: 3 * 480
    height: 2 * 720

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    SignInScreensRow { scheme: Environment.Light }
    SignInScreensRow { scheme: Environment.Dark }
}
