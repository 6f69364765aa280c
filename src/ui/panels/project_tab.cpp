/*
 * Lays out the project tab as a scrolling column of titled groups and ties its buttons to the
 * rest. Project and display buttons run the window's callbacks, while the source buttons dispatch
 * the new source to the store. What the tab shows comes in through showState and showMic, which
 * pass the settings on to the microphone panel and the soundtrack rows. addGroup makes the frame
 * of every group, including those added later by addRowsGroup.
 */
#include "ui/panels/project_tab.hpp"

#include "scene/scene_store.hpp"
#include "ui/named_label.hpp"
#include "ui/panels/icons.hpp"
#include "ui/panels/list_accessibility.hpp"
#include "ui/panels/row_widgets.hpp"
#include "ui/panels/soundtrack_rows.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace velmora {

namespace {

// The window may leave a callback unset (a reduced interface in tests).
void call(const std::function<void()>& f) {
    if (f) f();
}

// Returns the button it was given, so creation and setup fit in one expression and the button's
// own type is kept.
template <class Button> Button* titled(Button* button, const char* objectName, const QString& label, const QString& title) {
    button->setObjectName(QString::fromLatin1(objectName));
    button->setText(label);
    button->setCursor(Qt::PointingHandCursor);
    describe(button, label, title);
    return button;
}

} // namespace

ProjectTab::ProjectTab(SceneStore& store, FileDialogs& dialogs, MicInput& mic, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), store_(store), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("settings-tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With the hints open the microphone's settings outgrow a short window.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settings-tab__scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body take the view's width, which suits the horizontal bar being off; only the
    // height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No parent is needed: setWidget() hands the body to the scroll area. The layout is installed
    // before that call because Qt does not show a scrolled widget whose layout comes later.
    // addGroup() works on body_, so all this precedes the first group.
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("settings-tab__body"));
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(14, 12, 14, 14);
    layout->setSpacing(18);
    scroll->setWidget(body_);
    outer->addWidget(scroll);

    // PROJET
    QWidget* project = addGroup(QStringLiteral("PROJET"), "settings-tab__project");
    auto* projectButtons = new QHBoxLayout;
    projectButtons->setSpacing(6);
    auto* load = titled(new QPushButton(project), "settings-tab__load", QStringLiteral("Charger"),
                        QStringLiteral("Charger un projet .velmora"));
    auto* save = titled(new QPushButton(project), "settings-tab__save", QStringLiteral("Enregistrer"),
                        QStringLiteral("Enregistrer le projet (S) - Shift+S : enregistrer sous"));
    setModifier(save, "primary", true);
    projectButtons->addWidget(load, 1);
    projectButtons->addWidget(save, 1);
    // addGroup() gives each group a QVBoxLayout, which makes this cast valid; QLayout itself has
    // no addLayout().
    static_cast<QVBoxLayout*>(project->layout())->addLayout(projectButtons);
    auto* startNew = titled(new QPushButton(project), "settings-tab__new", QStringLiteral("Nouveau projet"),
                            QStringLiteral("Commencer une scène vide, sans projet enregistré"));
    project->layout()->addWidget(startNew);
    connect(startNew, &QPushButton::clicked, this, [this] { call(callbacks_.onNew); });
    connect(load, &QPushButton::clicked, this, [this] { call(callbacks_.onLoad); });
    connect(save, &QPushButton::clicked, this, [this] { call(callbacks_.onSave); });

    // AUDIO
    QWidget* audio = addGroup(QStringLiteral("AUDIO"), "settings-tab__audio");
    auto* audioLayout = static_cast<QVBoxLayout*>(audio->layout());
    auto* sources = new QWidget(audio);
    sources->setObjectName(QStringLiteral("settings-tab__sources"));
    sources->setAccessibleName(QStringLiteral("Source du son"));
    markAsGroup(sources);
    auto* sourceLayout = new QHBoxLayout(sources);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    sourceLayout->setSpacing(6);
    fileSource_ = toggleButton("settings-tab__source-file", QStringLiteral("Fichier"),
                               QStringLiteral("Faire réagir les fractales à une bande-son (fichier audio ou vidéo)"), {}, sources);
    micSource_ = toggleButton("settings-tab__source-mic", QStringLiteral("Micro"),
                              QStringLiteral("Faire réagir les fractales au son de l'entrée audio de l'ordinateur (micro, ligne)"), {},
                              sources);
    sourceLayout->addWidget(fileSource_, 1);
    sourceLayout->addWidget(micSource_, 1);
    audioLayout->addWidget(sources);
    // The two buttons differ only in the word they store. Each handler keeps its own copy of it,
    // and showState() compares the source with the same "mic" to mark the button.
    for (const auto& [button, source] : {std::pair{fileSource_, "file"}, std::pair{micSource_, "mic"}}) {
        connect(button, &QPushButton::clicked, this, [this, source = std::string(source)] {
            AudioPatch patch;
            patch.source = source;
            store_.dispatch(action::SetSceneAudio{std::move(patch)});
        });
    }
    micPanel_ = new MicPanel(store_, mic, audio);
    audioLayout->addWidget(micPanel_);
    soundtrack_ = new SoundtrackRows(store_, dialogs, audio);
    audioLayout->addWidget(soundtrack_);

    // AFFICHAGE
    QWidget* display = addGroup(QStringLiteral("AFFICHAGE"), "settings-tab__display");
    // Kept for addDisplayRows(), which appends to this group after construction.
    display_ = display;
    auto* displayButtons = new QHBoxLayout;
    displayButtons->setSpacing(6);
    grid_ = toggleButton("settings-tab__grid", QStringLiteral("Grille"),
                         QStringLiteral("Afficher ou masquer la grille de calibration (G)"), QStringLiteral("Grid"), display);
    grid_->setProperty("velmoraRemote", QStringLiteral("/velmora/grid")); // for MIDI learn
    camera_ = toggleButton("settings-tab__camera", QStringLiteral("Caméra"),
                           QStringLiteral("Caméra de repère : aide au réglage des poignées quand l'opérateur n'est pas dans l'axe "
                                          "du vidéoprojecteur"),
                           QStringLiteral("Camera"), display);
    displayButtons->addWidget(grid_, 1);
    displayButtons->addWidget(camera_, 1);
    static_cast<QVBoxLayout*>(display->layout())->addLayout(displayButtons);
    connect(grid_, &QPushButton::clicked, this, [this] { call(callbacks_.toggleGrid); });
    connect(camera_, &QPushButton::clicked, this, [this] { call(callbacks_.toggleCamera); });

    // Has to remain the last item of the column: addRowsGroup() counts on it when it inserts at
    // count() - 1.
    layout->addStretch(1);

    // Comes after the widgets are built, since showState() writes to the buttons, the microphone
    // panel and the soundtrack rows without checking them. Until the first call from outside, the
    // soundtrack status is a default one and the camera counts as closed.
    showState(store_.state(), {}, false);
    showMic(mic.status(), {});
}

