/*
 * Builds the live input's settings and keeps them in step with the scene in both directions. A
 * user's change on a slider or in the device list becomes a one-field AudioPatch dispatched to the
 * store; stored values come back through showSettings, which moves the sliders with their signals
 * blocked, so nothing echoes. showMic brings the input's status and the capture devices. The
 * drop-down depends on both paths, so showDevices rebuilds it from storedId_ and devices_ when
 * either changes.
 */
#include "ui/panels/mic_panel.hpp"

#include "scene/scene_store.hpp"
#include "ui/named_label.hpp"
#include "ui/panels/device_box.hpp"
#include "ui/panels/hint_toggle.hpp"
#include "ui/panels/icons.hpp"
#include "ui/panels/input_meter.hpp"
#include "ui/panels/number_format.hpp"
#include "ui/panels/panel_slider.hpp"
#include "ui/panels/row_widgets.hpp"
#include "ui/panels/status_line.hpp"
#include "ui/theme.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Longer than a display frame at any rate the output runs.
constexpr double kMeterStepAfter = 0.05;

constexpr double kMinGain = 0.2;
constexpr double kGainSpan = 40.0; // 8 / 0.2
// Slider steps: the gain's position moves by 0.005, the threshold by 0.005 up to 0.6.
constexpr int kGainSteps = 200;
constexpr int kThresholdSteps = 120;
// Serves both sliders: 120 threshold steps / 200 reach 0.6, and 200 gain steps / 200 reach
// position 1. The gain handler divides by this while showSettings multiplies by kGainSteps, so the
// two must stay equal or the handle would jump after a change.
constexpr double kStepsPerUnit = 200.0;

const QString kEntryHint = QStringLiteral(
    "Entrée audio qui fait réagir les fractales : un micro ou l'entrée ligne d'une carte son. "
    "En cas de doute, gardez « Par défaut (système) ».");
const QString kGainHint =
    QStringLiteral("Amplifie le son capté : à monter si la barre du niveau reste basse quand il y a du son.");
// "ci-dessus" holds because the constructor lays the meter above the sliders.
const QString kGainTitle = QStringLiteral("Amplifie le son capté : à monter si la barre ci-dessus reste basse");
const QString kThresholdHint =
    QStringLiteral("Niveau sous lequel le son est ignoré (bruit de fond) : à régler juste au-dessus de la barre en silence.");
const QString kThresholdTitle =
    QStringLiteral("Niveau sous lequel le son est ignoré (bruit de fond) : à régler juste au-dessus de la barre en silence");
const QString kBluetoothWarning = QStringLiteral(
    "Entrée Bluetooth : graves quasi absents, 100 à 300 ms de décalage et son traité pour la voix. "
    "Les fractales réagiront mal à la musique. Préférez une entrée filaire (ligne, USB).");

void sendAudio(SceneStore& store, AudioPatch patch, bool coalesce = false) {
    store.dispatch(action::SetSceneAudio{std::move(patch), coalesce});
}

} // namespace

const QString MicPanel::kDefaultEntry = QStringLiteral("Par défaut (système)");
const QString MicPanel::kMissingEntry = QStringLiteral("Entrée introuvable (repli sur le défaut)");

// Equal slider moves multiply the gain by equal factors: position 0.5 gives 0.2 × √40, about 1.26,
// and one of the 200 steps is a factor of about 1.019. A position that is not finite counts as 0,
// the lowest gain.
double gainAtPosition(double position) {
    const double p = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
    return kMinGain * std::pow(kGainSpan, p);
}

double positionOfGain(double gain) {
    // Stops zero and negative gains before the logarithm, and sends NaN and both infinities to the
    // left end.
    if (!std::isfinite(gain) || gain <= kMinGain) return 0.0;
    // Gain 1 gives ln 5 / ln 40, about 0.436, which showSettings rounds to step 87; that step
    // stands for about 0.995. Showing a value must therefore not send it back, or the stored gain
    // would drift.
    return std::clamp(std::log(gain / kMinGain) / std::log(kGainSpan), 0.0, 1.0);
}

