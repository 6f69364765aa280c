/*
 * Builds the window's layers, from the projector output up to the dialogs, and ties them to the
 * scene store. A key, button or drop dispatches an action; the store's subscription then calls
 * onStateChanged, which hands the new state to the output and the overlay and ends in refresh and
 * layoutChildren. Key presses arrive through a filter on the whole application, so the order of
 * tests in filterEvent and handleOwnKey decides who gets a key. build must finish before the
 * subscription and the filter are installed, since both use its pieces without null tests. The
 * side panel may come late or fail to build, hence the tests of panel_.
 */
#include "ui/main_window.hpp"

#include "geometry/homography.hpp"
#include "geometry/shape_geometry.hpp"
#include "host/app_info.hpp"
#include "media/media_kind.hpp"
#include "scene/picture_fit.hpp"
#include "scene/scene_factories.hpp"
#include "scene/uuid.hpp"
#include "ui/audio_director.hpp"
#include "ui/banner_placement.hpp"
#include "ui/banner_stack.hpp"
#include "ui/canvas_overlay.hpp"
#include "ui/corner_actions.hpp"
#include "ui/diagnostics_overlay.hpp"
#include "ui/drop_zone.hpp"
#include "ui/handle_reach.hpp"
#include "ui/key_handler.hpp"
#include "ui/missing_labels.hpp"
#include "ui/missing_media.hpp"
#include "ui/panels/help_overlay.hpp"
#include "ui/panels/icons.hpp"
#include "ui/panels/settings_panels.hpp"
#include "ui/project_files.hpp"
#include "ui/output_view.hpp"
#include "ui/overlay_wiring.hpp"
#include "ui/region_guard.hpp"
#include "ui/side_panel.hpp"
#include "ui/splash_picture.hpp"
#include "ui/surface_selection.hpp"
#include "ui/theme.hpp"
#include "ui/transport_bar.hpp"
#include "ui/welcome_card.hpp"
#include "ui/window_requests.hpp"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QScreen>
#include <QWindow>

namespace velmora {

namespace {

constexpr int kSplashMs = 2000;

// The length is passed along because a string_view need not end in a null character.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

MainWindow::MainWindow(SceneStore& store, FileDialogs& dialogs, Options options, QWidget* parent)
    : QWidget(parent), store_(store), dialogs_(dialogs), options_(options) {
    setObjectName(QStringLiteral("app-root"));
    // A QWidget subclass paints no style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground, true);
    setWindowTitle(q(appInfo.mainWindowTitle));
    // The window is still hidden, so Qt holds the resize event back until it is shown. That
    // matters because resizeEvent lays out children that build has not made yet.
    resize(appInfo.mainWindowWidth, appInfo.mainWindowHeight);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true); // the show-mode cursor comes back on any movement
    cursor_ = new ShowModeCursor(*this);

    keys_ = std::make_unique<KeyHandler>(*this);
    build();
    setFocus(Qt::OtherFocusReason);
    // Subscribed after build, because onStateChanged reaches the output, the overlay and the
    // banners directly.
    subscription_ = store_.subscribe([this](const AppState& before, const AppState& after) { onStateChanged(before, after); });
    // Installed on the application, so events for every child pass through filterEvent before the
    // child sees them. It comes after build because handleOwnKey uses the diagnostics, dialog,
    // help and settings panels unchecked.
    qApp->installEventFilter(this);

    // The subscription reports only changes, so the scene, grid and play state the store already
    // holds are handed over once by hand.
    outputRegion_->run([this] {
        output_->setScene(store_.scene(), store_.state().showCalibrationGrid);
        output_->setPlaying(store_.state().isPlayingGlobal);
    });
    editRegion_->run([this] { overlay_->setScene(store_.scene()); });
    refresh();
    // Sets the first visibility of the layers; later calls come only with a change of mode, a
    // collapsed or reopened panel, or completeStart.
    applyMode();
    files_->start(options_.startProject);
    // Runs from the event loop, once the constructor has returned, because showFullScreen also
    // shows the window.
    if (options_.fullScreenPolicy) QTimer::singleShot(0, this, [this] { ensureFullScreen(); });
}

// Both links are cut before the members go. The objects held by unique_ptr are destroyed right
// after this body, and an event or store change arriving then would reach a window with some of
// its parts gone.
MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    store_.unsubscribe(subscription_);
}

// ---- building ----

