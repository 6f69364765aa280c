/*
 * Shows the scene's cues in a list with an editor for the selected one, and turns clicks and edits
 * into calls on the CueDirector. The widgets do not alter a cue themselves: they call cues_, and
 * the display catches up through showState() or the director's changed signal, both of which lead
 * to refreshRows() and from there to showSelected(). Row i stands for cue i, so the selection is
 * an index into the scene's list and the editing handlers read it afresh. The editor is filled
 * with its signals blocked, since the same signals write to the cue.
 */
#include "ui/panels/cue_tab.hpp"

#include "scene/scene_store.hpp"
#include "ui/cue_director.hpp"
#include "ui/named_label.hpp"
#include "ui/panels/list_accessibility.hpp"
#include "ui/panels/row_widgets.hpp"

#include <QCheckBox>
#include <QColor>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QPushButton* button(const char* objectName, const QString& label, const QString& title, QWidget* parent) {
    auto* b = new QPushButton(label, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setCursor(Qt::PointingHandCursor);
    describe(b, label, title);
    return b;
}

// Indexes count from 0 and the text from 1: index 1 with a cue named Final reads "2 — Final". The
// name is substituted last, so a "%1" typed in it stays as it is.
QString cueLine(const std::vector<CuePtr>& cues, std::optional<std::size_t> index) {
    if (!index || *index >= cues.size()) return QStringLiteral("aucun");
    return QStringLiteral("%1 — %2").arg(*index + 1).arg(q(cues[*index]->name));
}

QDoubleSpinBox* secondsBox(const char* objectName, const QString& label, double max, QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setRange(0.0, max);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" s"));
    box->setLocale(QLocale(QLocale::French, QLocale::France));
    // The value is reported once the entry is complete: typing 12,5 sends one change instead of
    // one for each intermediate number.
    box->setKeyboardTracking(false);
    box->setAccessibleName(label);
    return box;
}

constexpr const char* kStyle = R"(
#cue-tab__group-label { color: #8f8f8f; font-size: 11px; font-weight: 600; letter-spacing: 1px; }
#cue-tab QPushButton { padding: 6px 8px; font-size: 12px; }
#cue-tab__go { font-size: 16px; font-weight: 700; padding: 10px; }
#cue-tab__active { color: #d7e34d; font-size: 12px; }
#cue-tab__next, #cue-tab QLabel, #cue-tab QCheckBox { color: #d8d8d8; font-size: 12px; }
#cue-tab__list { background: #0a0a0a; border: 1px solid #2a2a2a; color: #d8d8d8; font-size: 12px; }
#cue-tab__list::item:selected { background: #16160c; color: #d7e34d; }
#cue-tab__list QHeaderView::section { background: #111111; color: #8f8f8f; border: none; padding: 3px; font-size: 11px; }
#cue-tab QLineEdit, #cue-tab QDoubleSpinBox {
    background: #0a0a0a; border: 1px solid #2a2a2a; border-radius: 5px; padding: 3px 6px; color: #d8d8d8;
}
)";

// These are the list's column numbers and have to match the order of the header labels set in the
// constructor.
enum Column { Number, Name, Fade };

} // namespace

QString cueFadeText(double seconds) {
    return QLocale(QLocale::French, QLocale::France).toString(seconds, 'g', 3) + QStringLiteral(" s");
}

