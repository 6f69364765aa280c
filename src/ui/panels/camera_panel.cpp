/*
 * Runs the camera calibration aid: it lists the cameras, streams one, collects four clicked
 * corners and projects the active surface's corners into the picture. start() subscribes to the
 * source and opens it; its signals and the user's actions then change the fields, and refresh()
 * redraws marks, prompt, button, error and help from those fields. Handlers therefore set their
 * fields first and refresh last. The connections in listening_ double as the running flag, which
 * stop() and listDevices() read before they touch the source.
 */
#include "ui/panels/camera_panel.hpp"

#include "ui/named_label.hpp"
#include "ui/panels/camera_view.hpp"
#include "ui/panels/device_box.hpp"
#include "ui/panels/row_widgets.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// Appended to the camera name that the source's failed signal carries, hence the leading space.
const QString kUnreachable = QStringLiteral(" : caméra inaccessible");
// The help is cut in two around the surface's name, which refresh() puts between the quotation
// marks.
const QString kHelpBefore = QStringLiteral(
    "Calez la caméra sur le vidéoprojecteur, puis cliquez « Calibrer » et pointez, dans l'image caméra, les quatre coins "
    "du canvas dans l'ordre P0 → P1 → P2 → P3. Une fois calé, les repères P0–P3 affichés ici montrent où tombent les "
    "poignées de la surface active « ");
const QString kHelpAfter = QStringLiteral(
    " » — ajustez-les dans la scène jusqu'à ce qu'ils coïncident avec les coins physiques visibles à la caméra.");

QString markLabel(std::size_t index) { return QStringLiteral("P%1").arg(index); }

// An empty id counts as not listed, so callers can pass a selection that may not exist yet.
bool listed(const std::vector<CameraSource::Device>& devices, const std::optional<QString>& id) {
    return id && std::any_of(devices.begin(), devices.end(), [&](const CameraSource::Device& d) { return d.id == *id; });
}

} // namespace

// Indexed by the number of clicks already taken, so this order is also the order in which pick()
// stores the corners.
const QString CameraPanel::kPrompts[4] = {QStringLiteral("P0 (haut-gauche)"), QStringLiteral("P1 (haut-droit)"),
                                          QStringLiteral("P2 (bas-droit)"), QStringLiteral("P3 (bas-gauche)")};
const QString CameraPanel::kNoCamera = QStringLiteral("Aucune caméra détectée");
// beginPicking() compares the shown error with this text to tell a refused click from a camera
// failure, which has to stay visible.
const QString CameraPanel::kAligned = QStringLiteral("Points alignés ou confondus : recliquez le dernier repère.");

// The base is initialised before the members, so callbacks.onClose is read for the options before
// callbacks is moved from.
CameraPanel::CameraPanel(CameraSource& source, Callbacks callbacks, QWidget* parent)
    : FloatingPanel(Options{QStringLiteral("camera-panel"), QStringLiteral("Caméra de repère"), QStringLiteral("Caméra de repère"),
                            46, false, callbacks.onClose, {}, true},
                    parent),
      source_(source), callbacks_(std::move(callbacks)) {
    // Escape inside the panel closes it, whichever of its controls has the
    // keyboard; the window's own Escape handling leaves it to the panel.
    setProperty("ownsEscape", true);
    // refresh() dereferences the widgets that build() creates, so the order is fixed.
    run([this] {
        build();
        refresh();
    });
}

// The handlers are cut while the panel is still whole, before the base destructors take it apart.
CameraPanel::~CameraPanel() { disconnectSource(); }

