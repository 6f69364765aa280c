#pragma once

// "Caméra de repère" (`camera-panel`): a camera placed beside the projector
// films the wall; the user clicks, in its picture, the four corners of the
// projected output, which relates output coordinates to the picture by a
// homography; from then on the panel marks where the active surface's
// corners fall in the picture, live, so the corners can be dragged in the
// scene until the marks sit on the physical corners the camera sees.
//
// A visual aid only: it changes nothing in the scene and keeps nothing once
// closed. It works with or without an active surface.
//
// Threading: interface thread only; the camera source answers on it too.

// moc cannot read the concepts in the homography header; it needs none of it.
#ifndef Q_MOC_RUN
#include "geometry/homography.hpp"
#endif
#include "scene/records.hpp"
#include "ui/camera/camera_source.hpp"
#include "ui/panels/floating_panel.hpp"

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace velmora {

class CameraView;
class DeviceBox;

class CameraPanel : public FloatingPanel {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onClose; // the close button or Escape
    };

    CameraPanel(CameraSource& source, Callbacks callbacks, QWidget* parent);
    ~CameraPanel() override;

    // Opening: requests a stream from any camera, lists the cameras and
    // listens for changes of that list.
    void start();
    // Closing: ends the stream and the listening; everything is forgotten,
    // the next start() begins anew. Closing the panel does it too.
    void stop();
    // The active surface, or null: its marks and the help follow at once.
    void showSurface(const SurfacePtr& surface);

    // The corner prompts, P0 to P3.
    static const QString kPrompts[4];
    static const QString kNoCamera;
    static const QString kAligned;

    CameraView* view() const { return view_; }
    DeviceBox* deviceBox() const { return device_; }
    QPushButton* calibrateButton() const { return calibrate_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* helpLabel() const { return help_; }
    const std::optional<QString>& selectedDevice() const { return selected_; }
    const std::optional<Homography>& homography() const { return homography_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void closed() override;
    void build();
    void listDevices(const std::optional<QString>& preferred);
    void choose(int index);
    void beginPicking();
    void pick(Point box);
    void setError(const std::optional<QString>& error);
    void refresh();
    void fitToContent();
    void disconnectSource();

    CameraSource& source_;
    Callbacks callbacks_;
    SurfacePtr surface_;

    DeviceBox* device_ = nullptr;
    CameraView* view_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* calibrate_ = nullptr;
    QLabel* help_ = nullptr;

    std::vector<CameraSource::Device> devices_;
    std::optional<QString> selected_;
    std::optional<QString> errorText_;
    std::vector<Point> clicks_;
    std::optional<Homography> homography_;
    bool picking_ = false;
    bool calibratedOnce_ = false;
    std::vector<QMetaObject::Connection> listening_;
};

} // namespace velmora
