/*
 * Builds the controls once, then shows a surface's mask in them by hiding or filling rows. Clicks
 * and slider moves don't touch the mask: they go through request to the owner's callback, and the
 * controls follow when showSurface is next called. Building and refreshing both run inside the
 * panel's region, and showSurface stops early once that region has crashed.
 */
#include "ui/panels/mask_panel.hpp"

#include "geometry/shape_geometry.hpp"
#include "ui/panels/icons.hpp"
#include "ui/panels/list_accessibility.hpp"
#include "ui/panels/mask_slider_row.hpp"
#include "ui/panels/number_format.hpp"
#include "ui/panels/row_widgets.hpp"
#include "ui/panels/shape_kind_buttons.hpp"
#include "ui/region_guard.hpp"
#include "ui/theme.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

// The values are also button indexes: kTypes, types_ and pickType share this order, and
// showSurface computes its row code from them. Reordering one means reordering all.
enum Type { kNone = 0, kShape = 1, kFile = 2 };

struct TypeDef {
    const char* icon;
    QString label;
    QString title;
};

const TypeDef kTypes[] = {
    {"Empty", QStringLiteral("Aucun"), QStringLiteral("Aucun masque : la surface affiche son contenu en entier")},
    {"Mask", QStringLiteral("Forme"), QStringLiteral("Masque de forme : carré, cercle, polygone ou Bézier généré par le GPU")},
    {"Image", QStringLiteral("Fichier"), QStringLiteral("Masque fichier : une image en niveaux de gris découpe la silhouette")},
};

StateButton* choiceButton(const QString& label, const QString& title, const char* objectName, QWidget* parent) {
    auto* b = new StateButton(parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setText(label);
    b->setFocusPolicy(Qt::StrongFocus);
    describe(b, label, title);
    return b;
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("mask-panel__section"));
    return l;
}

// Gives back two things: the widget, so that a whole section can be hidden at once, and through
// the reference its layout, to be filled by the caller.
QWidget* section(QWidget* parent, QVBoxLayout*& layout) {
    auto* w = new QWidget(parent);
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);
    return w;
}

// A null mask is kNone, so a caller that gets kShape or kFile may use the pointer without testing
// it. Every kind other than Shape counts as a file.
Type typeOf(const SurfaceMask* mask) {
    if (!mask) return kNone;
    return mask->kind == MaskKind::Shape ? kShape : kFile;
}

} // namespace

// The base class is built first and takes onClose and onDetach from the parameter; only then is
// the parameter moved into callbacks_. Reading the parameter after that move would find its
// functions gone.
MaskPanel::MaskPanel(Callbacks callbacks, bool detached, QWidget* parent)
    : FloatingPanel(Options{QStringLiteral("mask-panel"), QStringLiteral("Masque - "), QStringLiteral("Masque"), 46, detached,
                            callbacks.onClose, callbacks.onDetach},
                    parent),
      callbacks_(std::move(callbacks)) {
    // Inside the region, as the other panels: a failure while building
    // shows the mask's crash screen and leaves the window standing.
    run([this] { build(); });
}

// The static lives in the function and is returned by reference, so one probe serves every panel
// and can be set before a panel is constructed.
std::function<void()>& MaskPanel::buildProbe() {
    static std::function<void()> probe;
    return probe;
}

