// An image view whose source changes either at once or, when the change
// says so, with a cross-dissolve over its duration.
import QtQuick
import Vortana

Item {
    id: root
    property ViewValue change        // a ViewValue holding the address
    property int fillMode: Image.PreserveAspectFit

    Image {
        id: previous
        anchors.fill: parent
        fillMode: root.fillMode
        asynchronous: false
        opacity: 0
        smooth: true
        mipmap: true
    }
    Image {
        id: current
        anchors.fill: parent
        fillMode: root.fillMode
        asynchronous: false
        smooth: true
        mipmap: true
    }
    NumberAnimation { id: fadeOut; target: previous; property: "opacity"; from: 1; to: 0 }
    NumberAnimation { id: fadeIn; target: current; property: "opacity"; from: 0; to: 1 }

    Connections {
        target: root.change
        function onChanged() { root.show() }
    }
    Component.onCompleted: show()

    function show() {
        const address = root.change ? root.change.value : ""
        if (root.change && root.change.dissolve && root.change.ms > 0) {
            previous.source = current.source
            current.source = address
            fadeOut.duration = root.change.ms
            fadeIn.duration = root.change.ms
            fadeOut.restart()
            fadeIn.restart()
        } else {
            current.source = address
            current.opacity = 1
        }
    }
}
