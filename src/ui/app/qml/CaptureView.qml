// The capture view: the camera's picture with the chosen look live on it,
// the looks and the intensity below it, the shutter and Cancel. The frames
// and the shot are the Viewfinder's; this view only lays out and binds.
import QtQuick
import QtQuick.Window
import Vortana

Rectangle {
    id: capture
    color: "black"

    // The live picture, fitted above the controls.
    ViewfinderView {
        id: finder
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: controls.top
        source: Viewfinder
        Component.onCompleted: capture.fitViewfinder()
        onWidthChanged: capture.fitViewfinder()
        onHeightChanged: capture.fitViewfinder()
    }
    function fitViewfinder() {
        const ratio = Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
        Viewfinder.setViewPixels(Math.round(finder.width * ratio), Math.round(finder.height * ratio))
    }
    Text {  // until the first frame shows
        anchors.centerIn: finder
        visible: !Viewfinder.live
        text: qsTr("Starting the camera…")
        color: Theme.paper
        font.pixelSize: 15
    }
    Text {  // the rate the looks keep up with
        anchors.right: finder.right
        anchors.top: finder.top
        anchors.margins: 10
        visible: Viewfinder.live && Viewfinder.framesPerSecond > 0
        text: Math.round(Viewfinder.framesPerSecond) + " fps"
        color: Theme.paper
        opacity: 0.7
        font.pixelSize: 11
    }

    Column {
        id: controls
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        spacing: 12
        topPadding: 12

        // The looks, the chosen one marked.
        Row {
            id: looks
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Repeater {
                model: Viewfinder.captions
                Rectangle {
                    readonly property bool chosen: Viewfinder.look === index
                    width: Math.min(86, (capture.width - 24 - 4 * looks.spacing) / 5); height: 34
                    radius: 3
                    color: chosen ? Theme.amber : Theme.tealRaised
                    Text {
                        anchors.centerIn: parent
                        width: parent.width - 4
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: modelData
                        color: parent.chosen ? "black" : Theme.paper
                        font.pixelSize: 11
                        font.letterSpacing: 1
                    }
                    MouseArea { anchors.fill: parent; onClicked: Viewfinder.selectLook(index) }
                }
            }
        }

        // The intensity: how much of the look over the frame.
        Item {
            id: intensity
            anchors.horizontalCenter: parent.horizontalCenter
            width: looks.width; height: 24
            readonly property real trackWidth: width - percent.width - 10
            Rectangle {
                id: track
                x: 0; y: (parent.height - height) / 2
                width: intensity.trackWidth; height: 3; radius: 1.5
                color: Theme.tealRaised
                Rectangle { width: parent.width * Viewfinder.intensity / 100; height: parent.height; radius: 1.5; color: Theme.amber }
            }
            Rectangle {
                width: 14; height: 14; radius: 7
                color: Theme.paper
                x: track.width * Viewfinder.intensity / 100 - width / 2
                y: (parent.height - height) / 2
            }
            Text {
                id: percent
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                horizontalAlignment: Text.AlignRight
                text: Viewfinder.intensity + " %"
                color: Theme.paper
                font.pixelSize: 11
            }
            MouseArea {
                x: -7; width: intensity.trackWidth + 14; height: parent.height
                function percentAt(px) { return Math.round(Math.max(0, Math.min(1, (px - 7) / intensity.trackWidth)) * 100) }
                onPressed: (mouse) => Viewfinder.setIntensity(percentAt(mouse.x))
                onPositionChanged: (mouse) => { if (pressed) Viewfinder.setIntensity(percentAt(mouse.x)) }
            }
        }

        Item {
            width: parent.width; height: 70
            Rectangle {  // shutter
                anchors.centerIn: parent
                width: 70; height: 70; radius: 35
                color: "white"
                border.width: 4
                border.color: Theme.amber
                MouseArea { anchors.fill: parent; onClicked: Viewfinder.shoot() }
            }
            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 24
                text: qsTr("Cancel")
                color: "white"
                font.pixelSize: 18
                MouseArea { anchors.fill: parent; anchors.margins: -10; onClicked: MainController.imagePickerControllerDidCancel() }
            }
        }
    }
}
