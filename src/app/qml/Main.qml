// The window: one device screen in points.
import QtQuick
import QtQuick.Window

Window {
    id: window
    width: screenWidth
    height: screenHeight
    minimumWidth: screenWidth
    minimumHeight: screenHeight
    maximumWidth: screenWidth
    maximumHeight: screenHeight
    visible: true
    title: "Vortana"
    color: "#1d2f33"

    EditScreen {
        anchors.fill: parent
    }
}