QWidget* ProjectTab::addGroup(const QString& label, const char* objectName) {
    auto* group = new QWidget(body_);
    group->setObjectName(QString::fromLatin1(objectName));
    group->setAccessibleName(label);
    markAsGroup(group);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(namedLabel(label, "settings-tab__group-label", group));
    // Appends at the very end, which is below the stretch once the constructor has added it;
    // addRowsGroup() moves the group up for that reason.
    static_cast<QVBoxLayout*>(body_->layout())->addWidget(group);
    return group;
}

void ProjectTab::showState(const AppState& state, const SoundtrackStatus& soundtrack, bool cameraOpen) {
    const AudioSettings& audio = state.scene->audio;
    // Any source other than "mic" is shown as the file. One of the two panels is visible at a
    // time, but both are given their values even while hidden, so a change of source reveals
    // current ones.
    const bool mic = audio.source == "mic";
    showPressed(fileSource_, !mic);
    showPressed(micSource_, mic);
    micPanel_->showSettings(audio, mic);
    micPanel_->setVisible(mic);
    soundtrack_->showSoundtrack(audio, soundtrack);
    soundtrack_->setVisible(!mic);
    showPressed(grid_, state.showCalibrationGrid);
    showPressed(camera_, cameraOpen);
}

void ProjectTab::addDisplayRows(QWidget* rows) {
    // setParent() hides a widget, even one that was visible, hence the show() at the end. The tab
    // owns the rows from here on.
    rows->setParent(display_);
    static_cast<QVBoxLayout*>(display_->layout())->addWidget(rows);
    rows->show();
}

void ProjectTab::addRowsGroup(const QString& label, const char* objectName, QWidget* rows) {
    QWidget* group = addGroup(label, objectName);
    // Above the stretch that keeps the groups at the top.
    auto* body = static_cast<QVBoxLayout*>(body_->layout());
    body->removeWidget(group);
    // With the three groups of the constructor and the stretch, count() is 4 once the new group is
    // taken out, so it goes in at 3 and pushes the stretch to 4. A further group lands below the
    // earlier ones.
    body->insertWidget(body->count() - 1, group);
    rows->setParent(group);
    static_cast<QVBoxLayout*>(group->layout())->addWidget(rows);
    rows->show();
}

void ProjectTab::showMic(const MicStatus& status, const std::vector<CaptureDevice>& devices) {
    // Passed on whichever source is chosen, so the status and the device list are already up to
    // date when the panel becomes visible.
    micPanel_->showMic(status, devices);
}

} // namespace velmora
