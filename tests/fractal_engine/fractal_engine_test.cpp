// The engine on a real OpenGL 3.3 core context: programs, buffers, layers,
// sizes, orientation and context loss. Needs an X display (Xvfb in CI).

#include "engine_test_support.hpp"
#include "fractal/engine/generator_shaders.hpp"
#include "render/gl_resources.hpp"

#include <QOpenGLContext>

#include <set>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Drives a bare FractalEngine, without frame loop or pool, and compares its target and its GL
// objects with expected values. Tests build an EngineFrame, attach a second layer by hand where
// one is needed, render, and read the target back. Buffer sizes, labels and block offsets are
// asked of GL itself, so they hold for the real objects and not just for the engine's own records.
// The engine keeps its target size from one render to the next, so tests that compare pictures set
// it first, often through renderPicture.
std::string objectLabel(QOpenGLExtraFunctions& gl, GLenum kind, GLuint id) {
    char text[128] = {};
    GLsizei length = 0;
    gl.glGetObjectLabel(kind, id, sizeof text, &length, text);
    return std::string(text, static_cast<std::size_t>(length));
}

// Asks for the size through a binding point and leaves GL_TEXTURE_BUFFER unbound afterwards; a
// binding the caller had there is not put back.
GLint bufferBytes(QOpenGLExtraFunctions& gl, GLuint buffer) {
    GLint size = 0;
    gl.glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    gl.glGetBufferParameteriv(GL_TEXTURE_BUFFER, GL_BUFFER_SIZE, &size);
    gl.glBindBuffer(GL_TEXTURE_BUFFER, 0);
    return size;
}

} // namespace

TEST_F(EngineTest, EveryShaderBuildsOnTheCoreProfileAndWritesOpaquePixels) {
    // A compatibility context accepts shaders and calls that the core profile refuses, so passing
    // there would prove nothing; the test stops here in that case.
    ASSERT_EQ(QOpenGLContext::currentContext()->format().profile(), QSurfaceFormat::CoreProfile);
    for (const auto& id : generatorShaderIds()) {
        FractalParams params = paramsOfSize(16, 10);
        params.values = {{"iterations", 50.0}};
        const QImage picture = renderPicture(gl(), engine, id, params, 1.5);
        for (int y = 0; y < picture.height(); ++y) {
            // ASSERT ends the test at the first transparent pixel instead of reporting up to 160
            // of them for each id.
            for (int x = 0; x < picture.width(); ++x) ASSERT_EQ(pixel(picture, x, y).a, 255) << id;
        }
    }
    // The composite too.
    FractalParams params = paramsOfSize(16, 10);
    EngineFrame frame = frameOf("mandelbrot", params);
    // With a second layer the engine has to build and run the composite program as well. Only
    // success is checked here; LayerTest looks at the pixels.
    frame.layerB = EngineLayer{"stars", buildUniforms("stars", params, 0.0, nullptr), {}};
    EXPECT_NO_THROW(engine.render(frame));
}

// The block must read the packed 80 bytes at the offsets the CPU writes.
TEST_F(EngineTest, UniformBlockHasTheStd140OffsetsOfThePackedBlock) {
    // The capsule stage repeats the block in its vertex shader: both must agree.
    for (const std::string id : {"mandelbrot", "stars", "rain", "ivy"}) {
        const GLuint program = buildProgram(gl(), generatorVertexShader(id), assembleGeneratorFragment(id)->c_str());
        const GLuint block = gl().glGetUniformBlockIndex(program, "Uniforms");
        ASSERT_NE(block, GL_INVALID_INDEX);
        GLint size = 0;
        gl().glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        EXPECT_EQ(size, 80) << id;
        // Members of a block that has an instance name are queried as block name, dot, member, not
        // by the instance name used inside the shader.
        const char* names[] = {"Uniforms.resolution", "Uniforms.center",       "Uniforms.zoomRotation",
                               "Uniforms.iterBailout", "Uniforms.c",          "Uniforms.power",
                               "Uniforms.paletteId",   "Uniforms.paletteOffset", "Uniforms.paletteScale",
                               "Uniforms.brightness",  "Uniforms.contrast",    "Uniforms.gamma",
                               "Uniforms.paletteSeed", "Uniforms.time",        "Uniforms._pad"};
        // Five 8-byte pairs come first, at 0 to 32, then ten 4-byte scalars at 40 to 76: 5 * 8 +
        // 10 * 4 = 80 bytes. That is a multiple of 16, so std140 adds no padding at the end.
        // Moving a member means changing the shaders, the CPU packing and this table together.
        const GLint expected[] = {0, 8, 16, 24, 32, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76};
        for (int i = 0; i < 15; ++i) {
            GLuint index = GL_INVALID_INDEX;
            gl().glGetUniformIndices(program, 1, &names[i], &index);
            // Every member of a std140 block stays active, used or not.
            ASSERT_NE(index, GL_INVALID_INDEX) << id << " " << names[i];
            // GL reports -1 for a uniform outside any block, so this start value can't be mistaken
            // for a valid offset if the query writes nothing.
            GLint offset = -1;
            gl().glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            EXPECT_EQ(offset, expected[i]) << id << " " << names[i];
        }
        gl().glDeleteProgram(program);
    }
}

