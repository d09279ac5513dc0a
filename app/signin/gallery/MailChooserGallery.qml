import QtQuick
import PlatformUI

// The mail app chooser over the code screen, light (MailChooserDarkGallery.qml: dark), for
// people to look at (VORLA_RENDERER=app/signin/signin-render-qml, VORLA_RENDER_SETTLE_MS=1000).
MailChooserScreen { scheme: Environment.Light }
