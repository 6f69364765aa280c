// The camera calibration aid, fed by a camera of the test's own: picking the
// four corners (and refusing a degenerate fourth), the surface's corners
// marked through the calibration and following the surface live, the camera
// list with its labels, choice and unplugging, the error line, the help
// text, letterboxing, and closing (which forgets everything).

#include "ui_test_support.hpp"

#include "scene/scene_factories.hpp"
#include "ui/camera/camera_source.hpp"
#include "ui/camera/qt_camera_source.hpp"
#include "ui/panels/camera_panel.hpp"
#include "ui/panels/camera_view.hpp"
#include "ui/panels/device_box.hpp"
#include "ui/region_guard.hpp"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The system's cameras: a request is answered later, by name, and only the
// latest one. This machine has no camera; any request for a camera that
// does not exist fails the same way.
TEST(QtCameraSourceTest, ARequestForAMissingCameraFailsLaterAsNotFound) {
    uiApp();
    QtCameraSource source;
    QSignalSpy failed(&source, &CameraSource::failed);
    QSignalSpy opened(&source, &CameraSource::opened);
    struct Case {
        const char* name;
        std::optional<QString> device;
    } cases[] = {{"unknown id", QStringLiteral("no-such-camera")}, {"any camera", std::nullopt}};
    for (const Case& c : cases) {
        if (!c.device && !source.devices().empty()) continue; // a camera is plugged in: it would open
        failed.clear();
        source.open(c.device);
        EXPECT_EQ(failed.count(), 0) << c.name; // never from inside open()
        ASSERT_TRUE(failed.wait(5000)) << c.name;
        EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("NotFoundError")) << c.name;
        EXPECT_EQ(source.activeDeviceId(), std::nullopt) << c.name;
    }
    EXPECT_EQ(opened.count(), 0);

    // A request ended before its answer is never answered.
    failed.clear();
    source.open(QStringLiteral("no-such-camera"));
    source.stop();
    QCoreApplication::processEvents();
    source.open(QStringLiteral("no-such-camera"));
    ASSERT_TRUE(failed.wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.count(), 1);
}

// A camera answering when the test says so, as a real one answers later.
class FakeCamera final : public CameraSource {
public:
    std::vector<Device> list;
    std::vector<std::optional<QString>> requests;
    int stops = 0;
    std::optional<QString> active;

    std::vector<Device> devices() const override { return list; }
    void open(const std::optional<QString>& deviceId) override {
        requests.push_back(deviceId);
        active.reset();
    }
    void stop() override {
        ++stops;
        active.reset();
    }
    std::optional<QString> activeDeviceId() const override { return active; }

    void grant(const QString& id) {
        active = id;
        emit opened();
    }
    void refuse(const QString& errorName) { emit failed(errorName); }
    void feed(const QImage& frame) { emit frameArrived(frame); }
    void plug(std::vector<Device> now) {
        list = std::move(now);
        emit devicesChanged();
    }
};

