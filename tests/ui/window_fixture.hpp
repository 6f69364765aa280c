#pragma once

// A main window shown and active at a known size over the test's scene, and
// the pointer gestures the editing overlay's tests make.

#include "ui_test_support.hpp"

#include "ui/canvas_overlay.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::testing {

// A surface filled with a colour, its corners placed by the user.
inline SurfacePtr colourSurface(const char* id, const char* name) {
    Surface s = newSurface(id, name, true, fullFramePoints());
    s.source = std::make_shared<const SurfaceSource>(colorSource("#336699"));
    s.pristine = false;
    return std::make_shared<const Surface>(s);
}

// "Fond" under "Mur", "Mur" active.
inline Scene twoSurfaces() {
    Scene scene;
    scene.surfaces = {colourSurface("a", "Fond"), colourSurface("b", "Mur")};
    scene.activeSurfaceId = std::string("b");
    return scene;
}

// The visible widget of type T whose accessible name is `name`.
template <class T> T* named(QWidget& root, const QString& name) {
    for (T* w : root.findChildren<T*>()) {
        if (w->accessibleName() == name && w->isVisible()) return w;
    }
    return nullptr;
}

class WindowFixture : public ::testing::Test {
protected:
    WindowFixture(Scene scene, QSize size) : app((uiApp(), 0)), store(std::move(scene)), window(store, dialogs, {false, false}) {
        window.resize(size);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        overlay = find<CanvasOverlay>(window, "canvas-overlay");
        EXPECT_TRUE(processUntil([&] { return overlay && overlay->isVisible() && overlay->size() == size; }));
    }
    std::size_t steps() const { return store.state().history.past.size(); }

    int app;
    ScriptedDialogs dialogs;
    SceneStore store;
    MainWindow window;
    CanvasOverlay* overlay = nullptr;
};

// The overlay at 1000 × 500, so that pixels and normalised coordinates
// convert exactly. Buttons are pressed on the overlay itself, whatever lies
// over it.
class OverlayTest : public WindowFixture {
protected:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 500;

    explicit OverlayTest(Scene scene) : WindowFixture(std::move(scene), {kWidth, kHeight}) {}

    static QPoint px(Point p) { return {static_cast<int>(std::lround(p.x * kWidth)), static_cast<int>(std::lround(p.y * kHeight))}; }
    void press(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::mousePress(overlay, Qt::LeftButton, mods, at); }
    void move(QPoint to) { QTest::mouseMove(overlay, to); }
    void release(QPoint at) { QTest::mouseRelease(overlay, Qt::LeftButton, Qt::NoModifier, at); }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        press(from, mods);
        move(to);
        release(to);
    }
    // What a real double-click delivers: a click, then the double-click and
    // its release.
    void doubleClick(QPoint at) {
        press(at);
        release(at);
        QTest::mouseDClick(overlay, Qt::LeftButton, Qt::NoModifier, at);
        release(at);
    }
    // Pointer moves without a button go through the window system.
    void hover(QPoint to, Qt::CursorShape expected) {
        move(to);
        processUntil([&] { return overlay->cursor().shape() == expected; }, 2000);
    }
};

} // namespace velmora::testing
