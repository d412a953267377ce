// The app's palette, named once: every view takes its colours from here.
pragma Singleton
import QtQuick

QtObject {
    // The brand: dark teal ground, amber accent, a light lavender paper.
    readonly property color teal: "#1d2f33"
    readonly property color tealRaised: "#2a4247"
    readonly property color amber: "#d58d00"
    readonly property color paper: "#f5f3f9"
    readonly property color paperTranslucent: "#f2f5f3f9"
    readonly property color paperHud: "#e6f5f3f9"
    readonly property color whiteTranslucent: "#e6ffffff"
    readonly property color pressed: "#e4e1ea"
    readonly property color separator: "#d0ccd8"
    readonly property color rowSeparator: "#ecebf0"
    readonly property color scrim: "#66000000"
    readonly property color secondaryText: "#555555"

    // The system's own controls: alerts, switches, links and store sheets.
    readonly property color systemBlue: "#0a7aff"
    readonly property color systemBluePressed: "#0860c8"
    readonly property color alertBackground: "#f2f2f2"
    readonly property color alertSeparator: "#cccccc"
    readonly property color switchOn: "#34c759"
    readonly property color switchOff: "#e9e9eb"
    readonly property color switchKnobBorder: "#1f000000"
    readonly property color sheetBar: "#f7f7f7"
    readonly property color sheetSeparator: "#d8d8d8"
    readonly property color sheetSecondaryText: "#5a5a5f"
    readonly property color sheetTertiaryText: "#8a8a8f"
}
