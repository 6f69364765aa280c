#pragma once

// The dashed frame that lights up while files are dragged over the window,
// and the window's drag-and-drop: local files dropped while editing go to
// `drop` with the position in the window.
//
// Threading: interface thread only.

#include <QPointF>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace velmora {

class DropZone : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<bool()> accepting; // files are taken only while editing
        std::function<void(const QStringList& paths, QPointF positionInWindow)> drop;
    };
    // Takes the drag events of `window`, which must accept drops.
    DropZone(QWidget& window, Callbacks callbacks);

    bool hovered() const { return hover_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHover(bool hover);

    QWidget& window_;
    Callbacks callbacks_;
    bool hover_ = false;
};

} // namespace velmora
