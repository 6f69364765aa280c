// The fenced hand-over of generator frames between the engine's context and
// the compositor's (FractalPicture), on real OpenGL 3.3 contexts sharing
// textures. Needs an X display (Xvfb in CI).

#include "gl_test_context.hpp"
#include "fractal/engine/fractal_picture.hpp"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QOpenGLContext>
#include <QThread>

#include <atomic>
#include <set>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr QSize kSize(128, 64);
constexpr int kStrips = 16;

// Drawing and reading in the context current on the calling thread.
class Drawer {
public:
    explicit Drawer(QOpenGLContext& context) : gl_(*context.extraFunctions()) {}
    ~Drawer() {
        if (framebuffer_) gl_.glDeleteFramebuffers(1, &framebuffer_);
    }
    Drawer(const Drawer&) = delete;
    Drawer& operator=(const Drawer&) = delete;
    QOpenGLExtraFunctions& gl() { return gl_; }

    std::array<GLuint, FractalPicture::kSlots> makeTextures() {
        std::array<GLuint, FractalPicture::kSlots> textures{};
        gl_.glGenTextures(FractalPicture::kSlots, textures.data());
        for (GLuint t : textures) {
            gl_.glBindTexture(GL_TEXTURE_2D, t);
            gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize.width(), kSize.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             nullptr);
        }
        gl_.glBindTexture(GL_TEXTURE_2D, 0);
        return textures;
    }

    // Fills `texture` with the shade of frame `k`, strip after strip, each
    // strip sent to the driver on its own: a reader sampling the texture
    // meanwhile would see two shades.
    void drawFrame(GLuint texture, int k) {
        attach(texture);
        gl_.glEnable(GL_SCISSOR_TEST);
        const int h = kSize.height() / kStrips;
        for (int strip = 0; strip < kStrips; ++strip) {
            gl_.glScissor(0, strip * h, kSize.width(), h);
            gl_.glClearColor(static_cast<float>(k % 251) / 255.0f, 0.5f, 0.25f, 1.0f);
            gl_.glClear(GL_COLOR_BUFFER_BIT);
            gl_.glFlush();
        }
        gl_.glDisable(GL_SCISSOR_TEST);
    }
    // Waits for this context's commands to be done, as the engine does before
    // it publishes.
    void complete() {
        GLsync fence = gl_.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        gl_.glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 10'000'000'000ULL);
        gl_.glDeleteSync(fence);
    }
    // The red channel of every pixel of `texture`.
    std::set<int> shades(GLuint texture) {
        attach(texture);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSize.width() * kSize.height() * 4));
        gl_.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl_.glReadPixels(0, 0, kSize.width(), kSize.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::set<int> result;
        for (std::size_t i = 0; i < pixels.size(); i += 4) result.insert(pixels[i]);
        return result;
    }

private:
    void attach(GLuint texture) {
        if (!framebuffer_) gl_.glGenFramebuffers(1, &framebuffer_); // framebuffers are per context
        gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        gl_.glViewport(0, 0, kSize.width(), kSize.height());
    }
    QOpenGLExtraFunctions& gl_;
    GLuint framebuffer_ = 0;
};

// A context on the test's thread, optionally sharing with another.
class HandOffContext {
public:
    explicit HandOffContext(QOpenGLContext* share = nullptr) {
        surface.setFormat(QSurfaceFormat::defaultFormat());
        surface.create();
        context = std::make_unique<QOpenGLContext>();
        context->setFormat(QSurfaceFormat::defaultFormat());
        if (share) context->setShareContext(share);
        if (!context->create()) throw std::runtime_error("no OpenGL context (is there an X display?)");
        makeCurrent();
        drawer = std::make_unique<Drawer>(*context);
    }
    ~HandOffContext() {
        if (context) makeCurrent();
        drawer.reset();
    }
    void makeCurrent() { context->makeCurrent(&surface); }
    QOpenGLExtraFunctions& gl() { return drawer->gl(); }
    std::array<GLuint, FractalPicture::kSlots> makeTextures() { return drawer->makeTextures(); }
    std::set<int> shades(GLuint texture) { return drawer->shades(texture); }

