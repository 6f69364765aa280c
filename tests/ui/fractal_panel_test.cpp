// The generator panel wired to a real scene store, as the main window wires
// it: what each control shows and stores, the rows that come and go with the
// scene (second pattern, sound, animated generator), the palette swatches and
// their re-roll, the resets, and how slider moves fold into undo steps.

#include "fractal_panel_fixture.hpp"
#include "slider_handle.hpp"

#include "ui/panels/generator_source.hpp"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

using namespace velmora;
using namespace velmora::testing;

namespace {

// --- Frame and empty states ---------------------------------------------------

TEST_F(FractalPanelTest, WithoutASurfaceSaysSoBelowTheGeneratorPanelsOwnPlace) {
    // Built by hand instead of through start(), which needs a surface. Its callbacks are left
    // empty because no control is used here. As a local it is destroyed before the fixture's
    // window, which is its parent, so it is not deleted twice.
    FractalPanel bare({}, false, &window);
    bare.showSurface(nullptr, false);
    bare.place(window.size());
    window.show();
    bare.open();
    EXPECT_EQ(bare.objectName(), QStringLiteral("fractal-panel"));
    EXPECT_EQ(bare.property("family").toString(), QStringLiteral("effects-panel"));
    EXPECT_EQ(bare.title(), QStringLiteral("Fractale - aucune surface"));
    auto* empty = bare.findChild<QLabel*>(QStringLiteral("effects-panel__empty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("Aucune surface sélectionnée."));
    // In the 1200 pixel wide window of the fixture this is the point (868, 70).
    EXPECT_EQ(bare.pos(), QPoint(1200 - 12 - 320, 46 + 24));
}

TEST_F(FractalPanelTest, ASurfaceWithoutAGeneratorOffersToBecomeOne) {
    // A plain colour source has no generator, so the panel has a surface to name in its title but
    // no parameters to show.
    startWith(colorSource("#FF0000"));
    EXPECT_EQ(panel->title(), QStringLiteral("Fractale - Mur"));
    auto* note = panel->findChild<QWidget*>(QStringLiteral("fractal-panel__not-fractal"));
    ASSERT_TRUE(shown(note));
    EXPECT_EQ(note->findChild<QLabel*>()->text(), QStringLiteral("La surface « Mur » n'a pas de fractale pour source."));
    // shown() is false for a control that was not found as well as for a hidden one, so this holds
    // whether the panel hides its controls or leaves them out.
    EXPECT_FALSE(shown(box(QStringLiteral("Motif"))));
    click(button(QStringLiteral("Transformer en fractale")));
    // The button only calls the conversion callback, which here counts. The panel sends no change
    // of its own, so the surface still has its colour source until the test dispatches the new one
    // below.
    EXPECT_EQ(converts, 1);
    EXPECT_TRUE(changes.empty());

    // Once converted as the window converts, the controls take the note's
    // place, and no parameter is stored: each reads « défaut » with nothing
    // to reset, and "Réinitialiser tout" leaves nothing stored behind.
    store->dispatch(action::SetSurfaceSource{"a", defaultGeneratorSource()});
    // The dispatch above went straight to the store, not through the panel's callback, so the
    // panel has to be handed the new surface by hand.
    show();
    EXPECT_FALSE(shown(note));
    EXPECT_TRUE(shown(box(QStringLiteral("Motif"))));
    const QStringList rows = parameterRows();
    // Without this check an empty list would let the loop below pass without testing a row.
    ASSERT_FALSE(rows.empty());
    for (const QString& row : rows) {
        SCOPED_TRACE(row.toStdString());
        EXPECT_EQ(valueOf(slider(row)), QStringLiteral("défaut"));
        // Reset buttons are named after their row, so the label read from the slider is enough to
        // find the button beside it.
        EXPECT_FALSE(button(QStringLiteral("Réinitialiser ") + row)->isEnabled());
    }
    click(button(QStringLiteral("Réinitialiser tout")));
    EXPECT_TRUE(params().values.empty());
    EXPECT_TRUE(params().layerBValues.empty());
}

// --- Motif and second pattern ----------------------------------------------------

TEST_F(FractalPanelTest, TheGeneratorListsNameEachGeneratorAndMarkTheAnimatedOnes) {
    start("mandelbrot");
    const QStringList motifs = entries(box(QStringLiteral("Motif")));
    ASSERT_EQ(motifs.size(), 23);
    EXPECT_EQ(motifs.front(), QStringLiteral("Mandelbrot"));
    EXPECT_TRUE(motifs.contains(QStringLiteral("ORX (animée)")));
    EXPECT_TRUE(motifs.contains(QStringLiteral("Foudre"))) << "moved by its simulation, not by the clock";
    EXPECT_EQ(box(QStringLiteral("Motif"))->currentText(), QStringLiteral("Mandelbrot"));
    // Several labels in the panel share this object name. findChild returns the first match, which
    // here has to be the generator's description.
    auto* description = panel->findChild<QLabel*>(QStringLiteral("fractal-panel__note"));
    ASSERT_TRUE(description);
    EXPECT_EQ(description->text(), QString::fromStdString(generatorDescription("mandelbrot")));
}

TEST_F(FractalPanelTest, TheSecondPatternListNeverOffersGeneratorA) {
    start("mandelbrot");
    // Each pass replaces generator A, so the motif left out by the previous pass must be back in
    // the second list. The count stays 23: "Aucun" plus the 23 generators less the current one.
    for (const char* motif : {"ORX (animée)", "Tunnel (animée)", "Newton", "Feu"}) {
        SCOPED_TRACE(motif);
        pick(box(QStringLiteral("Motif")), QString::fromUtf8(motif));
        const QStringList second = entries(box(QStringLiteral("Deuxième motif")));
        ASSERT_EQ(second.size(), 23) << "Aucun and the 22 others";
        EXPECT_EQ(second.front(), QStringLiteral("Aucun"));
        EXPECT_FALSE(second.contains(QString::fromUtf8(motif)));
        EXPECT_EQ(box(QStringLiteral("Deuxième motif"))->currentText(), QStringLiteral("Aucun"));
    }
    // "Feu" was the last motif picked, and "fire" is the id stored for it.
    EXPECT_EQ(generator(), "fire");
}

TEST_F(FractalPanelTest, ChoosingAMotifStartsItAtItsOwnView) {
    // Zoom, rotation and a parameter value are all moved off their defaults, so that a leftover
    // from the old generator would show after the switch.
    start("mandelbrot", [](FractalParams& p) {
        p.zoom = 400;
        p.rotation = 0.3;
        p.values = {{"power", 5}};
    });
    pick(box(QStringLiteral("Motif")), QStringLiteral("Burning Ship"));
    // View, generator and cleared values travel in one change, so a single undo brings the old
    // picture back.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes.back().coalesce);
    EXPECT_EQ(generator(), "burning-ship");
    EXPECT_EQ(params().zoom, 1.0);
    EXPECT_EQ(params().rotation, 0.0);
    // The centre is the new generator's own default, not Mandelbrot's (-0.5, 0).
    EXPECT_EQ(params().centerX, -0.4);
    EXPECT_EQ(params().centerY, -0.5);
    EXPECT_TRUE(params().values.empty());
    // A change carries just the fields it sets. An empty layerB therefore means "leave as it is",
    // which differs from sending a removal.
    EXPECT_FALSE(changes.back().params->layerB) << "the second pattern is not touched";

    pick(box(QStringLiteral("Motif")), QStringLiteral("Burning Ship"));
    EXPECT_EQ(changes.size(), 1u) << "choosing the shown generator again changes nothing";
}

TEST_F(FractalPanelTest, ChoosingTheSecondPatternAsMotifRemovesItAndClearsBothLayersValues) {
    // Layer A holds power 3 and layer B, the tunnel, holds bailout 12, so both value maps have
    // something to lose.
    start("mandelbrot", withTunnelOnTop);
    const std::size_t before = steps();
    // The same generator may not be on both layers, so picking layer B's generator as motif has to
    // remove layer B. Its bailout of 12 is dropped too and does not move to layer A.
    pick(box(QStringLiteral("Motif")), QStringLiteral("Tunnel (animée)"));
    EXPECT_EQ(generator(), "tunnel");
    EXPECT_FALSE(params().layerB);
    EXPECT_TRUE(params().values.empty());
    EXPECT_TRUE(params().layerBValues.empty());
    // Switching the motif, removing the second pattern and clearing both value maps is one undo
    // step.
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(box(QStringLiteral("Deuxième motif"))->currentText(), QStringLiteral("Aucun"));
    EXPECT_FALSE(shown(panel->findChild<QWidget*>(QStringLiteral("fractal-panel__layers"))));
    EXPECT_FALSE(panel->editsLayerB());
}

TEST_F(FractalPanelTest, TheLayerButtonsChooseWhichGeneratorsRowsAreShown) {
    start("mandelbrot");
    auto* layers = panel->findChild<QWidget*>(QStringLiteral("fractal-panel__layers"));
    EXPECT_FALSE(shown(layers));
    EXPECT_FALSE(shown(slider(QStringLiteral("Opacité du motif 1"))));
    EXPECT_EQ(parameterRows(), QStringList{QStringLiteral("Complexité")});

    // Adding the pattern moves the rows to layer B without a click on the layer buttons, so the
    // parameter rows checked below already belong to the tunnel.
    pick(box(QStringLiteral("Deuxième motif")), QStringLiteral("Tunnel (animée)"));
    EXPECT_EQ(params().layerB, std::optional<std::string>("tunnel"));
    EXPECT_TRUE(panel->editsLayerB()) << "a new second pattern is edited at once";
    EXPECT_TRUE(shown(layers));
    // The layer buttons give the generator's plain name: "Tunnel", without the "(animée)" that the
    // lists add.
    QPushButton* first = button(QStringLiteral("Motif 1 · Mandelbrot"));
    QPushButton* second = button(QStringLiteral("Motif 2 · Tunnel"));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(second->isChecked());
    EXPECT_TRUE(second->property("current").toBool());
    EXPECT_FALSE(first->isChecked());
    EXPECT_EQ(parameterRows(), (QStringList{QStringLiteral("Défilement"), QStringLiteral("Côtés")}));
    EXPECT_TRUE(shown(slider(QStringLiteral("Opacité du motif 2"))));

    // The rows edit layer B's values and opacity.
    keys(slider(QStringLiteral("Côtés")), Qt::Key_End, 1);
    // Both generators have a parameter stored under "power": Mandelbrot's "Complexité" and the
    // tunnel's "Côtés". Only the separate map keeps an edit of one from changing the other, hence
    // the check that values stays empty.
    EXPECT_EQ(params().layerBValues, (ParamValues{{"power", 8}}));
    EXPECT_TRUE(params().values.empty());
    keys(slider(QStringLiteral("Opacité du motif 2")), Qt::Key_Left, 1);
    // One key press is one hundredth, from the default 1.0 down to 0.99. Layer A's opacity must
    // not follow.
    EXPECT_EQ(params().layerBOpacity, 0.99);
    EXPECT_EQ(params().layerAOpacity, 1.0);

    click(first);
    EXPECT_FALSE(panel->editsLayerB());
    EXPECT_TRUE(first->isChecked());
    EXPECT_FALSE(second->isChecked());
    EXPECT_EQ(parameterRows(), QStringList{QStringLiteral("Complexité")});
    // The opacity slider's accessible name carries the number of the edited layer, so it has to be
    // looked up again after switching layers.
    QSlider* opacity = slider(QStringLiteral("Opacité du motif 1"));
    ASSERT_TRUE(shown(opacity));
    EXPECT_EQ(valueOf(opacity), percent(100));
    keys(opacity, Qt::Key_Home, 1);
    EXPECT_EQ(params().layerAOpacity, 0.0);
    // Home took layer A to 0, while layer B keeps the 0.99 set earlier. The slider writes to the
    // layer being edited and to no other.
    EXPECT_EQ(params().layerBOpacity, 0.99);
    EXPECT_TRUE(shown(button(QStringLiteral("Explication : Opacité du motif"))));
    // The reset's name has no layer number, unlike the slider's. It acts on the layer being
    // edited, here layer A.
    ASSERT_TRUE(button(QStringLiteral("Réinitialiser l'opacité du motif")));
    click(button(QStringLiteral("Réinitialiser l'opacité du motif")));
    EXPECT_EQ(params().layerAOpacity, 1.0);

    pick(box(QStringLiteral("Deuxième motif")), QStringLiteral("Aucun"));
    EXPECT_FALSE(params().layerB);
    EXPECT_FALSE(shown(layers));
    EXPECT_FALSE(panel->editsLayerB());
}

TEST_F(FractalPanelTest, ThePanelOpensAgainOnTheFirstGenerator) {
    start("mandelbrot", withTunnelOnTop);
    click(button(QStringLiteral("Motif 2 · Tunnel")));
    EXPECT_TRUE(panel->editsLayerB());
    // Which layer is edited belongs to the panel and is not stored in the scene. Closing and
    // opening goes back to layer A, although the second pattern is still there.
    panel->close();
    panel->open();
    EXPECT_FALSE(panel->editsLayerB());
    EXPECT_EQ(parameterRows(), QStringList{QStringLiteral("Complexité")});
    EXPECT_TRUE(button(QStringLiteral("Motif 1 · Mandelbrot"))->isChecked());
}

// --- Rows that depend on the scene ----------------------------------------------------

TEST_F(FractalPanelTest, TheSoundRowsNeedASoundSource) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> audio;
        bool present;
    };
    const Case cases[] = {
        {"the file source without a soundtrack", {}, false},
        {"the microphone, even before it is live", withMic, true},
        {"a soundtrack", [](Scene& s) { s.audio.path = "/music/set.mp3"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // start() replaces the store and builds a new panel, with the case's edit applied to the
        // scene before the panel first sees it. An empty function, as in the first case, leaves
        // the scene alone.
        start("mandelbrot", {}, c.audio);
        EXPECT_EQ(shown(slider(QStringLiteral("Réaction au son"))), c.present);
        EXPECT_EQ(shown(panel->findChild<QWidget*>(QStringLiteral("fractal-panel__triggers"))), c.present);
        EXPECT_EQ(shown(box(QStringLiteral("Fréquence du déclencheur"))), c.present);
        // Each start() adds another panel to the same window, so the finished one is removed here.
        // Later lookups go through the new pointer.
        delete panel;
    }
}

TEST_F(FractalPanelTest, ThePanelsHeightFollowsItsRowsAndExplanations) {
    start("mandelbrot");
    // The height with one parameter row, no sound rows and no open explanation is the base for the
    // comparisons below.
    const int plain = panel->height();
    QPushButton* hint = button(QStringLiteral("Explication : Zoom"));
    click(hint);
    const int explained = panel->height();
    EXPECT_GT(explained, plain);
    click(hint);
    EXPECT_EQ(panel->height(), plain) << "closed, the explanation leaves no gap";

    // The flag is passed directly, without a sound source in the scene, so that nothing but the
    // sound rows differs between the two calls.
    panel->showSurface(store->activeSurface(), true);
    EXPECT_GT(panel->height(), plain) << "the sound rows";
    panel->showSurface(store->activeSurface(), false);
    EXPECT_EQ(panel->height(), plain);

    pick(box(QStringLiteral("Motif")), QStringLiteral("Julia"));
    EXPECT_GT(panel->height(), plain) << "two more parameter rows";
    // The panel may take up 70 % of the window's height, here 630 of 900 pixels. Beyond that its
    // body scrolls.
    EXPECT_LE(panel->height(), static_cast<int>(900 * 0.7));
}

// Placed in a short window the panel scrolls; placed again in a window
// where it fits, it shows its whole body at full width, with no scroll bar
// left over and its notes wrapped as in a panel that never scrolled.
TEST_F(FractalPanelTest, APanelThatFitsAgainShowsItsWholeBodyAtFullWidth) {
    start("mandelbrot");
    auto* scroll = panel->findChild<QScrollArea*>(QStringLiteral("effects-panel__scroll"));
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    // Resizing the window does not place the panel, so place() is called with the new size.
    // Processing events lets pending layout work finish before sizes and the scroll bar are read.
    auto settle = [&](QSize size) {
        window.resize(size);
        panel->place(window.size());
        QCoreApplication::processEvents();
    };
    settle({1200, 900});
    ASSERT_FALSE(bar->isVisible()) << "the body fits in 70 % of 900 pixels";
    const int height = panel->height();
    const QSize body = scroll->widget()->size();
    // With no scroll bar the body fills the viewport exactly. This size is what the panel must
    // return to at the end.
    ASSERT_EQ(body, scroll->viewport()->size());

    settle({1200, 600});
    // At 600 pixels the limit is 420. If the panel did not shrink here, the return to 900 below
    // would prove nothing.
    ASSERT_LT(panel->height(), height);
    EXPECT_TRUE(bar->isVisible());

    settle({1200, 900});
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(panel->height(), height);
    EXPECT_EQ(scroll->widget()->size(), body);
    EXPECT_EQ(scroll->viewport()->size(), body);
}

TEST_F(FractalPanelTest, SpeedIsOfferedForAnimatedGeneratorsOnly) {
    struct Case {
        const char* generator;
        bool speed;
    };
    for (const Case& c : {Case{"mandelbrot", false}, Case{"tunnel", true}, Case{"storm", false}, Case{"orbalis", true}}) {
        SCOPED_TRACE(c.generator);
        // The four cases cover a still generator, two animated ones and "storm", which gets no
        // speed row.
        start(c.generator);
        EXPECT_EQ(shown(slider(QStringLiteral("Vitesse"))), c.speed);
        delete panel;
    }
    // Generator A decides, whichever layer is edited.
    start("mandelbrot", withTunnelOnTop);
    // The tunnel has a speed row when it is generator A, as the case above shows. Editing it as
    // layer B on top of Mandelbrot must not bring the row back.
    click(button(QStringLiteral("Motif 2 · Tunnel")));
    EXPECT_FALSE(shown(slider(QStringLiteral("Vitesse"))));
}

// --- Palette ---------------------------------------------------------------------------

TEST_F(FractalPanelTest, SwatchesShowTheCurrentPaletteAndRandomDrawsANewSeedWhenClickedAgain) {
    // Palette 2 is "Océan", so a swatch other than the first has to be the marked one.
    start("mandelbrot", [](FractalParams& p) { p.paletteId = 2; });
    const auto swatches = panel->findChildren<QPushButton*>(QStringLiteral("fractal-swatch"));
    ASSERT_EQ(swatches.size(), 7);
    auto* name = panel->findChild<QLabel*>(QStringLiteral("fractal-panel__palette-name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("Couleurs : Océan"));
    QPushButton* ocean = button(QStringLiteral("Couleurs : Océan"));
    QPushButton* random = button(QStringLiteral("Couleurs : Aléatoire"));
    ASSERT_TRUE(ocean && random);
    EXPECT_EQ(random->toolTip(), QStringLiteral("Aléatoire"));
    // Exactly one swatch may be marked, and the checked state and the "active" property have to
    // agree on which.
    for (QPushButton* s : swatches) {
        EXPECT_EQ(s->isChecked(), s == ocean) << s->accessibleName().toStdString();
        EXPECT_EQ(s->property("active").toBool(), s == ocean);
    }

    click(button(QStringLiteral("Couleurs : Niveaux de gris")));
    EXPECT_EQ(params().paletteId, 5.0);
    EXPECT_EQ(name->text(), QStringLiteral("Couleurs : Niveaux de gris"));
    EXPECT_FALSE(ocean->isChecked());

    // The fixture's seed source takes these from the front, one for each draw. The queue must hold
    // at least as many seeds as the test draws, since front() on an empty deque is undefined.
    seeds = {417.25, 3.5};
    click(random);
    EXPECT_EQ(params().paletteId, 6.0);
    EXPECT_EQ(params().paletteSeed, 1.0) << "choosing Random keeps the seed";
    // The first click only selects palette 6, so the change holds no seed and 417.25 is still
    // waiting in the queue. The second click, on a swatch already selected, draws it.
    EXPECT_FALSE(changes.back().params->paletteSeed);
    click(random);
    EXPECT_EQ(params().paletteSeed, 417.25);
    click(random);
    EXPECT_EQ(params().paletteSeed, 3.5);
    for (const auto& c : changes) EXPECT_FALSE(c.coalesce) << "each click is a step";
}

TEST_F(FractalPanelTest, TheOwnRandomSourceDrawsBelowAThousand) {
    // Has to be set before start(), which installs the fixture's seed queue unless this flag is
    // true.
    ownRandom = true;
    // Starting on palette 6 makes the very first click a new draw. Otherwise it would only select
    // the swatch and its change would hold no seed.
    start("mandelbrot", [](FractalParams& p) { p.paletteId = 6; });
    for (int i = 0; i < 20; ++i) click(button(QStringLiteral("Couleurs : Aléatoire")));
    ASSERT_EQ(changes.size(), 20u);
    for (const auto& c : changes) {
        ASSERT_TRUE(c.params->paletteSeed);
        EXPECT_GE(*c.params->paletteSeed, 0.0);
        EXPECT_LT(*c.params->paletteSeed, 1000.0);
    }
    // A source that returned a constant would pass the range checks above, so two draws in a row
    // are compared as well.
    EXPECT_NE(changes[0].params->paletteSeed, changes[1].params->paletteSeed);
}

// --- View -------------------------------------------------------------------------------

TEST_F(FractalPanelTest, TheZoomShowsAFactorThenScientificFromAThousand) {
    start("mandelbrot");
    struct Case {
        double zoom;
        QString shown;
        int position; // hundredths of a power of ten from ×0.1
    };
    // Positions are (log10(zoom) + 1) × 100, rounded: 0.5 gives 69.9, so 70, and 25000 gives
    // 539.8, so 540. 999 and 1000 share position 400 although their texts differ. 1e12 would be
    // 1300 and stops at 1000, and 1e-12 stops at 0, while the text still shows the stored zoom.
    const Case cases[] = {
        {1, QStringLiteral("×1,00"), 100},
        {0.5, QStringLiteral("×0,50"), 70},
        {999, QStringLiteral("×999,00"), 400},
        {1000, QStringLiteral("×1,0e+3"), 400},
        {25000, QStringLiteral("×2,5e+4"), 540},
        {1e12, QStringLiteral("×1,0e+12"), 1000}, // beyond the slider's end
        {1e-12, QStringLiteral("×0,00"), 0},
    };
    QSlider* zoom = slider(QStringLiteral("Zoom"));
    ASSERT_TRUE(zoom);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        // The changed copy goes to the panel and not to the store, so each case starts from the
        // same stored surface.
        Surface s = *store->activeSurface();
        FractalParams p = params();
        p.zoom = c.zoom;
        s.source = std::make_shared<const SurfaceSource>(fractalSource("mandelbrot", p));
        panel->showSurface(std::make_shared<const Surface>(s), false);
        EXPECT_EQ(valueOf(zoom), c.shown);
        EXPECT_EQ(zoom->accessibleDescription(), c.shown) << "the slider's value text";
        EXPECT_EQ(zoom->value(), c.position);
    }
    EXPECT_TRUE(changes.empty()) << "showing a surface stores nothing";
}

TEST_F(FractalPanelTest, TheZoomSliderDivesTowardsTheGeneratorsTarget) {
    struct Case {
        const char* generator;
        Qt::Key key;
        double zoom;
        ViewCenter centre;
    };
    // The keys reach the ends of each generator's own zoom range: Mandelbrot goes up to 1e9,
    // "stars" to about 5.01, and "rain" goes down to about 0.25. Zooming in moves Mandelbrot and
    // Burning Ship to a target point, while zooming out leaves Mandelbrot's centre at its default.
    const Case cases[] = {
        {"mandelbrot", Qt::Key_End, 1e9, {-0.743643887037151, 0.13182590420533}},
        {"mandelbrot", Qt::Key_Home, 0.1, {-0.5, 0}},
        {"burning-ship", Qt::Key_End, 1e9, {-1.75, -0.03}},
        {"stars", Qt::Key_End, std::pow(10.0, 0.7), {0, 0}},
        {"rain", Qt::Key_Home, std::pow(10.0, -0.6), {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.generator) + (c.key == Qt::Key_End ? " end" : " home"));
        start(c.generator);
        keys(slider(QStringLiteral("Zoom")), c.key, 1);
        // The tolerance grows with the zoom, since a fixed one would be far too strict at 1e9 and
        // too loose at 0.1.
        EXPECT_NEAR(params().zoom, c.zoom, c.zoom * 1e-12);
        EXPECT_NEAR(params().centerX, c.centre.x, 1e-12);
        EXPECT_NEAR(params().centerY, c.centre.y, 1e-12);
        delete panel;
    }
    start("mandelbrot");
    // Fifty steps are half a power of ten, from position 100 to 150. The centre then lies midway
    // between the default and the target, near (-0.6218, 0.0659). As it moves with every key, this
    // also shows that fifty small moves add up without drifting.
    keys(slider(QStringLiteral("Zoom")), Qt::Key_Right, 50); // ×3.16: half-way to the target
    EXPECT_NEAR(params().centerX, (-0.5 + -0.743643887037151) / 2, 1e-12);
    EXPECT_NEAR(params().centerY, 0.13182590420533 / 2, 1e-12);
}

TEST_F(FractalPanelTest, EachViewResetIsDisabledAtItsDefaultAndRestoresIt) {
    struct Case {
        const char* reset;
        const char* generator;
        std::function<void(FractalParams&)> change;
        std::function<bool(const FractalParams&)> isDefault;
    };
    // One button resets zoom, rotation and centre together. Three cases below each change only one
    // of them, so the button has to notice any of the three.
    const auto view = [](const FractalParams& p) { return p.zoom == 1 && p.rotation == 0 && p.centerX == -0.5 && p.centerY == 0; };
    const Case cases[] = {
        {"Réinitialiser la vue", "mandelbrot", [](FractalParams& p) { p.zoom = 20; }, view},
        {"Réinitialiser la vue", "mandelbrot", [](FractalParams& p) { p.rotation = 1; }, view},
        {"Réinitialiser la vue", "mandelbrot", [](FractalParams& p) { p.centerX = 0.25; }, view},
        {"Réinitialiser le décalage de palette", "mandelbrot", [](FractalParams& p) { p.paletteOffset = 0.4; },
         [](const FractalParams& p) { return p.paletteOffset == 0; }},
        {"Réinitialiser la réaction au son", "mandelbrot", [](FractalParams& p) { p.audioAmount = 0.2; },
         [](const FractalParams& p) { return p.audioAmount == 1; }},
        {"Réinitialiser la vitesse", "tunnel", [](FractalParams& p) { p.speed = 2.5; },
         [](const FractalParams& p) { return p.speed == 1; }},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.reset);
        SCOPED_TRACE(c.reset);
        // The microphone is there for all cases because the sound reaction row, with its reset,
        // exists only with a sound source. The speed case uses the tunnel for the same reason: its
        // row needs an animated generator.
        start(c.generator, {}, withMic);
        ASSERT_TRUE(button(name));
        EXPECT_FALSE(button(name)->isEnabled()) << "at its default";
        delete panel;

        // The second start() brings a new store with an empty history, which is why exactly one
        // step is expected after the click.
        start(c.generator, c.change, withMic);
        QPushButton* reset = button(name);
        EXPECT_EQ(reset->toolTip(), name);
        // A click on a disabled button does nothing, so the checks after it would fail without
        // telling why.
        ASSERT_TRUE(reset->isEnabled());
        click(reset);
        EXPECT_TRUE(c.isDefault(params()));
        EXPECT_FALSE(reset->isEnabled());
        EXPECT_EQ(steps(), 1u);
        EXPECT_FALSE(changes.back().coalesce);
        delete panel;
    }
}

TEST_F(FractalPanelTest, ValueRowsShowTheirFormats) {
    start("tunnel", [](FractalParams& p) {
        p.paletteOffset = 0.374;
        p.audioAmount = 0.425;
        p.speed = 2.5;
    }, withMic);
    EXPECT_EQ(valueOf(slider(QStringLiteral("Décalage de palette"))), QStringLiteral("0,37"));
    // 42.5 % is rounded up to 43, while the palette offset 0.374 above is rounded down to 0,37.
    EXPECT_EQ(valueOf(slider(QStringLiteral("Réaction au son"))), percent(43));
    EXPECT_EQ(valueOf(slider(QStringLiteral("Vitesse"))), QStringLiteral("×2,50"));
    // The speed slider counts in hundredths, so 2.5 stands at 250.
    EXPECT_EQ(slider(QStringLiteral("Vitesse"))->value(), 250);
    keys(slider(QStringLiteral("Décalage de palette")), Qt::Key_Home, 1);
    keys(slider(QStringLiteral("Décalage de palette")), Qt::Key_Right, 7);
    // The comparison has no tolerance: after seven steps the stored value must be the very double
    // written as 0.07, not a close neighbour.
    EXPECT_EQ(params().paletteOffset, 0.07) << "exactly the decimal, as a file holds it";
}

// --- Render size and triggers ------------------------------------------------------------

TEST_F(FractalPanelTest, RenderSizesShowTheirMeasuredRates) {
    start("mandelbrot", [](FractalParams& p) {
        p.renderWidth = 1280;
        p.renderHeight = 720;
    });
    QComboBox* sizes = box(QStringLiteral("Finesse de l'image"));
    ASSERT_TRUE(sizes);
    EXPECT_EQ(entries(sizes), (QStringList{QStringLiteral("640 × 360 - 60 i/s"), QStringLiteral("960 × 540 - 60 i/s"),
                                           QStringLiteral("1280 × 720 - 45 i/s"), QStringLiteral("1920 × 1080 - 30 i/s")}));
    EXPECT_EQ(sizes->currentText(), QStringLiteral("1280 × 720 - 45 i/s"));
    // One entry sets width and height together, and the frame rate in its text is not stored.
    pick(sizes, QStringLiteral("1920 × 1080 - 30 i/s"));
    EXPECT_EQ(params().renderWidth, 1920);
    EXPECT_EQ(params().renderHeight, 1080);
    bool noted = false;
    // The generator's description uses the same object name, so all these labels are searched for
    // the one about frame rates.
    for (QLabel* l : panel->findChildren<QLabel*>(QStringLiteral("fractal-panel__note"))) {
        noted = noted || l->text().startsWith(QStringLiteral("Cadences mesurées sur cette machine"));
    }
    EXPECT_TRUE(noted);

    // A size the list does not hold shows none of them.
    Surface s = *store->activeSurface();
    FractalParams p = params();
    p.renderWidth = 800;
    p.renderHeight = 600;
    s.source = std::make_shared<const SurfaceSource>(fractalSource("mandelbrot", p));
    // Shown directly without going through the store, because no entry of the list could produce
    // 800 × 600. Index -1 leaves the box without a selection instead of pointing at a wrong size.
    panel->showSurface(std::make_shared<const Surface>(s), false);
    EXPECT_EQ(sizes->currentIndex(), -1);
}

TEST_F(FractalPanelTest, TheTriggerActionWaitsForAFrequencyAndASecondPattern) {
    start("mandelbrot", {}, withMic);
    // Both pointers are used until the end of the test, across several changes, so the panel has
    // to update these boxes in place and not rebuild them.
    QComboBox* every = box(QStringLiteral("Fréquence du déclencheur"));
    QComboBox* action = box(QStringLiteral("Action du déclencheur"));
    ASSERT_TRUE(every && action);
    EXPECT_EQ(entries(every), (QStringList{QStringLiteral("Désactivé"), QStringLiteral("Tous les 4 temps"),
                                           QStringLiteral("Tous les 8 temps"), QStringLiteral("Tous les 16 temps"),
                                           QStringLiteral("Tous les 32 temps")}));
    EXPECT_EQ(entries(action), (QStringList{QStringLiteral("Palette suivante"), QStringLiteral("Famille suivante"),
                                            QStringLiteral("Deuxième motif allumé / éteint")}));
    // The test starts without a trigger frequency, so the action has no effect yet and its list is
    // locked.
    EXPECT_FALSE(action->isEnabled()) << "off while the frequency is 0";

    pick(every, QStringLiteral("Tous les 8 temps"));
    EXPECT_EQ(params().triggerEvery, 8);
    EXPECT_TRUE(action->isEnabled());

    // Without a second pattern its entry can be chosen neither with the list nor with the keys.
    pick(action, QStringLiteral("Famille suivante"));
    EXPECT_EQ(params().triggerAction, "family");
    // The number of changes is noted here because a refused choice has to send nothing at all, not
    // even a change that stores the same action again.
    const std::size_t sent = changes.size();
    pick(action, QStringLiteral("Deuxième motif allumé / éteint"));
    action->setFocus();
    // "Famille suivante" is the second of three entries, so Down and End could only lead to the
    // disabled third one. Both must leave the selection where it is.
    QTest::keyClick(action, Qt::Key_Down);
    QTest::keyClick(action, Qt::Key_End);
    EXPECT_EQ(changes.size(), sent);
    EXPECT_EQ(params().triggerAction, "family");
    EXPECT_EQ(action->currentText(), QStringLiteral("Famille suivante"));

    // Adding a second pattern is what unlocks the third entry, in the same box that refused it
    // above.
    pick(box(QStringLiteral("Deuxième motif")), QStringLiteral("Aurores (animée)"));
    pick(action, QStringLiteral("Deuxième motif allumé / éteint"));
    EXPECT_EQ(params().triggerAction, "layerB");

    pick(every, QStringLiteral("Désactivé"));
    // "Désactivé" is stored as a frequency of 0, which locks the action box again.
    EXPECT_EQ(params().triggerEvery, 0);
    EXPECT_FALSE(action->isEnabled());
}

TEST_F(FractalPanelTest, AnUnknownTriggerActionShowsAsTheFirst) {
    start("mandelbrot", [](FractalParams& p) {
        p.triggerEvery = 4;
        p.triggerAction = "strobe";
    }, withMic);
    // The box falls back to its first entry for an action it does not know, instead of standing
    // empty.
    EXPECT_EQ(box(QStringLiteral("Action du déclencheur"))->currentText(), QStringLiteral("Palette suivante"));
}

// --- Generator parameters ------------------------------------------------------------------

TEST_F(FractalPanelTest, EachGeneratorShowsItsOwnParameterRows) {
    struct Case {
        const char* generator;
        QStringList rows;
    };
    // Order counts, since parameterRows() reads the rows from top to bottom. "newton" has no rows
    // of its own, so its list must be empty and the inner loop does not run.
    const Case cases[] = {
        {"mandelbrot", {QStringLiteral("Complexité")}},
        {"julia", {QStringLiteral("Complexité"), QStringLiteral("Forme X"), QStringLiteral("Forme Y")}},
        {"newton", {}},
        {"water", {QStringLiteral("Ondulation")}},
        {"storm", {QStringLiteral("Fréquence"), QStringLiteral("Ramification"), QStringLiteral("Nervosité"), QStringLiteral("Épaisseur")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generator);
        start(c.generator);
        EXPECT_EQ(parameterRows(), c.rows);
        for (const QString& row : c.rows) {
            SCOPED_TRACE(row.toStdString());
            QSlider* s = slider(row);
            // "défaut" means that no value is stored, which is also why the reset beside it has
            // nothing to do.
            EXPECT_EQ(valueOf(s), QStringLiteral("défaut"));
            QPushButton* reset = button(QStringLiteral("Réinitialiser ") + row);
            ASSERT_TRUE(reset);
            EXPECT_FALSE(reset->isEnabled());
        }
        delete panel;
    }
}

TEST_F(FractalPanelTest, AParameterShowsItsStoredValueAndItsResetReturnsItToDefault) {
    start("julia", [](FractalParams& p) { p.values = {{"cReal", 0.3456}}; });
    QSlider* shapeX = slider(QStringLiteral("Forme X"));
    QSlider* power = slider(QStringLiteral("Complexité"));
    EXPECT_EQ(valueOf(shapeX), QStringLiteral("0,35"));
    // The slider counts thousandths from -2: (0.3456 + 2) × 1000 is 2345.6, so 2346. The text
    // shows two decimals only, so the slider is finer than what is read beside it.
    EXPECT_EQ(shapeX->value(), 2346);
    EXPECT_EQ(valueOf(power), QStringLiteral("défaut"));
    EXPECT_EQ(power->value(), 0) << "at the generator's default, 2";
    EXPECT_EQ(slider(QStringLiteral("Forme Y"))->value(), 2156) << "at the default 0.156";
    EXPECT_EQ(button(QStringLiteral("Explication : Forme X"))->toolTip(), QStringLiteral("Explication : Forme X"));

    // The first move stores a value for a parameter that had none, counting from the default: two
    // steps take it from 2 to 4. As a whole number it is shown without decimals.
    keys(power, Qt::Key_Right, 2);
    EXPECT_EQ(params().values.at("power"), 4.0);
    EXPECT_EQ(valueOf(power), QStringLiteral("4"));
    EXPECT_TRUE(button(QStringLiteral("Réinitialiser Complexité"))->isEnabled());

    click(button(QStringLiteral("Réinitialiser Forme X")));
    // The entry is gone from the map instead of being overwritten with -0.8, so the parameter
    // counts as untouched again.
    EXPECT_FALSE(params().values.count("cReal")) << "the stored value is removed";
    ASSERT_TRUE(changes.back().values);
    // A map of values cannot say "remove this one" by leaving a key out, since that means no
    // change. Not-a-number serves as the mark, and has to be tested with isnan because it equals
    // nothing, not even itself.
    EXPECT_TRUE(std::isnan(changes.back().values->at("cReal"))) << "sent as not-a-number";
    EXPECT_EQ(valueOf(shapeX), QStringLiteral("défaut"));
    // (-0.8 + 2) × 1000 = 1200.
    EXPECT_EQ(shapeX->value(), 1200) << "back at the default -0.8";
    EXPECT_FALSE(button(QStringLiteral("Réinitialiser Forme X"))->isEnabled());
}

TEST_F(FractalPanelTest, ValuesBeyondThePanelRangeShowAsStoredWithTheSliderAtItsEnd) {
    struct Case {
        const char* generator;
        ParamValues values;
        const char* row;
        QString shown;
        bool atMaximum;
    };
    const Case cases[] = {
        {"feast", {{"iterations", 2000}}, "Couches", QStringLiteral("2000"), true}, // the slider stops at 470
        {"vortex", {{"iterations", 1500}}, "Segments", QStringLiteral("1500"), true},
        {"julia", {{"cReal", -5}}, "Forme X", QStringLiteral("-5,00"), false},
        {"tunnel", {{"power", 2}}, "Côtés", QStringLiteral("2"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generator);
        start(c.generator, [&](FractalParams& p) { p.values = c.values; });
        QSlider* s = slider(QString::fromUtf8(c.row));
        ASSERT_TRUE(s);
        EXPECT_EQ(valueOf(s), c.shown);
        // For example -5 lies below the slider's lowest value of -2, so the handle rests at the
        // minimum while the text still reads -5,00.
        EXPECT_EQ(s->value(), c.atMaximum ? s->maximum() : s->minimum());
        // Moving a handle to its end by code must not be taken for a user's move, or just showing
        // the surface would overwrite 2000 with 470. The list of changes is shared by all cases,
        // so one stray change fails the later ones too.
        EXPECT_TRUE(changes.empty()) << "the stored value stays as it is";
        delete panel;
    }
}

TEST_F(FractalPanelTest, ResetAllReturnsEveryShownSettingToDefaultAndKeepsTheGenerators) {
    start("mandelbrot", [](FractalParams& p) {
        p.layerB = "tunnel";
        p.values = {{"power", 5}, {"iterations", 900}}; // "Détail" is not in the panel
        p.layerBValues = {{"bailout", 20}, {"power", 4}, {"cReal", 2.5}};
        p.zoom = 5000;
        p.rotation = 1.2;
        p.centerX = -0.7;
        p.paletteId = 4;
        p.paletteSeed = 77;
        p.paletteOffset = 0.5;
        p.speed = 2;
        p.renderWidth = 1920;
        p.renderHeight = 1080;
        p.audioAmount = 0.3;
        p.layerAOpacity = 0.4;
        p.layerBOpacity = 0.6;
        p.triggerEvery = 16;
        p.triggerAction = "layerB";
    }, withMic);
    // With the microphone and a second pattern in place, the sound, trigger and opacity rows are
    // all on show, so the reset covers them as well.
    click(button(QStringLiteral("Réinitialiser tout")));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes.back().coalesce);
    EXPECT_EQ(steps(), 1u);

    // Starts from default parameters and names only what may differ, so a setting that was not
    // reset makes the comparison fail. Values without a row in the panel are kept: iterations 900
    // in layer A and cReal 2.5 in layer B, while power and bailout go.
    FractalParams expected;
    expected.centerX = -0.5;
    expected.layerB = "tunnel";
    expected.values = {{"iterations", 900}};
    expected.layerBValues = {{"cReal", 2.5}}; // the pulse is not in the panel either
    EXPECT_EQ(params(), expected);
    EXPECT_EQ(generator(), "mandelbrot");

    EXPECT_EQ(valueOf(slider(QStringLiteral("Complexité"))), QStringLiteral("défaut"));
    // The reset ran while layer A was being edited, so layer B's rows are opened to see that they
    // were reset too.
    click(button(QStringLiteral("Motif 2 · Tunnel")));
    for (const char* row : {"Défilement", "Côtés"}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(valueOf(slider(QString::fromUtf8(row))), QStringLiteral("défaut"));
        EXPECT_FALSE(button(QStringLiteral("Réinitialiser ") + QString::fromUtf8(row))->isEnabled());
    }
}

// --- Undo steps ------------------------------------------------------------------------------

TEST_F(FractalPanelTest, DraggingThePaletteOffsetFromZeroToOneIsOneUndoStep) {
    start("mandelbrot");
    QSlider* offset = slider(QStringLiteral("Décalage de palette"));
    ASSERT_TRUE(offset);
    // Becomes null if the slider is deleted, so a panel that rebuilt its rows during the drag
    // would be noticed without touching freed memory.
    const QPointer<QSlider> held(offset);
    // The press has to land on the handle. Elsewhere on the slider it would not start a drag, and
    // isSliderDown() below would be false.
    QPoint at = sliderHandleCentre(offset);
    QTest::mousePress(offset, Qt::LeftButton, {}, at);
    ASSERT_TRUE(offset->isSliderDown());
    EXPECT_TRUE(panel->isAdjusting());
    // The pointer goes on past the slider's right edge, so the value is sure to reach 1.0 wherever
    // the last 25 pixel move ends.
    while (at.x() < offset->width() + 20) {
        at += QPoint(25, 0);
        QTest::mouseMove(offset, at);
        EXPECT_EQ(slider(QStringLiteral("Décalage de palette")), held.data()) << "the held slider is never rebuilt";
        EXPECT_TRUE(held->isSliderDown());
    }
    QTest::mouseRelease(offset, Qt::LeftButton, {}, at);
    EXPECT_FALSE(panel->isAdjusting());
    EXPECT_EQ(params().paletteOffset, 1.0);
    EXPECT_EQ(valueOf(offset), QStringLiteral("1,00"));
    ASSERT_GE(changes.size(), 3u) << "each move is sent";
    // The first change opens the undo step, and those after it ask to be folded into it. If the
    // first one coalesced too, it could join whatever came before the drag.
    EXPECT_FALSE(changes.front().coalesce);
    for (std::size_t i = 1; i < changes.size(); ++i) EXPECT_TRUE(changes[i].coalesce) << i;
    EXPECT_EQ(steps(), 1u);

    // One undo has to go back to the value before the press, not to the last position on the way.
    // The store was changed directly, so the panel is shown the result by hand.
    store->dispatch(action::Undo{});
    show();
    EXPECT_EQ(params().paletteOffset, 0.0);
    EXPECT_EQ(offset->value(), 0);
}

TEST_F(FractalPanelTest, KeysOnOneSliderAreOneStepAndEachNewSeriesAnother) {
    start("julia");
    // Five presses of one hundredth each make 0.05 and a single step, since the slider keeps the
    // focus throughout.
    keys(slider(QStringLiteral("Décalage de palette")), Qt::Key_Right, 5);
    EXPECT_EQ(params().paletteOffset, 0.05);
    EXPECT_EQ(steps(), 1u);

    keys(slider(QStringLiteral("Forme X")), Qt::Key_Right, 4); // the focus moves: a second series
    // Four thousandths up from the default -0.8.
    EXPECT_EQ(params().values.at("cReal"), -0.796);
    EXPECT_EQ(steps(), 2u);

    // A press on the slider starts a new series, even without a move.
    QSlider* shapeX = slider(QStringLiteral("Forme X"));
    // Clicking the centre of the handle leaves the value at -0.796. The three keys that follow
    // take it to -0.793 as a third step, though they use the slider of the series before.
    QTest::mouseClick(shapeX, Qt::LeftButton, {}, sliderHandleCentre(shapeX));
    keys(shapeX, Qt::Key_Right, 3);
    EXPECT_EQ(steps(), 3u);

    // Swatches, lists and resets are steps of their own and end the series.
    shapeX->setFocus();
    click(button(QStringLiteral("Couleurs : Feu")));
    EXPECT_EQ(steps(), 4u);
    // The key takes "Forme X" to -0.792. It must not join the series from before the swatch, which
    // would give 4 steps here instead of 5.
    QTest::keyClick(shapeX, Qt::Key_Right);
    EXPECT_EQ(steps(), 5u);
    click(button(QStringLiteral("Réinitialiser Forme X")));
    click(button(QStringLiteral("Réinitialiser le décalage de palette")));
    EXPECT_EQ(steps(), 7u);

    // Taken back in turn are the palette offset's reset, the reset of "Forme X" and the single key
    // after the swatch. That leaves -0.793. The store is read directly, so the panel need not be
    // shown again.
    store->dispatch(action::Undo{});
    store->dispatch(action::Undo{});
    store->dispatch(action::Undo{});
    EXPECT_EQ(params().values.at("cReal"), -0.793) << "the three keys after the click";
}

} // namespace
