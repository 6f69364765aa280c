#include "fractal/engine/fractal_picture.hpp"

#include <QOpenGLContext>

namespace velmora {

namespace {

// How long the engine waits at most for the compositor to finish with a
// texture before it gives the frame up. The compositor's renders take a few
// tens of milliseconds even without a GPU; a longer wait means its context is
// gone or stuck, and the next frame tries again.
constexpr GLuint64 kReleaseWaitNanoseconds = 500'000'000;

QOpenGLExtraFunctions* currentFunctions() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->extraFunctions() : nullptr;
}

} // namespace

FractalPicture::~FractalPicture() {
    // Fences left are the compositor's; they die with the share group. A
    // current context of that group deletes them now.
    if (QOpenGLExtraFunctions* gl = currentFunctions()) {
        for (auto& e : slots_) {
            if (e.releaseFence) gl->glDeleteSync(e.releaseFence);
        }
    }
}

void FractalPicture::setHandOff(HandOff handOff) {
    std::lock_guard lock(mutex_);
    handOff_ = handOff;
}

HandOff FractalPicture::handOff() const {
    std::lock_guard lock(mutex_);
    return handOff_;
}

void FractalPicture::setTextures(const std::array<GLuint, kSlots>& textures) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < kSlots; ++i) {
        slots_[i] = Entry{};
        slots_[i].texture = textures[i];
    }
    hasTextures_ = true;
}

void FractalPicture::clearTextures() {
    std::array<GLsync, kSlots> fences{};
    {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < kSlots; ++i) {
            fences[i] = slots_[i].releaseFence;
            slots_[i] = Entry{};
        }
        hasTextures_ = false;
    }
    if (QOpenGLExtraFunctions* gl = currentFunctions()) {
        for (GLsync f : fences) {
            if (f) gl->glDeleteSync(f);
        }
    }
}

std::optional<FractalPicture::Slot> FractalPicture::takeSlot() {
    int chosen = -1;
    GLsync fence = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!hasTextures_) return std::nullopt;
        // A free slot, the one free longest first (the lowest serial): its
        // fence is the likeliest to have passed already.
        for (int i = 0; i < kSlots; ++i) {
            if (slots_[i].state != State::Free) continue;
            if (chosen < 0 || slots_[i].serial < slots_[chosen].serial) chosen = i;
        }
        if (chosen < 0) {
            // Nothing free: a frame waits unshown. It is older than the one
            // about to be drawn, so it is given up.
            for (int i = 0; i < kSlots; ++i) {
                if (slots_[i].state == State::Ready) chosen = i;
            }
            if (chosen < 0) return std::nullopt;
        }
        Entry& e = slots_[chosen];
        e.state = State::Drawing;
        fence = e.releaseFence;
        e.releaseFence = nullptr;
    }
    if (fence) {
        QOpenGLExtraFunctions* gl = currentFunctions();
        // Without a context nothing can be told of the fence: keep it.
        bool passed = false;
        if (gl) {
            const GLenum status = gl->glClientWaitSync(fence, 0, kReleaseWaitNanoseconds);
            passed = status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED;
            if (passed) gl->glDeleteSync(fence);
        }
        if (!passed) {
            std::lock_guard lock(mutex_);
            Entry& e = slots_[chosen];
            e.state = State::Free;
            e.releaseFence = fence; // waited for again next time
            return std::nullopt;
        }
    }
    std::lock_guard lock(mutex_);
    const Entry& e = slots_[chosen];
    return Slot{chosen, e.texture, e.size};
}

void FractalPicture::publish(int index, QSize size) {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= kSlots || slots_[index].state != State::Drawing) return;
    for (auto& e : slots_) {
        // An older frame never shown gives its place up.
        if (e.state == State::Ready) e.state = State::Free;
        // Drawing and sampling in one context: the new frame replaces the
        // shown one at once.
        if (handOff_ == HandOff::SameThread && e.state == State::Shown) e.state = State::Free;
    }
    Entry& e = slots_[index];
    e.size = size;
    e.serial = nextSerial_++;
    e.state = handOff_ == HandOff::SameThread ? State::Shown : State::Ready;
}

