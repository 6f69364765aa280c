#pragma once

// The camera picture box of the calibration aid: a 4:3 box showing the
// newest camera picture whole (letterboxed when its aspect differs), the
// corners clicked in it, the active surface's corners seen through the
// calibration, and, while corners are being picked, a crosshair pointer and
// the hint naming the next corner.
//
// Positions are box coordinates: 0 to 1 across the box, y downwards,
// whatever the camera's own pixel grid. The box's first and last pixel
// columns (and rows) are 0 and 1, so its very corners can be clicked.
//
// Threading: interface thread only.

#include "geometry/point.hpp"

#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace velmora {

class CameraView final : public QWidget {
    Q_OBJECT
public:
    struct Mark {
        QString label; // "P0" ... "P3"
        Point at;      // box coordinates
        friend bool operator==(const Mark&, const Mark&) = default;
    };

    explicit CameraView(QWidget* parent);

    // The picture to show; a null image leaves the box empty.
    void setFrame(const QImage& frame);
    const QImage& frame() const { return frame_; }
    // Where the picture is drawn, in the box's pixels.
    QRectF pictureRect() const;

    // While picking, the hint reads "Cliquez sur : " + `nextPrompt`; none
    // ends picking.
    void setPicking(const std::optional<QString>& nextPrompt);
    bool isPicking() const { return picking_; }
    QLabel* hint() const { return hint_; }

    // Clicked corners, white on translucent black; the surface's corners in
    // the accent, bold.
    void setMarks(std::vector<Mark> clicks, std::vector<Mark> corners);
    const std::vector<Mark>& clickMarks() const { return clicks_; }
    const std::vector<Mark>& cornerMarks() const { return corners_; }

    // Between box coordinates and the box's pixels.
    QPointF toPixels(Point box) const;
    Point toBox(QPointF pixels) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A left click in the box, at its box position.
    void clicked(Point box);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeHint();

    QImage frame_;
    bool picking_ = false;
    QLabel* hint_ = nullptr;
    std::vector<Mark> clicks_;
    std::vector<Mark> corners_;
};

} // namespace velmora