TEST_F(EngineTest, StorageBuffersHaveTheirSizesAndLabels) {
    struct Case {
        const char* label;
        GLint bytes;
    };
    // Sizes are in bytes; the products give a number of 4-byte values, so "rain-state" must be
    // 8996 * 4 = 35984 bytes. A state array that grows in its shader needs its entry changed here
    // too.
    const Case cases[] = {
        {"feast-waveform", 256},    {"bars-spectrum", 128},    {"local-fractal-spectrum-history", 6172},
        {"rain-state", 8996 * 4},   {"ivy-state", 23044 * 4},  {"ripple-state", 9220 * 4},
        {"storm-state", 14596 * 4}, {"fire-state", 8404 * 4},
    };
    for (const Case& c : cases) {
        const GLuint buffer = engine.storageBuffer(c.label);
        // The fixture has only initialized the engine, so a buffer must be obtainable by its label
        // before any frame was rendered.
        ASSERT_NE(buffer, 0u) << c.label;
        EXPECT_EQ(bufferBytes(gl(), buffer), c.bytes) << c.label;
        if (engine.labelsObjects()) {
            EXPECT_EQ(objectLabel(gl(), GL_BUFFER, buffer), c.label);
        }
    }
    // Unknown labels give 0 and don't fall back to a similar one. "tunnel" is a generator with no
    // state buffer, and the second label merely begins like that of the core uniform buffer.
    EXPECT_EQ(engine.storageBuffer("tunnel-state"), 0u);
    EXPECT_EQ(engine.storageBuffer("fractal-uniforms-x"), 0u);
}

// Each simulated family writes its own 80-byte block; the other generators
// share the core or the local one.
TEST_F(EngineTest, SimulatedFamiliesHaveTheirOwnUniformBuffers) {
    const GLuint core = engine.uniformBufferFor("mandelbrot");
    const GLuint local = engine.uniformBufferFor("tunnel");
    EXPECT_NE(core, local);
    // Starts with the two shared buffers, so the insert below fails when a family reuses either of
    // them as well as when two families share one.
    std::set<GLuint> seen{core, local};
    for (const std::string id : {"rain", "ivy", "ripple", "storm", "fire"}) {
        const GLuint buffer = engine.uniformBufferFor(id);
        ASSERT_NE(buffer, 0u) << id;
        EXPECT_TRUE(seen.insert(buffer).second) << id << " shares a buffer";
        EXPECT_EQ(engine.uniformBufferFor(id), buffer) << id; // made once
        gl().glBindBuffer(GL_UNIFORM_BUFFER, buffer);
        GLint size = 0;
        gl().glGetBufferParameteriv(GL_UNIFORM_BUFFER, GL_BUFFER_SIZE, &size);
        gl().glBindBuffer(GL_UNIFORM_BUFFER, 0);
        EXPECT_EQ(size, 80) << id;
        if (engine.labelsObjects()) {
            // The label derives from the generator id: "rain" must give "rain-uniforms".
            EXPECT_EQ(objectLabel(gl(), GL_BUFFER, buffer), id + "-uniforms");
        }
    }
    if (engine.labelsObjects()) {
        EXPECT_EQ(objectLabel(gl(), GL_BUFFER, core), "fractal-uniforms");
        EXPECT_EQ(objectLabel(gl(), GL_BUFFER, local), "local-fractal-uniforms");
    }
}

