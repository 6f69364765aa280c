/*
 * Builds the image-settings panel from the effect tables and keeps it in step with one surface. A
 * moved slider, a reset or a colour swatch produces an EffectsPatch that leaves through change()
 * and the onChange callback; nothing here writes to the surface. New values arrive by
 * showSurface(), which stores the surface and has refresh() update rows, section markers and
 * swatches. Sections fold on their own, and each fold or opened hint asks for the panel to be
 * placed again.
 */
#include "ui/panels/effects_panel.hpp"

#include "ui/named_label.hpp"
#include "ui/panels/effect_row_head.hpp"
#include "ui/panels/effect_rows.hpp"
#include "ui/panels/hint_toggle.hpp"
#include "ui/panels/icons.hpp"
#include "ui/panels/row_widgets.hpp"
#include "ui/theme.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace velmora {

namespace {

// The wheel scrolls the panel: turning it over a row must not change the
// setting the pointer happens to cross.
class EffectSlider final : public QSlider {
public:
    // Strong focus covers Tab and clicks but not the wheel, so scrolling past a slider does not
    // give it the keyboard either.
    explicit EffectSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// Chevrons in the secondary text colour whatever the head's checked state:
// the open section is not a highlighted one.
QIcon chevron(bool open) {
    const QString name = open ? QStringLiteral("ChevronDown") : QStringLiteral("ChevronRight");
    QIcon icon;
    // One pixmap per pixel ratio, so the icon stays sharp on standard and double-density screens.
    for (const qreal ratio : {1.0, 2.0}) icon.addPixmap(icons::pixmap(name, 14, theme::kTextTertiary, ratio));
    return icon;
}

QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// One setting: its head (label, hint, value, reset) over its slider.
class EffectRowView final : public QWidget {
public:
    // Keeps a reference to the row, which must outlive the view; the rows come from static tables.
    EffectRowView(const EffectRow& row, std::function<void(const EffectsPatch&)> change, QWidget* parent)
        : QWidget(parent), row_(row), change_(std::move(change)) {
        setObjectName(QStringLiteral("effect-row"));
        auto* layout = column(this, 2);
        hint_ = new HintToggle(row.name(), row.hint, this);
        const EffectRowHead head = addEffectRowHead(layout, row.label, hint_, QStringLiteral("Réinitialiser ") + row.name(), this);
        value_ = head.value;
        reset_ = head.reset;

        slider_ = new EffectSlider(this);
        slider_->setObjectName(QStringLiteral("effect-row__slider"));
        // What MIDI learn maps when this slider is touched: the active surface's setting.
        slider_->setProperty("velmoraRemote", QStringLiteral("active/effects/") + QLatin1String(row.key));
        // Set before valueChanged is connected: a range that excludes 0, such as 2..60 for
        // "Rythme", moves the slider at once and would otherwise send a change while the panel is
        // being built.
        slider_->setRange(row.minSteps(), row.maxSteps());
        slider_->setSingleStep(1);
        // Page Up / Page Down move a tenth of the range.
        slider_->setPageStep(std::max(1, (row.maxSteps() - row.minSteps()) / 10));
        slider_->setAccessibleName(row.name());
        layout->addWidget(slider_);
        // Under the slider, so opening it never moves the slider away from
        // the pointer.
        layout->addWidget(hint_->text());

        // Sends the stored default itself and leaves the slider alone; the handle moves when the
        // new state comes back through display().
        connect(reset_, &QPushButton::clicked, this, [this] { change_(row_.patchOf(row_.defaultValue)); });
        connect(slider_, &QSlider::valueChanged, this, [this](int steps) { change_(row_.patchOf(row_.fromSteps(steps))); });
        // Positions arriving while the pointer holds the slider are skipped
        // (a late one would pull the handle back under the pointer); the
        // last one is applied on release.
        connect(slider_, &QSlider::sliderReleased, this, [this] { display(stored_); });
    }

    HintToggle* hint() const { return hint_; }

