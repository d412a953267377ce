// The settings screen's layout: a title bar with Done, the two switches,
// the link rows and the other applications; over them the store sheet and
// the screen's alerts. Every value and action comes from the controller
// `settings`.
import QtQuick
import QtQuick.Controls
import Vortana

Rectangle {
    id: screen
    property SettingsScreenController settings
    color: Theme.paper

    Rectangle {
        id: bar
        width: parent.width
        height: 56
        color: Theme.paper
        Text {
            anchors.centerIn: parent
            text: screen.settings ? screen.settings.title : ""
            color: Theme.amber
            font.pixelSize: 17
            font.bold: true
        }
        // The network activity indicator, while a store page loads.
        BusyIndicator {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 22; height: 22
            running: screen.settings ? screen.settings.networkActivity : false
            visible: running
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Done")
            color: Theme.teal
            font.pixelSize: 17
            MouseArea { anchors.fill: parent; anchors.margins: -10; onClicked: screen.settings.viewBye() }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.separator }
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: sections.implicitHeight + 40
        clip: true

        Column {
            id: sections
            width: parent.width
            topPadding: 24
            spacing: 28

            Repeater {
                model: [
                    [ { label: screen.settings ? screen.settings.labelCaptured : "", toggle: "cap" },
                      { label: screen.settings ? screen.settings.labelDateStamp : "", toggle: "date" } ],
                    [ { label: screen.settings ? screen.settings.labelInstagram : "" },
                      { label: screen.settings ? screen.settings.labelRate : "" },
                      { label: screen.settings ? screen.settings.labelDev : "" } ],
                    (screen.settings ? screen.settings.otherApps : []).map(name => ({ label: name }))
                ]
                Column {
                    id: section
                    property int sectionIndex: index
                    width: sections.width
                    Repeater {
                        model: modelData
                        Rectangle {
                            width: section.width
                            height: 48
                            color: pressArea.pressed ? Theme.pressed : "white"
                            Text {
                                anchors.left: parent.left
                                anchors.leftMargin: 16
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.label
                                color: Theme.teal
                                font.pixelSize: 16
                            }
                            MouseArea {
                                id: pressArea
                                anchors.fill: parent
                                onClicked: screen.settings.didSelectRow(section.sectionIndex, index)
                            }
                            Switch {
                                id: toggle
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                visible: modelData.toggle !== undefined
                                // The phone's switch: a green track with a
                                // round white knob that slides across.
                                indicator: Rectangle {
                                    implicitWidth: 51
                                    implicitHeight: 31
                                    x: toggle.leftPadding
                                    y: (toggle.height - height) / 2
                                    radius: height / 2
                                    color: toggle.checked ? Theme.switchOn : Theme.switchOff
                                    Behavior on color { ColorAnimation { duration: 150 } }
                                    Rectangle {
                                        width: 27; height: 27; radius: 13.5
                                        y: 2
                                        x: toggle.checked ? parent.width - width - 2 : 2
                                        Behavior on x { NumberAnimation { duration: 150 } }
                                        color: "white"
                                        border.color: Theme.switchKnobBorder
                                    }
                                }
                                checked: !screen.settings ? false
                                         : modelData.toggle === "cap" ? screen.settings.switchCap : screen.settings.switchDate
                                onToggled: modelData.toggle === "cap" ? screen.settings.changeCaptured(checked)
                                                                       : screen.settings.dateStamp(checked)
                            }
                            Rectangle { anchors.bottom: parent.bottom; x: 16; width: parent.width - 16; height: 1; color: Theme.rowSeparator }
                        }
                    }
                }
            }
        }
    }

    StoreSheetView {
        anchors.fill: parent
        sheet: screen.settings ? screen.settings.storeSheet : null
        onOpenPage: screen.settings.openProductPage()
        onDone: screen.settings.productViewControllerDidFinish()
    }
    AlertView {
        anchors.fill: parent
        alert: screen.settings ? screen.settings.alert : null
    }
}