CueTab::CueTab(SceneStore& store, CueDirector& cues, std::function<void(ConfirmRequest)> confirm, QWidget* parent)
    : QWidget(parent), store_(store), cues_(cues), confirm_(std::move(confirm)) {
    setObjectName(QStringLiteral("cue-tab"));
    setStyleSheet(QString::fromUtf8(kStyle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 14);
    layout->setSpacing(8);
    layout->addWidget(namedLabel(QStringLiteral("CUES"), "cue-tab__group-label", this));

    go_ = button("cue-tab__go", QStringLiteral("GO"), QStringLiteral("Passer au cue suivant (Page suivante)"), this);
    setModifier(go_, "primary", true);
    layout->addWidget(go_);
    active_ = namedLabel(QString(), "cue-tab__active", this);
    next_ = namedLabel(QString(), "cue-tab__next", this);
    layout->addWidget(active_);
    layout->addWidget(next_);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("cue-tab__list"));
    list_->setAccessibleName(QStringLiteral("Cues"));
    list_->setRootIsDecorated(false);
    // Name and what the cue changes on two lines: the panel is narrow.
    list_->setHeaderLabels({QStringLiteral("N°"), QStringLiteral("Cue"), QStringLiteral("Fondu")});
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);
    // Without this the last column would also take up spare width; the name column is meant to
    // have all of it, while the other two fit their contents.
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->header()->setSectionResizeMode(Name, QHeaderView::Stretch);
    list_->setMinimumHeight(150);
    layout->addWidget(list_, 1);

    auto* storeRow = new QHBoxLayout;
    storeNew_ = button("cue-tab__store", QStringLiteral("Enregistrer le look actuel"),
                       QStringLiteral("Un nouveau cue avec le look de la scène, après les autres"), this);
    update_ = button("cue-tab__update", QStringLiteral("Mettre à jour"),
                     QStringLiteral("Remplacer le look du cue sélectionné par celui de la scène"), this);
    storeRow->addWidget(storeNew_, 2);
    storeRow->addWidget(update_, 1);
    layout->addLayout(storeRow);
    geometry_ = new QCheckBox(QStringLiteral("avec la géométrie"), this);
    geometry_->setObjectName(QStringLiteral("cue-tab__geometry"));
    geometry_->setAccessibleName(geometry_->text());
    geometry_->setToolTip(QStringLiteral("Garder aussi les coins, le masque et la déformation de chaque surface"));
    layout->addWidget(geometry_);

    editor_ = new QWidget(this);
    editor_->setObjectName(QStringLiteral("cue-tab__editor"));
    editor_->setAccessibleName(QStringLiteral("Cue sélectionné"));
    markAsGroup(editor_);
    auto* grid = new QGridLayout(editor_);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(8);
    name_ = new QLineEdit(editor_);
    name_->setObjectName(QStringLiteral("cue-tab__name"));
    name_->setAccessibleName(QStringLiteral("Nom"));
    name_->setMaxLength(80);
    fade_ = secondsBox("cue-tab__fade", QStringLiteral("Fondu"), kMaxCueFade, editor_);
    hasStart_ = new QCheckBox(QStringLiteral("Départ au timecode"), editor_);
    hasStart_->setObjectName(QStringLiteral("cue-tab__has-start"));
    hasStart_->setAccessibleName(hasStart_->text());
    start_ = secondsBox("cue-tab__start", QStringLiteral("Départ au timecode"), 359999.0, editor_);
    resume_ = new QCheckBox(QStringLiteral("reprendre"), editor_);
    resume_->setObjectName(QStringLiteral("cue-tab__resume"));
    resume_->setAccessibleName(resume_->text());
    resume_->setToolTip(QStringLiteral("Une vidéo qui entre reprend où elle en était au lieu de repartir de 0"));
    grid->addWidget(namedLabel(QStringLiteral("Nom"), "cue-tab__label", editor_), 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(namedLabel(QStringLiteral("Fondu"), "cue-tab__label", editor_), 1, 0);
    grid->addWidget(fade_, 1, 1);
    grid->addWidget(hasStart_, 2, 0);
    grid->addWidget(start_, 2, 1);
    grid->addWidget(resume_, 3, 0, 1, 2);
    layout->addWidget(editor_);

    auto* orderRow = new QHBoxLayout;
    up_ = button("cue-tab__up", QStringLiteral("Monter"), QStringLiteral("Avancer le cue d'une place"), this);
    down_ = button("cue-tab__down", QStringLiteral("Descendre"), QStringLiteral("Reculer le cue d'une place"), this);
    remove_ = button("cue-tab__remove", QStringLiteral("Supprimer"), QStringLiteral("Supprimer le cue sélectionné"), this);
    orderRow->addWidget(up_);
    orderRow->addWidget(down_);
    orderRow->addWidget(remove_);
    layout->addLayout(orderRow);

    connect(go_, &QPushButton::clicked, this, [this] { cues_.goNext(); });
    // Activating a row goes to its cue, whereas selecting it only loads it into the editor.
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        cues_.goTo(static_cast<std::size_t>(list_->indexOfTopLevelItem(item)));
    });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CueTab::showSelected);
    // The new cue becomes the edited one. selectIndex() only selects rows that exist, so the list
    // must have grown before storeNew() returns its index.
    connect(storeNew_, &QPushButton::clicked, this, [this] { selectIndex(cues_.storeNew(geometry_->isChecked())); });
    connect(update_, &QPushButton::clicked, this, [this] {
        if (const auto i = selectedIndex()) cues_.update(*i, geometry_->isChecked());
    });
    connect(name_, &QLineEdit::editingFinished, this, [this] {
        const auto i = selectedIndex();
        const QString name = name_->text().trimmed();
        // A name made of spaces alone is not sent, and the cue keeps the one it has.
        if (i && !name.isEmpty()) cues_.rename(*i, name.toStdString());
    });
    connect(fade_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (const auto i = selectedIndex()) cues_.setFade(*i, v);
    });
    // Shared by the check box and the seconds field, so either change sends the complete setting.
    // Unchecked sends no start at all, which differs from a start at 0 s.
    auto applyStart = [this] {
        const auto i = selectedIndex();
        if (!i) return;
        cues_.setStart(*i, hasStart_->isChecked() ? std::optional<double>(start_->value()) : std::nullopt);
    };
    connect(hasStart_, &QCheckBox::toggled, this, applyStart);
    connect(start_, &QDoubleSpinBox::valueChanged, this, applyStart);
    connect(resume_, &QCheckBox::toggled, this, [this](bool on) {
        if (const auto i = selectedIndex()) cues_.setResume(*i, on);
    });
    for (auto [b, up] : {std::pair{up_, true}, std::pair{down_, false}}) {
        // The init-capture gives the lambda its own copy of up, a structured binding that C++17
        // does not allow to be captured by name.
        connect(b, &QPushButton::clicked, this, [this, up = up] {
            const auto i = selectedIndex();
            // There is no matching test for the last cue going down, because showSelected()
            // disables that button there.
            if (!i || (up && *i == 0)) return;
            cues_.move(*i, up);
            // The selection follows the cue, not the row: moving the cue at index 2 up selects
            // index 1, so repeated presses keep moving the same one.
            selectIndex(up ? *i - 1 : *i + 1);
        });
    }
    connect(remove_, &QPushButton::clicked, this, &CueTab::askRemove);
    // Which cue is active and which is next comes from the director and not from the AppState, so
    // its signal has to refresh the rows as well.
    connect(&cues_, &CueDirector::changed, this, [this] { refreshRows(!cues_.fading()); });

    // Comes last because it fills the widgets created above.
    showState(store_.state());
}

