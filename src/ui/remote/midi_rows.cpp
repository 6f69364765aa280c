/*
 * Lays out the MIDI controls once, in the constructor, then keeps them in step with MidiControl
 * through its signals. User choices go to MidiControl, which holds the state; the show methods
 * re-read that state in full, so they can run in any order and as often as needed. The device box
 * is the one place with state of its own: labels_ runs parallel to its entries, so an index chosen
 * there can be turned back into a device label. Export and import report their result in a line of
 * their own, apart from the connection's status.
 */
#include "ui/remote/midi_rows.hpp"

#include "ui/file_dialogs.hpp"
#include "ui/named_label.hpp"
#include "ui/panels/device_box.hpp"
#include "ui/panels/row_widgets.hpp"
#include "ui/remote/midi_control.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

const FileFilter kMappingsFilter{QStringLiteral("Correspondances MIDI"), {QStringLiteral("json")}};

// Paired by position with kActionLabels: an action added, removed or moved here needs the same
// change there, or a label would trigger its neighbour's action.
constexpr MidiAction kActions[] = {MidiAction::PlayPause,       MidiAction::Show, MidiAction::NextSurface,
                                   MidiAction::PreviousSurface, MidiAction::Undo, MidiAction::Redo};
const char* const kActionLabels[] = {"Lecture / pause", "Mode projection", "Surface suivante", "Surface précédente", "Annuler",
                                     "Rétablir"};

