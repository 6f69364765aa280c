#pragma once

// The mesh tool's buttons, at the bottom of the output in edit mode while a
// surface that can be edited is active: "Maillage" switches the points on
// and off; while they show, the counts, "Droit", "Réinitialiser le
// maillage" and "Retirer le maillage".
//
// Threading: interface thread only.

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace velmora {

class MeshTool;
struct Surface;

class MeshBar : public QWidget {
    Q_OBJECT
public:
    MeshBar(MeshTool& tool, QWidget* parent);

    // Follows the tool's target (null: nothing to edit, the bar hides).
    void showTarget(const Surface* surface);

    QPushButton* meshButton() const { return mesh_; }

    // At the bottom right of its parent, away from the side panel on the
    // left; again whenever its own size changes.
    void place();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPushButton* add(const QString& text, const char* name, const QString& tip);

    MeshTool& tool_;
    // What the bar last showed: a drag step that changes none of it costs nothing.
    struct Shown {
        bool editing = false, target = false, stored = false, even = false, smooth = false;
        int columns = 0, rows = 0;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    std::optional<Shown> shown_;
    QPushButton* mesh_ = nullptr;
    QWidget* details_ = nullptr;
    QLabel* counts_ = nullptr;
    QPushButton* straight_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* fewerColumns_ = nullptr;
    QPushButton* moreColumns_ = nullptr;
    QPushButton* fewerRows_ = nullptr;
    QPushButton* moreRows_ = nullptr;
};

} // namespace velmora
