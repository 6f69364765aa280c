/*
 * Builds a scrolling column of surface rows with the frame tools and a footer of buttons under it,
 * and keeps them in step with the scene. Control runs in a circle: a row's signal or a button
 * leads to a store action or a window callback, and showScene() later redraws rows and tools from
 * the scene it is given. Rows and surfaces are matched by id, so handlers that run later look the
 * surface up again and give up when it has gone. order_, activeId_ and menuId_ are the shared
 * state, and syncRows() brings all three up to date.
 */
#include "ui/panels/surface_list.hpp"

#include "media/media_kind.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_store.hpp"
#include "ui/file_dialogs.hpp"
#include "ui/missing_media.hpp"
#include "ui/panels/generator_source.hpp"
#include "ui/live_board.hpp"
#include "ui/panels/live_source_dialog.hpp"
#include "ui/panels/icons.hpp"
#include "ui/panels/list_accessibility.hpp"
#include "ui/panels/row_widgets.hpp"
#include "ui/panels/source_menu.hpp"
#include "ui/panels/surface_row.hpp"

#include <QApplication>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

// A frame tool: Shift with the click (or the key) extends it to every surface.
class ToolButton final : public QPushButton {
public:
    ToolButton(const QString& label, const QString& icon, QWidget* parent) : QPushButton(label, parent) {
        setIcon(icons::icon(icon));
        setIconSize(QSize(14, 14));
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
    }
    bool withShift() const { return modifiers_.testFlag(Qt::ShiftModifier); }

protected:
    // The modifiers are stored before the base class runs, because QPushButton emits clicked from
    // inside its release handler and the connected lambda reads withShift() at that moment. Stored
    // afterwards, a click would see the modifiers of the previous one.
    void mouseReleaseEvent(QMouseEvent* event) override {
        modifiers_ = event->modifiers();
        QPushButton::mouseReleaseEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        modifiers_ = event->modifiers();
        QPushButton::keyReleaseEvent(event);
    }

private:
    Qt::KeyboardModifiers modifiers_;
};

SurfacePtr surfaceIn(const Scene& scene, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    for (const auto& s : scene.surfaces) {
        if (s->id == *id) return s;
    }
    return nullptr;
}

const QString kLimitTitle = QStringLiteral("Limite de 10 surfaces atteinte");

// The window may leave a callback unset (a detached or reduced interface).
template <class F, class... Args> void call(const F& f, Args&&... args) {
    if (f) f(std::forward<Args>(args)...);
}

} // namespace

SurfaceList::SurfaceList(SceneStore& store, FileDialogs& dialogs, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), store_(store), dialogs_(dialogs), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("scene-list"));
    // The zones section is a scene list too; the style tells them apart by this.
    setProperty("section", QStringLiteral("surfaces"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 10);
    layout->setSpacing(8);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("scene-list__scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_ = new QWidget;
    rows_->setObjectName(QStringLiteral("scene-list__rows"));
    rows_->setAccessibleName(QStringLiteral("Surfaces"));
    markAsList(rows_);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(14, 0, 14, 0);
    rowsLayout_->setSpacing(6);
    // The stretch stays the last item and pushes the rows to the top. syncRows() inserts rows at
    // indexes 0 to n - 1, which keeps them in front of it.
    rowsLayout_->addStretch(1);
    scroll_->setWidget(rows_);
    layout->addWidget(scroll_, 1);

    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    auto* tools = new QHBoxLayout(toolbar_);
    tools->setContentsMargins(14, 0, 14, 0);
    tools->setSpacing(6);
    auto* reset = new ToolButton(QStringLiteral("Réinitialiser"), QStringLiteral("Reset"), toolbar_);
    reset->setObjectName(QStringLiteral("toolbar__reset"));
    reset->setToolTip(QStringLiteral("Réinitialiser la surface active au plein cadre - Shift+clic : toutes les surfaces (R / Shift+R)"));
    auto* fit = new ToolButton(QStringLiteral("Ajuster"), QStringLiteral("Image"), toolbar_);
    fit->setObjectName(QStringLiteral("toolbar__fit"));
    reset_ = reset;
    fit_ = fit;
    tools->addWidget(reset_, 1);
    tools->addWidget(fit_, 1);
    connect(reset, &QPushButton::clicked, this, [this, reset] { call(callbacks_.resetSurfaces, reset->withShift()); });
    connect(fit, &QPushButton::clicked, this, [this, fit] { call(callbacks_.fitSurfaces, fit->withShift()); });
    toolbar_->hide();
    layout->addWidget(toolbar_);

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("scene-list__footer"));
    auto* foot = new QHBoxLayout(footer);
    foot->setContentsMargins(14, 0, 14, 0);
    foot->setSpacing(6);
    add_ = labelledIconButton(QStringLiteral("Surface"), QStringLiteral("Plus"), "scene-list__add", footer);
    duplicate_ = labelledIconButton(QStringLiteral("Dupliquer"), QStringLiteral("Copy"), "scene-list__duplicate", footer);
    remove_ = labelledIconButton(QStringLiteral("Supprimer"), QStringLiteral("Trash"), "scene-list__remove", footer);
    remove_->setToolTip(QStringLiteral("Supprimer la surface active (Suppr)"));
    for (QPushButton* b : {add_, duplicate_, remove_}) foot->addWidget(b, 1);
    connect(add_, &QPushButton::clicked, this, [this] { call(callbacks_.addSurface); });
    connect(duplicate_, &QPushButton::clicked, this, [this] { call(callbacks_.duplicateSurface); });
    connect(remove_, &QPushButton::clicked, this, [this] { call(callbacks_.removeSurface); });
    layout->addWidget(footer);

    // A row's buttons come forward while the focus is inside it.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget*) {
        for (SurfaceRow* row : order_) row->refreshLit();
    });
    connect(&LiveStatusBoard::instance(), &LiveStatusBoard::changed, this, &SurfaceList::showLiveStatus);

    showScene(*store_.scene());
}