void CameraPanel::build() {
    QVBoxLayout* body = bodyLayout();
    body->setSpacing(8);

    auto* deviceRow = new QHBoxLayout;
    deviceRow->setSpacing(8);
    deviceRow->addWidget(namedLabel(QStringLiteral("Caméra"), "camera-panel__label", this->body()));
    device_ = new DeviceBox("camera-panel__device", QStringLiteral("Caméra"), this->body());
    deviceRow->addWidget(device_, 1);
    body->addLayout(deviceRow);
    // activated is emitted for the user's choices only, so refilling the box in listDevices() does
    // not reopen a stream.
    connect(device_, &QComboBox::activated, this, [this](int index) { run([&] { choose(index); }); });

    view_ = new CameraView(this->body());
    body->addWidget(view_);
    // The view reports left clicks at any time; pick() drops those made outside a calibration.
    connect(view_, &CameraView::clicked, this, [this](Point box) { run([&] { pick(box); }); });

    error_ = namedLabel(QString(), "camera-panel__error", this->body());
    // The message contains a camera's name, which must not be interpreted as markup; the help
    // below contains a surface's name and is treated alike.
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->hide();
    body->addWidget(error_);

    calibrate_ = new QPushButton(this->body());
    calibrate_->setObjectName(QStringLiteral("camera-panel__calibrate"));
    calibrate_->setCursor(Qt::PointingHandCursor);
    body->addWidget(calibrate_, 0, Qt::AlignLeft);
    connect(calibrate_, &QPushButton::clicked, this, [this] { run([this] { beginPicking(); }); });

    help_ = namedLabel(QString(), "camera-panel__help", this->body());
    help_->setTextFormat(Qt::PlainText);
    help_->setWordWrap(true);
    body->addWidget(help_);
    body->addStretch(1);
}

// A call while already running restarts the session: stop() cuts the old connections first, so no
// signal is handled twice.
void CameraPanel::start() {
    run([this] {
        stop();
        // Connected before open(), so that an answer given during that call is not missed. The
        // first request names no camera; once the stream opens, the source's active device becomes
        // the selection.
        listening_ = {
            connect(&source_, &CameraSource::opened, this, [this] { run([this] { listDevices(source_.activeDeviceId()); }); }),
            connect(&source_, &CameraSource::failed, this,
                    [this](const QString& name) {
                        run([&] {
                            // A failed request leaves no stream: its last
                            // picture would pass for a live one.
                            view_->setFrame(QImage());
                            setError(name + kUnreachable);
                        });
                    }),
            connect(&source_, &CameraSource::frameArrived, this, [this](const QImage& frame) { view_->setFrame(frame); }),
            connect(&source_, &CameraSource::devicesChanged, this,
                    [this] {
                        run([this] {
                            // Keeps the selected camera if it is still present; otherwise the
                            // first of the new list is selected, without being opened.
                            listDevices(selected_);
                            // The camera of the stream went away: its stream
                            // is over, and another one waits for the user's
                            // choice.
                            const std::optional<QString> active = source_.activeDeviceId();
                            // devices_ was refreshed just above, so the active camera is checked
                            // against the new list.
                            if (active && !listed(devices_, active)) {
                                source_.stop();
                                view_->setFrame(QImage());
                            }
                        });
                    }),
        };
        source_.open(std::nullopt);
        // Listed at once, so that a camera can be chosen even when the
        // request for any camera fails.
        listDevices(std::nullopt);
    });
}

// Emptying the list also marks the panel as not running; a second call finds nothing to cut.
void CameraPanel::disconnectSource() {
    for (const QMetaObject::Connection& c : listening_) disconnect(c);
    listening_.clear();
}

void CameraPanel::stop() {
    // Read before disconnectSource() empties the list. A stop() without a start() leaves the
    // source alone.
    const bool wasRunning = !listening_.empty();
    // Cut first, so that signals emitted while the source stops no longer reach the panel.
    disconnectSource();
    if (wasRunning) source_.stop();
    // surface_ is not reset with the rest: it belongs to the scene's selection rather than to the
    // camera session, and the next calibration uses it.
    devices_.clear();
    selected_.reset();
    errorText_.reset();
    clicks_.clear();
    homography_.reset();
    picking_ = false;
    calibratedOnce_ = false;
    run([this] {
        view_->setFrame(QImage());
        // With listening_ empty the source is not asked again, so the cleared devices_ yields the
        // "no camera" entry.
        listDevices(std::nullopt);
        refresh();
    });
}

void CameraPanel::closed() { stop(); }

void CameraPanel::showSurface(const SurfacePtr& surface) {
    surface_ = surface;
    run([this] { refresh(); });
}

// The selection is settled in order: the preferred camera if listed, else the present one if still
// listed, else the first, else none. With A and B listed and B selected, losing B selects A.
void CameraPanel::listDevices(const std::optional<QString>& preferred) {
    if (!listening_.empty()) devices_ = source_.devices();
    if (listed(devices_, preferred)) selected_ = preferred;
    else if (!listed(devices_, selected_)) selected_ = devices_.empty() ? std::nullopt : std::optional(devices_.front().id);

    QStringList labels;
    int current = 0;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        const CameraSource::Device& d = devices_[i];
        // An unnamed camera is numbered by its place in the whole list: at index 1 it reads
        // "Caméra 2", even if the first one has a name.
        labels << (d.label.isEmpty() ? QStringLiteral("Caméra %1").arg(i + 1) : d.label);
        if (selected_ && d.id == *selected_) current = static_cast<int>(i);
    }
    if (labels.isEmpty()) labels << kNoCamera;
    device_->showEntries(labels, current);
    device_->setEnabled(!devices_.empty());
    refresh();
}