void MainWindow::build() {
    outputRegion_ = new RegionGuard(QStringLiteral("Vidéo"), false, this);
    output_ = new OutputView(outputRegion_, options_.generatorsOnInterfaceThread
                                                ? OutputView::GeneratorDrawing::InterfaceThread
                                                : OutputView::GeneratorDrawing::RenderThread);
    if (options_.earlyGenerators) output_->startGeneratorsEarly();
    output_->setMouseTracking(true);
    outputRegion_->setMouseTracking(true);
    outputRegion_->setContent(output_);
    // The window only passes a region's request on as its own signal; it rebuilds nothing here.
    connect(outputRegion_, &RegionGuard::reloadRequested, this, &MainWindow::reloadRequested);
    // This failure arrives as a signal and not from a call made inside run, so the region is told
    // of it directly.
    connect(output_, &OutputView::renderFailed, this, [this](const QString& message) { outputRegion_->crash(message); });
    // A file that is missing is already named by the banner and its row.
    connect(output_, &OutputView::mediaError, this, [this](const QString& name, const QString& message) {
        if (!missingFileOf(*store_.scene(), name)) showError(name + QStringLiteral(" : ") + message);
    });
    // Gives the output's aspect, for example 1920 by 1080 as 1.78, or nothing while the size is
    // unknown. A default QSize counts as empty, so the test also keeps the division away from
    // zero.
    fit_ = std::make_unique<PictureFit>(store_, [this] {
        return outputSize_.isEmpty() ? std::nullopt : std::optional(static_cast<double>(outputSize_.width()) / outputSize_.height());
    });
    connect(output_, &OutputView::naturalSizeKnown, this, [this](const QString& id, int w, int h) { fit_->sizeKnown(id.toStdString(), w, h); });
    // A failure's message goes with its cause; the rows show the failures.
    connect(output_, &OutputView::mediaFailuresChanged, this, [this](const QStringList& gone) {
        // The banner is cleared only when its text is one of the messages that went away, so an
        // unrelated error stays up. The refresh runs either way, for the rows.
        if (gone.contains(banners_->error())) clearError();
        refresh();
    });
    audio_ = std::make_unique<AudioDirector>(store_, *output_, this);
    connect(audio_.get(), &AudioDirector::micChanged, this, [this](const MicStatus& status, const std::vector<CaptureDevice>& devices) {
        if (panel_) panelRegion_->run([&] { panel_->showMic(status, devices); });
    });
    connect(audio_.get(), &AudioDirector::soundtrackChanged, this, &MainWindow::refresh);
    // The size is kept here as well as passed on, so that a panel built later starts with it
    // through buildPanel.
    connect(output_, &OutputView::outputSizeChanged, this, [this](QSize size) {
        outputSize_ = size;
        if (panel_) panel_->setOutputSize(size);
    });

    dropZone_ = new DropZone(*this, {[this] { return store_.state().editMode; },
                                     [this](const QStringList& paths, QPointF position) { dropFiles(paths, position); }});
    welcomeCard_ = buildWelcomeCard([this] { openSources(); }, this);
    buildEditOverlay();
    diagnostics_ = new DiagnosticsOverlay([this] { return output_->compositorStats(); }, this);

    // The region is made even when the panel is deferred: applyMode and layoutChildren use it
    // unchecked, and completeStart fills it later.
    panelRegion_ = new RegionGuard(QStringLiteral("Panneau"), true, this);
    connect(panelRegion_, &RegionGuard::reloadRequested, this, &MainWindow::reloadRequested);
    if (!options_.deferPanel) buildPanel();

    auto* rail = new QPushButton(this);
    rail->setObjectName(QStringLiteral("panel-rail"));
    rail->setIcon(icons::icon(QStringLiteral("ChevronRight")));
    rail->setToolTip(QStringLiteral("Afficher le panneau (U)"));
    rail->setAccessibleName(rail->toolTip());
    rail->setCursor(Qt::PointingHandCursor);
    connect(rail, &QPushButton::clicked, this, [this] { setPanelCollapsed(false); });
    rail_ = rail;

    // The panel is opened before the tab is chosen, and both calls also work while the panel is
    // not built: selectTab then only remembers the index.
    corner_ = new CornerActions({[this] {
                                     setPanelCollapsed(false);
                                     selectTab(1);
                                 },
                                 [this] { toggleMode(); }, [this] { openHelp(); }, [this] { quit(); }},
                                this);
    banners_ = new BannerStack({[this](const std::vector<std::string>& zoneIds) {
                                    for (const auto& id : zoneIds) store_.dispatch(action::SetMaskEnabled{id, true});
                                },
                                [this] { focusAfterZoneBanner(); }},
                               this);
    // Filled before contentChanged is connected. layoutChildren also uses panels_ and help_, which
    // do not exist yet, so a change reported by this first sync must not reach it.
    banners_->syncZones(store_.scene()->masks);
    connect(banners_, &BannerStack::contentChanged, this, &MainWindow::layoutChildren);
    panels_ = new SettingsPanels(store_, dialogs_, this, options_.camera);
    connect(panels_, &SettingsPanels::reloadRequested, this, &MainWindow::reloadRequested);
    // The project tab's camera button shows whether the camera aid is open.
    connect(panels_, &SettingsPanels::openChanged, this, [this] { refresh(); });
    new HandleReach(*this, *overlay_); // above the panels, under the layers made from here on
    help_ = new HelpOverlay(this);
    connect(help_, &HelpOverlay::reloadRequested, this, &MainWindow::reloadRequested);
    confirm_ = new ConfirmDialog(this);
    // confirm_ has to exist by now, as it is passed by reference. The resumed project is moved out
    // of options_, so nothing may read it from there afterwards.
    files_ = std::make_unique<ProjectFiles>(store_, dialogs_, *confirm_, this,
                                            ProjectFiles::Hooks{[this](const QString& m) { showError(m); }, [this] { clearError(); },
                                                                [this] {
                                                                    if (panel_) panel_->noteSaved();
                                                                    refreshStatus();
                                                                },
                                                                [this] { refreshStatus(); }, [this] { return errorMessage(); }},
                                            options_.projectMemory, std::move(options_.resumedProject));
    // Made last, so it lies over the siblings created before it. The timer is bound to the window
    // and cannot fire once the window is gone; setting splash_ to null tells layoutChildren to
    // stop placing it.
    if (options_.splash) {
        splash_ = buildSplashScreen(this);
        QTimer::singleShot(kSplashMs, this, [this] {
            if (splash_) splash_->deleteLater();
            splash_ = nullptr;
        });
    }
}

