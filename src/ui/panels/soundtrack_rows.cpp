/*
 * Shows the projection's soundtrack settings and turns each user gesture into a patch sent to the
 * scene store. The data runs in a circle: the button and slider handlers dispatch, and
 * showSoundtrack() writes the resulting settings back into the widgets. The constructor calls it
 * once with the store's current settings; after that the owner has to call it whenever the
 * settings or the analysis status change. Apart from the slider's own movement, the handlers leave
 * the widgets as they are.
 */
#include "ui/panels/soundtrack_rows.hpp"

#include "scene/scene_factories.hpp"
#include "scene/scene_store.hpp"
#include "ui/file_dialogs.hpp"
#include "ui/panels/icons.hpp"
#include "ui/panels/number_format.hpp"
#include "ui/panels/panel_slider.hpp"
#include "ui/panels/row_widgets.hpp"
#include "ui/panels/status_line.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

// Slider positions covering the volume range 0.0 to 1.0: step 45 stands for 0.45. Both directions
// of the conversion use this constant.
constexpr int kVolumeSteps = 100;

const QString kChooseTitle = QStringLiteral("Choisir la bande-son de la projection");
const QString kMuteLabel = QStringLiteral("Couper le son");
const QString kUnmuteLabel = QStringLiteral("Rétablir le son");
const QString kRemoveLabel = QStringLiteral("Retirer la bande-son");
const QString kVolumeLabel = QStringLiteral("Volume de la bande-son");

// The list mixes audio formats with video containers such as mp4 and mkv, so the chosen path may
// well be a video file.
FileFilter soundtrackFilter() {
    return {QStringLiteral("Audio ou vidéo"),
            {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("m4a"),
             QStringLiteral("aac"), QStringLiteral("mp4"), QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("mov")}};
}

