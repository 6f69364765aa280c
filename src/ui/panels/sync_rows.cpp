/*
 * Builds the Link and LTC timecode controls and keeps them in step with ShowSync, which holds the
 * settings. A switch, the device box or the offset field takes a copy of the settings, changes one
 * field and hands the copy to changeSettings. The way back is showStatus, run on statusChanged and
 * once at the end of the constructor: it reads ShowSync afresh and writes the labels, pressed
 * looks and enabled states. The device list is outside that path: refreshDevices fills it together
 * with deviceIds_, and chooseDevice relies on both having the same order.
 */
#include "ui/panels/sync_rows.hpp"

#include "ui/named_label.hpp"
#include "ui/panels/device_box.hpp"
#include "ui/panels/row_widgets.hpp"
#include "ui/show_sync.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Zero and one have wordings of their own because the counted form is plural: 3 gives "3 pairs".
QString peersText(std::size_t peers)
{
    if (peers == 0) return QStringLiteral("aucun pair");
    if (peers == 1) return QStringLiteral("1 pair");
    return QStringLiteral("%1 pairs").arg(peers);
}

// The French locale is named outright, so the decimal comma does not depend on the system's
// language: 120 gives "120,0 BPM".
QString tempoText(double tempo)
{
    return QLocale(QLocale::French).toString(tempo, 'f', 1) + QStringLiteral(" BPM");
}

} // namespace