    void display(const Effects& effects) { display(effects.*(row_.value)); }

private:
    // Takes in a stored value. The text and the reset button follow it even during a drag, while
    // the handle waits for the release, which is why the value is kept in stored_.
    void display(double stored) {
        stored_ = stored;
        const QString text = row_.format(stored);
        if (value_->text() != text) {
            value_->setText(text);
            slider_->setAccessibleDescription(text);
        }
        // Exact comparison is enough: an on-step value comes back from fromSteps() as the same
        // double as the table's default.
        reset_->setEnabled(stored != row_.defaultValue);
        const int steps = row_.toSteps(stored);
        if (!slider_->isSliderDown() && slider_->value() != steps) {
            // Without the blocker, showing an off-step value would write it back rounded: a
            // "Rythme" of 8.3 sits at step 17 and would be sent out as 8.5.
            const QSignalBlocker quiet(slider_);
            slider_->setValue(steps);
        }
    }

    const EffectRow& row_;
    std::function<void(const EffectsPatch&)> change_;
    HintToggle* hint_ = nullptr;
    QLabel* value_ = nullptr;
    QPushButton* reset_ = nullptr;
    QSlider* slider_ = nullptr;
    double stored_ = 0.0;
};

// The base is initialised before callbacks_, so onClose and onDetach are read before the move
// empties the parameter.
EffectsPanel::EffectsPanel(Callbacks callbacks, bool detached, QWidget* parent)
    : FloatingPanel(Options{QStringLiteral("effects-panel"), QStringLiteral("Réglages image - "),
                            QStringLiteral("Réglages image"), 46, detached, callbacks.onClose, callbacks.onDetach},
                    parent),
      callbacks_(std::move(callbacks)) {
    run([this] { build(); });
}

EffectsPanel::~EffectsPanel() = default;

// An unset onChange makes every edit a no-op.
void EffectsPanel::change(const EffectsPatch& patch) const {
    if (callbacks_.onChange) callbacks_.onChange(patch);
}

void EffectsPanel::build() {
    const auto changed = [this](const EffectsPatch& patch) { change(patch); };
    for (const EffectSection& table : effectSections()) {
        Section section;
        // Points into the static table, so it stays valid for the panel's life.
        section.table = &table;
        section.head = new QPushButton(table.name, body());
        section.head->setObjectName(QStringLiteral("effects-section__head"));
        section.head->setCheckable(true);
        section.head->setCursor(Qt::PointingHandCursor);
        section.head->setIconSize(QSize(14, 14));
        section.head->setAccessibleName(table.name);
        auto* headLayout = new QHBoxLayout(section.head);
        headLayout->setContentsMargins(0, 0, 0, 0);
        headLayout->addStretch(1);
        section.active = namedLabel(QStringLiteral("actif"), "effects-section__active", section.head);
        // Lets a click on the marker reach the head button beneath it.
        section.active->setAttribute(Qt::WA_TransparentForMouseEvents);
        section.active->hide();
        headLayout->addWidget(section.active);
        bodyLayout()->addWidget(section.head);

        section.rows = new QWidget(body());
        section.rows->setObjectName(QStringLiteral("effects-section__rows"));
        auto* rowsLayout = column(section.rows, 12);
        rowsLayout->setContentsMargins(0, 2, 0, 8);
        for (const EffectRow& row : table.rows) {
            auto* view = new EffectRowView(row, changed, section.rows);
            // An opened explanation makes the panel taller.
            connect(view->hint(), &QPushButton::clicked, this, [this] { fitToContent(); });
            rowsLayout->addWidget(view);
            rows_.push_back(view);
        }
        // Comparing addresses works because effectSections() returns the same array on each call.
        // The rows' layout already exists here, and buildColorRow() relies on it.
        if (&table == &effectSections().back()) buildColorRow(section.rows);
        bodyLayout()->addWidget(section.rows);
        sections_.push_back(section);
    }
    // A second loop, because the handlers hold references to elements of sections_, which further
    // push_back calls could move. Nothing may be added to sections_ after this point.
    for (Section& section : sections_) {
        connect(section.head, &QPushButton::clicked, this, [this, &section] { setOpen(section, !section.open); });
        setOpen(section, section.table->openAtFirst);
    }

    auto* resetAll = new QPushButton(QStringLiteral("Réinitialiser tout"), body());
    resetAll->setObjectName(QStringLiteral("effects-panel__reset-all"));
    resetAll->setIcon(icons::icon(QStringLiteral("Reset")));
    resetAll->setIconSize(QSize(12, 12));
    resetAll->setCursor(Qt::PointingHandCursor);
    describe(resetAll, resetAll->text(), resetAll->text());
    connect(resetAll, &QPushButton::clicked, this, [this] { change(EffectsPatch::allDefaults()); });
    bodyLayout()->addSpacing(4);
    bodyLayout()->addWidget(resetAll, 0, Qt::AlignLeft);
    // A detached panel is taller than its content: the rows stay at the top.
    bodyLayout()->addStretch(1);
}

// Adds the outline colours as a last row. The parent must already have a layout.
void EffectsPanel::buildColorRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("effect-row"));
    auto* layout = column(row, 6);
    layout->addWidget(namedLabel(QStringLiteral("Couleur"), "effect-row__label", row));
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    for (const ColorSwatch& swatch : kColorSwatches) {
        const QString name = QString::fromUtf8(swatch.name.data(), static_cast<qsizetype>(swatch.name.size()));
        const QString hex = QString::fromLatin1(swatch.hex.data(), static_cast<qsizetype>(swatch.hex.size()));
        auto* button = new ColorButton(row);
        button->setObjectName(QStringLiteral("effects-swatch"));
        button->setFill(QColor(hex));
        button->setFixedSize(26, 26);
        describe(button, QStringLiteral("Couleur du contour : ") + name, name);
        // The colour text is captured by value, as the handler outlives this pass of the loop.
        connect(button, &QPushButton::clicked, this, [this, hex] {
            EffectsPatch patch;
            patch.outlineColor = hex.toStdString();
            change(patch);
        });
        line->addWidget(button);
        // Keeps the colour beside its button so that refresh() can find the current one.
        swatches_.push_back({button, hex});
    }
    line->addStretch(1);
    layout->addLayout(line);
    parent->layout()->addWidget(row);
}

