// The edit screen's layout. Every value comes from the controller `edit`;
// animated values carry their own duration and delay.
import QtQuick
import QtQuick.Dialogs
import QtQuick.Window
import Vortana

Item {
    id: screen
    property EditScreenController edit
    opacity: edit.screenAlpha.value
    Behavior on opacity { NumberAnimation { duration: edit.screenAlpha.ms } }

    // Navigation bar: Cancel, the title, Save.
    Rectangle {
        id: bar
        width: parent.width
        height: Device.topBarHeight
        color: Theme.teal
        z: 2
        Item {
            anchors.bottom: parent.bottom
            width: parent.width
            height: Math.min(44, parent.height)  // compact on a phone turned sideways
            BarButton {
                anchors.left: parent.left
                text: qsTr("Cancel")
                enabled: edit.cancelEnabled
                onClicked: edit.cancelEdit()
            }
            Text {
                anchors.centerIn: parent
                text: "VORTANA"
                color: Theme.amber
                font.pixelSize: 19
                font.letterSpacing: 4
                font.bold: true
            }
            BarButton {
                anchors.right: parent.right
                text: qsTr("Save")
                enabled: edit.saveEnabled
                onClicked: edit.savePhoto()
            }
        }
    }

    Item {
        id: content
        y: Device.topBarHeight
        width: parent.width
        height: parent.height - Device.topBarHeight

        // The unfiltered picture until the first look, then the result.
        Image {
            x: edit.imageFrame.x; y: edit.imageFrame.y
            width: edit.imageFrame.width; height: edit.imageFrame.height
            fillMode: Image.PreserveAspectFit
            source: edit.preImage.value
            smooth: true; mipmap: true
            opacity: edit.preAlpha.value
            Behavior on opacity {
                SequentialAnimation {
                    PauseAnimation { duration: edit.preAlpha.delayMs }
                    NumberAnimation { duration: edit.preAlpha.ms }
                }
            }
        }
        CrossFadeImage {
            x: edit.imageFrame.x; y: edit.imageFrame.y
            width: edit.imageFrame.width; height: edit.imageFrame.height
            change: edit.afterImage
            opacity: edit.afterAlpha.value
            Behavior on opacity {
                SequentialAnimation {
                    PauseAnimation { duration: edit.afterAlpha.delayMs }
                    NumberAnimation { duration: edit.afterAlpha.ms }
                }
            }
        }

        // Compare at the fitted size: the prepared picture in place of the look.
        Image {
            x: edit.imageFrame.x; y: edit.imageFrame.y
            width: edit.imageFrame.width; height: edit.imageFrame.height
            fillMode: Image.PreserveAspectFit
            source: edit.comparing && !viewer.zoomed ? edit.originalImage : ""
            visible: source !== ""
            smooth: true; mipmap: true
        }

        // A closer look: the full-size render, from the fitted size up to
        // 400 % (the wheel or a pinch; a double-click toggles fit / 100 %),
        // panned by dragging. Pressing the fitted picture compares.
        Item {
            id: viewerArea
            x: edit.imageFrame.x; y: edit.imageFrame.y
            width: edit.imageFrame.width; height: edit.imageFrame.height

            Flickable {
                id: viewer
                anchors.fill: parent
                clip: true
                interactive: zoomed
                contentWidth: Math.max(width, full.width)
                contentHeight: Math.max(height, full.height)
                // Points per image pixel; 0 while the picture fits.
                property real scale: 0
                readonly property bool zoomed: scale > 0 && edit.fullImage !== ""
                readonly property real pixelWidth: edit.pictureSize.width
                readonly property real pixelHeight: edit.pictureSize.height
                readonly property real shownScale: zoomed ? scale : fitScale
                readonly property real fitScale: pixelWidth > 0 ? Math.min(width / pixelWidth, height / pixelHeight) : 1
                readonly property real actualSize: 1 / Screen.devicePixelRatio

                // Zooms to `to` (points per pixel) keeping the picture's point
                // under (px, py) of the view where it is.
                function zoomTo(to, px, py) {
                    if (edit.fullImage === "" || pixelWidth === 0) return
                    const from = shownScale
                    to = Math.min(4, to)
                    const fx = (contentX + px - Math.max(0, (width - pixelWidth * from) / 2)) / from
                    const fy = (contentY + py - Math.max(0, (height - pixelHeight * from) / 2)) / from
                    if (to <= fitScale * 1.001) { scale = 0; contentX = 0; contentY = 0; return }
                    scale = to
                    contentX = Math.max(0, Math.min(pixelWidth * to - width, fx * to - px))
                    contentY = Math.max(0, Math.min(pixelHeight * to - height, fy * to - py))
                }

                Image {
                    id: full
                    // Loaded only while zoomed in: 48 MB for a 12-megapixel picture.
                    source: viewer.zoomed ? edit.fullImage : ""
                    asynchronous: true
                    cache: false
                    visible: viewer.zoomed && !edit.comparing
                    width: viewer.pixelWidth * viewer.shownScale
                    height: viewer.pixelHeight * viewer.shownScale
                    x: Math.max(0, (viewer.width - width) / 2)
                    y: Math.max(0, (viewer.height - height) / 2)
                    smooth: true
                    mipmap: true
                }
                Image {
                    anchors.fill: full
                    visible: viewer.zoomed && edit.comparing
                    source: visible ? edit.originalFullImage() : ""
                    onVisibleChanged: if (!visible) edit.releaseOriginalFullImage()
                    smooth: true
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: !viewer.zoomed
                onPressed: edit.comparing = true
                onReleased: edit.comparing = false
                onCanceled: edit.comparing = false
                onDoubleClicked: (mouse) => { edit.comparing = false; viewer.zoomTo(viewer.actualSize, mouse.x, mouse.y) }
            }
            TapHandler {
                enabled: viewer.zoomed
                onDoubleTapped: (point) => viewer.zoomTo(0, point.position.x, point.position.y)
            }
            WheelHandler {
                target: null
                onWheel: (event) => viewer.zoomTo(viewer.shownScale * Math.pow(1.25, event.angleDelta.y / 120), event.x, event.y)
            }
            PinchHandler {
                target: null
                property real startScale: 1
                onActiveChanged: if (active) startScale = viewer.shownScale
                onActiveScaleChanged: viewer.zoomTo(startScale * activeScale, centroid.position.x, centroid.position.y)
            }
        }

        // The strip of look buttons.
        Item {
            id: strip
            x: edit.stripFrame.x; y: edit.stripFrame.y
            width: edit.stripFrame.width; height: edit.stripFrame.height
            opacity: edit.btnsBackAlpha.value
            Behavior on opacity {
                SequentialAnimation {
                    PauseAnimation { duration: edit.btnsBackAlpha.delayMs }
                    NumberAnimation { duration: edit.btnsBackAlpha.ms }
                }
            }

            // The looks' buttons, the person's own after the five, and the
            // "+" that adds one: a row that scrolls when wider than the screen.
            Flickable {
                id: lookRow
                width: parent.width
                height: edit.intensityFrame.y
                contentWidth: edit.lookRowWidth
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                interactive: contentWidth > width
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                // Brings look k's button into view.
                function reveal(k) {
                    if (k < 0 || k >= edit.buttonFrames.length) return
                    const f = edit.buttonFrames[k]
                    if (f.x - 12 < contentX) contentX = Math.max(0, f.x - 12)
                    else if (f.x + f.width + 12 > contentX + width)
                        contentX = Math.min(contentWidth - width, f.x + f.width + 12 - width)
                }
                // A mouse wheel turned over the row moves it sideways.
                WheelHandler {
                    enabled: lookRow.interactive
                    target: null
                    onWheel: (event) => lookRow.contentX = Math.max(0, Math.min(lookRow.contentWidth - lookRow.width,
                        lookRow.contentX - (event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y) / 2))
                }
                Connections {
                    target: edit
                    // A new look comes last, beside the "+".
                    function onLookAdded(look) { lookRow.contentX = Math.max(0, lookRow.contentWidth - lookRow.width) }
                    function onViewChanged() { lookRow.reveal(edit.look) }
                }

                Repeater {
                    model: edit.buttonFrames
                    Item {
                        x: modelData.x; y: modelData.y
                        width: modelData.width; height: modelData.height
                        Rectangle {  // the button's shadow: offset 6, soft, 40 % black
                            x: 0; y: 6; width: parent.width; height: parent.height
                            radius: 5
                            color: Theme.scrim
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 3
                            color: Theme.tealRaised
                            clip: true
                            Image {
                                anchors.fill: parent
                                source: edit.thumbnails.length > index ? edit.thumbnails[index] : ""
                                fillMode: Image.PreserveAspectCrop
                                smooth: true; mipmap: true
                            }
                        }
                        MouseArea { anchors.fill: parent; onClicked: edit.filterGo(index) }
                    }
                }
                Repeater {
                    model: edit.captionFrames
                    Text {
                        x: modelData.x; y: modelData.y
                        width: modelData.width; height: modelData.height
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: edit.captions[index]
                        elide: Text.ElideRight
                        color: Theme.paper
                        font.pixelSize: 11
                        font.letterSpacing: 1
                    }
                }
                // "+": a colour table of one's own, chosen as Open… chooses a picture.
                Item {
                    visible: edit.addFrame.width > 0
                    x: edit.addFrame.x; y: edit.addFrame.y
                    width: edit.addFrame.width; height: edit.addFrame.height
                    Rectangle {
                        anchors.fill: parent
                        radius: 3
                        color: "transparent"
                        border.color: Theme.amber
                        border.width: 1.5
                        Text {
                            anchors.centerIn: parent
                            text: "+"
                            color: Theme.amber
                            font.pixelSize: parent.height * 0.5
                        }
                    }
                    MouseArea { anchors.fill: parent; onClicked: tableDialog.open() }
                }
                Rectangle {
                    id: indicator
                    color: Theme.amber
                    radius: 1
                    x: edit.indicatorFrame.value.x; y: edit.indicatorFrame.value.y
                    width: edit.indicatorFrame.value.width; height: edit.indicatorFrame.value.height
                    opacity: edit.indicatorAlpha.value
                    Behavior on x { NumberAnimation { duration: edit.indicatorFrame.ms; easing.type: Easing.InOutQuad } }
                    Behavior on y { NumberAnimation { duration: edit.indicatorFrame.ms; easing.type: Easing.InOutQuad } }
                    Behavior on width { NumberAnimation { duration: edit.indicatorFrame.ms; easing.type: Easing.InOutQuad } }
                }
            }
            // The intensity: how much of the look over the prepared picture.
            Item {
                id: intensity
                x: edit.intensityFrame.x; y: edit.intensityFrame.y
                width: edit.intensityFrame.width; height: edit.intensityFrame.height
                enabled: edit.look >= 0
                opacity: enabled ? 1 : 0.4
                readonly property real trackWidth: width - percent.width - 10
                Rectangle {  // the track, filled up to the value
                    id: track
                    x: 0; y: (parent.height - height) / 2
                    width: intensity.trackWidth; height: 3; radius: 1.5
                    color: Theme.tealRaised
                    Rectangle { width: parent.width * edit.intensity / 100; height: parent.height; radius: 1.5; color: Theme.amber }
                }
                Rectangle {  // the handle
                    width: 14; height: 14; radius: 7
                    color: Theme.paper
                    x: track.width * edit.intensity / 100 - width / 2
                    y: (parent.height - height) / 2
                }
                Text {
                    id: percent
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    horizontalAlignment: Text.AlignRight
                    text: edit.intensity + " %"
                    color: Theme.paper
                    font.pixelSize: 11
                }
                MouseArea {
                    x: -7; width: intensity.trackWidth + 14; height: parent.height
                    function percentAt(px) { return Math.round(Math.max(0, Math.min(1, (px - 7) / intensity.trackWidth)) * 100) }
                    onPressed: (mouse) => edit.dragIntensity(percentAt(mouse.x))
                    onPositionChanged: (mouse) => { if (pressed) edit.dragIntensity(percentAt(mouse.x)) }
                    onReleased: (mouse) => edit.releaseIntensity(percentAt(mouse.x))
                }
            }
        }

        // The save panel, with the shares.
        Item {
            id: savePanel
            anchors.fill: parent
            visible: opacity > 0
            opacity: edit.saveModalAlpha.value
            Behavior on opacity {
                SequentialAnimation {
                    PauseAnimation { duration: edit.saveModalAlpha.delayMs }
                    NumberAnimation { duration: edit.saveModalAlpha.ms }
                }
            }
            MouseArea { anchors.fill: parent }

            Column {
                anchors.centerIn: parent
                spacing: 28
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: edit.labelSavedText
                    color: Theme.amber
                    font.pixelSize: 22
                    font.bold: true
                    opacity: edit.labelSavedAlpha.value
                    Behavior on opacity {
                        SequentialAnimation {
                            PauseAnimation { duration: edit.labelSavedAlpha.delayMs }
                            NumberAnimation { duration: edit.labelSavedAlpha.ms }
                        }
                    }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 18
                    Repeater {
                        model: [
                            { label: "Instagram", shown: edit.share1Visible, large: false, run: () => edit.shareInstagram() },
                            { label: edit.share2Image === "instagramLogo" ? "Instagram" : "Twitter", shown: true, large: false,
                              run: () => edit.shareTwitter() },
                            { label: "Facebook", shown: edit.share3Visible, large: false, run: () => edit.shareFacebook() },
                            { label: "\u2026", shown: true, large: true, run: () => edit.shareMore() }
                        ]
                        Rectangle {
                            visible: modelData.shown
                            width: 84; height: 84; radius: 18
                            color: "transparent"
                            border.color: Theme.amber
                            border.width: 2
                            Text {
                                anchors.centerIn: parent
                                text: modelData.label
                                color: Theme.paper
                                font.pixelSize: modelData.large ? 28 : 13
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: modelData.run()
                            }
                        }
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "\u2715"
                    color: Theme.paper
                    font.pixelSize: 26
                    MouseArea { anchors.fill: parent; anchors.margins: -12; onClicked: edit.closeSaveModal() }
                }
            }
        }
    }

    // The "+" button's chooser: the desktop's file dialog, as Open… uses.
    FileDialog {
        id: tableDialog
        title: qsTr("Add a Look")
        nameFilters: [qsTr("Colour tables (*.cube *.png *.tif *.tiff *.jpg *.jpeg *.webp)"), qsTr("All files (*)")]
        onAccepted: edit.addLook(selectedFile)
    }

    ProgressHUD {
        anchors.fill: parent
        hud: edit.hud
        z: 5
    }
    AlertView {
        anchors.fill: parent
        alert: edit.alert
        z: 6
    }
}