// A throw partway leaves the controls not yet reached as null pointers, so code that uses them
// later has to check for a crash first, as showSurface does.
void MaskPanel::build() {
    if (buildProbe()) buildProbe()();
    QVBoxLayout* body = bodyLayout();
    body->setSpacing(10);

    auto* types = new QWidget(this->body());
    types->setObjectName(QStringLiteral("mask-panel__types"));
    types->setAccessibleName(QStringLiteral("Type de masque"));
    markAsGroup(types);
    auto* typesLayout = new QHBoxLayout(types);
    typesLayout->setContentsMargins(0, 0, 0, 0);
    typesLayout->setSpacing(4);
    for (int i = 0; i < 3; ++i) {
        types_[i] = choiceButton(kTypes[i].label, kTypes[i].title, "mask-panel__type", types);
        types_[i]->setIcon(icons::icon(QString::fromLatin1(kTypes[i].icon)));
        types_[i]->setIconSize(QSize(14, 14));
        connect(types_[i], &QPushButton::clicked, this, [this, i] { pickType(i); });
        typesLayout->addWidget(types_[i], 1);
    }
    body->addWidget(types);

    fileRow_ = new QWidget(this->body());
    fileRow_->setObjectName(QStringLiteral("mask-panel__file"));
    auto* fileLayout = new QHBoxLayout(fileRow_);
    fileLayout->setContentsMargins(2, 0, 2, 0);
    fileLayout->setSpacing(6);
    auto* picture = new QLabel(fileRow_);
    picture->setObjectName(QStringLiteral("mask-panel__file-icon"));
    picture->setPixmap(icons::pixmap(QStringLiteral("Image"), 14, theme::kTextSecondary, devicePixelRatioF()));
    fileName_ = new ElidedLabel("mask-panel__file-name", fileRow_);
    fileLayout->addWidget(picture);
    fileLayout->addWidget(fileName_, 1);
    body->addWidget(fileRow_);

    QVBoxLayout* shapeLayout = nullptr;
    shapeSection_ = section(this->body(), shapeLayout);
    shapeSection_->setObjectName(QStringLiteral("mask-panel__shape"));
    shapeLayout->addWidget(sectionTitle(QStringLiteral("FORME"), shapeSection_));
    kinds_ = new ShapeKindButtons(
        QStringLiteral("la forme entière."),
        [this](ShapeKind kind) { request({MaskRequest::Kind::ShapeKind, kind}); }, shapeSection_);
    shapeLayout->addWidget(kinds_);
    body->addWidget(shapeSection_);

    QVBoxLayout* paramsLayout = nullptr;
    paramsSection_ = section(this->body(), paramsLayout);
    paramsSection_->setObjectName(QStringLiteral("mask-panel__params"));
    paramsLayout->addWidget(sectionTitle(QStringLiteral("PARAMÈTRES"), paramsSection_));
    // The slider counts hundredths, so 2 to 70 sends 0.02 to 0.70, the range applyMaskRequest
    // holds a radius to. Circle only fills the field before the value; it is read for ShapeKind
    // requests alone.
    radius_ = new MaskSliderRow("mask-panel__radius", QStringLiteral("Rayon"), 2, 70, [this](int v) {
        request({MaskRequest::Kind::Radius, ShapeKind::Circle, v / 100.0});
    }, paramsSection_);
    // The slider counts thousandths here, a finer step than the radius: 20 sends 0.02, the largest
    // feather applyMaskRequest keeps.
    feather_ = new MaskSliderRow("mask-panel__feather", QStringLiteral("Contour adouci"), 0, 20, [this](int v) {
        request({MaskRequest::Kind::Feather, ShapeKind::Circle, v / 1000.0});
    }, paramsSection_);
    paramsLayout->addWidget(radius_);
    paramsLayout->addWidget(feather_);

    auto* keptRow = new QHBoxLayout;
    keptRow->setSpacing(8);
    auto* keptLabel = new QLabel(QStringLiteral("Zone gardée"), paramsSection_);
    keptLabel->setObjectName(QStringLiteral("mask-row__label"));
    auto* kept = new QWidget(paramsSection_);
    kept->setObjectName(QStringLiteral("mask-panel__kept"));
    kept->setAccessibleName(QStringLiteral("Zone gardée par le masque"));
    markAsGroup(kept);
    auto* keptLayout = new QHBoxLayout(kept);
    keptLayout->setContentsMargins(0, 0, 0, 0);
    keptLayout->setSpacing(4);
    inside_ = choiceButton(QStringLiteral("Intérieur"), QStringLiteral("Garder l'intérieur de la forme, masquer le reste"),
                           "mask-panel__inside", kept);
    outside_ = choiceButton(QStringLiteral("Extérieur"), QStringLiteral("Garder l'extérieur de la forme, masquer l'intérieur"),
                            "mask-panel__outside", kept);
    // Each button names the side it wants instead of flipping the current one, so clicking the
    // side already kept changes nothing.
    connect(inside_, &QPushButton::clicked, this, [this] { request({MaskRequest::Kind::Invert, ShapeKind::Circle, 0, false}); });
    connect(outside_, &QPushButton::clicked, this, [this] { request({MaskRequest::Kind::Invert, ShapeKind::Circle, 0, true}); });
    keptLayout->addWidget(inside_, 1);
    keptLayout->addWidget(outside_, 1);
    keptRow->addWidget(keptLabel);
    keptRow->addWidget(kept, 1);
    paramsLayout->addLayout(keptRow);
    body->addWidget(paramsSection_);
    body->addStretch(1);

    // Starts with no mask, which hides the file, shape and parameter rows until a surface is
    // shown.
    showMask(nullptr);
}

