#pragma once

// The generator panel in a window, wired to a real scene store as the main
// window wires it: each change goes out with the active surface's id, is
// dispatched, and the panel is shown the new surface at once.

#include "ui_test_support.hpp"

#include "fractal/fractal_registry.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_store.hpp"
#include "ui/panels/fractal_panel.hpp"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>

// Failures print the texts, not their bytes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace velmora::testing {

inline QString percent(int n) { return QString::number(n) + QChar(0x00A0) + QLatin1Char('%'); }

template <class T> T* named(QWidget& root, const QString& name) {
    for (T* w : root.findChildren<T*>()) {
        if (w->accessibleName() == name) return w;
    }
    return nullptr;
}

// What a surface shows before anyone touched its generator: no stored
// parameter value, the generator's own view.
inline FractalParams untouched(const std::string& generator) {
    FractalParams p;
    const ViewCenter centre = generatorDefaultCenter(generator);
    p.centerX = centre.x;
    p.centerY = centre.y;
    return p;
}

class FractalPanelTest : public ::testing::Test {
protected:
    FractalPanelTest() { window.resize(1200, 900); }

    // The panel over a scene whose active surface "Mur" shows `generator`.
    void start(const std::string& generator, const std::function<void(FractalParams&)>& edit = {},
               const std::function<void(Scene&)>& editScene = {}) {
        FractalParams p = untouched(generator);
        if (edit) edit(p);
        startWith(fractalSource(generator, p), editScene);
    }

    void startWith(const SurfaceSource& source, const std::function<void(Scene&)>& editScene = {}) {
        Surface s = newSurface("a", "Mur", true, fullFramePoints());
        s.source = std::make_shared<const SurfaceSource>(source);
        Scene scene;
        scene.surfaces = {std::make_shared<const Surface>(s)};
        scene.activeSurfaceId = "a";
        if (editScene) editScene(scene);
        store.emplace(scene);
        panel = new FractalPanel({[this](const action::SetSurfaceFractal& change) {
                                      changes.push_back(change);
                                      action::SetSurfaceFractal filled = change;
                                      filled.surfaceId = store->activeSurface()->id;
                                      store->dispatch(filled);
                                      show();
                                  },
                                  [this] { ++converts; }, [] {}, [] {}},
                                 false, &window);
        if (!ownRandom) {
            panel->setSeedSource([this] {
                const double seed = seeds.front();
                seeds.pop_front();
                return seed;
            });
        }
        show();
        panel->place(window.size());
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << "the series of moves follow the focus";
        panel->open();
    }

    void show() {
        const AudioSettings& audio = store->scene()->audio;
        panel->showSurface(store->activeSurface(), audio.path.has_value() || audio.source == "mic");
    }

    const FractalParams& params() const { return store->activeSurface()->source->params; }
    const std::string& generator() const { return store->activeSurface()->source->fractalId; }
    std::size_t steps() const { return store->state().history.past.size(); }

    QSlider* slider(const QString& name) { return named<QSlider>(*panel, name); }
    QPushButton* button(const QString& name) { return named<QPushButton>(*panel, name); }
    QComboBox* box(const QString& name) { return named<QComboBox>(*panel, name); }
    bool shown(QWidget* w) { return w && w->isVisibleTo(panel); }
    QString valueOf(QSlider* s) { return s->parentWidget()->findChild<QLabel*>(QStringLiteral("effect-row__value"))->text(); }
    QStringList entries(QComboBox* b) {
        QStringList list;
        for (int i = 0; i < b->count(); ++i) list << b->itemText(i);
        return list;
    }
    // Labels of the generator's own rows, top to bottom.
    QStringList parameterRows() {
        QStringList labels;
        auto* rows = panel->findChild<QWidget*>(QStringLiteral("fractal-panel__parameters"));
        for (QSlider* s : rows->findChildren<QSlider*>()) {
            if (shown(s)) labels << s->accessibleName();
        }
        return labels;
    }

    void click(QWidget* w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton);
    }
    // Chooses an entry as a user does: opens the list and clicks the entry.
    void pick(QComboBox* b, const QString& entry) {
        ASSERT_TRUE(b);
        const int index = b->findText(entry);
        ASSERT_GE(index, 0) << entry.toStdString();
        b->showPopup();
        QAbstractItemView* view = b->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        const QModelIndex item = b->model()->index(index, 0);
        view->scrollTo(item);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
        if (view->isVisible()) b->hidePopup(); // a disabled entry leaves the list open
    }
    void keys(QSlider* s, Qt::Key key, int times) {
        ASSERT_TRUE(s);
        s->setFocus();
        for (int i = 0; i < times; ++i) QTest::keyClick(s, key);
    }

    int app = (uiApp(), 0); // before any widget
    QWidget window;
    std::optional<SceneStore> store;
    FractalPanel* panel = nullptr;
    std::vector<action::SetSurfaceFractal> changes;
    std::deque<double> seeds; // what the "Aléatoire" swatch draws
    bool ownRandom = false;   // the panel's own random source instead
    int converts = 0;
};

inline const auto withTunnelOnTop = [](FractalParams& p) {
    p.layerB = "tunnel";
    p.values = {{"power", 3}};
    p.layerBValues = {{"bailout", 12}};
};
inline const auto withMic = [](Scene& s) { s.audio.source = "mic"; };

} // namespace velmora::testing