// Puts the folding back to its first state: IMAGE and GLITCH open, CONTOUR LUMINEUX folded.
void EffectsPanel::closed() {
    for (Section& section : sections_) setOpen(section, section.table->openAtFirst);
}

// The one place that changes a section's folding, so the flag, the rows, the checked state, the
// chevron and the style modifier agree. A click has already toggled the checkable head;
// setChecked() then confirms the same state, and also serves calls that come without a click.
void EffectsPanel::setOpen(Section& section, bool open) {
    section.open = open;
    section.rows->setVisible(open);
    section.head->setChecked(open);
    section.head->setIcon(chevron(open));
    setModifier(section.head, "expanded", open);
    fitToContent();
}

// Runs place() again with the parent's present size; without a parent there is nothing to fit
// into.
void EffectsPanel::fitToContent() {
    if (QWidget* window = parentWidget()) place(window->size());
}

// A null surface clears the subject and skips refresh(), so the rows keep their last values. The
// surface is stored first because refresh() reads it from surface_.
void EffectsPanel::showSurface(const SurfacePtr& surface) {
    surface_ = surface;
    setSubject(surface ? std::optional(QString::fromStdString(surface->name)) : std::nullopt);
    if (surface) run([this] { refresh(); });
}

// Needs a non-null surface_.
void EffectsPanel::refresh() {
    const Effects& effects = surface_->effects;
    for (EffectRowView* row : rows_) row->display(effects);
    for (Section& section : sections_) {
        const bool active = section.table->active(effects);
        section.active->setVisible(active);
        section.head->setAccessibleDescription(active ? QStringLiteral("actif") : QString());
    }
    const QString current = QString::fromStdString(effects.outlineColor);
    for (const Swatch& swatch : swatches_) {
        // Case is ignored, so "#FFAA00" matches "#ffaa00". A colour outside the swatches leaves
        // all of them unmarked.
        const bool isCurrent = swatch.hex.compare(current, Qt::CaseInsensitive) == 0;
        // setChecked() does not emit clicked, so marking a swatch sends no change back.
        swatch.button->setChecked(isCurrent);
        setModifier(swatch.button, "current", isCurrent);
    }
}

} // namespace velmora