TEST_F(EngineTest, ProgramsAndTargetsAreLabelled) {
    // Labels can't be read without the extension; skipping leaves the test before objectLabel is
    // called.
    if (!engine.labelsObjects()) GTEST_SKIP() << "no KHR_debug";
    FractalParams params = paramsOfSize(8, 6);
    EngineFrame frame = frameOf("mandelbrot", params);
    // The layer targets and the composite program are needed only for a frame with two layers, so
    // a single generator would leave those labels missing.
    frame.layerB = EngineLayer{"julia", buildUniforms("julia", params, 0.0, nullptr), {}};
    engine.setTargetSize(8, 6);
    engine.render(frame);
    // Object names are small integers here: look at every live one.
    std::set<std::string> programs, textures;
    // Programs and textures are numbered separately, so one number can name both and each gets its
    // own check. The upper bound relies on the driver handing out low names; a driver that doesn't
    // would make the lookups below fail.
    for (GLuint id = 1; id < 256; ++id) {
        if (gl().glIsProgram(id)) programs.insert(objectLabel(gl(), GL_PROGRAM, id));
        if (gl().glIsTexture(id)) textures.insert(objectLabel(gl(), GL_TEXTURE, id));
    }
    for (const char* name : {"mandelbrot-pipeline", "julia-pipeline", "layer-composite-pipeline"})
        EXPECT_TRUE(programs.count(name)) << name;
    // "feast-waveform" is also a buffer label: a buffer texture consists of a buffer object for
    // the data and a texture object through which shaders read it.
    for (const char* name : {"fractal-canvas", "layer-a", "layer-b", "feast-waveform"})
        EXPECT_TRUE(textures.count(name)) << name;
    EXPECT_EQ(objectLabel(gl(), GL_TEXTURE, engine.targetTexture()), "fractal-canvas");
}

TEST_F(EngineTest, IdWithoutShaderFailsAndKeepsThePreviousFrame) {
    const FractalParams params = paramsOfSize(16, 10);
    const QImage before = renderPicture(gl(), engine, "mandelbrot", params);
    try {
        engine.render(frameOf("plasma-globe", params));
        // Reached only if render did not throw. FAIL records the failure and returns, so the
        // checks after the try block are not run.
        FAIL() << "expected an error";
    } catch (const GeneratorError& e) {
        EXPECT_STREQ(e.what(), "No shader registered for fractal \"plasma-globe\"");
    }
    EXPECT_TRUE(engine.hasFrame());
    // Exact equality, with no tolerance: the failed render must not have touched a single pixel of
    // the target.
    EXPECT_EQ(readTarget(gl(), engine), before);
    // A second layer without shader fails the same way, before anything is drawn.
    EngineFrame frame = frameOf("julia", params);
    // Here the first layer is valid and differs from the kept picture, so drawing it to the target
    // before the second id is checked would show up below.
    frame.layerB = EngineLayer{"lava-lamp", buildUniforms("lava-lamp", params, 0.0, nullptr), {}};
    EXPECT_THROW(engine.render(frame), GeneratorError);
    EXPECT_EQ(readTarget(gl(), engine), before);
}

// Gives the same two generators alone and combined. Both ways take their settings from params, so
// the composite can be predicted pixel by pixel from the single pictures. composite does not set
// the target size; tests that compare pictures call layer first, which sets it to 24 x 16.
class LayerTest : public EngineTest {
protected:
    // Two bright still pictures: escape colours of the Grayscale palette.
    QImage layer(const std::string& id) { return renderPicture(gl(), engine, id, params(id)); }
    FractalParams params(const std::string& id) {
        FractalParams p = paramsOfSize(24, 16);
        // The palette depends on the id alone, which keeps a generator's colours the same whether
        // it is drawn by itself or as a layer.
        p.paletteId = id == "julia" ? 1 : 5;
        p.paletteOffset = 0.0;
        return p;
    }
    QImage composite(double a, double b) {
        EngineFrame frame = frameOf("mandelbrot", params("mandelbrot"));
        frame.layerB = EngineLayer{"julia", buildUniforms("julia", params("julia"), 0.0, nullptr), {}};
        frame.layerAOpacity = a;
        frame.layerBOpacity = b;
        engine.render(frame);
        return readTarget(gl(), engine);
    }
};

TEST_F(LayerTest, OpacitiesZeroGiveBlack) {
    const QImage picture = composite(0.0, 0.0);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const Rgba p = pixel(picture, x, y);
            ASSERT_EQ(p.r + p.g + p.b, 0) << x << "," << y;
            // Opacity scales the colours only: even with both layers at zero the output stays
            // opaque.
            ASSERT_EQ(p.a, 255);
        }
    }
}

TEST_F(LayerTest, FullOpacitiesAddAndSaturateAtWhite) {
    // Each render overwrites the one target, so both single pictures are read back into images
    // before the composite is drawn.
    const QImage a = layer("mandelbrot");
    const QImage b = layer("julia");
    const QImage sum = composite(1.0, 1.0);
    int saturated = 0;
    for (int y = 0; y < sum.height(); ++y) {
        for (int x = 0; x < sum.width(); ++x) {
            const Rgba pa = pixel(a, x, y), pb = pixel(b, x, y), ps = pixel(sum, x, y);
            // Channels add and stop at 255: 200 + 100 gives 255, not 300. The tolerance of 2 below
            // covers rounding, since both summands were already rounded to 8 bits when read back.
            const Rgba expected{std::min(255, pa.r + pb.r), std::min(255, pa.g + pb.g), std::min(255, pa.b + pb.b), 255};
            ASSERT_LE(maxChannelDifference(ps, expected), 2) << x << "," << y;
            if (expected.r == 255 && expected.g == 255 && expected.b == 255) ++saturated;
        }
    }
    // Makes sure the clamp was exercised; with two dark pictures the loop would pass without a sum
    // ever reaching its limit.
    EXPECT_GT(saturated, 0) << "bright parts must reach white";
}

