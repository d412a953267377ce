// An alert: title, message and its actions, over a dimmed screen.
import QtQuick
import Vortana

Item {
    id: root
    property AlertModel alert
    visible: alert && alert.visible

    Rectangle { anchors.fill: parent; color: Theme.scrim }
    MouseArea { anchors.fill: parent }

    Rectangle {
        anchors.centerIn: parent
        width: 270
        // Two actions side by side, more stacked, as the phone lays them out.
        readonly property int actionCount: root.alert ? root.alert.actions.length : 0
        readonly property bool stacked: actionCount > 2
        height: body.implicitHeight + (stacked ? 44 * actionCount : 44)
        radius: 13
        color: Theme.alertBackground

        Column {
            id: body
            width: parent.width
            topPadding: 18
            spacing: 4
            Text {
                width: parent.width - 32; x: 16
                horizontalAlignment: Text.AlignHCenter
                text: root.alert ? root.alert.title : ""
                font.pixelSize: 17; font.bold: true
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width - 32; x: 16
                horizontalAlignment: Text.AlignHCenter
                visible: text.length > 0
                text: root.alert ? root.alert.message : ""
                font.pixelSize: 13
                wrapMode: Text.Wrap
                bottomPadding: 14
            }
        }
        Grid {
            id: buttons
            anchors.bottom: parent.bottom
            width: parent.width
            columns: parent.stacked ? 1 : Math.max(1, parent.actionCount)
            Repeater {
                model: root.alert ? root.alert.actions : []
                Item {
                    width: buttons.width / buttons.columns
                    height: 44
                    Rectangle { width: parent.width; height: 1; color: Theme.alertSeparator }
                    Text {
                        anchors.centerIn: parent
                        text: modelData
                        color: Theme.systemBlue
                        font.pixelSize: 17
                        font.bold: root.alert && index === root.alert.cancelIndex
                    }
                    MouseArea { anchors.fill: parent; onClicked: root.alert.press(index) }
                }
            }
        }
    }
}
