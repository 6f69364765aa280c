/*
 * Watches a window's drag events through an event filter and hands dropped local files to a
 * callback. The widget itself only carries the hover style, switched on by an accepted drag and
 * off by leaving or dropping.
 */
#include "ui/drop_zone.hpp"

#include "ui/panels/row_widgets.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace velmora {

DropZone::DropZone(QWidget& window, Callbacks callbacks) : QWidget(&window), window_(window), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("drop-zone"));
    setAttribute(Qt::WA_StyledBackground, true);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    window.installEventFilter(this);
}

bool DropZone::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // Returning false leaves the drag to the window's own handling, with no hover shown.
        if (!enter->mimeData()->hasUrls() || !callbacks_.accepting()) return false;
        enter->acceptProposedAction();
        setHover(true);
        return true;
    }
    case QEvent::DragLeave:
        setHover(false);
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        setHover(false);
        QStringList paths;
        for (const QUrl& url : drop->mimeData()->urls()) {
            if (url.isLocalFile()) paths << url.toLocalFile();
        }
        // URLs that are not local files were left out above: two files and a web link give two
        // paths, a link alone gives none and the drop goes on to the window.
        if (paths.isEmpty()) return false;
        drop->acceptProposedAction();
        callbacks_.drop(paths, drop->position());
        return true;
    }
    default:
        return false;
    }
}

void DropZone::setHover(bool hover) {
    hover_ = hover;
    setModifier(this, "hover", hover);
}

} // namespace velmora