void CueTab::showState(const AppState& state) {
    // While a fade runs the rows' "what it changes" would be recomputed at
    // every frame; it is brought up to date when the fade ends.
    const bool listChanged = state.scene->cues != shown_;
    // A changed cue list is shown even during a fade, summaries included, because rows may be new
    // or stand for other cues. A scene change that leaves the list alone waits until no fade is
    // running.
    if (listChanged || (!cues_.fading() && state.scene != summarised_)) refreshRows(!cues_.fading() || listChanged);
}

// Brings the rows, the two status lines and the GO button in line with the scene and the director.
// Without summaries, each row reuses the change text stored in it by an earlier call, which spares
// the costly part.
void CueTab::refreshRows(bool summaries) {
    // Held for the whole method, since cues refers into this scene.
    const ScenePtr scene = store_.scene();
    const auto& cues = scene->cues;
    // Read before the rows are touched, because clear() below loses the selection.
    const auto selected = selectedIndex();
    // Rows are recreated only when their number differs. Otherwise their texts are replaced in
    // place, which leaves the selection as it was.
    const bool rebuild = cues.size() != static_cast<std::size_t>(list_->topLevelItemCount());
    {
        // Clearing the list would emit the selection signal and run showSelected() while rows are
        // missing. The block ends with this scope.
        const QSignalBlocker block(list_);
        if (rebuild) {
            list_->clear();
            for (std::size_t i = 0; i < cues.size(); ++i) list_->addTopLevelItem(new QTreeWidgetItem);
        }
        const auto active = cues_.activeIndex();
        const auto next = cues_.nextIndex();
        for (std::size_t i = 0; i < cues.size(); ++i) {
            QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(i));
            const Cue& cue = *cues[i];
            // An empty optional equals no index, so with no active or next cue no row is marked. A
            // cue that is both shows as the active one.
            const QString state = active == i ? QStringLiteral("en cours") : next == i ? QStringLiteral("suivant") : QString();
            item->setText(Number, (active == i ? QStringLiteral("▶ ") : next == i ? QStringLiteral("› ") : QString()) +
                                      QString::number(i + 1));
            // Kept in the item's own data, so that a later call without summaries can still write
            // the second line of the name.
            if (summaries) item->setData(Name, kChangesRole, q(cueChangeSummary(*scene, cue)));
            const QString changes = item->data(Name, kChangesRole).toString();
            item->setText(Name, q(cue.name) + QLatin1Char('\n') + changes);
            item->setText(Fade, cueFadeText(cue.fade));
            item->setData(Number, kStateRole, state);
            item->setToolTip(Name, state.isEmpty() ? q(cue.name) : q(cue.name) + QStringLiteral(" (") + state + QLatin1Char(')'));
            item->setForeground(Number, active == i ? QColor(0xd7, 0xe3, 0x4d) : QColor(0xd8, 0xd8, 0xd8));
        }
        // Restored by position, and only if that position still exists: with the third of three
        // cues selected, a list shrunk to two ends up with no selection.
        if (rebuild && selected && *selected < cues.size()) list_->topLevelItem(static_cast<int>(*selected))->setSelected(true);
    }
    shown_ = cues;
    // Left alone when the summaries were skipped, so that showState() still sees a difference and
    // recomputes them at its first call after the fade.
    if (summaries) summarised_ = scene;
    active_->setText(QStringLiteral("En cours : ") + cueLine(cues, cues_.activeIndex()));
    next_->setText(QStringLiteral("Suivant : ") + cueLine(cues, cues_.nextIndex()));
    go_->setEnabled(cues_.nextIndex().has_value());
    // The blocked list sent no selection signal, and the selected cue's values may have changed,
    // so the editor is brought up to date here.
    showSelected();
}