QPushButton* MaskPanel::typeButton(int index) const { return types_[index]; }

void MaskPanel::showSurface(const SurfacePtr& surface) {
    // Stored before the controls are filled, since pickType and request go by this surface.
    surface_ = surface;
    setSubject(surface ? std::optional(QString::fromStdString(surface->name)) : std::nullopt);
    // A failed body has only its crash screen to show.
    if (region().hasCrashed()) return;
    // With no surface the controls keep their last values; only the subject is emptied.
    if (surface) run([&] { showMask(surface->mask.get()); });
    // Rows that come or go change the panel's height; nothing else does.
    const int shape = !surface ? -1 : typeOf(surface->mask.get()) * 2 + (radius_->isVisibleTo(this) ? 1 : 0);
    // The code is -1 without a surface, 0 for no mask, 2 for a shape without a radius row, 3 for
    // one with it, and 4 for a file. isVisibleTo leaves out whether the panel itself is on screen,
    // so the code also holds while it is hidden. The initial -2 matches none of these, so the
    // first call with a parent places the panel.
    if (shape != shownShape_ && parentWidget()) {
        // The sections' new heights reach the body's size hint only on the
        // next layout pass; the panel is sized now.
        for (QWidget* w : {fileRow_, shapeSection_, paramsSection_}) w->updateGeometry();
        place(parentWidget()->size());
    }
    shownShape_ = shape;
}

void MaskPanel::showMask(const SurfaceMask* mask) {
    const Type type = typeOf(mask);
    for (int i = 0; i < 3; ++i) {
        // setChecked doesn't emit clicked, so showing a mask never sends a request back.
        types_[i]->setChecked(i == type);
        setModifier(types_[i], "current", i == type);
    }
    fileRow_->setVisible(type == kFile);
    if (type == kFile) {
        const QString name = QString::fromStdString(mask->name);
        if (fileName_->text() != name) {
            fileName_->setText(name);
            fileName_->setToolTip(name);
        }
    }
    shapeSection_->setVisible(type == kShape);
    paramsSection_->setVisible(type == kShape);
    // Past this point the mask is a shape and can't be null.
    if (type != kShape) return;

    kinds_->showShape(mask->shape);
    const std::optional<double> size = shapeSize(mask->shape);
    radius_->setVisible(size.has_value());
    // Rounding matters: 0.29 * 100 comes out just under 29 in a double, and a plain cast would
    // show 28, one step below what the user set.
    if (size) radius_->showValue(static_cast<int>(std::lround(*size * 100.0)), fmt::percent(*size * 100.0));
    // A feather that isn't finite is shown as 0, because lround has no defined result for it. A
    // stored 0.005 shows as 5.
    const int feather = static_cast<int>(std::lround(std::isfinite(mask->feather) ? mask->feather * 1000.0 : 0.0));
    feather_->showValue(feather, QString::number(feather));
    inside_->setChecked(!mask->invert);
    setModifier(inside_, "current", !mask->invert);
    outside_->setChecked(mask->invert);
    setModifier(outside_, "current", mask->invert);
}

void MaskPanel::pickType(int index) {
    const Type current = typeOf(surface_ ? surface_->mask.get() : nullptr);
    switch (index) {
    case kNone:
        // The current type was read before any request, so at most one of these two tests passes
        // even if the request refreshes the panel meanwhile.
        if (current == kShape) request({MaskRequest::Kind::Toggle});
        if (current == kFile) request({MaskRequest::Kind::ClearFile});
        break;
    case kShape:
        // Toggle removes a shape mask, so it must not be sent when one is already there. From no
        // mask or a file it gives a new shape.
        if (current != kShape) request({MaskRequest::Kind::Toggle});
        break;
    case kFile:
        // Another file replaces the current one.
        request({MaskRequest::Kind::ImportFile});
        break;
    default: break;
    }
}

void MaskPanel::request(MaskRequest request) {
    // Clicks made while no surface is shown are dropped here, as are all requests when the owner
    // gave no callback.
    if (surface_ && callbacks_.onRequest) callbacks_.onRequest(request);
}

} // namespace velmora
