// A text button of the navigation bar.
import QtQuick
import Vortana

Item {
    id: button
    property alias text: label.text
    property bool enabled: true
    signal clicked()
    width: label.implicitWidth + 24
    height: parent ? parent.height : 44
    opacity: enabled ? 1.0 : 0.35

    Text {
        id: label
        anchors.centerIn: parent
        color: Theme.amber
        font.pixelSize: 17
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        onClicked: button.clicked()
    }
}