SyncRows::SyncRows(ShowSync& sync, QWidget* parent) : QWidget(parent), sync_(sync)
{
    setObjectName(QStringLiteral("sync"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* linkLine = new QHBoxLayout;
    linkLine->setSpacing(6);
    link_ = toggleButton("sync__link", QStringLiteral("Link"),
                         QStringLiteral("Rejoindre la session Ableton Link du réseau : le tempo et la phase des temps "
                                        "viennent de la session"),
                         {}, this);
    propose_ = new QPushButton(QStringLiteral("Proposer le tempo"), this);
    propose_->setObjectName(QStringLiteral("sync__propose"));
    describe(propose_, QStringLiteral("Proposer le tempo"),
             QStringLiteral("Donner à la session le tempo de la bande-son en lecture"));
    linkLine->addWidget(link_, 1);
    linkLine->addWidget(propose_, 2);
    column->addLayout(linkLine);
    linkStatus_ = namedLabel(QString(), "sync__link-status", this);
    linkStatus_->setTextFormat(Qt::PlainText);
    column->addWidget(linkStatus_);

    chase_ = toggleButton("sync__chase", QStringLiteral("Suivre le timecode"),
                          QStringLiteral("Les vidéos suivent le timecode LTC reçu sur une entrée audio"), {}, this);
    column->addWidget(chase_);

    auto* deviceLine = new QHBoxLayout;
    deviceLine->setSpacing(8);
    QLabel* deviceLabel = namedLabel(QStringLiteral("Entrée"), "settings-tab__label", this);
    device_ = new DeviceBox("sync__ltc-device", QStringLiteral("Entrée"), this);
    deviceLabel->setBuddy(device_);
    deviceLine->addWidget(deviceLabel);
    deviceLine->addWidget(device_, 1);
    column->addLayout(deviceLine);

    auto* offsetLine = new QHBoxLayout;
    offsetLine->setSpacing(8);
    QLabel* offsetLabel = namedLabel(QStringLiteral("Décalage"), "settings-tab__label", this);
    offset_ = new QLineEdit(this);
    offset_->setObjectName(QStringLiteral("sync__ltc-offset"));
    // Each field needs two digits: "01:00:00:00" and "01:00:00;00" pass, "1:00:00:00" is
    // incomplete and "00:60:00:00" is refused. Frames stop at 29, which fits the 30 fps rate
    // editOffset parses with.
    offset_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-2][0-9]:[0-5][0-9]:[0-5][0-9][:;][0-2][0-9]")), offset_));
    // The sample has one digit more than a real value, so a full timecode fits with some room
    // beside it.
    offset_->setFixedWidth(offset_->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00:000")) + 16);
    describe(offset_, QStringLiteral("Décalage"),
             QStringLiteral("Timecode auquel les vidéos sont à leur début (HH:MM:SS:II)"));
    offsetLabel->setBuddy(offset_);
    offsetLine->addWidget(offsetLabel);
    offsetLine->addWidget(offset_);
    offsetLine->addStretch(1);
    column->addLayout(offsetLine);

    timecode_ = namedLabel(QString(), "sync__timecode", this);
    timecode_->setTextFormat(Qt::PlainText);
    column->addWidget(timecode_);
    input_ = namedLabel(QString(), "sync__input", this);
    input_->setWordWrap(true);
    input_->setTextFormat(Qt::PlainText);
    column->addWidget(input_);

    // The new value comes from the stored settings, not from the button's look, which showStatus
    // alone sets.
    connect(link_, &QPushButton::clicked, this, [this] {
        SyncSettings s = sync_.settings();
        s.link = !s.link;
        sync_.changeSettings(s);
    });
    connect(propose_, &QPushButton::clicked, this, [this] { sync_.proposeTempo(); });
    connect(chase_, &QPushButton::clicked, this, [this] {
        SyncSettings s = sync_.settings();
        s.chase = !s.chase;
        // Devices are listed again just before the chase starts, so an input plugged in since the
        // constructor ran is on offer. This does not depend on the new settings, as the toggle
        // leaves ltcDevice alone.
        if (s.chase) refreshDevices();
        sync_.changeSettings(s);
    });
    // Qt emits activated for a choice the user makes, not for an index set by code, so filling the
    // box does not come back as a change of settings.
    connect(device_, &QComboBox::activated, this, &SyncRows::chooseDevice);
    connect(offset_, &QLineEdit::editingFinished, this, &SyncRows::editOffset);
    connect(&sync_, &ShowSync::statusChanged, this, &SyncRows::showStatus);
    refreshDevices();
    showStatus();
}

// Entry 0 is the default input with an empty id; the devices follow from 1, label and id added in
// the same pass so that an index means the same in both lists.
void SyncRows::refreshDevices()
{
    QStringList labels{QStringLiteral("Entrée par défaut")};
    deviceIds_ = {QString()};
    for (const CaptureDevice& d : MicInput::listDevices()) {
        labels << d.label;
        deviceIds_ << d.id;
    }
    const auto& chosen = sync_.settings().ltcDevice;
    // A stored device that is not in the list gives -1 from indexOf, raised to 0: the box then
    // shows the default input while the setting keeps its id. With devices A and B listed, a
    // stored B gives 2.
    const int current = chosen ? std::max(0, static_cast<int>(deviceIds_.indexOf(QString::fromStdString(*chosen)))) : 0;
    device_->showEntries(labels, current);
}

void SyncRows::chooseDevice(int index)
{
    if (index < 0 || index >= deviceIds_.size()) return;
    SyncSettings s = sync_.settings();
    // The empty id of entry 0 is stored as no device at all, which refreshDevices reads back as
    // index 0.
    s.ltcDevice = deviceIds_[index].isEmpty() ? std::nullopt : std::optional<std::string>(deviceIds_[index].toStdString());
    sync_.changeSettings(s);
}

// The validator's pattern alone does not settle the matter, since it lets hours such as 29
// through. Text that offsetSeconds cannot read is replaced by the stored offset and the settings
// stay untouched. Accepted text is stored as typed; the seconds are used only for this test.
void SyncRows::editOffset()
{
    SyncSettings s = sync_.settings();
    const std::string text = offset_->text().toStdString();
    if (!offsetSeconds(text, TimecodeRate::Fps30)) {
        offset_->setText(QString::fromStdString(s.ltcOffset));
        return;
    }
    s.ltcOffset = text;
    sync_.changeSettings(s);
}

void SyncRows::showStatus()
{
    const SyncSettings& s = sync_.settings();
    showPressed(link_, s.link);
    // Only with a playing soundtrack's tempo to give.
    propose_->setEnabled(sync_.canProposeTempo());
    // Peers and tempo are asked for only while Link is on, giving for example "2 pairs · 120,0
    // BPM".
    const QString linkText = s.link ? peersText(sync_.link().peers()) + QStringLiteral(" · ") + tempoText(sync_.link().tempo())
                                    : QStringLiteral("Link désactivé");
    if (linkStatus_->text() != linkText) linkStatus_->setText(linkText);
    linkStatus_->setAccessibleName(linkText);

    showPressed(chase_, s.chase);
    device_->setEnabled(s.chase);
    // A status can arrive while the user is typing, so a focused field is left alone; otherwise
    // the half-typed offset would be overwritten.
    if (!offset_->hasFocus() && offset_->text() != QString::fromStdString(s.ltcOffset))
        offset_->setText(QString::fromStdString(s.ltcOffset));
    timecode_->setVisible(s.chase);
    QString tc = sync_.timecodeText();
    // The rate is joined on only when there is one, so no separator is left hanging after the
    // timecode.
    if (const QString rate = sync_.rateText(); !rate.isEmpty()) tc += QStringLiteral(" · ") + rate;
    if (timecode_->text() != tc) timecode_->setText(tc);
    timecode_->setAccessibleName(tc);
    setModifier(timecode_, "ready", sync_.readingTimecode());
    const MicStatus& in = sync_.ltcInputStatus();
    // An input error counts only while the chase is on; with it off, the message is hidden
    // whatever state the input reports.
    const bool failed = s.chase && (in.kind == MicStatus::Kind::Error || in.kind == MicStatus::Kind::Denied);
    input_->setVisible(failed);
    if (failed) {
        const QString why = in.kind == MicStatus::Kind::Denied
                                ? QStringLiteral("L'accès à l'entrée audio du timecode est refusé par le système.")
                                : QStringLiteral("L'entrée audio du timecode ne peut pas s'ouvrir. Branchez la carte son qui "
                                                 "reçoit le timecode, puis choisissez son entrée.");
        input_->setText(why);
        input_->setAccessibleName(why);
    }
    setModifier(input_, "error", failed);
}

} // namespace velmora