    int app = (guiApp(), 0); // before the surface
    QOffscreenSurface surface;
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<Drawer> drawer;
};

int slotOf(const std::array<GLuint, FractalPicture::kSlots>& textures, GLuint texture) {
    for (int i = 0; i < FractalPicture::kSlots; ++i) {
        if (textures[i] == texture) return i;
    }
    return -1;
}

// Draws frame `k` into whatever slot the picture gives, and publishes it.
std::optional<int> drawAndPublish(Drawer& drawer, FractalPicture& picture, int k) {
    const auto slot = picture.takeSlot();
    if (!slot) return std::nullopt;
    drawer.drawFrame(slot->texture, k);
    drawer.complete();
    picture.publish(slot->index, kSize);
    return slot->index;
}

} // namespace

// In one thread the rules can be followed step by step: what the compositor
// shows changes only when a render starts, the texture it shows is never
// handed out for drawing, and it comes back only after the render that
// stopped showing it.
TEST(FrameHandOver, TheShownTextureIsNeverDrawnIntoUntilHandedBack) {
    HandOffContext ctx;
    FractalPicture picture(HandOff::Fenced);
    const auto textures = ctx.makeTextures();
    picture.setTextures(textures);

    ASSERT_TRUE(drawAndPublish(*ctx.drawer, picture, 1));
    EXPECT_EQ(picture.directTexture(), 0u) << "published, not taken by a render yet";
    picture.beginSampling();
    const GLuint first = picture.directTexture();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(picture.size(), kSize);
    picture.endSampling(ctx.gl(), true);

    // The engine runs ahead: frames 2, 3, 4 come before the next render. It
    // never gets the shown texture, and only the newest frame is kept.
    for (int k = 2; k <= 4; ++k) {
        const auto drawn = drawAndPublish(*ctx.drawer, picture, k);
        ASSERT_TRUE(drawn);
        EXPECT_NE(textures[*drawn], first) << "frame " << k << " drawn into the shown texture";
        EXPECT_EQ(picture.directTexture(), first) << "the render in progress keeps its frame";
    }
    picture.beginSampling();
    const GLuint latest = picture.directTexture();
    EXPECT_NE(latest, first);
    EXPECT_EQ(ctx.shades(latest), (std::set<int>{4})) << "the newest frame, whole";
    picture.endSampling(ctx.gl(), true);

    // The first texture came back with the render's fence, and is drawn into again.
    std::set<int> used;
    for (int k = 5; k <= 8; ++k) {
        const auto drawn = drawAndPublish(*ctx.drawer, picture, k);
        ASSERT_TRUE(drawn);
        EXPECT_NE(textures[*drawn], latest);
        used.insert(*drawn);
    }
    EXPECT_TRUE(used.count(slotOf(textures, first))) << "handed back";
}

TEST(FrameHandOver, ADroppedPictureGivesItsTextureBackAndAFailedFrameIsNeverShown) {
    HandOffContext ctx;
    FractalPicture picture(HandOff::Fenced);
    const auto textures = ctx.makeTextures();
    picture.setTextures(textures);
    ASSERT_TRUE(drawAndPublish(*ctx.drawer, picture, 1));
    picture.beginSampling();
    picture.endSampling(ctx.gl(), true);
    const GLuint shown = picture.directTexture();

    // A frame whose drawing failed.
    const auto slot = picture.takeSlot();
    ASSERT_TRUE(slot);
    picture.abandon(slot->index);
    picture.beginSampling();
    EXPECT_EQ(picture.directTexture(), shown);
    picture.endSampling(ctx.gl(), true);

    // The compositor stops showing the picture: its texture is free again.
    picture.endSampling(ctx.gl(), false);
    EXPECT_FALSE(picture.hasCurrentFrame());
    std::set<GLuint> taken;
    while (const auto s = picture.takeSlot()) taken.insert(s->texture);
    EXPECT_EQ(taken, std::set<GLuint>(textures.begin(), textures.end())) << "every texture to draw into";
}

