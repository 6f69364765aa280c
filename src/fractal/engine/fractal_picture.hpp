#pragma once

// A generator engine's picture as the compositor sees it: the engine's target
// textures and which of them holds the frame to show.
//
// The engine draws each frame into one of kSlots textures that nobody
// samples, then publishes it. How the compositor comes to show it depends on
// the hand-over:
//   - SameThread (velmora-cli, the engine tests, drawing on the interface
//     thread): engine and compositor use one context on one thread. A
//     published frame is shown at once; the context's command order keeps
//     the drawing before the sampling.
//   - Fenced (the render thread): the engine draws in a context of its own
//     that shares textures with the compositor's. A frame is published only
//     once complete (the engine waited for its fence). The compositor takes
//     the latest published frame when a render starts (beginSampling); when
//     the render ends it hands the frame it stopped showing back with a fence
//     of its own context (endSampling), which the engine waits for before it
//     draws into that texture again. So no texture is sampled while being
//     drawn, nor drawn while a queued render may still sample it; a frame
//     published while the compositor holds another simply waits, and a newer
//     one replaces it (a generator that cannot keep up drops frames, the
//     compositor never waits).
// Only textures cross contexts; framebuffers stay with the engine's context.
//
// Threading: the producer side (takeSlot, publish, abandon, setTextures,
// clearTextures, dropShownFrame, setSurfaceId) is called from the engine's
// thread with its context current; the PictureElement side from the
// compositor's thread with the compositor's context current. One mutex guards
// the slots; the only GL calls made here are on fences (the consumer's
// glFenceSync and glFlush, the producer's wait, and glDeleteSync of the
// fences done with, through the context current on the calling thread), all
// outside the lock.

#include "render/picture_element.hpp"

#include <QSize>

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

enum class HandOff { SameThread, Fenced };

class FractalPicture final : public PictureElement {
public:
    static constexpr int kSlots = 3;

    explicit FractalPicture(HandOff handOff = HandOff::SameThread) : handOff_(handOff) {}
    ~FractalPicture() override;

    // ---- producer: the engine's thread ----
    void setHandOff(HandOff handOff);
    HandOff handOff() const;
    // New target textures (a new context, or the first): every earlier frame
    // is forgotten.
    void setTextures(const std::array<GLuint, kSlots>& textures);
    // The textures are gone (the engine's context is being lost): nothing
    // to show until setTextures and a new publish.
    void clearTextures();

    struct Slot {
        int index = -1;
        GLuint texture = 0;
        QSize size; // the size it was last drawn at (empty: never)
    };
    // A texture to draw the next frame into, waiting first for the
    // compositor to have finished with it. Nothing when every slot is busy or
    // the wait timed out: the frame is dropped.
    std::optional<Slot> takeSlot();
    // The slot holds a complete frame of `size`.
    void publish(int index, QSize size);
    // The frame drawn into the slot is not to be shown (the drawing failed).
    void abandon(int index);
    // Drawing and sampling in one context: the frame shown so far is gone
    // (a new size, an idle engine shrinking). With the fenced hand-over the
    // compositor keeps its frame until a newer one comes.
    void dropShownFrame();
    // Whether a published frame exists (shown or waiting to be).
    bool hasPublished() const;
    // The texture of the latest published frame (0: none), for readers in the
    // engine's own context.
    GLuint latestTexture() const;

    // The surface this picture is currently shown on; empty in the pool.
    // Producer side only.
    const std::string& surfaceId() const { return surfaceId_; }
    void setSurfaceId(std::string id) { surfaceId_ = std::move(id); }

    // ---- consumer: the compositor's thread ----
    QSize size() const override;
    bool hasCurrentFrame() const override;
    void upload(QOpenGLExtraFunctions&) override {} // never: the texture is sampled directly
    GLuint directTexture() const override;
    void beginSampling() override;
    void endSampling(QOpenGLExtraFunctions& gl, bool stillShown) override;
    void samplingContextLost() override;

private:
    // Releasing: no longer shown, but renders already queued may still sample it.
    enum class State { Free, Drawing, Ready, Shown, Releasing };
    struct Entry {
        GLuint texture = 0;
        QSize size;
        State state = State::Free;
        GLsync releaseFence = nullptr; // the compositor's last use, to wait for before drawing
        bool stale = false;            // made before the compositor's context changed
        unsigned serial = 0;           // tells frames apart: newest published wins
    };

    int shownLocked() const;

    mutable std::mutex mutex_;
    HandOff handOff_;
    std::array<Entry, kSlots> slots_{};
    bool hasTextures_ = false;
    unsigned nextSerial_ = 1;
    std::string surfaceId_;
    // Consumer only: slots it stopped showing in this render.
    std::vector<int> pendingRelease_;
};

} // namespace velmora
