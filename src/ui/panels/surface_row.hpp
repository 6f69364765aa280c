#pragma once

// One surface in the scene list: its source button, name, source line,
// opacity and row buttons. A click on the row (or Enter or Space on the
// focused row) selects the surface. The row dispatches its own scene
// actions; what concerns the list or the window (the source menu, the
// settings panels) it asks for through its signals.
//
// Threading: interface thread only.

#include "scene/records.hpp"
#include "scene/scene_store.hpp"
#include "ui/panels/name_field.hpp"
#include "ui/panels/source_menu.hpp"

#include <QFrame>
#include <QPointer>

#include <string>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace velmora {

class ColorButton;
class ElidedLabel;
class HintToggle;
class SceneStore;
class StateButton;

class SurfaceRow : public QFrame {
    Q_OBJECT
public:
    SurfaceRow(SceneStore& store, const SurfacePtr& surface, QWidget* parent);

    const std::string& surfaceId() const { return id_; }
    const SurfacePtr& surface() const { return surface_; }

    // Shows the record and its place; touches only what changed.
    void showSurface(const SurfacePtr& surface, bool active, bool front, bool back);

    // The surface's file failed with `message` (empty: it did not): its
    // reason (the message's last line) stands under the source, wrapped
    // rather than cut, the whole message in its tooltip.
    void showFailure(const QString& message);
    // A live source's state (see LiveStatusBoard) on the source line.
    void showLiveStatus();

    // Selects the surface (nothing when it is already the active one).
    void select();

    void startRenaming();
    // Ends editing without committing.
    void cancelRenaming();
    bool isRenaming() const { return naming_.active(); }
    NameField* nameField() const { return naming_.field(); }

    // The source menu lives at the bottom of the row; the row keeps it in
    // step with the surface.
    void attachMenu(SourceMenu* menu);
    void detachMenu();
    SourceMenu* menu() const { return menu_; }
    QPushButton* sourceButton() const;

    // The row is in use (hovered, holding the focus or active): its buttons
    // come forward. The list tells it when the focus moves.
    void refreshLit();

signals:
    void sourceMenuRequested(bool toggle); // toggle: the source button; else open only
    void effectsRequested();
    void maskRequested();
    void generatorRequested();
    void locateRequested(); // "Rechercher…": the source's file is missing

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void build();
    void showName(const QString& name);
    void showSource(const Surface& surface);
    void showButtons(const Surface& surface, bool front, bool back);
    void applyIcons();

    SceneStore& store_;
    std::string id_;
    SurfacePtr surface_;
    bool active_ = false;
    bool front_ = false;
    bool back_ = false;
    bool hovered_ = false;
    bool lit_ = false;
    bool pressed_ = false;

    QVBoxLayout* layout_ = nullptr;
    QVBoxLayout* nameColumn_ = nullptr;
    ColorButton* icon_ = nullptr;
    ElidedLabel* name_ = nullptr;
    ElidedLabel* sourceLine_ = nullptr;
    QLabel* failureLine_ = nullptr;
    QPushButton* chooseSource_ = nullptr;
    QPushButton* locate_ = nullptr;
    QSlider* opacity_ = nullptr;
    QLabel* opacityValue_ = nullptr;
    HintToggle* opacityHint_ = nullptr;
    QPushButton* rename_ = nullptr;
    QPushButton* effects_ = nullptr;
    QPushButton* generator_ = nullptr;
    QPushButton* mask_ = nullptr;
    StateButton* hidden_ = nullptr;
    StateButton* locked_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    NameEditing naming_{this, [this](const QString& name) { store_.dispatch(action::SetSurfaceName{id_, name.toStdString()}); }};
    QPointer<SourceMenu> menu_;
};

} // namespace velmora