// Dresses and returns a button made by the caller, so a StateButton can be passed as well as a
// plain QPushButton. It sets neither text nor accessible name: the caller must call describe(),
// which the constructor does for the remove button and showSoundtrack() for the mute button.
QPushButton* iconButton(const char* objectName, const QString& icon, QPushButton* button) {
    button->setObjectName(QString::fromLatin1(objectName));
    button->setIcon(icons::icon(icon));
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

const QString SoundtrackRows::kDialogTitle = QStringLiteral("Bande-son de la projection");

// Both references are kept and used by the handlers, so the store and the dialogs must outlive
// this widget.
SoundtrackRows::SoundtrackRows(SceneStore& store, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent), store_(store), dialogs_(dialogs) {
    setObjectName(QStringLiteral("soundtrack"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    choose_ = new QPushButton(QStringLiteral("Choisir"), this);
    choose_->setObjectName(QStringLiteral("soundtrack__choose"));
    choose_->setCursor(Qt::PointingHandCursor);
    describe(choose_, choose_->text(), kChooseTitle);
    buttons->addWidget(choose_, 1);
    mute_ = new StateButton(this);
    iconButton("soundtrack__mute", QStringLiteral("Volume"), mute_);
    buttons->addWidget(mute_);
    remove_ = iconButton("soundtrack__remove", QStringLiteral("Trash"), new QPushButton(this));
    describe(remove_, kRemoveLabel, kRemoveLabel);
    buttons->addWidget(remove_);
    layout->addLayout(buttons);

    details_ = new QWidget(this);
    details_->setObjectName(QStringLiteral("soundtrack__details"));
    auto* column = new QVBoxLayout(details_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    name_ = new ElidedLabel("soundtrack__name", details_);
    column->addWidget(name_);
    status_ = new StatusLine("soundtrack__status", details_);
    column->addWidget(status_);
    progress_ = new QProgressBar(details_);
    progress_->setObjectName(QStringLiteral("soundtrack__progress"));
    progress_->setAccessibleName(QStringLiteral("Progression de l'analyse"));
    // Whole percents, matching the value showSoundtrack() computes from a fraction.
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(3);
    column->addWidget(progress_);
    volumeValue_ = addSettingHead(column, QStringLiteral("Volume"), nullptr, details_);
    volume_ = new PanelSlider("soundtrack__volume", kVolumeSteps, details_);
    describe(volume_, kVolumeLabel, kVolumeLabel);
    column->addWidget(volume_);
    layout->addWidget(details_);

    connect(choose_, &QPushButton::clicked, this, [this] { choose(); });
    // The new state is the opposite of what the store holds at the moment of the click, not of
    // what the button displays.
    connect(mute_, &QPushButton::clicked, this, [this] {
        AudioPatch patch;
        patch.muted = !store_.scene()->audio.muted;
        store_.dispatch(action::SetSceneAudio{std::move(patch)});
    });
    // Path and name are emptied together, so no name remains without its file. Mute state and
    // volume are not set in the patch.
    connect(remove_, &QPushButton::clicked, this, [this] {
        AudioPatch patch;
        patch.path = std::optional<std::string>{};
        patch.name = std::optional<std::string>{};
        store_.dispatch(action::SetSceneAudio{std::move(patch)});
    });
    connect(volume_, &QSlider::valueChanged, this, [this](int steps) {
        AudioPatch patch;
        // The cast matters: step 37 gives 0.37, while an integer division would give 0 for every
        // step below 100. The flag in the dispatch below is passed only here, where one drag
        // produces many changes.
        patch.volume = static_cast<double>(steps) / kVolumeSteps;
        store_.dispatch(action::SetSceneAudio{std::move(patch), true});
    });
    // When the drag ends, the slider is handed the volume the store really holds, rounded to the
    // nearest step: 0.456 gives 45.6, hence step 46.
    connect(volume_, &QSlider::sliderReleased, this, [this] {
        const AudioSettings& audio = store_.scene()->audio;
        volume_->follow(static_cast<int>(std::lround(std::clamp(audio.volume, 0.0, 1.0) * kVolumeSteps)));
    });

    showSoundtrack(store_.scene()->audio, {});
}

// Without a file only the choose button stays visible and the method returns early. The hidden
// widgets then keep their old content, which is rewritten when a file is set again. The reads of
// *audio.path further down rely on that early return.
void SoundtrackRows::showSoundtrack(const AudioSettings& audio, const SoundtrackStatus& status) {
    const bool hasFile = audio.path.has_value();
    choose_->setText(hasFile ? QStringLiteral("Changer") : QStringLiteral("Choisir"));
    describe(choose_, choose_->text(), kChooseTitle);
    mute_->setVisible(hasFile);
    remove_->setVisible(hasFile);
    details_->setVisible(hasFile);
    if (!hasFile) return;

    // setChecked() does not emit clicked, so showing the state cannot trigger the mute handler and
    // dispatch again.
    mute_->setChecked(audio.muted);
    setModifier(mute_, "current", audio.muted);
    const QString muteLabel = audio.muted ? kUnmuteLabel : kMuteLabel;
    describe(mute_, muteLabel, muteLabel);

    const QString path = QString::fromStdString(*audio.path);
    // Settings without a stored name fall back to the file name taken from the path.
    const QString name = QString::fromStdString(audio.name.value_or(fileNameOf(*audio.path)));
    if (name_->text() != name) name_->setText(name);
    if (name_->toolTip() != path) name_->setToolTip(path);

    switch (status.kind) {
    // No text needs clearing here, since the whole line is hidden just after the switch.
    case SoundtrackStatus::Kind::None: break;
    case SoundtrackStatus::Kind::Analysing:
        status_->setStatus(QStringLiteral("Analyse en cours, les fractales ne réagissent pas encore"));
        break;
    case SoundtrackStatus::Kind::Ready: status_->setStatus(QStringLiteral("Analyse prête, les fractales réagissent")); break;
    case SoundtrackStatus::Kind::Error:
        // The message is also given as the tooltip, so the reason stays readable in full when the
        // line is cut.
        status_->setStatus(QStringLiteral("Analyse impossible : ") + status.message, status.message);
        break;
    }
    status_->setVisible(status.kind != SoundtrackStatus::Kind::None);
    setModifier(status_, "ready", status.kind == SoundtrackStatus::Kind::Ready);
    setModifier(status_, "error", status.kind == SoundtrackStatus::Kind::Error);
    const bool analysing = status.kind == SoundtrackStatus::Kind::Analysing;
    progress_->setVisible(analysing);
    if (analysing) {
        // clamp() lets NaN through and rounding NaN has no defined result, so a non-finite
        // progress counts as 0. A progress of 0.426 shows as 43.
        const double done = std::isfinite(status.progress) ? std::clamp(status.progress, 0.0, 1.0) : 0.0;
        progress_->setValue(static_cast<int>(std::lround(done * 100.0)));
    }

    const QString volumeText = fmt::percent(audio.volume * 100.0);
    if (volumeValue_->text() != volumeText) {
        volumeValue_->setText(volumeText);
        volume_->setAccessibleDescription(volumeText);
    }
    // A volume outside the range lands on the nearest end of the slider: 1.4 gives step 100, and a
    // non-finite value gives step 0.
    const double volume = std::isfinite(audio.volume) ? std::clamp(audio.volume, 0.0, 1.0) : 0.0;
    volume_->follow(static_cast<int>(std::lround(volume * kVolumeSteps)));
}

// A cancelled dialog returns no path and leaves the scene untouched. Path and name travel in the
// same patch, so the previous file's name cannot stay attached to the new file.
void SoundtrackRows::choose() {
    const std::optional<QString> path = dialogs_.openPath(this, kDialogTitle, soundtrackFilter());
    if (!path) return;
    AudioPatch patch;
    patch.path = std::optional<std::string>(path->toStdString());
    patch.name = std::optional<std::string>(fileNameOf(path->toStdString()));
    store_.dispatch(action::SetSceneAudio{std::move(patch)});
}

} // namespace velmora