QImage solid(int w, int h, const QColor& color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

SurfacePtr surfaceWith(const std::string& name, SurfacePoints points) {
    return std::make_shared<const Surface>(newSurface("s", name, true, points));
}

QString help(const QString& surfaceName) {
    return QStringLiteral("Calez la caméra sur le vidéoprojecteur, puis cliquez « Calibrer » et pointez, dans l'image caméra, les "
                          "quatre coins du canvas dans l'ordre P0 → P1 → P2 → P3. Une fois calé, les repères P0–P3 affichés ici "
                          "montrent où tombent les poignées de la surface active « ") +
           surfaceName +
           QStringLiteral(" » — ajustez-les dans la scène jusqu'à ce qu'ils coïncident avec les coins physiques visibles à la caméra.");
}

void expectNear(Point got, Point expected, double tolerance, const char* what) {
    EXPECT_NEAR(got.x, expected.x, tolerance) << what;
    EXPECT_NEAR(got.y, expected.y, tolerance) << what;
}

class CameraPanelTest : public ::testing::Test {
protected:
    CameraPanelTest() : app((uiApp(), 0)) {
        camera.list = {{QStringLiteral("cam-a"), QStringLiteral("HD Webcam")}, {QStringLiteral("cam-b"), QString()}};
        window.resize(1200, 900);
        panel = new CameraPanel(camera, {[this] {
                                    ++closeRequests;
                                    panel->close();
                                }},
                                &window);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        openPanel();
    }

    void openPanel() {
        panel->start();
        panel->place(window.size());
        panel->open();
    }

    CameraView& view() { return *panel->view(); }
    QString hint() { return view().hint()->isVisibleTo(panel) ? view().hint()->text() : QString(); }
    QStringList entries() {
        QStringList texts;
        for (int i = 0; i < panel->deviceBox()->count(); ++i) texts << panel->deviceBox()->itemText(i);
        return texts;
    }
    QString error() { return panel->errorLabel()->isVisibleTo(panel) ? panel->errorLabel()->text() : QString(); }

    // Through the window, as the system delivers it: QTest reads a click at
    // (0, 0) of the box itself as one at its middle.
    void clickAt(QPoint pixel) {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, view().mapTo(&window, pixel));
    }
    void clickAt(Point box) { clickAt(view().toPixels(box).toPoint()); }
    void calibrate() { QTest::mouseClick(panel->calibrateButton(), Qt::LeftButton); }
    // The box's own corners, clockwise from the top left.
    std::vector<QPoint> boxCorners() {
        const int r = view().width() - 1;
        const int b = view().height() - 1;
        return {{0, 0}, {r, 0}, {r, b}, {0, b}};
    }
    void calibrateOn(const std::vector<QPoint>& pixels) {
        calibrate();
        for (const QPoint& p : pixels) clickAt(p);
        ASSERT_TRUE(panel->homography());
    }

    int app;
    FakeCamera camera;
    QWidget window;
    CameraPanel* panel = nullptr;
    int closeRequests = 0;
};

