/*
 * Builds the window's side column from top to bottom: tab bar, pages, transport and status bar.
 * User actions leave through callbacks into the window and through signals to the output view;
 * state comes back when the window calls showState() and the other show and note methods, which
 * pass it on to the child widgets. The children are created once in the constructor and belong to
 * Qt's parent tree, so the member pointers are not deleted here.
 */
#include "ui/side_panel.hpp"

#include "ui/audio_director.hpp"
#include "ui/confirm_dialog.hpp"
#include "ui/cue_director.hpp"
#include "ui/main_window.hpp"
#include "ui/output_view.hpp"
#include "ui/panel_tabs.hpp"
#include "ui/panels/cue_tab.hpp"
#include "ui/panels/project_tab.hpp"
#include "ui/panels/settings_panels.hpp"
#include "ui/panels/surface_list.hpp"
#include "ui/panels/zone_list.hpp"
#include "ui/status_bar.hpp"
#include "ui/transport_bar.hpp"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

SidePanel::SidePanel(MainWindow& window, SceneStore& store, FileDialogs& dialogs, int activeTab, QSize outputSize,
                     QWidget* parent)
    : QWidget(parent), window_(window) {
    setObjectName(QStringLiteral("floating-panel"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Must run before the tabs are made: it sets surfaceList_ and zonesPage_, which PanelTabs
    // receives below.
    buildLists(store, dialogs);
    // The callbacks ask the window for its settings panels and confirmation only when a control is
    // used, so those may still be missing now. The audio director, the cues and the output view
    // are fetched right here and must already exist.
    MainWindow* w = &window;
    AudioDirector& audio = window.audio();
    // These callbacks are matched by place, not by name, so their order has to follow the order in
    // which ProjectTab declares them.
    projectTab_ = new ProjectTab(store, dialogs, audio.mic(),
                                 {[w] { w->load(); }, [w] { w->save(false); }, [w] { w->toggleCalibrationGrid(); },
                                  [w] { w->settingsPanels().toggle(SettingsPanels::Kind::Camera); }, [w] { w->newProject(); }},
                                 this);
    // Gives the tab its first microphone state and device list; later ones arrive through
    // showMic().
    projectTab_->showMic(audio.micStatus(), audio.devices());
    cueTab_ = new CueTab(store, window.cues(), [w](ConfirmRequest request) { w->confirmDialog().ask(std::move(request)); }, this);
    tabs_ = new PanelTabs({[w] { w->setPanelCollapsed(true); }}, activeTab, surfaceList_, zonesPage_, projectTab_, cueTab_, this);
    for (int i = 0; i < kPanelTabCount; ++i) tabs_->tab(i)->installEventFilter(w);
    layout->addWidget(tabs_->topBar());
    // Only the pages stretch, so extra height goes to them while the transport and the status bar
    // keep their own.
    layout->addWidget(tabs_->pages(), 1);

    OutputView* output = &window.outputView();
    // The last two callbacks let the transport ask for a video's time and duration whenever it
    // needs them; the signals connected below tell it when they change. The callbacks hold a bare
    // pointer to the output view, which must therefore outlive their use.
    transport_ = new TransportBar({[w] { w->togglePlaying(); }, [w] { w->stopPlayback(); }, [w] { w->toggleTimelineMute(); },
                                   [w](double volume) { w->setTimelineVolume(volume); }, [w] { w->toggleTimelineLoop(); },
                                   [output](const std::string& id) { return output->videoTime(id); },
                                   [output](const std::string& id) { return output->videoDuration(id); }},
                                  this);
    // Commands run from the transport to the output view, then times and durations come back the
    // other way. Qt drops these connections by itself when either side is destroyed.
    connect(transport_, &TransportBar::timelineVideoChanged, output, &OutputView::setTimelineVideo);
    connect(transport_, &TransportBar::seekRequested, output, &OutputView::seekVideo);
    connect(transport_, &TransportBar::rewindRequested, output, &OutputView::rewindVideos);
    connect(output, &OutputView::videoTimeChanged, transport_, &TransportBar::showVideoTime);
    connect(output, &OutputView::videoDurationChanged, transport_, &TransportBar::showVideoDuration);
    layout->addWidget(transport_);
    statusBar_ = new StatusBar(this);
    statusBar_->setOutputSize(outputSize);
    layout->addWidget(statusBar_);
}

// Makes the surface list and the scrolled zone list, but adds neither to a layout; the constructor
// hands them to the tabs.
void SidePanel::buildLists(SceneStore& store, FileDialogs& dialogs) {
    MainWindow* w = &window_;
    SurfaceList::Callbacks surfaces;
    surfaces.addSurface = [w] { w->addSurface(); };
    surfaces.duplicateSurface = [w] { w->duplicateActiveSurface(); };
    surfaces.removeSurface = [w] { w->removeActiveSurface(); };
    surfaces.resetSurfaces = [w](bool all) { w->resetSurfaces(all); };
    surfaces.fitSurfaces = [w](bool all) { w->fitSurfaces(all); };
    surfaces.openEffects = [w] { w->openEffects(); };
    surfaces.openMask = [w] { w->openMask(); };
    // Opens the panel, unlike the project tab's camera button, which toggles: asking again does
    // not close it.
    surfaces.openGenerator = [w] { w->settingsPanels().open(SettingsPanels::Kind::Fractal); };
    surfaces.showError = [w](const QString& message) { w->showError(message); };
    surfaces.filesFound = [w] { w->checkMissingFiles(); };
    // Looked up at each call, so the list gets the camera source's devices as they are then and
    // not a copy from construction time.
    surfaces.liveDevices = [w] { return w->settingsPanels().cameraSource().devices(); };
    surfaceList_ = new SurfaceList(store, dialogs, std::move(surfaces), this);
    // The confirmation is made after the panel (it must come last in the
    // focus chain), hence asked through a call.
    zoneList_ = new ZoneList(store,
                             {[w] { w->addZone(); }, [w](const std::string& id, const QString& name) { w->noteZoneDisabled(id, name); },
                              [w](const std::string& id) { w->noteZoneEnabled(id); },
                              [w](ConfirmRequest request) { w->confirmDialog().ask(std::move(request)); }},
                             this);
    // Eight zones and the zone editor outgrow a short window.
    auto* zonesPage = new QScrollArea(this);
    zonesPage->setObjectName(QStringLiteral("zone-list__scroll"));
    // Lets the list follow the viewport's width, so that only its height scrolls. Without it the
    // list would keep its own size, and its right side could be out of reach with the horizontal
    // bar off.
    zonesPage->setWidgetResizable(true);
    zonesPage->setFrameShape(QFrame::NoFrame);
    zonesPage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the list. zoneList_ stays valid for showState(), while
    // zonesPage_ is the widget the tabs display.
    zonesPage->setWidget(zoneList_);
    zonesPage_ = zonesPage;
}

// The state must carry a scene, as it is dereferenced unchecked. Media failures, the soundtrack's
// status and the camera panel's visibility are not taken from it but read from the window, whose
// settings panels must exist by the first call.
void SidePanel::showState(const AppState& state) {
    surfaceList_->showScene(*state.scene);
    surfaceList_->showFailures(window_.outputView().mediaFailures());
    zoneList_->showScene(*state.scene);
    projectTab_->showState(state, window_.audio().soundtrackStatus(), window_.settingsPanels().isOpen(SettingsPanels::Kind::Camera));
    transport_->setState(state);
    cueTab_->showState(state);
}

void SidePanel::showProject(const std::optional<QString>& path, bool modified) { statusBar_->setProject(path, modified); }

void SidePanel::noteSaved() { statusBar_->noteSaved(); }

void SidePanel::setOutputSize(QSize devicePixels) { statusBar_->setOutputSize(devicePixels); }

void SidePanel::showMic(const MicStatus& status, const std::vector<CaptureDevice>& devices) { projectTab_->showMic(status, devices); }

int SidePanel::activeTab() const { return tabs_->activeTab(); }

void SidePanel::selectTab(int index) { tabs_->selectTab(index); }

// Passes on the tabs' answer, so the caller can tell a key that was used from one still to be
// handled.
bool SidePanel::handleTabKey(QObject* watched, const QKeyEvent& key) { return tabs_->handleTabKey(watched, key); }

QPushButton* SidePanel::tab(int index) const { return tabs_->tab(index); }

void SidePanel::startRenamingActiveSurface() { surfaceList_->startRenaming(); }

} // namespace velmora
