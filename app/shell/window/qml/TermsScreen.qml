import QtQuick
import Vorla.Onboarding

// The terms in the main window (loaded by its screen loader when their place comes).
LegalAcknowledgmentView {}