TEST_F(CameraPanelTest, OpensWithoutASurfaceAsAFrameOfItsOwn) {
    EXPECT_EQ(panel->objectName(), QStringLiteral("camera-panel"));
    EXPECT_EQ(panel->title(), QStringLiteral("Caméra de repère"));
    EXPECT_EQ(panel->region().label(), QStringLiteral("Caméra de repère"));
    EXPECT_FALSE(panel->detachButton());
    EXPECT_TRUE(view().isVisible());
    auto* empty = panel->findChild<QLabel*>(QStringLiteral("effects-panel__empty"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isVisible());
    // The opening asks for any camera; the box keeps the 4:3 shape.
    EXPECT_EQ(camera.requests, std::vector<std::optional<QString>>{std::nullopt});
    EXPECT_NEAR(double(view().width()) / view().height(), 4.0 / 3.0, 0.01);
}

TEST_F(CameraPanelTest, FourClicksOnTheBoxCornersGiveTheIdentity) {
    camera.grant(QStringLiteral("cam-a"));
    EXPECT_EQ(panel->calibrateButton()->text(), QStringLiteral("Calibrer"));
    // Clicks outside picking do nothing.
    clickAt(QPoint(20, 20));
    EXPECT_TRUE(view().clickMarks().empty());

    calibrate();
    EXPECT_EQ(view().cursor().shape(), Qt::CrossCursor);
    const QString prompts[] = {QStringLiteral("P0 (haut-gauche)"), QStringLiteral("P1 (haut-droit)"), QStringLiteral("P2 (bas-droit)"),
                               QStringLiteral("P3 (bas-gauche)")};
    const std::vector<QPoint> corners = boxCorners();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(hint(), QStringLiteral("Cliquez sur : ") + prompts[i]);
        clickAt(corners[i]);
    }
    // The hint sits at the bottom of the box.
    EXPECT_GT(view().hint()->geometry().top(), view().height() * 3 / 4);

    ASSERT_TRUE(panel->homography());
    EXPECT_EQ(hint(), QString());
    EXPECT_NE(view().cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(panel->calibrateButton()->text(), QStringLiteral("Recalibrer"));
    const Point boxCorner[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ASSERT_EQ(view().clickMarks().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(view().clickMarks()[i].label, QStringLiteral("P%1").arg(i));
        expectNear(view().clickMarks()[i].at, boxCorner[i], 1e-12, "click");
    }
    // Without a surface only the clicks are marked.
    EXPECT_TRUE(view().cornerMarks().empty());

    const SurfacePoints points{{0.2, 0.3}, {0.8, 0.25}, {0.75, 0.9}, {0.1, 0.7}};
    panel->showSurface(surfaceWith("Mur", points));
    const Point expected[] = {points.p0, points.p1, points.p2, points.p3};
    ASSERT_EQ(view().cornerMarks().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(view().cornerMarks()[i].label, QStringLiteral("P%1").arg(i));
        expectNear(view().cornerMarks()[i].at, expected[i], 1e-9, "corner");
    }

    // After calibrating, clicks in the box are ignored again.
    clickAt(QPoint(30, 30));
    EXPECT_EQ(view().clickMarks().size(), 4u);
}

TEST_F(CameraPanelTest, AFourthClickInLineWithTheSecondAndThirdIsRefusedAndAskedAgain) {
    camera.grant(QStringLiteral("cam-a"));
    calibrate();
    const int r = view().width() - 11;
    const int b = view().height() - 11;
    for (const QPoint p : {QPoint(10, 10), QPoint(r, 10), QPoint(r, b)}) clickAt(p);
    clickAt(QPoint(r, view().height() / 2)); // on the line through P1 and P2

    EXPECT_FALSE(panel->homography());
    EXPECT_EQ(error(), QStringLiteral("Points alignés ou confondus : recliquez le dernier repère."));
    EXPECT_EQ(hint(), QStringLiteral("Cliquez sur : P3 (bas-gauche)"));
    EXPECT_EQ(view().clickMarks().size(), 3u);
    EXPECT_EQ(panel->calibrateButton()->text(), QStringLiteral("Calibrer"));

    // A fourth click on the first one is refused as well.
    clickAt(QPoint(10, 10));
    EXPECT_FALSE(panel->homography());
    EXPECT_EQ(view().clickMarks().size(), 3u);

    // The next click replaces the refused one.
    clickAt(QPoint(10, b));
    ASSERT_TRUE(panel->homography());
    EXPECT_EQ(error(), QString());
    EXPECT_EQ(view().clickMarks().size(), 4u);
    expectNear(view().clickMarks()[3].at, view().toBox(QPointF(10, b)), 1e-12, "fourth");
}

TEST_F(CameraPanelTest, RecalibratingDropsTheCalibrationAndStartsAgainFromP0) {
    camera.grant(QStringLiteral("cam-a"));
    calibrateOn(boxCorners());
    panel->showSurface(surfaceWith("Mur", fullFramePoints()));
    ASSERT_EQ(view().cornerMarks().size(), 4u);

    calibrate();
    EXPECT_FALSE(panel->homography());
    EXPECT_TRUE(view().clickMarks().empty());
    EXPECT_TRUE(view().cornerMarks().empty());
    EXPECT_EQ(hint(), QStringLiteral("Cliquez sur : P0 (haut-gauche)"));
    EXPECT_EQ(panel->calibrateButton()->text(), QStringLiteral("Recalibrer"));
}

TEST_F(CameraPanelTest, TheSurfaceMarksFollowItsCornersAndTheActiveSurface) {
    camera.grant(QStringLiteral("cam-a"));
    // A camera seeing the output in perspective.
    calibrateOn({QPoint(40, 30), QPoint(250, 50), QPoint(230, 190), QPoint(60, 170)});
    const Homography h = *panel->homography();
    const auto seen = [&](Point p) { return *applyHomography(h, p); };

    SurfacePoints points{{0.1, 0.1}, {0.9, 0.2}, {0.8, 0.8}, {0.2, 0.9}};
    panel->showSurface(surfaceWith("Mur", points));
    ASSERT_EQ(view().cornerMarks().size(), 4u);
    expectNear(view().cornerMarks()[2].at, seen(points.p2), 1e-9, "p2 before");

    // A corner dragged in the scene: a new record with the new corner.
    points.p2 = {0.6, 0.95};
    panel->showSurface(surfaceWith("Mur", points));
    expectNear(view().cornerMarks()[2].at, seen(points.p2), 1e-9, "p2 after");
    expectNear(view().cornerMarks()[0].at, seen(points.p0), 1e-9, "p0 unmoved");

    // Another active surface: the marks go to its corners.
    const SurfacePoints other{{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}};
    panel->showSurface(surfaceWith("Tableau", other));
    expectNear(view().cornerMarks()[1].at, seen(other.p1), 1e-9, "other p1");
    EXPECT_EQ(panel->helpLabel()->text(), help(QStringLiteral("Tableau")));

    // A corner on the camera's horizon maps to infinity and is not marked.
    const double y = 0.5;
    SurfacePoints vanishing = other;
    vanishing.p3 = {-(h[7] * y + h[8]) / h[6], y};
    ASSERT_FALSE(applyHomography(h, vanishing.p3));
    panel->showSurface(surfaceWith("Tableau", vanishing));
    ASSERT_EQ(view().cornerMarks().size(), 3u);
    EXPECT_EQ(view().cornerMarks()[2].label, QStringLiteral("P2"));

    // No active surface: only the clicks stay.
    panel->showSurface(nullptr);
    EXPECT_TRUE(view().cornerMarks().empty());
    EXPECT_EQ(view().clickMarks().size(), 4u);
    EXPECT_EQ(panel->helpLabel()->text(), help(QStringLiteral("aucune")));
}

TEST_F(CameraPanelTest, ListsTheCamerasPreferringTheStreamsOwn) {
    camera.list = {{QStringLiteral("cam-a"), QStringLiteral("HD Webcam")}, {QStringLiteral("cam-b"), QString()},
                   {QStringLiteral("cam-c"), QString()}};
    camera.grant(QStringLiteral("cam-b"));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("HD Webcam"), QStringLiteral("Caméra 2"), QStringLiteral("Caméra 3")}));
    EXPECT_EQ(panel->selectedDevice(), QStringLiteral("cam-b"));
    EXPECT_EQ(panel->deviceBox()->currentText(), QStringLiteral("Caméra 2"));
    EXPECT_EQ(panel->deviceBox()->accessibleName(), QStringLiteral("Caméra"));

    // A change of the list keeps the selection while it is listed...
    camera.plug({{QStringLiteral("cam-c"), QStringLiteral("USB")}, {QStringLiteral("cam-b"), QString()}});
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("USB"), QStringLiteral("Caméra 2")}));
    EXPECT_EQ(panel->selectedDevice(), QStringLiteral("cam-b"));
    // ... and each label counts the camera's place in the new list.
    camera.plug({{QStringLiteral("cam-b"), QString()}, {QStringLiteral("cam-c"), QStringLiteral("USB")}});
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Caméra 1"), QStringLiteral("USB")}));
}

