// The capture view: the camera's picture, a shutter and Cancel. The shot
// goes to the controller as the file the camera writes.
import QtQuick
import QtMultimedia
import Vortana

Rectangle {
    color: "black"

    CaptureSession {
        camera: Camera { active: true }
        imageCapture: ImageCapture {
            id: capture
            onImageSaved: (id, fileName) => MainController.takeShotFile(fileName)
            onErrorOccurred: (id, error, message) => MainController.imagePickerControllerDidCancel()
        }
        videoOutput: preview
    }
    VideoOutput {
        id: preview
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectCrop
    }

    Rectangle {  // shutter
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: 70; height: 70; radius: 35
        color: "white"
        border.width: 4
        border.color: Theme.amber
        MouseArea { anchors.fill: parent; onClicked: capture.captureToFile(MainController.shotFile) }
    }
    Text {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 24
        text: qsTr("Cancel")
        color: "white"
        font.pixelSize: 18
        MouseArea { anchors.fill: parent; anchors.margins: -10; onClicked: MainController.imagePickerControllerDidCancel() }
    }
}