SurfaceList::~SurfaceList() {
    // The rows go after this body, and the focus leaving them must not
    // reach a list that is no more.
    disconnect(focusWatch_);
}

SurfaceRow* SurfaceList::rowOf(const std::string& id) const {
    const auto it = std::find_if(order_.begin(), order_.end(), [&](SurfaceRow* row) { return row->surfaceId() == id; });
    return it == order_.end() ? nullptr : *it;
}

// The handlers capture the id and not the surface, since the surface record can be replaced while
// the row lives on. The row is only a child of rows_ here; syncRows() puts it in the layout.
SurfaceRow* SurfaceList::makeRow(const SurfacePtr& surface) {
    auto* row = new SurfaceRow(store_, surface, rows_);
    const std::string id = surface->id;
    connect(row, &SurfaceRow::sourceMenuRequested, this, [this, id](bool toggle) { requestMenu(id, toggle); });
    connect(row, &SurfaceRow::effectsRequested, this, [this] { call(callbacks_.openEffects); });
    connect(row, &SurfaceRow::maskRequested, this, [this] { call(callbacks_.openMask); });
    connect(row, &SurfaceRow::generatorRequested, this, [this, id] { openGeneratorFor(id); });
    connect(row, &SurfaceRow::locateRequested, this, [this, id] {
        if (const auto error = searchMissingFile(store_, dialogs_, this, id)) call(callbacks_.showError, *error);
        else call(callbacks_.filesFound);
    });
    return row;
}

void SurfaceList::showScene(const Scene& scene) {
    syncRows(scene);
    showTools(scene);
}

// A row without an entry is given an empty text, which hides its failure line, so passing the
// current map also clears failures that are over.
void SurfaceList::showFailures(const MediaFailureMap& failures) {
    for (SurfaceRow* row : order_) {
        const auto f = failures.find(row->surfaceId());
        row->showFailure(f != failures.end() ? f->second.message : QString());
    }
}