TEST_F(CameraPanelTest, UnpluggingTheChosenCameraSelectsTheFirstLeftWithoutANewStream) {
    camera.grant(QStringLiteral("cam-b"));
    camera.feed(solid(64, 48, Qt::red));
    ASSERT_FALSE(view().frame().isNull());
    const std::size_t requests = camera.requests.size();

    camera.plug({{QStringLiteral("cam-a"), QStringLiteral("HD Webcam")}, {QStringLiteral("cam-c"), QStringLiteral("USB")}});
    EXPECT_EQ(panel->selectedDevice(), QStringLiteral("cam-a"));
    EXPECT_EQ(panel->deviceBox()->currentText(), QStringLiteral("HD Webcam"));
    EXPECT_EQ(camera.requests.size(), requests);
    // The vanished camera's picture goes with it.
    EXPECT_TRUE(view().frame().isNull());
    EXPECT_TRUE(panel->calibrateButton()->isEnabled());

    camera.plug({});
    EXPECT_EQ(panel->selectedDevice(), std::nullopt);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Aucune caméra détectée")});
    EXPECT_FALSE(panel->deviceBox()->isEnabled());
    EXPECT_FALSE(panel->calibrateButton()->isEnabled());
    EXPECT_EQ(camera.requests.size(), requests);
}

TEST_F(CameraPanelTest, ChoosingACameraRequestsExactlyItAndClearsTheError) {
    camera.refuse(QStringLiteral("NotReadableError"));
    EXPECT_EQ(error(), QStringLiteral("NotReadableError : caméra inaccessible"));
    // Listed even though the stream was refused, so that one can be chosen.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("HD Webcam"), QStringLiteral("Caméra 2")}));

    panel->deviceBox()->setFocus();
    QTest::keyClick(panel->deviceBox(), Qt::Key_Down);
    EXPECT_EQ(camera.requests.back(), QStringLiteral("cam-b"));
    EXPECT_EQ(panel->selectedDevice(), QStringLiteral("cam-b"));
    EXPECT_EQ(error(), QString());

    camera.refuse(QStringLiteral("NotAllowedError"));
    EXPECT_EQ(error(), QStringLiteral("NotAllowedError : caméra inaccessible"));
    EXPECT_EQ(panel->selectedDevice(), QStringLiteral("cam-b"));
    camera.grant(QStringLiteral("cam-b"));
    EXPECT_EQ(panel->selectedDevice(), QStringLiteral("cam-b"));
}

