// The window: one device screen in points, with the main screen and the
// edit screen pushed over it. Right click for the device menu; Ctrl+D shows
// the next device, Ctrl+T turns it.
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Vortana

Window {
    id: window
    width: Device.width
    height: Device.height
    minimumWidth: Device.width
    minimumHeight: Device.height
    maximumWidth: Device.width
    maximumHeight: Device.height
    visible: true
    title: "Vortana \u2014 " + Device.current + (Device.landscape ? " (landscape)" : "")
    color: Theme.teal

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: MainScreen {}
    }
    Component {
        id: editScreen
        EditScreen {}
    }
    Connections {
        target: Navigator
        function onEditOpened() {
            if (stack.depth > 1) stack.pop(null, StackView.Immediate)
            stack.push(editScreen, { edit: Navigator.editScreen })
        }
        function onEditClosed() { stack.pop() }
    }

    // The settings screen: over the whole screen on phones, a form sheet
    // over a dimmed screen on tablets.
    Item {
        id: settingsLayer
        anchors.fill: parent
        visible: Navigator.settingsScreen !== null
        Rectangle { anchors.fill: parent; color: Theme.scrim; visible: Navigator.settingsFormSheet }
        MouseArea { anchors.fill: parent }
        Loader {
            active: Navigator.settingsScreen !== null
            width: Navigator.settingsFormSheet ? Math.min(540, parent.width - 40) : parent.width
            height: Navigator.settingsFormSheet ? Math.min(620, parent.height - 80) : parent.height
            anchors.centerIn: parent
            sourceComponent: SettingsScreen {
                settings: Navigator.settingsScreen
                radius: Navigator.settingsFormSheet ? 12 : 0
                clip: true
            }
        }
    }

    // The rating prompt's alert, over whatever screen shows.
    AlertView {
        anchors.fill: parent
        alert: RateAlert
        z: 10
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: (mouse) => deviceMenu.popup(mouse.x, mouse.y)
    }
    Menu {
        id: deviceMenu
        Repeater {
            model: Device.names
            MenuItem {
                text: modelData
                checkable: true
                checked: modelData === Device.current
                onTriggered: Device.choose(modelData)
            }
        }
        MenuSeparator {}
        MenuItem {
            text: Device.landscape ? "Portrait" : "Landscape"
            onTriggered: Device.turn()
        }
    }
    Shortcut { sequence: "Ctrl+D"; onActivated: Device.next() }
    Shortcut { sequence: "Ctrl+T"; onActivated: Device.turn() }
}