// Works in three steps: drop rows whose surface has gone, find or make a row for each remaining
// surface in display order, then hand every row its current record. Finding rows by id keeps an
// open menu or name field alive across scene changes.
void SurfaceList::syncRows(const Scene& scene) {
    const auto inScene = [&](const std::string& id) {
        return std::any_of(scene.surfaces.begin(), scene.surfaces.end(), [&](const SurfacePtr& s) { return s->id == id; });
    };
    for (SurfaceRow* row : order_) {
        if (inScene(row->surfaceId())) continue;
        // The menu is a child of this row and goes with it. If the id stayed behind and the
        // surface came back, requestMenu() would take its menu for already open.
        if (menuId_ == row->surfaceId()) menuId_.reset();
        rowsLayout_->removeWidget(row);
        row->hide();
        // Later: the row may be inside one of its own events.
        row->deleteLater();
    }
    std::erase_if(order_, [&](SurfaceRow* row) { return !inScene(row->surfaceId()); });

    std::vector<SurfaceRow*> wanted;
    wanted.reserve(scene.surfaces.size());
    // The scene stores surfaces back to front and the list shows the front first, hence the
    // reverse walk: surfaces A, B, C give rows C, B, A.
    for (auto it = scene.surfaces.rbegin(); it != scene.surfaces.rend(); ++it) {
        SurfaceRow* row = rowOf((*it)->id);
        wanted.push_back(row ? row : makeRow(*it));
    }
    // The layout is redone only when the order differs; after a mere removal order_ already equals
    // wanted. All rows leave the layout first, so the indexes count from a layout that holds
    // nothing but the stretch.
    if (wanted != order_) {
        for (SurfaceRow* row : wanted) rowsLayout_->removeWidget(row);
        for (std::size_t i = 0; i < wanted.size(); ++i) rowsLayout_->insertWidget(static_cast<int>(i), wanted[i]);
        order_ = wanted;
    }

    const SurfacePtr active = surfaceIn(scene, scene.activeSurfaceId);
    const std::size_t n = order_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Mirrors the index between the two orders. With three surfaces, row 0 takes surfaces[2]
        // and is the front, and row 2 takes surfaces[0] and is the back; a single row is both.
        const SurfacePtr& surface = scene.surfaces[n - 1 - i];
        order_[i]->showSurface(surface, active && active->id == surface->id, i == 0, i + 1 == n);
        if (order_[i]->isHidden()) order_[i]->setVisible(true);
    }

    // Taken from the surface that was found, so an active id without a surface counts as none.
    // Comparing with activeId_ means the list scrolls only when the choice changes, and leaves the
    // user's own scrolling alone on other updates.
    const std::optional<std::string> activeId = active ? std::optional(active->id) : std::nullopt;
    if (activeId != activeId_) {
        activeId_ = activeId;
        // A surface chosen on the output or by a key shows in the list at once.
        if (SurfaceRow* row = activeId ? rowOf(*activeId) : nullptr) {
            // Put off to the next turn of the event loop, when the layout has given a new row its
            // place. The row is the timer's context, so the call is dropped if the row is deleted
            // first.
            QTimer::singleShot(0, row, [this, row] { scroll_->ensureWidgetVisible(row, 0, 0); });
        }
    }
}

void SurfaceList::showTools(const Scene& scene) {
    const SurfacePtr active = surfaceIn(scene, scene.activeSurfaceId);
    const bool full = scene.surfaces.size() >= kMaxSurfaces;

    toolbar_->setVisible(active != nullptr);
    if (active) {
        const SourceKind kind = active->source->kind;
        const bool hasRatio = kind == SourceKind::Video || kind == SourceKind::Image;
        fit_->setEnabled(hasRatio);
        describe(fit_, fit_->text(),
                 hasRatio ? QStringLiteral("Ajuster la surface active au ratio de sa source - Shift+clic : toutes les surfaces (Shift+F)")
                          : QStringLiteral("Ajuster est indisponible : cette surface n'a pas de ratio propre (couleur, fractale ou vide)"));
    }

    add_->setEnabled(!full);
    describe(add_, add_->text(), full ? kLimitTitle : QStringLiteral("Nouvelle surface (N)"));
    duplicate_->setEnabled(active && !full);
    describe(duplicate_, duplicate_->text(), full ? kLimitTitle : QStringLiteral("Dupliquer la surface active (D)"));
    remove_->setEnabled(active != nullptr);
}

// Opens the source menu in the row of this id. With toggle, a request for the row whose menu is
// already open closes it; without toggle it moves the focus into that menu instead.
void SurfaceList::requestMenu(const std::string& id, bool toggle) {
    if (menuId_ == id) {
        if (toggle) closeMenu(false);
        else if (SurfaceRow* row = rowOf(id); row && row->menu()) row->menu()->takeFocus();
        return;
    }
    // One menu at a time: the other row's menu is closed before menuId_ is overwritten, since
    // closeMenu() finds its row through that id. No focus goes back, because the new menu takes
    // it.
    closeMenu(false);
    SurfaceRow* row = rowOf(id);
    if (!row) return;
    SourceMenu::Callbacks menuCallbacks;
    // The menu's button goes with the menu: the keyboard goes back to the
    // row's source button rather than wherever the focus chain wraps to.
    menuCallbacks.chooseFile = [this, id] {
        closeMenu(true);
        chooseFile(id);
    };
    menuCallbacks.chooseColor = [this, id](const std::string& hex) {
        store_.dispatch(action::SetSurfaceSource{id, colorSource(hex)});
    };
    menuCallbacks.chooseGenerator = [this, id] {
        closeMenu(true);
        openGeneratorFor(id);
    };
    menuCallbacks.chooseLive = [this, id] {
        closeMenu(true);
        chooseLive(id);
    };
    menuCallbacks.close = [this] { closeMenu(true); };
    auto* menu = new SourceMenu(std::move(menuCallbacks), row);
    row->attachMenu(menu);
    menuId_ = id;
    menu->takeFocus();
    QTimer::singleShot(0, menu, [this, menu] { scroll_->ensureWidgetVisible(menu, 0, 0); });
}