TEST_F(CameraPanelTest, AFailedOpeningShowsTheErrorAndNoPicture) {
    camera.feed(solid(64, 48, Qt::red));
    camera.list.clear();
    camera.refuse(QStringLiteral("NotFoundError"));
    EXPECT_EQ(error(), QStringLiteral("NotFoundError : caméra inaccessible"));
    EXPECT_TRUE(view().frame().isNull());
    // The error line lies under the picture.
    EXPECT_GT(panel->errorLabel()->mapTo(panel, QPoint()).y(), view().mapTo(panel, QPoint(0, view().height())).y() - 1);
}

TEST_F(CameraPanelTest, WithoutACameraTheListSaysSoAndCalibrationIsOff) {
    panel->stop();
    camera.list.clear();
    panel->start();
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Aucune caméra détectée")});
    EXPECT_FALSE(panel->calibrateButton()->isEnabled());
}

TEST_F(CameraPanelTest, TheHelpNamesTheActiveSurfaceOrNone) {
    EXPECT_EQ(panel->helpLabel()->text(), help(QStringLiteral("aucune")));
    panel->showSurface(surfaceWith("Façade est", fullFramePoints()));
    EXPECT_EQ(panel->helpLabel()->text(), help(QStringLiteral("Façade est")));
    panel->showSurface(nullptr);
    EXPECT_EQ(panel->helpLabel()->text(), help(QStringLiteral("aucune")));
}

TEST_F(CameraPanelTest, ThePictureIsShownWholeInTheBox) {
    camera.grant(QStringLiteral("cam-a"));
    const double w = view().width();
    const double h = view().height();
    struct Case {
        const char* name;
        QSize picture;
        QSizeF shown;
    } cases[] = {
        {"16:9, bands above and below", {160, 90}, {w, w * 9 / 16}},
        {"9:16, bands left and right", {90, 160}, {h * 9 / 16, h}},
        {"4:3 fills the box", {160, 120}, {w, h}},
    };
    for (const Case& c : cases) {
        camera.feed(solid(c.picture.width(), c.picture.height(), Qt::red));
        const QRectF shown = view().pictureRect();
        EXPECT_NEAR(shown.width(), c.shown.width(), 1.0) << c.name;
        EXPECT_NEAR(shown.height(), c.shown.height(), 1.0) << c.name;
        EXPECT_NEAR(shown.center().x(), w / 2, 0.5) << c.name;
        EXPECT_NEAR(shown.center().y(), h / 2, 0.5) << c.name;
    }

    // What the user sees of the 16:9 picture: red in the middle, dark bands.
    camera.feed(solid(160, 90, Qt::red));
    const QImage shot = view().grab().toImage();
    const double scale = shot.width() / w;
    const auto at = [&](double x, double y) { return QColor(shot.pixel(int(x * scale), int(y * scale))); };
    const double band = (h - w * 9 / 16) / 2;
    EXPECT_EQ(at(w / 2, h / 2), QColor(Qt::red));
    EXPECT_EQ(at(w / 2, band + 2), QColor(Qt::red));
    EXPECT_LT(at(w / 2, band - 3).red(), 40);
    EXPECT_LT(at(w / 2, h - band + 3).red(), 40);
}

TEST_F(CameraPanelTest, EscapeInsideThePanelClosesItAndClosingForgetsEverything) {
    camera.grant(QStringLiteral("cam-a"));
    camera.feed(solid(64, 48, Qt::red));
    calibrateOn(boxCorners());
    panel->calibrateButton()->setFocus();
    QTest::keyClick(panel->calibrateButton(), Qt::Key_Escape);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_GE(camera.stops, 1);

    // A late frame of the closed stream is not shown.
    camera.feed(solid(64, 48, Qt::blue));
    EXPECT_TRUE(view().frame().isNull());

    openPanel();
    EXPECT_EQ(camera.requests.back(), std::nullopt);
    EXPECT_FALSE(panel->homography());
    EXPECT_TRUE(view().clickMarks().empty());
    EXPECT_EQ(panel->calibrateButton()->text(), QStringLiteral("Calibrer"));
    EXPECT_EQ(hint(), QString());

    // Escape from the camera list closes it too, as the close button does.
    panel->deviceBox()->setFocus();
    QTest::keyClick(panel->deviceBox(), Qt::Key_Escape);
    EXPECT_EQ(closeRequests, 2);
    openPanel();
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closeRequests, 3);
}

} // namespace