// Does nothing once a panel exists. When building fails panel_ stays null, so a further call tries
// again.
void MainWindow::completeStart() {
    if (panel_) return;
    buildPanel();
    applyMode(); // refreshes and lays out
    emit panelBuilt();
}

// Makes the overlay for dragging corners and the hidden label that announce speaks through. The
// two hooks serve the keyboard: one remembers which corner nudge should move, the other reads out
// where a corner stands.
void MainWindow::buildEditOverlay() {
    editRegion_ = new RegionGuard(QStringLiteral("Édition"), false, this);
    connect(editRegion_, &RegionGuard::reloadRequested, this, &MainWindow::reloadRequested);
    OverlayHooks hooks;
    hooks.onCornerGrab = [this](const std::string& id, int corner) { keyboardTarget_ = std::make_pair(id, corner); };
    hooks.onCornerActivate = [this](const std::string& id, int corner) {
        // The surface is looked up by id in the current scene, so the position read out is the
        // present one; an id that is no longer there announces nothing.
        for (const auto& s : store_.scene()->surfaces) {
            if (s->id == id) announce(cornerAnnouncement(corner, cornerOf(s->points, corner)));
        }
    };
    overlay_ = new CanvasOverlay(overlayCallbacks(store_, std::move(hooks)), editRegion_);
    editRegion_->setContent(overlay_);
    new MissingLabels(store_, *overlay_);

    // Read by screen readers only.
    liveRegion_ = new QLabel(this);
    liveRegion_->setObjectName(QStringLiteral("live-region"));
    liveRegion_->setAccessibleName(QStringLiteral("annonces"));
    liveRegion_->hide();
}

