// The busy overlay: covers the screen and takes its touches while shown; a
// box with a spinner or a filling ring and a label.
import QtQuick
import QtQuick.Controls
import Vortana

Item {
    id: root
    property ProgressHUDState hud
    visible: hud && hud.shown
    opacity: hud ? hud.alpha.value : 0
    Behavior on opacity { NumberAnimation { duration: root.hud ? root.hud.alpha.ms : 0 } }

    MouseArea { anchors.fill: parent; hoverEnabled: true; preventStealing: true }

    Rectangle {
        anchors.centerIn: parent
        width: Math.max(root.hud ? root.hud.minSize.width : 0, column.implicitWidth + 32)
        height: Math.max(root.hud ? root.hud.minSize.height : 0, column.implicitHeight + 32)
        radius: 8
        color: Theme.paperHud

        Column {
            id: column
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.hud && root.hud.mode === ProgressHUDState.Indeterminate
                running: visible
                width: 37; height: 37
                palette.dark: root.hud ? root.hud.contentColor : "black"
            }
            Canvas {
                id: ring
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.hud && root.hud.mode === ProgressHUDState.AnnularDeterminate
                width: 37; height: 37
                property real progress: root.hud ? root.hud.progress : 0
                onProgressChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.lineWidth = 2
                    ctx.strokeStyle = root.hud ? root.hud.contentColor : "black"
                    ctx.globalAlpha = 0.2
                    ctx.beginPath(); ctx.arc(18.5, 18.5, 16, 0, 2 * Math.PI); ctx.stroke()
                    ctx.globalAlpha = 1
                    ctx.beginPath(); ctx.arc(18.5, 18.5, 16, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * progress); ctx.stroke()
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text.length > 0
                text: root.hud ? root.hud.label : ""
                color: root.hud ? root.hud.contentColor : "black"
                font.pixelSize: 14
                font.bold: true
            }
        }
    }
}
