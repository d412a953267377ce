// The window: one device screen in points, with the main screen and the
// edit screen pushed over it. Right click for the device menu; Ctrl+D shows
// the next device, Ctrl+T turns it.
import QtQuick
import QtQuick.Controls
import QtQuick.Window

Window {
    id: window
    width: device.width
    height: device.height
    minimumWidth: device.width
    minimumHeight: device.height
    maximumWidth: device.width
    maximumHeight: device.height
    visible: true
    title: "Vortana \u2014 " + device.current + (device.landscape ? " (landscape)" : "")
    color: "#1d2f33"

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
        target: navigator
        function onEditOpened() {
            if (stack.depth > 1) stack.pop(null, StackView.Immediate)
            stack.push(editScreen, { edit: navigator.editScreen })
        }
        function onEditClosed() { stack.pop() }
    }

    // The settings screen: over the whole screen on phones, a form sheet
    // over a dimmed screen on tablets.
    Item {
        id: settingsLayer
        anchors.fill: parent
        visible: navigator.settingsScreen !== null
        Rectangle { anchors.fill: parent; color: "#66000000"; visible: navigator.settingsFormSheet }
        MouseArea { anchors.fill: parent }
        Loader {
            active: navigator.settingsScreen !== null
            width: navigator.settingsFormSheet ? Math.min(540, parent.width - 40) : parent.width
            height: navigator.settingsFormSheet ? Math.min(620, parent.height - 80) : parent.height
            anchors.centerIn: parent
            sourceComponent: SettingsScreen {
                settings: navigator.settingsScreen
                radius: navigator.settingsFormSheet ? 12 : 0
                clip: true
            }
        }
    }

    // The rating prompt's alert, over whatever screen shows.
    AlertView {
        anchors.fill: parent
        alert: rateAlert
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
            model: device.names
            MenuItem {
                text: modelData
                checkable: true
                checked: modelData === device.current
                onTriggered: device.choose(modelData)
            }
        }
        MenuSeparator {}
        MenuItem {
            text: device.landscape ? "Portrait" : "Landscape"
            onTriggered: device.turn()
        }
    }
    Shortcut { sequence: "Ctrl+D"; onActivated: device.next() }
    Shortcut { sequence: "Ctrl+T"; onActivated: device.turn() }
}