// The compositor's context is replaced: nothing made before may be shown in
// the new one, until the engine has followed with new textures.
TEST(FrameHandOver, AfterTheCompositorsContextChangesOnlyNewTexturesAreShown) {
    HandOffContext ctx;
    FractalPicture picture(HandOff::Fenced);
    picture.setTextures(ctx.makeTextures());
    ASSERT_TRUE(drawAndPublish(*ctx.drawer, picture, 1));
    picture.beginSampling();
    picture.endSampling(ctx.gl(), true);
    ASSERT_TRUE(picture.hasCurrentFrame());

    picture.samplingContextLost();
    EXPECT_EQ(picture.directTexture(), 0u);
    // The engine, not told yet, finishes a frame in the old textures.
    ASSERT_TRUE(drawAndPublish(*ctx.drawer, picture, 2));
    picture.beginSampling();
    EXPECT_EQ(picture.directTexture(), 0u) << "a frame of the old context";
    picture.endSampling(ctx.gl(), true);

    picture.clearTextures();
    const auto fresh = ctx.makeTextures();
    picture.setTextures(fresh);
    ASSERT_TRUE(drawAndPublish(*ctx.drawer, picture, 3));
    picture.beginSampling();
    EXPECT_NE(slotOf(fresh, picture.directTexture()), -1);
    EXPECT_EQ(ctx.shades(picture.directTexture()), (std::set<int>{3}));
    picture.endSampling(ctx.gl(), true);
}

// The real thing: an engine thread with its own context drawing frames strip
// by strip as fast as it can, and the compositor's thread sampling whatever
// is latest. Every sampled picture is one whole frame.
TEST(FrameHandOver, AFrameIsNeverSampledWhileBeingDrawn) {
    HandOffContext consumer;
    FractalPicture picture(HandOff::Fenced);

    // Made here (an offscreen surface must be), used on the engine's thread only.
    HandOffContext producerSide(consumer.context.get());
    ASSERT_TRUE(QOpenGLContext::areSharing(producerSide.context.get(), consumer.context.get()));
    producerSide.drawer.reset();
    producerSide.context->doneCurrent();
    consumer.makeCurrent();

    std::atomic<bool> stop{false};
    std::atomic<int> published{0};
    std::unique_ptr<QThread> producer(QThread::create([&] {
        producerSide.makeCurrent();
        {
            Drawer drawer(*producerSide.context);
            picture.setTextures(drawer.makeTextures());
            for (int k = 1; !stop.load(); ++k) {
                if (drawAndPublish(drawer, picture, k)) published.store(k);
            }
            picture.clearTextures();
        }
        producerSide.context->doneCurrent();
        producerSide.context.reset(); // on its own thread
    }));
    producerSide.context->moveToThread(producer.get());
    producer->start();

    std::set<int> seen;
    int sampled = 0;
    QDeadlineTimer deadline(20'000);
    for (int samples = 0; (published.load() < 400 || sampled < 400) && !deadline.hasExpired(); ++samples) {
        picture.beginSampling();
        if (const GLuint texture = picture.directTexture()) {
            const auto shades = consumer.shades(texture);
            ASSERT_EQ(shades.size(), 1u) << "a frame sampled while being drawn, at sample " << samples;
            seen.insert(*shades.begin());
            ++sampled;
        }
        picture.endSampling(consumer.gl(), true);
    }
    stop.store(true);
    producer->wait();
    EXPECT_GE(seen.size(), 3u) << "the frames moved on while being sampled";
    EXPECT_GT(published.load(), 3);
}