void CameraPanel::choose(int index) {
    // The "no camera" entry sits at index 0 while devices_ is empty, so it is refused here too.
    if (index < 0 || index >= static_cast<int>(devices_.size())) return;
    selected_ = devices_[static_cast<std::size_t>(index)].id;
    // Cleared before the request, since clearing afterwards could erase a failure reported during
    // open().
    setError(std::nullopt);
    source_.open(selected_);
}

// Dropping the homography hides the surface's corner marks until the fourth click succeeds.
// calibratedOnce_ stays set, so the button keeps offering a recalibration.
void CameraPanel::beginPicking() {
    if (!selected_) return;
    clicks_.clear();
    homography_.reset();
    picking_ = true;
    // The refusal of a fourth click speaks of the clicks being dropped now.
    if (errorText_ == kAligned) errorText_.reset();
    refresh();
}

void CameraPanel::pick(Point box) {
    if (!picking_) return;
    clicks_.push_back(box);
    if (clicks_.size() == 4) {
        std::optional<Homography> h = computeHomography(std::span<const Point>(clicks_));
        if (!h) {
            // Only the fourth click is dropped and picking goes on: three clicks remain, the
            // prompt asks for P3 again and the next click retries the computation.
            clicks_.pop_back();
            errorText_ = kAligned;
        } else {
            errorText_.reset();
            homography_ = h;
            picking_ = false;
            calibratedOnce_ = true;
        }
    }
    refresh();
}

void CameraPanel::setError(const std::optional<QString>& error) {
    errorText_ = error;
    refresh();
}

void CameraPanel::refresh() {
    std::vector<CameraView::Mark> clicks;
    for (std::size_t i = 0; i < clicks_.size(); ++i) clicks.push_back({markLabel(i), clicks_[i]});
    std::vector<CameraView::Mark> corners;
    if (homography_ && surface_) {
        const SurfacePoints& p = surface_->points;
        const std::array<Point, 4> points{p.p0, p.p1, p.p2, p.p3};
        for (std::size_t i = 0; i < points.size(); ++i) {
            // A corner without an image under the homography is left out. The others keep their
            // right names, because the label comes from the loop index.
            if (const std::optional<Point> at = applyHomography(*homography_, points[i])) corners.push_back({markLabel(i), *at});
        }
    }
    view_->setMarks(std::move(clicks), std::move(corners));
    // While picking, the count of clicks names the next corner: after two clicks it is
    // kPrompts[2], the bottom right. The cap at 3 keeps the index inside the array.
    view_->setPicking(picking_ ? std::optional(kPrompts[std::min<std::size_t>(clicks_.size(), 3)]) : std::nullopt);

    const QString action = calibratedOnce_ ? QStringLiteral("Recalibrer") : QStringLiteral("Calibrer");
    calibrate_->setText(action);
    describe(calibrate_, action, action);
    calibrate_->setEnabled(selected_.has_value());

    const bool errorShown = errorText_.has_value();
    error_->setText(errorText_.value_or(QString()));
    help_->setText(kHelpBefore + (surface_ ? QString::fromStdString(surface_->name) : QStringLiteral("aucune")) + kHelpAfter);
    // isVisibleTo() ignores whether the panel itself is shown, so the comparison also holds while
    // it is hidden. The panel is placed again only when the error line appears or disappears.
    if (error_->isVisibleTo(this) != errorShown) {
        error_->setVisible(errorShown);
        fitToContent();
    }
}

void CameraPanel::fitToContent() {
    if (QWidget* window = parentWidget()) place(window->size());
}

bool CameraPanel::event(QEvent* event) {
    // Before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Accepting the override makes Qt deliver Escape as an ordinary key press, which
        // keyPressEvent() then handles, instead of triggering a shortcut.
        event->accept();
        return true;
    }
    return FloatingPanel::event(event);
}

void CameraPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (callbacks_.onClose) callbacks_.onClose();
        else close();
        return;
    }
    FloatingPanel::keyPressEvent(event);
}

} // namespace velmora
