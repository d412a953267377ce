// The window: a desktop window whose screens follow its size, or (with
// --device) one device screen in points. The main screen and the edit
// screen are pushed over it. On a device screen a right click opens the
// device menu; Ctrl+D shows the next device, Ctrl+T turns it.
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Window
import Vortana

Window {
    id: window
    readonly property bool deviceScreen: !Device.resizable
    // A device screen has its exact size; a desktop window is the person's
    // to size, and the screens follow it (after the drag settles a moment).
    width: Device.width
    height: Device.height
    minimumWidth: deviceScreen ? Device.width : 360
    minimumHeight: deviceScreen ? Device.height : 480
    maximumWidth: deviceScreen ? Device.width : 16777215
    maximumHeight: deviceScreen ? Device.height : 16777215
    visible: true
    title: deviceScreen ? "Vortana \u2014 " + Device.current + (Device.landscape ? " (landscape)" : "") : "Vortana"
    color: Theme.teal

    onWidthChanged: if (!deviceScreen) relayout.restart()
    onHeightChanged: if (!deviceScreen) relayout.restart()
    Timer {
        id: relayout
        interval: 60
        onTriggered: Device.resize(window.width, window.height)
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: MainScreen { id: mainScreen }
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

    // The desktop's keys for the app's actions.
    function toggleFullScreen() {
        window.visibility = window.visibility === Window.FullScreen ? Window.Windowed : Window.FullScreen
    }
    function goBack() {
        const edit = Navigator.editScreen
        if (window.visibility === Window.FullScreen) window.showNormal()
        else if (Navigator.settingsScreen !== null) Navigator.settingsScreen.viewBye()
        else if (edit === null && MainController.pickerAlpha.value > 0) MainController.imagePickerControllerDidCancel()
        else if (edit !== null && edit.saveModalAlpha.value > 0) edit.closeSaveModal()
        else if (edit !== null && edit.cancelEnabled) edit.cancelEdit()
        else if (edit === null && MainController.albumsVisible) { if (!MainController.leaveFolder()) MainController.changeAlbum() }
    }
    Item {
        id: keyboard
        focus: true
        Keys.onPressed: (event) => {
            const edit = Navigator.editScreen
            const control = (event.modifiers & Qt.ControlModifier) !== 0
            const camera = edit === null && MainController.pickerAlpha.value > 0
            event.accepted = true
            if (event.key === Qt.Key_F11) window.toggleFullScreen()
            else if (control && event.key === Qt.Key_Q) Qt.quit()
            else if (control && event.key === Qt.Key_O) openDialog.open()
            else if (control && event.key === Qt.Key_S) { if (edit !== null && edit.saveEnabled) edit.savePhoto() }
            else if (event.key === Qt.Key_Escape) window.goBack()
            // The camera open: the looks by number or arrow, the shutter on space or return.
            else if (camera && event.key >= Qt.Key_1 && event.key <= Qt.Key_9) Viewfinder.selectLook(event.key - Qt.Key_1)
            else if (camera && event.key === Qt.Key_Left) Viewfinder.selectLook(Math.max(0, Viewfinder.look - 1))
            else if (camera && event.key === Qt.Key_Right) Viewfinder.selectLook(Math.min(Viewfinder.captions.length - 1, Viewfinder.look + 1))
            else if (camera && (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) { if (!event.isAutoRepeat) Viewfinder.shoot() }
            else if (edit !== null && event.key === Qt.Key_Space) { if (!event.isAutoRepeat) edit.comparing = true }
            else if (edit !== null && event.key >= Qt.Key_1 && event.key <= Qt.Key_5) edit.filterGo(event.key - Qt.Key_1)
            else if (edit !== null && event.key === Qt.Key_Left) edit.filterGo(Math.max(0, edit.look - 1))
            else if (edit !== null && event.key === Qt.Key_Right) edit.filterGo(Math.min(edit.lookCount - 1, edit.look + 1))
            else if (edit === null && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) mainScreen.openSelection()
            else if (edit === null && event.key >= Qt.Key_Left && event.key <= Qt.Key_Down) mainScreen.moveSelection(event.key)
            else event.accepted = false
        }
        // Releasing the space bar shows the look again.
        Keys.onReleased: (event) => {
            const edit = Navigator.editScreen
            if (event.key === Qt.Key_Space && !event.isAutoRepeat && edit !== null) {
                edit.comparing = false
                event.accepted = true
            }
        }
    }

    // Open… and pictures dropped on the window go to the edit screen.
    FileDialog {
        id: openDialog
        title: qsTr("Open a Picture")
        nameFilters: [qsTr("Pictures (*.jpg *.jpeg *.png *.heic *.heif *.avif *.webp *.tif *.tiff)"), qsTr("All files (*)")]
        onAccepted: Navigator.openFile(selectedFile)
    }
    DropArea {
        anchors.fill: parent
        onDropped: (drop) => {
            if (drop.hasUrls && drop.urls.length > 0) {
                Navigator.openFile(drop.urls[0])
                drop.acceptProposedAction()
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: window.deviceScreen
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
    Shortcut { sequence: "Ctrl+D"; enabled: window.deviceScreen; onActivated: Device.next() }
    Shortcut { sequence: "Ctrl+T"; enabled: window.deviceScreen; onActivated: Device.turn() }
}
