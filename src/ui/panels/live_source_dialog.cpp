/*
 * Builds a form in which the address field decides the source: picking a device writes its id
 * there, typing writes a stream address, and tryAccept puts either through the same check. Each
 * list item also carries a bare label, used as the name when none is typed. A refusal shows its
 * message and returns; otherwise the source is stored before accept() closes the dialog, so the
 * caller finds it ready.
 */
#include "ui/panels/live_source_dialog.hpp"

#include "media/live_address.hpp"
#include "scene/scene_factories.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <variant>

namespace velmora {

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("live-dialog__heading"));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

LiveSourceDialog::LiveSourceDialog(std::vector<CameraSource::Device> devices, const SurfaceSource* current, QWidget* parent)
    : QDialog(parent), deviceEntries_(std::move(devices)) {
    setObjectName(QStringLiteral("live-dialog"));
    setWindowTitle(QStringLiteral("Entrée en direct"));
    setAccessibleName(windowTitle());
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    layout->addWidget(heading(QStringLiteral("Caméras et cartes d'acquisition"), this));
    devices_ = new QListWidget(this);
    devices_->setObjectName(QStringLiteral("live-dialog__devices"));
    devices_->setAccessibleName(QStringLiteral("Caméras et cartes d'acquisition"));
    devices_->setMaximumHeight(120);
    for (const CameraSource::Device& d : deviceEntries_) {
        const QString label = d.label.isEmpty() ? QStringLiteral("Caméra sans nom") : d.label;
        // Giving arg() both texts at once replaces the two markers in one pass, so a label that
        // itself contains "%2" is left as it is.
        auto* item = new QListWidgetItem(QStringLiteral("%1 (%2)").arg(label, d.id), devices_);
        item->setData(Qt::UserRole, d.id);
        // The bare label has its own role because the item's text also holds the id: "Cam" with id
        // "x1" is listed as "Cam (x1)", but names the source "Cam".
        item->setData(Qt::UserRole + 1, label);
    }
    if (deviceEntries_.empty()) {
        auto* none = new QListWidgetItem(QStringLiteral("Aucune caméra ni carte d'acquisition trouvée."), devices_);
        // Without flags the notice can't be selected or enabled, so it is never taken for a
        // device; it has no id or label to read.
        none->setFlags(Qt::NoItemFlags);
    }
    layout->addWidget(devices_);

    layout->addWidget(heading(QStringLiteral("Ou un flux réseau"), this));
    auto* form = new QFormLayout;
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("live-dialog__address"));
    address_->setAccessibleName(QStringLiteral("Adresse du flux"));
    address_->setPlaceholderText(QStringLiteral("srt://192.168.1.20:9000"));
    form->addRow(QStringLiteral("Adresse du flux"), address_);
    auto* examples = new QLabel(QStringLiteral("Exemples : ") + QString::fromUtf8(kLiveAddressExamples), this);
    examples->setObjectName(QStringLiteral("live-dialog__examples"));
    examples->setWordWrap(true);
    examples->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString(), examples);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("live-dialog__name"));
    name_->setAccessibleName(QStringLiteral("Nom dans la liste"));
    name_->setPlaceholderText(QStringLiteral("(l'adresse ou le nom de l'appareil)"));
    form->addRow(QStringLiteral("Nom dans la liste"), name_);
    loss_ = new QComboBox(this);
    loss_->setObjectName(QStringLiteral("live-dialog__loss"));
    loss_->setAccessibleName(QStringLiteral("Sans signal"));
    // The order of these two entries matters: index 0 stands for Dim and index 1 for Black, both
    // when the current source is shown and in tryAccept.
    loss_->addItem(QStringLiteral("Garder la dernière image, assombrie"));
    loss_->addItem(QStringLiteral("Afficher du noir"));
    form->addRow(QStringLiteral("Sans signal"), loss_);
    layout->addLayout(form);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("live-dialog__error"));
    error_->setWordWrap(true);
    // Characters such as < in a refusal are shown as they are, not read as markup.
    error_->setTextFormat(Qt::PlainText);
    error_->setStyleSheet(QStringLiteral("color: #E0605A;"));
    error_->hide();
    layout->addWidget(error_);

    auto* buttons = new QDialogButtonBox(this);
    use_ = buttons->addButton(QStringLiteral("Utiliser"), QDialogButtonBox::AcceptRole);
    use_->setAccessibleName(use_->text());
    QPushButton* cancel = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cancel->setAccessibleName(cancel->text());
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &LiveSourceDialog::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // A device chosen fills the address; typing an address leaves the list.
    // Selection, not the current item: the list makes its first row current
    // when it merely takes the focus.
    connect(devices_, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = devices_->selectedItems();
        QListWidgetItem* item = selected.isEmpty() ? nullptr : selected.front();
        // The selection is empty when typing in the address field has just cleared it; returning
        // here keeps the typed text.
        if (!item || !(item->flags() & Qt::ItemIsEnabled)) return;
        // setText doesn't emit textEdited, so filling the address doesn't trigger the handler
        // below, which would clear the selection just made.
        address_->setText(item->data(Qt::UserRole).toString());
        // Shows the label tryAccept will use if the name stays empty and the device stays
        // selected.
        if (name_->text().isEmpty()) name_->setPlaceholderText(item->data(Qt::UserRole + 1).toString());
    });
    // textEdited comes only from the user's edits, unlike textChanged, which would also fire for
    // the setText calls made here.
    connect(address_, &QLineEdit::textEdited, this, [this] {
        devices_->clearSelection();
        error_->hide();
    });

    address_->setFocus(Qt::OtherFocusReason);
    if (current && current->kind == SourceKind::Live) {
        address_->setText(QString::fromStdString(current->url));
        // A name equal to the address would only repeat it, so the field stays empty and its
        // placeholder shows.
        if (current->name != current->url) name_->setText(QString::fromStdString(current->name));
        loss_->setCurrentIndex(current->onLoss == LiveLossMode::Black ? 1 : 0);
    }
}

void LiveSourceDialog::tryAccept() {
    // Spaces around a pasted address are dropped once, so the text checked is also the text
    // stored.
    const std::string url = address_->text().trimmed().toStdString();
    const LiveAddressCheck check = checkLiveAddress(url);
    // A string in the result is the reason for refusing; the other outcome lets the address
    // through.
    if (const auto* refusal = std::get_if<std::string>(&check)) {
        error_->setText(QString::fromStdString(*refusal));
        error_->show();
        address_->setFocus(Qt::OtherFocusReason);
        return;
    }
    QString name = name_->text().trimmed();
    const QList<QListWidgetItem*> selected = devices_->selectedItems();
    // A name of spaces only counts as empty after trimming. With no device selected either,
    // liveSource receives an empty name.
    if (name.isEmpty() && !selected.isEmpty()) name = selected.front()->data(Qt::UserRole + 1).toString();
    chosen_ = liveSource(url, name.toStdString(), loss_->currentIndex() == 1 ? LiveLossMode::Black : LiveLossMode::Dim);
    accept();
}

} // namespace velmora
