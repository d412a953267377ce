// The main screen's layout: the grid of the current album (or the album
// list in its place), the title bar, the toolbar and the scroll-to-end
// button. Every value and rule comes from the controller `main`.
import QtQuick
import QtQuick.Dialogs

Item {
    id: screen
    readonly property color teal: "#1d2f33"
    readonly property color amber: "#d58d00"
    readonly property color light: "#f5f3f9"

    Rectangle { anchors.fill: parent; color: screen.light }

    // Title bar: the name; a tap scrolls to the top.
    Rectangle {
        id: bar
        width: parent.width
        height: device.topBarHeight
        color: screen.teal
        z: 2
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            height: Math.min(44, parent.height)
            verticalAlignment: Text.AlignVCenter
            text: "VORTANA"
            color: screen.amber
            font.pixelSize: 19
            font.letterSpacing: 4
            font.bold: true
            MouseArea { anchors.fill: parent; onClicked: main.goScrollTop() }
        }
    }

    GridView {
        id: grid
        y: bar.height
        width: parent.width
        height: parent.height - bar.height
        visible: !main.albumsVisible
        clip: true
        model: main.grid
        reuseItems: true
        bottomMargin: main.gridBottomInset
        readonly property int columns: Math.max(1, Math.floor(width / Math.max(1, main.cellItemSize)))
        cellWidth: width / columns
        cellHeight: main.cellItemSize + main.minimumLineValue
        boundsBehavior: Flickable.DragAndOvershootBounds

        delegate: Item {
            id: cellView
            width: grid.cellWidth
            height: grid.cellHeight
            property var cell: main.dequeueCell()
            // The view hands this delegate another picture when it reuses
            // it or the rows change: the cell is configured for it again.
            property string asset: model.identifier
            onAssetChanged: { cell.prepareForReuse(); main.configureCell(cell, index) }
            Component.onCompleted: main.configureCell(cell, index)
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: main.cellItemSize
                height: main.cellItemSize
                color: "#e4e1ea"
                Image {
                    anchors.fill: parent
                    source: cellView.cell ? cellView.cell.image : ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: false
                    smooth: true
                }
                MouseArea { anchors.fill: parent; onClicked: main.didSelectItem(index) }
            }
        }
        footer: Item {
            width: grid.width
            height: 50
            Text {
                anchors.fill: parent
                text: main.footerText
                color: screen.amber
                font.pixelSize: 23
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.HorizontalFit
            }
        }
        onContentYChanged: main.scrollViewDidScroll(screen.height, contentHeight, contentY - originY)
        onCountChanged: main.viewDidLayoutSubviews()
        NumberAnimation { id: scrollAnimation; target: grid; property: "contentY"; duration: 300; easing.type: Easing.InOutQuad }
    }

    ListView {
        id: albums
        y: bar.height
        width: parent.width
        height: parent.height - bar.height
        visible: main.albumsVisible
        clip: true
        model: main.albums
        topMargin: main.albumsTopInset
        bottomMargin: main.albumsBottomInset
        delegate: Rectangle {
            width: albums.width
            height: 56
            color: model.highlighted ? screen.amber : "transparent"
            Rectangle {
                id: thumb
                x: 12; y: 5
                width: 46; height: 46
                radius: 5
                color: screen.teal
                clip: true
                Image {
                    anchors.fill: parent
                    source: model.thumbnail
                    fillMode: Image.PreserveAspectCrop
                }
            }
            Column {
                anchors.left: thumb.right
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                Text { text: model.title; color: screen.teal; font.pixelSize: 17 }
                Text { text: model.count; color: "#555555"; font.pixelSize: 13 }
            }
            MouseArea { anchors.fill: parent; onClicked: main.didSelectAlbumRow(index) }
        }
    }

    // Bottom toolbar.
    Rectangle {
        id: toolbar
        anchors.bottom: parent.bottom
        width: parent.width
        height: 44
        color: "#f2f5f3f9"
        z: 3
        Rectangle { width: parent.width; height: 1; color: "#d0ccd8" }
        Row {
            anchors.fill: parent
            Repeater {
                model: [
                    { title: main.camTitle, enabled: main.cameraEnabled, action: "cam" },
                    { title: main.albumsTitle, enabled: true, action: "albums" },
                    { title: main.settingsTitle, enabled: true, action: "settings" }
                ]
                Item {
                    width: toolbar.width / 3
                    height: toolbar.height
                    opacity: modelData.enabled ? 1 : 0.35
                    Text {
                        anchors.centerIn: parent
                        text: modelData.title
                        color: screen.teal
                        font.pixelSize: 19
                        font.bold: modelData.action !== "settings"
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: modelData.enabled
                        onClicked: {
                            if (modelData.action === "cam") main.cameraGo()
                            else if (modelData.action === "albums") main.changeAlbum()
                            else main.settingsGo()
                        }
                    }
                }
            }
        }
    }

    // Scroll-to-end button, under the toolbar in the view order.
    Rectangle {
        x: screen.width - 48
        y: screen.height - 96
        width: 38; height: 38
        radius: 19
        color: "#e6ffffff"
        border.width: 2
        border.color: screen.teal
        visible: main.btnBottomGoVisible
        z: 2
        Text { anchors.centerIn: parent; text: "\u2193"; color: screen.teal; font.pixelSize: 20; font.bold: true }
        MouseArea { anchors.fill: parent; onClicked: main.goScrollBottom() }
    }

    Connections {
        target: main
        function onScrollGridTo(item, centred, animated) {
            const from = grid.contentY
            grid.positionViewAtIndex(item, centred ? GridView.Center : GridView.Beginning)
            if (animated) {
                const to = grid.contentY
                grid.contentY = from
                scrollAnimation.from = from
                scrollAnimation.to = to
                scrollAnimation.restart()
            }
        }
        function onScrollAlbumsToTop() { albums.positionViewAtBeginning() }
        function onChooseLibraryFolder() { folderChooser.open() }
    }

    // The camera, over everything while it is open.
    Loader {
        anchors.fill: parent
        z: 4
        active: main.cameraEnabled && main.pickerAlpha.value > 0
        opacity: main.pickerAlpha.value
        Behavior on opacity { NumberAnimation { duration: main.pickerAlpha.ms } }
        source: "CaptureView.qml"
    }

    FolderDialog {
        id: folderChooser
        title: "Choose the folder of your photo library"
        currentFolder: main.libraryPlace
        onAccepted: main.libraryFolderChosen(selectedFolder)
    }

    ProgressHUD {
        anchors.fill: parent
        hud: main.hud
        z: 5
    }
    AlertView {
        anchors.fill: parent
        alert: main.alert
        z: 6
    }
}