// Plain text is forced because these labels show text from outside, such as device names: Qt would
// otherwise guess the format and could render a name containing tags as rich text.
QLabel* wrapped(const char* name, QWidget* parent) {
    QLabel* l = namedLabel(QString(), name, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// An empty text hides the label, so it takes no room in the column. The text is set only when it
// differs, which spares a new layout when a refresh brings nothing new.
void showText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
    label->setAccessibleName(text);
    label->setVisible(!text.isEmpty());
}

// The object name is read as Latin-1 and should stay plain ASCII; label and title arrive as
// QString and may hold accents.
QPushButton* button(const char* name, const QString& label, const QString& title, QWidget* parent) {
    auto* b = new QPushButton(label, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    describe(b, label, title);
    return b;
}

} // namespace

// Both references are kept, so the controller and the dialogs must outlive this widget. The order
// of the addWidget calls is the order on screen. The signals are connected and the four show
// methods called last, because they use the widgets created above without testing for null.
MidiRows::MidiRows(MidiControl& midi, FileDialogs& dialogs, QWidget* parent) : QWidget(parent), midi_(midi), dialogs_(dialogs) {
    setObjectName(QStringLiteral("midi"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    QLabel* label = namedLabel(QStringLiteral("Contrôleur MIDI"), "settings-tab__label", this);
    column->addWidget(label);
    box_ = new DeviceBox("midi__device", QStringLiteral("Contrôleur MIDI"), this);
    box_->setToolTip(QStringLiteral("Table de mixage, surface de contrôle ou pads qui pilotent la projection"));
    label->setBuddy(box_);
    column->addWidget(box_);
    none_ = wrapped("midi__none", this);
    column->addWidget(none_);
    status_ = wrapped("midi__status", this);
    column->addWidget(status_);
    last_ = wrapped("midi__last", this);
    column->addWidget(last_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    learn_ = toggleButton("midi__learn", QStringLiteral("Apprendre"),
                          QStringLiteral("Touchez un réglage d'un panneau puis bougez un bouton du contrôleur : ils sont reliés. "
                                         "Échap termine."),
                          {}, this);
    auto* exportButton = button("midi__export", QStringLiteral("Exporter…"),
                                QStringLiteral("Enregistrer les correspondances MIDI dans un fichier, pour un autre ordinateur"), this);
    auto* importButton =
        button("midi__import", QStringLiteral("Importer…"), QStringLiteral("Remplacer les correspondances MIDI par celles d'un fichier"), this);
    // Stretch factors 2, 1 and 1: the learn button gets about half of the row's width, the two
    // file buttons about a quarter each.
    buttons->addWidget(learn_, 2);
    buttons->addWidget(exportButton, 1);
    buttons->addWidget(importButton, 1);
    column->addLayout(buttons);

    prompt_ = wrapped("midi__prompt", this);
    column->addWidget(prompt_);
    action_ = new QComboBox(this);
    action_->setObjectName(QStringLiteral("midi__action"));
    action_->setAccessibleName(QStringLiteral("Ou une action pour une note"));
    action_->setToolTip(QStringLiteral("Ou relier une note à une action, puis frapper le pad"));
    action_->addItem(QStringLiteral("Ou une action pour une note…"));
    for (const char* a : kActionLabels) action_->addItem(QString::fromUtf8(a));
    column->addWidget(action_);

    fileResult_ = wrapped("midi__file-result", this);
    column->addWidget(fileResult_);
    list_ = new QWidget(this);
    list_->setObjectName(QStringLiteral("midi__mappings"));
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(2);
    column->addWidget(list_);

    // QComboBox emits activated only for a choice made by the user, so refilling the box in
    // showDevices does not come back here as a new choice of device. Entry 0 sends the empty
    // label, which stands for no device.
    connect(box_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < labels_.size()) midi_.chooseDevice(labels_[static_cast<std::size_t>(index)]);
    });
    // Asks the controller whether it is learning instead of trusting the button's look, which
    // showLearning updates when learningChanged arrives.
    connect(learn_, &QPushButton::clicked, this, [this] {
        if (midi_.isLearning()) midi_.stopLearning();
        else midi_.startLearning();
    });
    // Entry 0 is the invitation and triggers nothing, so the actions are shifted by one: entry 3,
    // "Surface suivante", gives kActions[2], which is NextSurface.
    connect(action_, &QComboBox::activated, this, [this](int index) {
        if (index >= 1 && index <= static_cast<int>(std::size(kActions))) midi_.learnAction(kActions[index - 1]);
    });
    connect(exportButton, &QPushButton::clicked, this, &MidiRows::exportMappings);
    connect(importButton, &QPushButton::clicked, this, &MidiRows::importMappings);
    // No other signal connected here refreshes the device box, so a change of status also reads
    // the list of ports again.
    connect(&midi_, &MidiControl::statusChanged, this, [this] {
        showDevices();
        showStatus();
    });
    connect(&midi_, &MidiControl::messageSeen, this, &MidiRows::showStatus);
    connect(&midi_, &MidiControl::learningChanged, this, &MidiRows::showLearning);
    connect(&midi_, &MidiControl::mappingsChanged, this, &MidiRows::showMappings);
    showDevices();
    showStatus();
    showLearning();
    showMappings();
}

// Rebuilds entries and labels_ together, one label per entry, so that both keep the same indices.
// The box's handler relies on this.
void MidiRows::showDevices() {
    QStringList entries{QStringLiteral("Désactivé")};
    labels_ = {QString()};
    int selected = 0;
    for (const MidiPortInfo& p : midi_.inputs()) {
        // The size before the append is the index this port is about to get: with ports A and B
        // and B chosen, the size is 2 when B comes up, after "Désactivé" and A. If two ports share
        // the label, the later one is selected.
        if (p.label == midi_.device()) selected = static_cast<int>(entries.size());
        entries << p.label;
        labels_.push_back(p.label);
    }
    // A device is chosen but no port carries its label. It gets an extra entry at the end, so the
    // box does not claim "Désactivé" while a choice still stands. With ports A and B and C chosen,
    // C becomes entry 3, and picking it sends plain C, without the suffix.
    if (selected == 0 && !midi_.device().isEmpty()) {
        selected = static_cast<int>(entries.size());
        entries << QStringLiteral("%1 · débranché").arg(midi_.device());
        labels_.push_back(midi_.device());
    }
    box_->showEntries(entries, selected);
    showText(none_, midi_.inputs().empty() ? QStringLiteral("Aucun périphérique MIDI détecté") : QString());
}

void MidiRows::showStatus() {
    showText(status_, midi_.statusText());
    // Both modifiers are set on each call, on or off, so a mark from the previous status cannot
    // linger.
    setModifier(status_, "error", midi_.hasError());
    setModifier(status_, "ready", midi_.isConnected());
    showText(last_, midi_.lastMessage().isEmpty() ? QString() : QStringLiteral("Dernier message : ") + midi_.lastMessage());
}

void MidiRows::showLearning() {
    showPressed(learn_, midi_.isLearning());
    showText(prompt_, midi_.learnPrompt());
    action_->setVisible(midi_.isLearning());
    // Back to the invitation, so the next learning session does not open on the action picked in
    // the last one. Setting the index from code does not emit activated, so no action is learned
    // by it.
    if (!midi_.isLearning()) action_->setCurrentIndex(0);
}

// Rebuilds the whole list on a change because each "Retirer" button holds the position of its
// mapping. Once mapping 1 of 0, 1, 2 is gone, the former 2 sits at 1, and an old button would
// point at the wrong one.
void MidiRows::showMappings() {
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < midi_.mappings().size(); ++i) {
        const MidiControl::MappingRow row = midi_.mappingRow(i);
        auto* line = new QWidget(list_);
        line->setObjectName(QStringLiteral("midi__mapping"));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        QString text = row.message + QStringLiteral(" → ") + row.control;
        if (!row.range.isEmpty()) text += QStringLiteral(" (") + row.range + QLatin1Char(')');
        QLabel* label = wrapped("midi__mapping-text", line);
        showText(label, text);
        layout->addWidget(label, 1);
        auto* remove = button("midi__remove", QStringLiteral("Retirer"), QStringLiteral("Retirer la correspondance ") + text, line);
        // Set after button() so that this name stays: the visible label is the same on each row,
        // and the message tells the buttons apart for a screen reader.
        remove->setAccessibleName(QStringLiteral("Retirer ") + row.message);
        connect(remove, &QPushButton::clicked, this, [this, i] { midi_.removeMapping(i); });
        layout->addWidget(remove);
        listLayout_->addWidget(line);
    }
    // Hidden when empty, since a visible empty widget would still add the column's spacing.
    list_->setVisible(!midi_.mappings().empty());
}

// A cancelled dialog gives no path and leaves the previous result on screen. The controller
// returns a text only on failure, so having one decides both the message and the error mark.
void MidiRows::exportMappings() {
    const auto path = dialogs_.savePath(window(), QStringLiteral("Exporter les correspondances MIDI"),
                                        QStringLiteral("correspondances-midi.json"), kMappingsFilter);
    if (!path) return;
    const auto error = midi_.exportMappings(*path);
    showText(fileResult_, error ? *error : QStringLiteral("%1 correspondance(s) exportée(s).").arg(midi_.mappings().size()));
    setModifier(fileResult_, "error", error.has_value());
}

void MidiRows::importMappings() {
    const auto path = dialogs_.openPath(window(), QStringLiteral("Importer des correspondances MIDI"), kMappingsFilter);
    if (!path) return;
    // importMappings returns a text for success and failure alike; only this flag tells them
    // apart, so the call has to come before the error mark is set. The list is not refreshed here:
    // that happens when mappingsChanged arrives.
    bool ok = false;
    showText(fileResult_, midi_.importMappings(*path, &ok));
    setModifier(fileResult_, "error", !ok);
}

} // namespace velmora