// Keeps the text for announcement() and puts it on the hidden label, then raises the accessibility
// event by hand so that a screen reader learns of the change. The event may live on the stack,
// since it is used only during the call.
void MainWindow::announce(const QString& text) {
    announcement_ = text;
    liveRegion_->setText(text);
    liveRegion_->setAccessibleDescription(text);
    QAccessibleEvent event(liveRegion_, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void MainWindow::buildPanel() {
    // panel_ is assigned only when the constructor returns, so a panel that throws leaves it null.
    // The stored tab and output size carry over what was chosen or learned before the panel
    // existed.
    panelRegion_->run([this] {
        panel_ = new SidePanel(*this, store_, dialogs_, activeTab_, outputSize_);
        panelRegion_->setContent(panel_);
    });
}

// Places every layer from the window's size and the collapsed flag alone, so it can be run at any
// time after build and as often as needed. Each piece that others are measured against is sized
// first: the corner buttons before the banners, the card before its move.
void MainWindow::layoutChildren() {
    const int w = width();
    const int h = height();
    const int m = theme::kPanelMargin;
    outputRegion_->setGeometry(rect());
    editRegion_->setGeometry(outputRegion_->geometry());
    dropZone_->setGeometry(rect().adjusted(m, m, -m, -m));
    const int cardWidth = std::min(560, w - 2 * m);
    // The width is fixed before adjustSize so that the height used for centring below belongs to
    // that width.
    welcomeCard_->setFixedWidth(cardWidth);
    welcomeCard_->adjustSize();
    // When collapsed, only the rail takes room: it starts at m and is 32 wide, and 40 leaves a gap
    // of 8 beside it.
    const int panelRight = panelCollapsed_ ? m + 40 : m + theme::kPanelWidth;
    // Centred in the output, unless the panel would cover it.
    int cardX = (w - cardWidth) / 2;
    // Moves the card into the free space right of the panel, but only if it fits there. Supposing
    // w 1280, m 20 and a panel 360 wide: panelRight is 380 and the centred card starts at 360,
    // under the limit of 400. The free space is 860, enough for 560, so the card goes to 400 + 300
    // / 2 = 550.
    if (cardX < panelRight + m && w - panelRight - 2 * m >= cardWidth) cardX = panelRight + m + (w - panelRight - m - cardWidth - m) / 2;
    welcomeCard_->move(std::max(m, cardX), std::max(m, (h - welcomeCard_->height()) / 2));
    panelRegion_->setGeometry(m, m, theme::kPanelWidth, std::max(120, h - 2 * m));
    rail_->setGeometry(m, m, 32, 40);
    corner_->adjustSize();
    corner_->move(w - corner_->width() - m, m);
    const int bannerLeft = panelRight + m;
    const int bannerRight = w - corner_->width() - 2 * m;
    // Fills the gap between panel and corner buttons, held between 200 and 560 pixels. A gap of
    // 540 gives 540; a gap of 700 gives 560, and the line for bannerTop then shifts it right by 70
    // to centre it.
    const int bannerWidth = std::max(200, std::min(560, bannerRight - bannerLeft));
    banners_->setFixedWidth(bannerWidth);
    banners_->adjustSize();
    // With a gap under 200 the banner is wider than the gap and would run into the corner buttons,
    // so it drops to 8 pixels below them.
    const QPoint bannerTop = bannerRight - bannerLeft < 200 ? QPoint(bannerLeft, m + corner_->height() + 8)
                                                            : QPoint(bannerLeft + std::max(0, (bannerRight - bannerLeft - bannerWidth) / 2), m);
    banners_->move(bannerPosition(QRect(bannerTop, banners_->size()), h - m, cornerHandlePoints(*store_.scene(), size()),
                                  CanvasOverlay::kHitRadiusPx));
    panels_->place(size());
    audio_->layoutMarker();
    diagnostics_->placeIn(size());
    // The layers below are sized only while in use; openHelp therefore sets the geometry itself
    // before it opens the help.
    if (help_->isOpen()) help_->setGeometry(rect());
    if (splash_) splash_->setGeometry(rect());
    if (confirm_->isPending()) confirm_->setGeometry(rect());
    // Comes last because it takes the welcome card, whose size and place are settled above.
    letCardKeepPointer(*editRegion_, *overlay_, *welcomeCard_);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
    if (wholeRegion_) wholeRegion_->setGeometry(rect());
}

// Shows the crash screen over everything. The region is made at the first failure and reused after
// that; raise puts it above its siblings, and from then on filterEvent goes by hasCrashed and
// skips the window's own handling.
void MainWindow::crashWhole(const QString& message) {
    if (!wholeRegion_) {
        wholeRegion_ = new RegionGuard(QString(), false, this);
        connect(wholeRegion_, &RegionGuard::reloadRequested, this, &MainWindow::reloadRequested);
    }
    wholeRegion_->setGeometry(rect());
    wholeRegion_->crash(message);
    wholeRegion_->show();
    wholeRegion_->raise();
}

bool MainWindow::hasCrashed() const { return wholeRegion_ && wholeRegion_->hasCrashed(); }

// ---- state ----

void MainWindow::onStateChanged(const AppState& before, const AppState& after) {
    if (before.scene != after.scene || before.showCalibrationGrid != after.showCalibrationGrid) {
        outputRegion_->run([this, &after] { output_->setScene(after.scene, after.showCalibrationGrid); });
    }
    if (before.isPlayingGlobal != after.isPlayingGlobal) outputRegion_->run([this, &after] { output_->setPlaying(after.isPlayingGlobal); });
    if (before.scene != after.scene) editRegion_->run([this, &after] { overlay_->setScene(after.scene); });
    if (before.editMode != after.editMode) applyMode();
    // Done before refresh, whose closing layout measures the banners with their new content.
    if (before.scene->masks != after.scene->masks) banners_->syncZones(after.scene->masks);
    refresh();
}

bool MainWindow::isModified() const { return files_->isModified(); }

std::optional<QString> MainWindow::projectPath() const { return files_->path(); }

// Brings the widgets in line with the store without changing the scene. It ends with the layout,
// because new texts can change the size of the corner buttons and banners.
void MainWindow::refresh() {
    const Scene& scene = *store_.scene();
    corner_->showScene(scene);
    if (panel_ && panels_) panelRegion_->run([this] { panel_->showState(store_.state()); });
    panels_->showState(store_.state());
    const SurfacePtr active = store_.activeSurface();
    // The card invites the user to open a source: it shows in edit mode when no surface is active
    // or the active one has no source. The null test comes first and guards the access after it.
    const bool welcome = store_.state().editMode && (!active || active->source->kind == SourceKind::None);
    welcomeCard_->setVisible(welcome);
    refreshStatus();
    layoutChildren();
}

// Kept apart from refresh because the project files call it alone, when the path or the modified
// mark may have changed and the scene has not.
void MainWindow::refreshStatus() {
    if (panel_) panelRegion_->run([this] { panel_->showProject(projectPath(), isModified()); });
}

void MainWindow::applyMode() {
    const bool edit = store_.state().editMode;
    // In edit mode exactly one of panel and rail is visible; in show mode neither is.
    panelRegion_->setVisible(edit && !panelCollapsed_);
    rail_->setVisible(edit && panelCollapsed_);
    corner_->setVisible(edit);
    banners_->setVisible(edit);
    dropZone_->setVisible(edit);
    editRegion_->setVisible(edit);
    if (!edit) {
        // The projection shows the picture alone; the mask panel goes too,
        // since nothing of it would be reachable there.
        panels_->closeAll();
        help_->close();
    }
    // Also settles the welcome card, which is missing from the list above because its visibility
    // depends on the active source as well as the mode.
    refresh();
    cursor_->setEditMode(edit);
}

// The flag lives in the window and not in the store, so no state change follows and applyMode has
// to be called here.
void MainWindow::setPanelCollapsed(bool collapsed) {
    panelCollapsed_ = collapsed;
    applyMode();
}

// Needs a built panel: panel_ is used without a null test, unlike in projectTab. Callers check
// first.
TransportBar& MainWindow::transport() { return panel_->transport(); }

ProjectTab* MainWindow::projectTab() { return panel_ ? &panel_->projectTab() : nullptr; }

// Once the panel exists its own answer counts, since its tab can change without passing through
// selectTab.
int MainWindow::activeTab() const { return panel_ ? panel_->activeTab() : activeTab_; }

void MainWindow::selectTab(int index) {
    // Out-of-range indexes go to the nearest tab: 5 becomes 2 and -1 becomes 0. The value is
    // stored even without a panel, so that a deferred one opens on it.
    activeTab_ = std::clamp(index, 0, 2);
    if (panel_) panel_->selectTab(activeTab_);
}

// ---- messages ----

void MainWindow::showError(const QString& message) { banners_->showError(message); }

void MainWindow::clearError() { banners_->clearError(); }

void MainWindow::noteZoneDisabled(const std::string& id, const QString& name) { banners_->noteZoneDisabled(id, name); }

void MainWindow::noteZoneEnabled(const std::string& id) { banners_->noteZoneEnabled(id); }

QString MainWindow::zoneBannerText() const { return banners_->zoneBannerText(); }

QString MainWindow::errorMessage() const { return banners_->error(); }

// Gives the focus a visible home once the zone banner is gone: the panel's second tab, else the
// zone status among the corner buttons, else the project button.
void MainWindow::focusAfterZoneBanner() {
    if (panel_ && panel_->tab(1)->isVisible()) {
        panel_->tab(1)->setFocus(Qt::OtherFocusReason);
    } else if (corner_->zoneStatus()->isVisible()) {
        corner_->zoneStatus()->setFocus(Qt::OtherFocusReason);
    } else {
        corner_->projectButton()->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::checkMissingFiles() { files_->checkMissingFiles(); }

// ---- modes ----

void MainWindow::toggleMode() {
    if (!store_.state().editMode) {
        store_.dispatch(action::SetEditMode{true});
        return;
    }
    const ProjectionCheck check = checkBeforeProjection(*store_.scene(), soundReadiness(), sourceFileMissing, output_->mediaFailures());
    if (check.empty()) {
        enterShowMode();
        return;
    }
    // The answer comes through the callback; until then, and after a refusal, the window stays in
    // edit mode.
    confirm_->ask(projectionRequest(check, [this](bool confirmed) {
        if (confirmed) enterShowMode();
    }));
}

void MainWindow::enterShowMode() { store_.dispatch(action::SetEditMode{false}); }

void MainWindow::returnToEditing() {
    // Read before the dispatch below, which would make it false in every case.
    const bool fromShow = !isEditMode();
    ensureFullScreen();
    store_.dispatch(action::SetEditMode{true});
    setPanelCollapsed(false);
    // The project tab says how to allow the microphone.
    if (fromShow && audio_->micRefused()) selectTab(2);
}

void MainWindow::ensureFullScreen() {
    // Without the policy the window is left as it is, and a window already full screen is not
    // touched again.
    if (!options_.fullScreenPolicy || isFullScreen()) return;
    // Without a window manager (a bare X server driving the projector) the
    // full-screen state alone does not resize the window: cover the screen
    // first, while the window is still in its normal state.
    if (screen()) setGeometry(screen()->geometry());
    showFullScreen();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !options_.fullScreenPolicy) return;
    const Qt::WindowStates state = windowState();
    // Minimising is allowed. The test also ends the call that follows showFullScreen itself, which
    // would otherwise start another round.
    if (state & (Qt::WindowFullScreen | Qt::WindowMinimized)) return;
    // Left full screen by the system's own means: back to editing, panel
    // shown, and full screen again.
    store_.dispatch(action::SetEditMode{true});
    setPanelCollapsed(false);
    // Deferred to the event loop so that the new window state is not requested while the old
    // change is still being handled.
    QTimer::singleShot(0, this, [this] { ensureFullScreen(); });
}

// ---- files ----

void MainWindow::openSources() {
    const QStringList paths =
        dialogs_.openPaths(this, QStringLiteral("Ouvrir une ou plusieurs sources"), {QStringLiteral("Vidéo ou image"), sourceDialogExtensions()});
    // An empty list means the dialog was cancelled; an error on show then stays.
    if (paths.isEmpty()) return;
    placeFiles(paths, store_.scene()->activeSurfaceId);
}

// The free function plans the whole placement from the scene as it stands, and the resulting
// actions are then dispatched in order. Its name needs the namespace, because the member of the
// same name hides it. The old error is cleared first so that it cannot wipe out a new one; of
// several errors only the last is shown.
void MainWindow::placeFiles(const QStringList& paths, const std::optional<std::string>& target) {
    const Placement placement = velmora::placeFiles(*store_.scene(), paths, target, [] { return newUuid(); });
    if (placement.clearsError) clearError();
    for (const Action& a : placement.actions) store_.dispatch(a);
    if (!placement.errors.isEmpty()) showError(placement.errors.back());
}

void MainWindow::dropFiles(const QStringList& paths, QPointF position) {
    // The output's geometry is relative to its region, which covers the window from its top left
    // corner, so it can be compared with a position in the window. A drop outside every surface
    // gives placeFiles no target.
    const QRectF area = output_->geometry();
    const Point p = clientToNormalized({position.x(), position.y()}, {area.left(), area.top(), area.width(), area.height()});
    placeFiles(paths, surfaceAt(p, store_.scene()->surfaces));
}

void MainWindow::save(bool saveAs) { files_->save(saveAs); }

void MainWindow::load() { files_->load(); }

void MainWindow::newProject() { files_->startNew(); }

void MainWindow::quit() {
    confirm_->ask(quitRequest(isModified(), [this](bool confirmed) {
        // close returns false when the window was not closed, and only then is the message shown.
        if (confirmed && !close()) {
            showError(QStringLiteral("Impossible de fermer l'application : le système a refusé la fermeture de la fenêtre."));
        }
    }));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing a widget normally just hides it, so the capture is stopped explicitly instead of
    // waiting for the destructor.
    audio_->mic().stop();
    QWidget::closeEvent(event);
}

// ---- keyboard operations ----

void MainWindow::startRenamingActiveSurface() {
    if (!store_.activeSurface()) return;
    selectTab(0);
    setPanelCollapsed(false);
    if (panel_) panel_->startRenamingActiveSurface();
}

void MainWindow::restartLostMicrophone() { audio_->restartLostMicrophone(); }

SoundReadiness MainWindow::soundReadiness() const { return audio_->readiness(); }

bool MainWindow::settingsPanelOpen() const { return panels_->anyOpen() || help_->isOpen(); }

void MainWindow::openHelp() {
    if (!isEditMode()) return;
    help_->setGeometry(rect());
    help_->open();
}

void MainWindow::openEffects() { panels_->open(SettingsPanels::Kind::Effects); }

void MainWindow::openMask() { panels_->open(SettingsPanels::Kind::Mask); }

// Moves the active surface, or one of its corners, by output pixels. Nothing happens without an
// active surface, when it is locked, or before the output size is known.
void MainWindow::nudge(int dxPixels, int dyPixels) {
    const SurfacePtr s = store_.activeSurface();
    if (!s || s->locked || outputSize_.isEmpty()) return;
    // Points are fractions of the output: 10 pixels on a width of 1920 give about 0.0052. The cast
    // is needed, since 10 / 1920 in integers is 0.
    const double dx = static_cast<double>(dxPixels) / outputSize_.width();
    const double dy = static_cast<double>(dyPixels) / outputSize_.height();
    SurfacePoints p = s->points;
    // The corner last grabbed or focused moves alone when it belongs to the
    // active surface; nudges are neither clamped nor snapped.
    if (keyboardTarget_ && keyboardTarget_->first == s->id) {
        const int corner = keyboardTarget_->second;
        const Point c = cornerOf(p, corner);
        const Point moved{c.x + dx, c.y + dy};
        store_.dispatch(action::SetSurfacePoints{s->id, withCorner(p, corner, moved), false, false});
        // Uses the position just computed, because p still holds the old one.
        announce(cornerAnnouncement(corner, moved));
        return;
    }
    // The same offset goes to all four corners, so the surface keeps its shape.
    for (Point* corner : {&p.p0, &p.p1, &p.p2, &p.p3}) {
        corner->x += dx;
        corner->y += dy;
    }
    store_.dispatch(action::SetSurfacePoints{s->id, p, false, false});
}

// The result tells the caller whether there was a neighbour to go to; with none, the selection
// stays.
bool MainWindow::selectNeighbour(bool up) {
    const auto id = neighbourSurface(*store_.scene(), up);
    if (id) store_.dispatch(action::SetActiveSurface{id});
    return id.has_value();
}

void MainWindow::selectByDigit(int digit) {
    if (const auto id = surfaceOfRow(*store_.scene(), digit)) store_.dispatch(action::SetActiveSurface{id});
}

void MainWindow::togglePlaying() { store_.dispatch(action::SetPlayingGlobal{!store_.state().isPlayingGlobal}); }

// The transport is part of the panel; a panel that failed to build has none.
void MainWindow::stopPlayback() {
    if (panel_) panel_->transport().rewind();
    store_.dispatch(action::SetPlayingGlobal{false});
}

void MainWindow::toggleTimelineMute() {
    // With no panel or no timeline video the pointer is null and nothing is dispatched; the volume
    // and loop operations below work the same way.
    if (const SurfacePtr s = panel_ ? panel_->transport().timelineSurface() : nullptr)
        store_.dispatch(action::SetSurfaceMuted{s->id, !s->playback.muted});
}

void MainWindow::setTimelineVolume(double volume) {
    if (const SurfacePtr s = panel_ ? panel_->transport().timelineSurface() : nullptr) store_.dispatch(action::SetSurfaceVolume{s->id, volume});
}

void MainWindow::toggleTimelineLoop() {
    if (const SurfacePtr s = panel_ ? panel_->transport().timelineSurface() : nullptr)
        store_.dispatch(action::SetSurfaceLoop{s->id, !s->playback.loop});
}

void MainWindow::seekTimeline(double delta) {
    if (panel_) panel_->transport().seekBy(delta);
}

// Works in two steps: a first press in edit mode only closes the zone banner, and a press without
// a banner goes to returnToEditing. In edit mode that still reopens a collapsed panel and restores
// full screen.
void MainWindow::escape() {
    if (isEditMode() && banners_->zoneBannerShown()) {
        banners_->closeZoneBanner();
        focusAfterZoneBanner();
        return;
    }
    returnToEditing();
}

void MainWindow::addSurface() {
    // Counted before the addition, so the first surface gets its name and place from 0. At the
    // limit the request is dropped silently.
    const std::size_t count = store_.scene()->surfaces.size();
    if (count >= kMaxSurfaces) return;
    store_.dispatch(action::AddSurface{newSurface(newUuid(), defaultSurfaceName(count), true, placementPoints(count))});
}

void MainWindow::duplicateActiveSurface() {
    const SurfacePtr s = store_.activeSurface();
    if (!s || store_.scene()->surfaces.size() >= kMaxSurfaces) return;
    store_.dispatch(action::AddSurface{duplicateSurface(*s, newUuid())});
}

void MainWindow::removeActiveSurface() {
    const SurfacePtr s = store_.activeSurface();
    if (!s) return;
    // The id is captured and not the active surface at the time of the answer, so the surface
    // named in the question is the one removed.
    confirm_->ask(removeSurfaceRequest(q(s->name), [this, id = s->id](bool confirmed) {
        if (confirmed) store_.dispatch(action::RemoveSurface{id});
    }));
}

void MainWindow::addZone() {
    const std::size_t count = store_.scene()->masks.size();
    if (count >= kMaxZones) return;
    store_.dispatch(action::AddMask{newZone(newUuid(), defaultZoneName(count))});
}

// Gives one surface or all of them the full-frame points. Each surface is its own action, and as
// with nudges both flags are false.
void MainWindow::resetSurfaces(bool all) {
    if (all) {
        for (const auto& s : store_.scene()->surfaces) store_.dispatch(action::SetSurfacePoints{s->id, fullFramePoints(), false, false});
    } else if (const SurfacePtr s = store_.activeSurface()) {
        store_.dispatch(action::SetSurfacePoints{s->id, fullFramePoints(), false, false});
    }
}

void MainWindow::fitSurfaces(bool all) {
    if (outputSize_.isEmpty()) return;
    const double outputAspect = static_cast<double>(outputSize_.width()) / outputSize_.height();
    const SurfacePtr active = store_.activeSurface();
    for (const auto& s : store_.scene()->surfaces) {
        // With all false and nothing active, active is null, no surface equals it, and nothing
        // moves.
        if (!all && s != active) continue;
        const auto size = output_->naturalSize(s->id);
        if (!size || size->isEmpty()) continue;
        // Both aspects are width over height: a 1440 by 1080 picture gives 1.33, against 1.78 for
        // a 1920 by 1080 output.
        store_.dispatch(action::SetSurfacePoints{
            s->id, aspectFittedPoints(static_cast<double>(size->width()) / size->height(), outputAspect), false, false});
    }
}

void MainWindow::toggleCalibrationGrid() { store_.dispatch(action::SetCalibrationGrid{!store_.state().showCalibrationGrid}); }

void MainWindow::toggleActiveVisible() {
    if (const SurfacePtr s = store_.activeSurface()) store_.dispatch(action::SetSurfaceVisible{s->id, !s->visible});
}

void MainWindow::undoRedo(bool undo) {
    if (undo) {
        store_.dispatch(action::Undo{});
    } else {
        store_.dispatch(action::Redo{});
    }
}

// ---- keys and pointer ----

bool MainWindow::handleOwnKey(QObject* watched, QKeyEvent& key) {
    QWidget* focus = QApplication::focusWidget();
    if (DiagnosticsOverlay::keyToggles(key, focus)) {
        diagnostics_->toggle();
        return true;
    }
    if (confirm_->isPending()) return false;
    // The help is modal: it takes Escape, Tab and its tab keys, once per
    // press (a key climbing to the focused widget's parents comes back here).
    const bool atFocus = watched == focus || (!focus && watched == this);
    if (help_->isOpen() && atFocus && help_->takeKey(key)) return true;
    // An open help lies over the settings panels, so Escape must not close a panel beneath it.
    if (key.key() == Qt::Key_Escape && !help_->isOpen() && panels_->handleEscape(focus)) return true;
    // Arrows, Home and End alone move between the panel's tabs, before
    // the key handler would take them; with Ctrl the arrows stay nudges.
    return panel_ && panel_->handleTabKey(watched, key);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The window's own handlers (keys above all) fail here, before the
    // failure crosses Qt's event delivery, which is built without exception
    // support and would skip its own clean-up on the way out.
    try {
        return filterEvent(watched, event);
    } catch (...) {
        crashWhole(currentFailureMessage());
    }
    // Reached only after a failure: the event counts as handled, so it does not go on to its
    // widget.
    return true;
}

bool MainWindow::filterEvent(QObject* watched, QEvent* event) {
    // After a failure of the window itself only its crash screen acts.
    if (hasCrashed()) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) cursor_->pointerMoved();
    // Sees every event before any of the returns below, so that focusVisible is up to date when a
    // key is handled.
    focus_.observe(*event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* target = qobject_cast<QWidget*>(watched);
        // Qt delivers a key first to the native window object, which is not a widget, and then to
        // the focused widget; skipping the first keeps one press from acting twice. Widgets of
        // other windows, such as dialogs, keep their keys.
        if (!target || target->window() != this) return QWidget::eventFilter(watched, event);
        if (handleOwnKey(watched, *key)) return true;
        // Escape is left to a focused widget that uses it itself, before the shortcuts could take
        // it as a return to editing.
        if (key->key() == Qt::Key_Escape && ownsEscape(QApplication::focusWidget())) return QWidget::eventFilter(watched, event);
        if (keys_->handle(*key, QApplication::focusWidget(), focus_.focusVisible())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
