// The main screen's layout: the grid of the current album (or the album
// list in its place), the title bar, the toolbar and the scroll-to-end
// button. Every value and rule comes from the controller `MainController`.
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Vortana

Item {
    id: screen

    // The keyboard's selection in the grid (shown once a key moves it).
    property bool selecting: false
    function moveSelection(key) {
        if (MainController.albumsVisible || grid.count === 0) return
        if (!selecting) { selecting = true; if (grid.currentIndex < 0) grid.currentIndex = 0; return }
        if (key === Qt.Key_Left) grid.moveCurrentIndexLeft()
        else if (key === Qt.Key_Right) grid.moveCurrentIndexRight()
        else if (key === Qt.Key_Up) grid.moveCurrentIndexUp()
        else if (key === Qt.Key_Down) grid.moveCurrentIndexDown()
    }
    function openSelection() {
        if (!MainController.albumsVisible && selecting && grid.currentIndex >= 0)
            MainController.didSelectItem(grid.currentIndex)
    }

    Rectangle { anchors.fill: parent; color: Theme.paper }

    // Title bar: the name; a tap scrolls to the top.
    Rectangle {
        id: bar
        width: parent.width
        height: Device.topBarHeight
        color: Theme.teal
        z: 2
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            height: Math.min(44, parent.height)
            verticalAlignment: Text.AlignVCenter
            text: "VORTANA"
            color: Theme.amber
            font.pixelSize: 19
            font.letterSpacing: 4
            font.bold: true
            MouseArea { anchors.fill: parent; onClicked: MainController.goScrollTop() }
        }
    }

    GridView {
        id: grid
        y: bar.height
        width: parent.width
        height: parent.height - bar.height
        visible: !MainController.albumsVisible
        clip: true
        model: MainController.grid
        reuseItems: true
        bottomMargin: MainController.gridBottomInset + Device.bottomSafeArea
        // Whole columns of item plus spacing across the width.
        readonly property int columns: Math.max(1, Math.round(width / Math.max(1, MainController.cellItemSize + MainController.minimumLineValue)))
        cellWidth: width / columns
        cellHeight: MainController.cellItemSize + MainController.minimumLineValue
        boundsBehavior: Flickable.DragAndOvershootBounds

        delegate: Item {
            id: cellView
            width: grid.cellWidth
            height: grid.cellHeight
            property PhotoCell cell: MainController.dequeueCell()
            // The view hands this delegate another picture when it reuses
            // it or the rows change: the cell is configured for it again.
            property string asset: model.identifier
            onAssetChanged: { cell.prepareForReuse(); MainController.configureCell(cell, index) }
            // The picture edited in place by another program: loaded afresh.
            property int revision: model.revision
            onRevisionChanged: { cell.prepareForReuse(); MainController.configureCell(cell, index) }
            Component.onCompleted: MainController.configureCell(cell, index)
            // The cell and its thumbnail go with the delegate.
            Component.onDestruction: MainController.releaseCell(cell)
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: MainController.cellItemSize
                height: MainController.cellItemSize
                color: Theme.pressed
                Image {
                    anchors.fill: parent
                    source: cellView.cell ? cellView.cell.image : ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: false
                    smooth: true
                }
                // The keyboard's selection.
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.color: Theme.amber
                    border.width: 3
                    visible: screen.selecting && cellView.GridView.isCurrentItem
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: (mouse) => {
                        if (mouse.button === Qt.RightButton) {
                            pictureMenu.item = index
                            pictureMenu.favourite = MainController.itemIsFavourite(index)
                            pictureMenu.popup()
                        } else {
                            MainController.didSelectItem(index)
                        }
                    }
                }
            }
        }
        currentIndex: -1
        highlightFollowsCurrentItem: false
        footer: Item {
            width: grid.width
            height: 50
            Text {
                anchors.fill: parent
                text: MainController.footerText
                color: Theme.amber
                font.pixelSize: 23
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.HorizontalFit
            }
        }
        onContentYChanged: MainController.scrollViewDidScroll(screen.height, contentHeight, contentY - originY)
        onCountChanged: MainController.viewDidLayoutSubviews()
        NumberAnimation { id: scrollAnimation; target: grid; property: "contentY"; duration: 300; easing.type: Easing.InOutQuad }
    }

    // A picture's own menu on a desktop (right click).
    Menu {
        id: pictureMenu
        property int item: -1
        property bool favourite: false
        MenuItem { text: qsTr("Open"); onTriggered: MainController.didSelectItem(pictureMenu.item) }
        MenuItem { text: qsTr("Show in Folder"); onTriggered: MainController.showItemInFolder(pictureMenu.item) }
        MenuItem {
            text: qsTr("Favourite")
            checkable: true
            checked: pictureMenu.favourite
            onTriggered: MainController.setItemFavourite(pictureMenu.item, !pictureMenu.favourite)
        }
    }

    ListView {
        id: albums
        y: bar.height
        width: parent.width
        height: parent.height - bar.height
        visible: MainController.albumsVisible
        clip: true
        model: MainController.albums
        topMargin: MainController.albumsTopInset
        bottomMargin: MainController.albumsBottomInset + Device.bottomSafeArea
        delegate: Rectangle {
            width: albums.width
            height: 56
            color: model.highlighted ? Theme.amber : "transparent"
            Rectangle {
                id: thumb
                x: 12; y: 5
                width: 46; height: 46
                radius: 5
                color: model.back ? "transparent" : Theme.teal
                clip: true
                Image {
                    anchors.fill: parent
                    visible: !model.back
                    source: model.thumbnail
                    fillMode: Image.PreserveAspectCrop
                }
                // The row back to the level above a folder's albums.
                Text {
                    anchors.centerIn: parent
                    visible: model.back
                    text: "\u2039"
                    color: Theme.teal
                    font.pixelSize: 34
                }
            }
            Column {
                anchors.left: thumb.right
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                Text { text: model.title; color: Theme.teal; font.pixelSize: 17; font.bold: model.back }
                Text { text: model.count; color: Theme.secondaryText; font.pixelSize: 13 }
            }
            // A folder opens in the list: a desktop window marks it so.
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                visible: model.folder && Device.resizable
                text: "\u203A"
                color: Theme.secondaryText
                font.pixelSize: 26
            }
            MouseArea { anchors.fill: parent; onClicked: MainController.didSelectAlbumRow(index) }
        }
    }

    // Bottom toolbar.
    Rectangle {
        id: toolbar
        anchors.bottom: parent.bottom
        width: parent.width
        height: 44
        color: Theme.paperTranslucent
        z: 3
        Rectangle { width: parent.width; height: 1; color: Theme.separator }
        Row {
            anchors.fill: parent
            Repeater {
                model: [
                    { title: MainController.camTitle, enabled: MainController.cameraEnabled, bold: true,
                      run: () => MainController.cameraGo() },
                    { title: MainController.albumsTitle, enabled: true, bold: true,
                      run: () => MainController.changeAlbum() },
                    { title: MainController.settingsTitle, enabled: true, bold: false,
                      run: () => MainController.settingsGo() }
                ]
                Item {
                    width: toolbar.width / 3
                    height: toolbar.height
                    opacity: modelData.enabled ? 1 : 0.35
                    Text {
                        anchors.centerIn: parent
                        text: modelData.title
                        color: Theme.teal
                        font.pixelSize: 19
                        font.bold: modelData.bold
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: modelData.enabled
                        onClicked: modelData.run()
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
        color: Theme.whiteTranslucent
        border.width: 2
        border.color: Theme.teal
        visible: MainController.btnBottomGoVisible
        z: 2
        Text { anchors.centerIn: parent; text: "\u2193"; color: Theme.teal; font.pixelSize: 20; font.bold: true }
        MouseArea { anchors.fill: parent; onClicked: MainController.goScrollBottom() }
    }

    Connections {
        target: MainController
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
        active: MainController.cameraEnabled && MainController.pickerAlpha.value > 0
        opacity: MainController.pickerAlpha.value
        Behavior on opacity { NumberAnimation { duration: MainController.pickerAlpha.ms } }
        source: "CaptureView.qml"
    }

    FolderDialog {
        id: folderChooser
        title: "Choose the folder of your photo library"
        currentFolder: MainController.libraryPlace
        onAccepted: MainController.libraryFolderChosen(selectedFolder)
    }

    ProgressHUD {
        anchors.fill: parent
        hud: MainController.hud
        z: 5
    }
    AlertView {
        anchors.fill: parent
        alert: MainController.alert
        z: 6
    }
}
