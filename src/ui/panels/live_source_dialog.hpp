#pragma once

// "Entrée en direct…": choose a camera or capture device (the list the camera
// aid makes) or type a stream address, name it and say what a lost signal
// shows. An address that may not be opened is refused here, in French, and
// the dialog stays open.
//
// Threading: interface thread only.

#include "scene/records.hpp"
#include "ui/camera/camera_source.hpp"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace velmora {

class LiveSourceDialog final : public QDialog {
    Q_OBJECT
public:
    // `current`: the surface's live source, whose values are shown first.
    LiveSourceDialog(std::vector<CameraSource::Device> devices, const SurfaceSource* current, QWidget* parent);

    // The source chosen, once accepted.
    const std::optional<SurfaceSource>& chosen() const { return chosen_; }

    QListWidget* deviceList() const { return devices_; }
    QLineEdit* addressField() const { return address_; }
    QLineEdit* nameField() const { return name_; }
    QComboBox* lossChoice() const { return loss_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* useButton() const { return use_; }

private:
    void tryAccept();

    std::vector<CameraSource::Device> deviceEntries_;
    QListWidget* devices_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* loss_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* use_ = nullptr;
    std::optional<SurfaceSource> chosen_;
};

} // namespace velmora