// The list keeps Qt's default of one selected row at most, so the first item is the whole
// selection.
std::optional<std::size_t> CueTab::selectedIndex() const {
    const auto items = list_->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    return static_cast<std::size_t>(list_->indexOfTopLevelItem(items.front()));
}

// An empty or too large index leaves nothing selected, which disables the editor through
// showSelected().
void CueTab::selectIndex(std::optional<std::size_t> index) {
    list_->clearSelection();
    if (index && *index < static_cast<std::size_t>(list_->topLevelItemCount())) {
        QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(*index));
        item->setSelected(true);
        // Also made current, so that the arrow keys continue from this row.
        list_->setCurrentItem(item);
    }
    // Called directly as well, because selecting may emit no signal, for instance when there was
    // no selection and there is still none.
    showSelected();
}

// Loads the selected cue into the editor and enables the buttons that apply to it. It runs on
// selection changes and after each row refresh, so it must not send anything to the director.
void CueTab::showSelected() {
    const auto i = selectedIndex();
    const auto& cues = store_.scene()->cues;
    // The scene may already hold fewer cues than the list has rows, hence the check against the
    // scene itself.
    const bool any = i && *i < cues.size();
    editor_->setEnabled(any);
    update_->setEnabled(any);
    remove_->setEnabled(any);
    up_->setEnabled(any && *i > 0);
    // With three cues, index 2 is the last: 2 + 1 is not below 3, so the button is off.
    down_->setEnabled(any && *i + 1 < cues.size());
    if (!any) return;
    const Cue& cue = *cues[*i];
    // Without the blockers, merely selecting a cue would edit it: the fade box keeps one decimal,
    // so a fade of 2.34 would be written back as 2.3. They last until the method returns.
    const QSignalBlocker a(name_), b(fade_), c(hasStart_), d(start_), e(resume_);
    // A name being typed is not overwritten by a refresh that arrives meanwhile.
    if (!name_->hasFocus()) name_->setText(q(cue.name));
    fade_->setValue(cue.fade);
    hasStart_->setChecked(cue.start.has_value());
    start_->setEnabled(cue.start.has_value());
    // A cue without a start shows 0 in a disabled field, and the check box alone tells it from a
    // start at 0.
    start_->setValue(cue.start.value_or(0.0));
    // Resuming is stored for each surface, while the box speaks for the whole cue: it is checked
    // as soon as one surface resumes.
    resume_->setChecked(std::any_of(cue.surfaces.begin(), cue.surfaces.end(), [](const CueSurface& s) { return s.resume; }));
}

void CueTab::askRemove() {
    const auto i = selectedIndex();
    const auto& cues = store_.scene()->cues;
    // Without a confirmation callback nothing is deleted, as there is no way to ask.
    if (!i || *i >= cues.size() || !confirm_) return;
    ConfirmRequest request;
    request.title = QStringLiteral("Supprimer le cue ?");
    request.message = QStringLiteral("Le cue « %1 » sera supprimé de la liste.").arg(q(cues[*i]->name));
    request.confirmLabel = QStringLiteral("Supprimer");
    request.dangerous = true;
    // The answer comes later, when the list may have changed, so the cue is remembered by its id
    // and not by its index.
    const std::string id = cues[*i]->id;
    request.then = [this, id](bool confirmed) {
        if (!confirmed) return;
        const auto& now = store_.scene()->cues;
        // Looked up again in the scene of that moment: a cue at index 2 when the question was
        // asked is found at index 1 if one before it has gone. If it no longer exists, nothing is
        // removed.
        const auto it = std::find_if(now.begin(), now.end(), [&](const CuePtr& c) { return c->id == id; });
        if (it != now.end()) cues_.remove(static_cast<std::size_t>(it - now.begin()));
    };
    confirm_(std::move(request));
}

} // namespace velmora