TEST_F(LayerTest, HalfOpacitiesScaleEachLayer) {
    const QImage a = layer("mandelbrot");
    const QImage b = layer("julia");
    const QImage mix = composite(0.5, 0.25);
    for (int y = 0; y < mix.height(); ++y) {
        for (int x = 0; x < mix.width(); ++x) {
            const Rgba pa = pixel(a, x, y), pb = pixel(b, x, y), pm = pixel(mix, x, y);
            // For 200 and 100 this gives 200 * 0.5 + 100 * 0.25 = 125, while swapped opacities
            // would give 100; that is why the two differ. The sum peaks at 191 here, so the clamp
            // never acts.
            const auto channel = [](int u, int v) { return std::min(255, static_cast<int>(std::lround(u * 0.5 + v * 0.25))); };
            ASSERT_LE(maxChannelDifference(pm, {channel(pa.r, pb.r), channel(pa.g, pb.g), channel(pa.b, pb.b), 255}), 2);
        }
    }
}

TEST_F(EngineTest, NewSizeResizesTheTargetAndTheLayersFollow) {
    FractalParams params = paramsOfSize(20, 12);
    EngineFrame frame = frameOf("mandelbrot", params);
    frame.layerB = EngineLayer{"julia", buildUniforms("julia", params, 0.0, nullptr), {}};
    engine.setTargetSize(20, 12);
    engine.render(frame);
    EXPECT_EQ(engine.targetSize(), QSize(20, 12));
    EXPECT_EQ(engine.layerSize(), QSize(20, 12));
    EXPECT_EQ(engine.picture()->size(), QSize(20, 12));

    // A new size invalidates the picture at once. Until the next render hasFrame is false and
    // directTexture is 0, so a consumer can't sample a target with no content of that size.
    engine.setTargetSize(33, 17);
    EXPECT_FALSE(engine.hasFrame()) << "no picture of the new size yet";
    EXPECT_EQ(engine.picture()->directTexture(), 0u);
    // The render size is part of the parameters the uniforms are built from, so the frame is
    // rebuilt to agree with the new target.
    params = paramsOfSize(33, 17);
    frame = frameOf("mandelbrot", params);
    frame.layerB = EngineLayer{"julia", buildUniforms("julia", params, 0.0, nullptr), {}};
    engine.render(frame);
    EXPECT_EQ(engine.layerSize(), QSize(33, 17));
    EXPECT_EQ(engine.picture()->directTexture(), engine.targetTexture());
    // Asks GL for the storage size, because targetSize could report the new numbers while the
    // texture still had the old ones.
    GLint w = 0, h = 0;
    gl().glBindTexture(GL_TEXTURE_2D, engine.targetTexture());
    gl().glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    gl().glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(QSize(w, h), QSize(33, 17));
}

TEST_F(EngineTest, ContextLossDropsTheTargetAndARebuiltEngineDrawsTheSamePicture) {
    const FractalParams params = paramsOfSize(24, 16);
    const QImage before = renderPicture(gl(), engine, "newton", params);
    // The order matters: the engine hears of the loss first, then the context is replaced, and
    // only then is it told to rebuild.
    engine.contextLost(true);
    EXPECT_FALSE(engine.hasFrame());
    EXPECT_EQ(engine.picture()->directTexture(), 0u);
    ctx.recreate();
    engine.contextRestored();
    EXPECT_FALSE(engine.hasFrame());
    // No setTargetSize call here: the engine must remember 24 x 16 across the loss, since images
    // of different sizes don't compare equal below.
    engine.render(frameOf("newton", params));
    EXPECT_EQ(readTarget(gl(), engine), before);
}

TEST_F(EngineTest, EngineLeavesTheCallersFramebufferAndViewport) {
    // Values the engine would not leave by chance: a framebuffer other than the default one, and a
    // viewport unlike the 16 x 10 target in every number.
    gl().glBindFramebuffer(GL_FRAMEBUFFER, ctx.framebuffer());
    gl().glViewport(3, 4, 50, 30);
    // The read-back inside also binds a framebuffer, but it restores the one it found, so a
    // binding left behind by the engine would still be visible below.
    renderPicture(gl(), engine, "julia", paramsOfSize(16, 10));
    GLint fbo = 0, viewport[4] = {};
    gl().glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    gl().glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(static_cast<GLuint>(fbo), ctx.framebuffer());
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 30);
}
