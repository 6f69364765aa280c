#pragma once

// A drop-down of capture devices. Device labels run long ("Integrated
// Webcam HD: Integrated Camera"): the closed box cuts its text with "…"
// instead of widening the panel, and draws the interface's own chevron,
// which the style sheet's box would otherwise leave out. The wheel scrolls
// the panel: crossing the box must not switch the device.
//
// Threading: interface thread only.

#include <QComboBox>

namespace velmora {

class DeviceBox final : public QComboBox {
    Q_OBJECT
public:
    // `accessibleName` is the control's visible label.
    DeviceBox(const char* objectName, const QString& accessibleName, QWidget* parent);

    // Shows `labels` with `current` chosen, without signalling; the items are
    // rebuilt only when the labels changed, so an open list stays open.
    void showEntries(const QStringList& labels, int current);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmora
