#pragma once

// The side panel's "Cues" tab (`cue-tab`): the show's looks in their order,
// with the active cue and the next one, GO, storing the current look (a new
// cue or an update of the selected one, "avec la géométrie" or not), and the
// selected cue's name, fade, timecode start and "reprendre"; reordering and
// deleting (after a confirmation). Every change goes through the director.
//
// Threading: interface thread only.

#include "scene/records.hpp"
#include "ui/confirm_dialog.hpp"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace velmora {

class CueDirector;
class SceneStore;

class CueTab : public QWidget {
    Q_OBJECT
public:
    CueTab(SceneStore& store, CueDirector& cues, std::function<void(ConfirmRequest)> confirm, QWidget* parent = nullptr);

    // After every state change.
    void showState(const AppState& state);

    // 0-based; none when no cue is selected.
    std::optional<std::size_t> selectedIndex() const;
    void selectIndex(std::optional<std::size_t> index);

private:
    void refreshRows(bool summaries);
    void showSelected();
    void askRemove();

    SceneStore& store_;
    CueDirector& cues_;
    std::function<void(ConfirmRequest)> confirm_;
    std::vector<CuePtr> shown_;
    ScenePtr summarised_;
    QTreeWidget* list_ = nullptr;
    QLabel* active_ = nullptr;
    QLabel* next_ = nullptr;
    QPushButton* go_ = nullptr;
    QPushButton* storeNew_ = nullptr;
    QPushButton* update_ = nullptr;
    QCheckBox* geometry_ = nullptr;
    QWidget* editor_ = nullptr;
    QLineEdit* name_ = nullptr;
    QDoubleSpinBox* fade_ = nullptr;
    QCheckBox* hasStart_ = nullptr;
    QDoubleSpinBox* start_ = nullptr;
    QCheckBox* resume_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QPushButton* remove_ = nullptr;
};

// A row's "en cours", "suivant" or nothing (on its first column), and what
// the cue changes (on its second), for tests and assistive technology.
inline constexpr int kStateRole = Qt::UserRole + 1;
inline constexpr int kChangesRole = Qt::UserRole + 2;

// "2,5 s": a fade time as the list shows it.
QString cueFadeText(double seconds);

} // namespace velmora
