// The store sheet: slides up over the settings screen with the
// application as the store describes it, its product page address and a
// button to open it.
import QtQuick
import QtQuick.Controls
import Vortana

Item {
    id: root
    property StoreSheet sheet
    signal openPage()
    signal done()
    readonly property bool shown: sheet !== null && sheet.visible
    visible: shown || slide.running
    clip: true

    Rectangle {
        id: panel
        width: parent.width
        height: parent.height
        y: root.shown ? 0 : parent.height
        Behavior on y { NumberAnimation { id: slide; duration: 300; easing.type: Easing.OutCubic } }
        color: "white"

        Rectangle {
            id: bar
            width: parent.width
            height: 56
            color: Theme.sheetBar
            Text {
                anchors.centerIn: parent
                text: qsTr("App Store")
                font.pixelSize: 17
                font.bold: true
                color: Theme.teal
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Done")
                color: Theme.systemBlue
                font.pixelSize: 17
                font.bold: true
                MouseArea { anchors.fill: parent; anchors.margins: -10; onClicked: root.done() }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.sheetSeparator }
        }

        Flickable {
            anchors.top: bar.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            contentHeight: content.implicitHeight + 40
            clip: true

            Column {
                id: content
                width: parent.width
                topPadding: 32
                spacing: 12

                // The application's icon from the store; its initial on a
                // tile until (or unless) the icon comes.
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 96; height: 96; radius: 22
                    color: Theme.teal
                    clip: true
                    Text {
                        anchors.centerIn: parent
                        visible: icon.status !== Image.Ready
                        text: root.sheet && root.sheet.name.length > 0 ? root.sheet.name.charAt(0) : ""
                        color: Theme.amber
                        font.pixelSize: 48
                        font.bold: true
                    }
                    Image {
                        id: icon
                        anchors.fill: parent
                        source: root.sheet ? root.sheet.artworkUrl : ""
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        smooth: true; mipmap: true
                    }
                }
                Text {
                    width: parent.width - 48; x: 24
                    horizontalAlignment: Text.AlignHCenter
                    text: root.sheet ? root.sheet.name : ""
                    font.pixelSize: 22
                    font.bold: true
                    color: Theme.teal
                    wrapMode: Text.Wrap
                }
                Text {
                    width: parent.width - 48; x: 24
                    horizontalAlignment: Text.AlignHCenter
                    visible: text.length > 0
                    text: root.sheet ? root.sheet.seller : ""
                    font.pixelSize: 14
                    color: Theme.sheetSecondaryText
                }
                Text {
                    width: parent.width - 48; x: 24
                    horizontalAlignment: Text.AlignHCenter
                    visible: text.length > 0
                    text: root.sheet ? root.sheet.ratingText : ""
                    font.pixelSize: 14
                    color: Theme.amber
                }
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: root.sheet ? root.sheet.loading : false
                    visible: running
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.max(220, openLabel.implicitWidth + 40); height: 44; radius: 22
                    color: openArea.pressed ? Theme.systemBluePressed : Theme.systemBlue
                    Text {
                        id: openLabel
                        anchors.centerIn: parent
                        text: root.sheet && root.sheet.price.length > 0
                              ? qsTr("Open in the Store \u00b7 %1").arg(root.sheet.price) : qsTr("Open in the Store")
                        color: "white"
                        font.pixelSize: 16
                        font.bold: true
                    }
                    MouseArea { id: openArea; anchors.fill: parent; onClicked: root.openPage() }
                }
                Text {
                    width: parent.width - 48; x: 24
                    horizontalAlignment: Text.AlignHCenter
                    text: root.sheet ? root.sheet.productUrl : ""
                    font.pixelSize: 12
                    color: Theme.sheetTertiaryText
                    wrapMode: Text.WrapAnywhere
                }
                Text {
                    width: parent.width - 48; x: 24
                    visible: text.length > 0
                    text: root.sheet ? root.sheet.description : ""
                    font.pixelSize: 14
                    color: Theme.teal
                    wrapMode: Text.Wrap
                    topPadding: 8
                }
            }
        }
    }
}