void SurfaceList::closeMenu(bool giveFocusBack) {
    if (!menuId_) return;
    SurfaceRow* row = rowOf(*menuId_);
    menuId_.reset();
    if (!row || !row->menu()) return;
    const QWidget* focus = QApplication::focusWidget();
    // Read before detachMenu(), because hiding the menu moves the focus out of it. Focus is handed
    // back only if it was inside the menu, so closing does not pull it away from a widget
    // elsewhere.
    const bool hadFocus = focus && row->menu()->isAncestorOf(focus);
    row->detachMenu();
    if (giveFocusBack && hadFocus) row->sourceButton()->setFocus(Qt::OtherFocusReason);
}

void SurfaceList::chooseFile(const std::string& id) {
    const std::optional<QString> path =
        dialogs_.openPath(this, QStringLiteral("Remplacer la source"), {QStringLiteral("Vidéo ou image"), sourceDialogExtensions()});
    // The scene is read after the dialog has returned, as the surface may have been removed
    // meanwhile. A cancelled dialog and a surface that has gone both end here, with nothing
    // changed.
    const SurfacePtr surface = path ? surfaceIn(*store_.scene(), id) : nullptr;
    if (!surface) return;
    const bool wasMissing = sourceFileMissing(*surface->source);
    const std::string file = path->toStdString();
    switch (mediaKindOf(*path)) {
    case MediaKind::Video: store_.dispatch(action::SetSurfaceSource{id, videoSource(file)}); break;
    case MediaKind::Image: store_.dispatch(action::SetSurfaceSource{id, imageSource(file)}); break;
    case MediaKind::Unknown:
        call(callbacks_.showError, QString::fromStdString(fileNameOf(file)) + QStringLiteral(" : type de fichier non reconnu (vidéo ou image attendue)."));
        return;
    }
    store_.dispatch(action::SetActiveSurface{id});
    // The missing-file banner no longer names this surface.
    if (wasMissing) call(callbacks_.filesFound);
}

void SurfaceList::chooseLive(const std::string& id) {
    const SurfacePtr surface = surfaceIn(*store_.scene(), id);
    if (!surface) return;
    // liveDevices returns a value, which call() does not pass on, so an unset callback is handled
    // here by offering an empty device list.
    auto* dialog = new LiveSourceDialog(callbacks_.liveDevices ? callbacks_.liveDevices() : std::vector<CameraSource::Device>{},
                                        surface->source.get(), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the choice arrives here later: the surface is looked up again and
    // a dialog without a choice is ignored. The dialog deletes itself on close, and with the list
    // as context the connection ends with the list.
    connect(dialog, &QDialog::accepted, this, [this, id, dialog] {
        if (!dialog->chosen() || !surfaceIn(*store_.scene(), id)) return;
        store_.dispatch(action::SetSurfaceSource{id, *dialog->chosen()});
        store_.dispatch(action::SetActiveSurface{id});
    });
    dialog->open();
}

void SurfaceList::showLiveStatus(const QString& surfaceId) {
    if (SurfaceRow* row = rowOf(surfaceId.toStdString())) row->showLiveStatus();
}

// A surface that already shows a fractal keeps its source and so its settings; a source of another
// kind is replaced by the default one first. The surface is made active before the callback, which
// carries no id.
void SurfaceList::openGeneratorFor(const std::string& id) {
    const SurfacePtr surface = surfaceIn(*store_.scene(), id);
    if (!surface) return;
    if (surface->source->kind != SourceKind::Fractal) store_.dispatch(action::SetSurfaceSource{id, defaultGeneratorSource()});
    store_.dispatch(action::SetActiveSurface{id});
    call(callbacks_.openGenerator);
}

void SurfaceList::startRenaming() {
    const auto& active = store_.scene()->activeSurfaceId;
    SurfaceRow* row = active ? rowOf(*active) : nullptr;
    if (!row) return;
    scroll_->ensureWidgetVisible(row, 0, 0);
    row->startRenaming();
}

void SurfaceList::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising the window is no leaving of the list.
    if (event->spontaneous()) return;
    // No focus is given back, as the source button is being hidden along with the list. An edit in
    // progress is cancelled in each row as well, so nothing is left open for the next showing.
    closeMenu(false);
    for (SurfaceRow* row : order_) row->cancelRenaming();
}

} // namespace velmora
