import QtQuick
import PlatformUI

// The mail app chooser over the code screen, dark (see MailChooserGallery.qml).
MailChooserScreen { scheme: Environment.Dark }