bool looksLikeBluetooth(const QString& label) {
    // Compiled once, on the first call. The pattern is not anchored, so a word anywhere in the
    // label is enough: "Hands-Free" matches through the optional hyphen or space.
    static const QRegularExpression pattern(
        QStringLiteral("bluetooth|hands[- ]?free|mains[- ]?libres|headset|casque|earbuds?|airpods|buds|a2dp|hfp|hsp"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(label).hasMatch();
}

// Both store and mic are held by reference, mic inside the meter's callback, so they must outlive
// the panel.
MicPanel::MicPanel(SceneStore& store, MicInput& mic, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("mic-panel"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);

    auto* entryHead = new QHBoxLayout;
    entryHead->setSpacing(6);
    entryHead->addWidget(namedLabel(QStringLiteral("Entrée"), "settings-tab__label", this));
    auto* entryHint = new HintToggle(QStringLiteral("Entrée audio"), kEntryHint, this);
    entryHead->addWidget(entryHint);
    entryHead->addStretch(1);
    layout->addLayout(entryHead);
    device_ = new DeviceBox("mic-panel__device", QStringLiteral("Entrée audio"), this);
    layout->addWidget(device_);
    layout->addWidget(entryHint->text());
    // activated comes only from a user's choice, so filling the list in showDevices dispatches
    // nothing.
    connect(device_, &QComboBox::activated, this, [this](int index) { chooseEntry(index); });

    meter_ = new InputMeter(
        [&mic] {
            // The display frames step the analysis when something draws with
            // the sound; an extra step between two of theirs would halve
            // every rise the analyser measures. Alone, the meter steps it.
            if (mic.secondsSinceFrame() > kMeterStepAfter) mic.frame();
            return mic.level();
        },
        this);
    layout->addSpacing(2);
    layout->addWidget(meter_);
    layout->addSpacing(4);

    auto* gainHint = new HintToggle(QStringLiteral("Gain d'entrée du micro"), kGainHint, this);
    gainValue_ = addSettingHead(layout, QStringLiteral("Gain"), gainHint, this);
    gain_ = new PanelSlider("mic-panel__gain", kGainSteps, this);
    describe(gain_, QStringLiteral("Gain d'entrée du micro"), kGainTitle);
    layout->addWidget(gain_);
    layout->addWidget(gainHint->text());
    connect(gain_, &QSlider::valueChanged, this, [this](int steps) {
        AudioPatch patch;
        patch.micGain = gainAtPosition(steps / kStepsPerUnit);
        sendAudio(store_, std::move(patch), true);
    });

    auto* thresholdHint = new HintToggle(QStringLiteral("Seuil de bruit du micro"), kThresholdHint, this);
    thresholdValue_ = addSettingHead(layout, QStringLiteral("Seuil"), thresholdHint, this);
    threshold_ = new PanelSlider("mic-panel__threshold", kThresholdSteps, this);
    describe(threshold_, QStringLiteral("Seuil de bruit du micro"), kThresholdTitle);
    layout->addWidget(threshold_);
    layout->addWidget(thresholdHint->text());
    connect(threshold_, &QSlider::valueChanged, this, [this](int steps) {
        AudioPatch patch;
        // One division of two integers: 16 steps are exactly 0.08.
        patch.micThreshold = steps / kStepsPerUnit;
        sendAudio(store_, std::move(patch), true);
    });

    // The last position of a drag is shown once the pointer lets go.
    for (PanelSlider* slider : {gain_, threshold_}) {
        // follow() ignores stored values while the handle is held. Qt clears the held state before
        // it emits sliderReleased, so showing the store's settings again here gets through.
        connect(slider, &QSlider::sliderReleased, this, [this] {
            const AudioSettings& audio = store_.scene()->audio;
            showSettings(audio, audio.source == "mic");
        });
    }

    status_ = new StatusLine("mic-panel__status", this);
    layout->addSpacing(2);
    layout->addWidget(status_);
    warning_ = namedLabel(kBluetoothWarning, "mic-panel__warning", this);
    warning_->setWordWrap(true);
    warning_->setTextFormat(Qt::PlainText);
    warning_->hide();
    layout->addWidget(warning_);

    // storedId_ and devices_ are still empty, so the list starts with the default entry alone.
    showDevices();
    showMic(mic.status(), {});
}

void MicPanel::showSettings(const AudioSettings& audio, bool isSource) {
    const QString gainText = fmt::factor(audio.micGain, 1);
    if (gainValue_->text() != gainText) {
        gainValue_->setText(gainText);
        gain_->setAccessibleDescription(gainText);
    }
    gain_->follow(static_cast<int>(std::lround(positionOfGain(audio.micGain) * kGainSteps)));

    const QString thresholdText = fmt::percent(audio.micThreshold * 100.0);
    if (thresholdValue_->text() != thresholdText) {
        thresholdValue_->setText(thresholdText);
        threshold_->setAccessibleDescription(thresholdText);
    }
    // std::clamp lets NaN through and lround has no defined result for it, so it is replaced
    // first. 0.08 gives step 16; 0.7 is held at step 120 while the text still says 70 %.
    const double threshold = std::isfinite(audio.micThreshold) ? audio.micThreshold : 0.0;
    threshold_->follow(static_cast<int>(std::lround(std::clamp(threshold * kStepsPerUnit, 0.0, double(kThresholdSteps)))));

    meter_->setThreshold(audio.micThreshold);
    meter_->setWanted(isSource);

    if (audio.micDeviceId != storedId_) {
        storedId_ = audio.micDeviceId;
        showDevices();
    }
}

void MicPanel::showMic(const MicStatus& status, const std::vector<CaptureDevice>& devices) {
    const bool live = status.kind == MicStatus::Kind::Live;
    status_->setStatus(status.text());
    setModifier(status_, "ready", live);
    setModifier(status_, "error", status.kind == MicStatus::Kind::Denied || status.kind == MicStatus::Kind::Error);
    // The label tested is the one in the status, not the entry picked in the list: the default
    // entry does not tell which device is in use.
    warning_->setVisible(live && looksLikeBluetooth(status.label));

    if (devices != devices_) {
        devices_ = devices;
        showDevices();
    }
}

void MicPanel::showDevices() {
    std::vector<std::optional<QString>> entries{std::nullopt};
    QStringList texts{kDefaultEntry};
    int current = 0;
    for (const CaptureDevice& d : devices_) {
        // The size before the append is the index this device is about to get. Index 0 is the
        // default entry, so 0 can also mean that the stored id was not found. With two devices and
        // the second one stored, current is 2; if neither matches, the missing entry goes to index
        // 3.
        if (storedId_ && d.id.toStdString() == *storedId_) current = static_cast<int>(entries.size());
        entries.emplace_back(d.id);
        texts << d.label;
    }
    if (storedId_ && current == 0) {
        // A device chosen earlier that the system no longer lists: the input
        // falls back on the default, and the list says so.
        current = static_cast<int>(entries.size());
        entries.emplace_back(QString::fromStdString(*storedId_));
        texts << kMissingEntry;
    }

    // Rebuilt only when the list itself changed: an open list is not
    // closed by a status change.
    entries_ = std::move(entries);
    // entries_ and texts were filled side by side, so an index in the drop-down finds its id in
    // entries_; chooseEntry relies on that.
    device_->showEntries(texts, current);
}

void MicPanel::chooseEntry(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    const std::optional<QString>& id = entries_[static_cast<std::size_t>(index)];
    AudioPatch patch;
    // The first entry holds no id, so choosing it sends an empty optional instead of a string.
    patch.micDeviceId = id ? std::optional<std::string>(id->toStdString()) : std::optional<std::string>{};
    sendAudio(store_, std::move(patch));
}

} // namespace velmora