void FractalPicture::abandon(int index) {
    std::lock_guard lock(mutex_);
    if (index >= 0 && index < kSlots && slots_[index].state == State::Drawing) slots_[index].state = State::Free;
}

void FractalPicture::dropShownFrame() {
    std::lock_guard lock(mutex_);
    if (handOff_ != HandOff::SameThread) return;
    for (auto& e : slots_) {
        if (e.state == State::Ready || e.state == State::Shown) e.state = State::Free;
    }
}

bool FractalPicture::hasPublished() const {
    std::lock_guard lock(mutex_);
    for (const auto& e : slots_) {
        if ((e.state == State::Ready || e.state == State::Shown) && !e.stale) return true;
    }
    return false;
}

GLuint FractalPicture::latestTexture() const {
    std::lock_guard lock(mutex_);
    const Entry* latest = nullptr;
    for (const auto& e : slots_) {
        if (e.state != State::Ready && e.state != State::Shown) continue;
        if (!latest || e.serial > latest->serial) latest = &e;
    }
    return latest ? latest->texture : 0;
}

int FractalPicture::shownLocked() const {
    for (int i = 0; i < kSlots; ++i) {
        if (slots_[i].state == State::Shown && !slots_[i].stale) return i;
    }
    return -1;
}

QSize FractalPicture::size() const {
    std::lock_guard lock(mutex_);
    const int shown = shownLocked();
    return shown < 0 ? QSize() : slots_[shown].size;
}

bool FractalPicture::hasCurrentFrame() const {
    std::lock_guard lock(mutex_);
    return shownLocked() >= 0;
}

GLuint FractalPicture::directTexture() const {
    std::lock_guard lock(mutex_);
    const int shown = shownLocked();
    return shown < 0 ? 0 : slots_[shown].texture;
}

void FractalPicture::beginSampling() {
    std::lock_guard lock(mutex_);
    if (handOff_ != HandOff::Fenced) return;
    int ready = -1;
    for (int i = 0; i < kSlots; ++i) {
        if (slots_[i].state == State::Ready && !slots_[i].stale) ready = i;
    }
    if (ready < 0) return;
    for (int i = 0; i < kSlots; ++i) {
        if (slots_[i].state == State::Shown) {
            // Still sampled by renders already queued: handed back with a
            // fence once this render is queued too.
            slots_[i].state = State::Releasing;
            pendingRelease_.push_back(i);
        }
    }
    slots_[ready].state = State::Shown;
}

void FractalPicture::endSampling(QOpenGLExtraFunctions& gl, bool stillShown) {
    if (!stillShown) {
        std::lock_guard lock(mutex_);
        if (handOff_ != HandOff::Fenced) return;
        const int shown = shownLocked();
        if (shown >= 0) {
            slots_[shown].state = State::Releasing;
            pendingRelease_.push_back(shown);
        }
    }
    if (pendingRelease_.empty()) return;
    for (int index : pendingRelease_) {
        GLsync fence = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        std::lock_guard lock(mutex_);
        Entry& e = slots_[index];
        // The textures may have been replaced meanwhile (the engine's context
        // changed): then there is nothing to hand back.
        if (e.state == State::Releasing && e.releaseFence == nullptr) {
            e.state = State::Free;
            e.releaseFence = fence;
        } else if (fence) {
            gl.glDeleteSync(fence);
        }
    }
    pendingRelease_.clear();
    // The engine waits on these fences from its own context: they must reach
    // the driver, not sit in this context's queue.
    gl.glFlush();
}

void FractalPicture::samplingContextLost() {
    std::lock_guard lock(mutex_);
    pendingRelease_.clear();
    if (handOff_ != HandOff::Fenced) return;
    // The compositor's new context does not share these textures: nothing
    // made so far may be shown there. The engine makes new ones when it
    // follows the compositor to its new context.
    // The shown texture stays out of the engine's reach: renders queued in
    // the old context may still read it.
    for (auto& e : slots_) e.stale = true;
}

} // namespace velmora
