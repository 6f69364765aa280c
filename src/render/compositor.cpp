/*
 * Turns scene changes into per-surface records and draws those records into a framebuffer on
 * demand. The scene side only stores values, sets dirty flags and parks GL objects it no longer
 * needs in graveyards, then asks for a frame. render() empties the graveyards, brings textures,
 * masks, warp maps and baked blurs up to date, and only then binds the target and draws the
 * surfaces in order, followed by the zones. Preparation must come first because it draws into
 * framebuffers of its own. The records, keyed by id, are the shared state between both halves, and
 * order_ holds the draw order.
 */
#include "render/compositor.hpp"

#include "geometry/homography.hpp"

#include <QOpenGLContext>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

namespace velmora {

// Takes the digit pairs at offsets 1, 3 and 5, so "#ff8000" gives 1.0, 128 / 255 = 0.502 and 0.
// The format test has to come first, since std::stoi throws on text that is not a number.
std::optional<Rgb> parseHexColor(std::string_view text) {
    if (!isHexColor(text)) return std::nullopt;
    auto channel = [&](std::size_t at) {
        return static_cast<float>(std::stoi(std::string(text.substr(at, 2)), nullptr, 16)) / 255.0f;
    };
    return Rgb{channel(1), channel(3), channel(5)};
}

// The id "ab" hashes to 97 * 31 + 98 = 3105, and the seed is that over 2^32 - 1. The division is
// done in double because a float cannot hold every 32-bit value. The same id gives the same grain
// after a record is dropped and made again.
float noiseSeedOf(const std::string& id) {
    std::uint32_t h = 0; // unsigned arithmetic wraps exactly like the signed 32-bit hash
    const QString text = QString::fromStdString(id);
    for (const QChar c : text) h = h * 31u + c.unicode();
    return static_cast<float>(static_cast<double>(h) / 4294967295.0);
}

// The conversion fixes four bytes per pixel, which upload() relies on when it turns bytes per line
// into a row length.
ImagePicture::ImagePicture(QImage image) : image_(image.convertToFormat(QImage::Format_RGBA8888)) {}

void ImagePicture::upload(QOpenGLExtraFunctions& gl) {
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Counted in pixels, not bytes: a stride of 2560 bytes is a row length of 640. It is context
    // state, so it goes back to 0 below; otherwise later uploads of another width would read their
    // rows at this stride.
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image_.bytesPerLine() / 4));
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image_.width(), image_.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    image_.constBits());
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

namespace {
constexpr Rgb kGridAccent{215.0f / 255.0f, 227.0f / 255.0f, 77.0f / 255.0f};
constexpr Rgb kGridGrey{189.0f / 255.0f, 189.0f / 255.0f, 189.0f / 255.0f};
} // namespace

Compositor::Compositor(Host host) : host_(std::move(host)) {}

Compositor::~Compositor() {
    // GL objects need their context; whoever owns it calls contextLost() or
    // dispose() first. Anything left is forgotten, not deleted.
    abandonAll();
}

// A size of zero or less becomes 1, so the viewport is never empty, and a ratio that is zero,
// negative or NaN fails the test and becomes 1.
void Compositor::setCanvasSize(int pixelWidth, int pixelHeight, double devicePixelRatio) {
    pixelWidth_ = std::max(1, pixelWidth);
    pixelHeight_ = std::max(1, pixelHeight);
    devicePixelRatio_ = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    requestRender();
}

// Finds or creates the record. The reference stays valid while other records come and go, as
// std::map does not move its elements.
Compositor::GpuSurface& Compositor::recordFor(const std::string& id) {
    auto it = surfaces_.find(id);
    if (it == surfaces_.end()) {
        GpuSurface s;
        s.id = id;
        s.noiseSeed = noiseSeedOf(id);
        it = surfaces_.emplace(id, std::move(s)).first;
    }
    return it->second;
}

// Accepts null, so callers need not test. Taking the pointer by value empties the record's member,
// and the preparation steps read that empty member as "create it again".
void Compositor::bury(std::unique_ptr<GlTexture> texture) {
    if (texture) textureGraveyard_.push_back(std::move(texture));
}

void Compositor::buryPicture(GpuSurface& s) {
    // Its frame may still be held for this compositor's renders: let it go
    // at the end of the next one.
    if (s.element && std::find(droppedElements_.begin(), droppedElements_.end(), s.element) == droppedElements_.end())
        droppedElements_.push_back(s.element);
    // s.element is still set on return: applySource() then replaces or resets it, and
    // syncSurfaces() erases the whole record.
    bury(std::move(s.texture));
    for (auto& c : s.chroma) bury(std::move(c));
    s.planar = false;
}

void Compositor::bury(std::unique_ptr<ShapeMaskTarget> target) {
    if (target) targetGraveyard_.push_back(std::move(target));
}

void Compositor::bury(std::unique_ptr<BlurredPicture> picture) {
    if (picture) blurredGraveyard_.push_back(std::move(picture));
}

void Compositor::bury(std::unique_ptr<WarpMap> map) {
    if (map) meshGraveyard_.push_back(std::move(map));
}

void Compositor::freeGraveyard() {
    textureGraveyard_.clear();
    targetGraveyard_.clear();
    blurredGraveyard_.clear();
    meshGraveyard_.clear();
}

// The list is the complete scene: a record whose id is missing is dropped, and one that stays
// keeps its textures, so only what really changed is uploaded again. The apply methods compare
// with the record to find that out.
void Compositor::syncSurfaces(const std::vector<SurfaceUpdate>& updates) {
    std::unordered_set<std::string> ids;
    for (const auto& u : updates) ids.insert(u.id);
    for (auto it = surfaces_.begin(); it != surfaces_.end();) {
        if (ids.count(it->first)) {
            ++it;
            continue;
        }
        buryPicture(it->second);
        bury(std::move(it->second.maskTexture));
        bury(std::move(it->second.shapeMaskTexture));
        bury(std::move(it->second.blurred));
        bury(std::move(it->second.warpMap));
        it = surfaces_.erase(it);
    }
    // The map sorts by id, so the drawing order has to be kept apart from it.
    order_.clear();
    for (const auto& u : updates) order_.push_back(u.id);
    for (const auto& u : updates) {
        GpuSurface& s = recordFor(u.id);
        s.opacity = u.opacity;
        s.visible = u.visible;
        s.active = u.active;
        applyEffects(s, u.effects);
        applySource(s, u.source);
        applyMask(s, u.mask);
        applyPoints(s, u.points);
        applyWarp(s, u.warp);
    }
    requestRender();
}

// Fields left unset in the patch keep their value. An unknown id is ignored rather than given a
// record, since it would have no place in order_.
void Compositor::updateSurface(const std::string& id, const SurfacePatch& patch) {
    const auto it = surfaces_.find(id);
    if (it == surfaces_.end()) return;
    GpuSurface& s = it->second;
    if (patch.opacity) s.opacity = *patch.opacity;
    if (patch.visible) s.visible = *patch.visible;
    if (patch.active) s.active = *patch.active;
    if (patch.effects) applyEffects(s, *patch.effects);
    if (patch.source) applySource(s, *patch.source);
    if (patch.mask) applyMask(s, *patch.mask);
    if (patch.points) applyPoints(s, *patch.points);
    if (patch.warp) applyWarp(s, *patch.warp);
    requestRender();
}

void Compositor::applyEffects(GpuSurface& s, const Effects& effects) {
    s.effects = effects;
    // A colour that does not parse leaves the previous one in force.
    if (const auto rgb = parseHexColor(effects.outlineColor)) s.outlineRGB = *rgb;
}

// Separates two kinds of change. A new element drops the texture and the baked blur; a new key on
// the same element keeps the texture and only uploads into it again. A texture source without an
// element counts as no source: mode 0 with nothing to sample.
void Compositor::applySource(GpuSurface& s, const RenderSource& source) {
    const bool isTexture = source.kind == RenderSource::Kind::Texture && source.element;
    const bool elementChanged = isTexture ? source.element != s.element : s.element != nullptr;
    const std::optional<std::string> newKey = isTexture ? std::optional<std::string>(source.key) : std::nullopt;
    const bool keyChanged = s.sourceKey != newKey;
    // Must run while s.element is still the old one, because buryPicture() queues that element to
    // be told it was dropped.
    if (elementChanged) {
        buryPicture(s);
        bury(std::move(s.blurred));
        // A new picture may have another size, so baking gets another try.
        s.bakeFailed = false;
    }

    if (!isTexture) {
        s.mode = source.kind == RenderSource::Kind::Color ? 1 : 0;
        if (source.kind == RenderSource::Kind::Color) s.colorRGB = source.rgb;
        s.animated = false;
        s.element.reset();
        s.sourceKey.reset();
        s.needsUpload = false;
        return;
    }
    s.mode = 0;
    s.animated = source.animated;
    if (elementChanged) {
        s.element = source.element;
        s.needsUpload = true; // the texture itself is made at the next render
    }
    if (keyChanged) {
        s.sourceKey = newKey;
        s.needsUpload = true;
    }
}

// A surface has a file mask, a shape mask or none. Whatever belongs to the kinds not asked for is
// cleared first, so switching from file to shape leaves no file texture behind, and drawSurface()
// would otherwise prefer that one.
void Compositor::applyMask(GpuSurface& s, const std::optional<RenderMask>& mask) {
    const bool isFile = mask && mask->kind == RenderMask::Kind::File && mask->element;
    const bool isShape = mask && mask->kind == RenderMask::Kind::Shape;
    if (!isFile) {
        bury(std::move(s.maskTexture));
        s.maskElement.reset();
        s.maskSourceKey.reset();
        s.maskNeedsUpload = false;
    }
    if (!isShape) {
        bury(std::move(s.shapeMaskTexture));
        s.lastShapeMask.reset();
        s.shapeMaskDirty = false;
    }
    if (isFile) {
        if (mask->element != s.maskElement) {
            bury(std::move(s.maskTexture));
            s.maskElement = mask->element;
            s.maskNeedsUpload = true;
        }
        // The same element under another key has new content: its texture is kept and filled
        // again.
        if (s.maskSourceKey != mask->key) {
            s.maskSourceKey = mask->key;
            s.maskNeedsUpload = true;
        }
    }
    if (isShape) {
        const ShapeMaskSpec& spec = mask->shape;
        const bool same = s.lastShapeMask && s.lastShapeMask->feather == spec.feather &&
                          s.lastShapeMask->invert == spec.invert && s.lastShapeMask->shape == spec.shape;
        // Redrawing the mask is put off to the next render, so several changes before it cost one
        // redraw of the last spec.
        if (!same) {
            s.lastShapeMask = spec;
            s.shapeMaskDirty = true;
        }
    }
}

// The corners are stored before they prove usable, so repeating a degenerate set returns at once.
// The matrices and the bounds change only after the inversion succeeds, and so stay in step with
// each other.
void Compositor::applyPoints(GpuSurface& s, const SurfacePoints& points) {
    if (s.points && *s.points == points) return;
    s.points = points;
    const auto forward = computeHomography(points);
    if (!forward) return;
    const auto inverse = invertHomography(*forward);
    // A degenerate quadrilateral keeps the last valid matrix: the picture
    // stays where it last had usable corners.
    if (!inverse) return;
    toShaderMatrix(*inverse, s.hinvGL);
    s.homography = *forward;
    // The warp's denominator is affine over the picture: positive at its four
    // corners, it is positive everywhere, the picture is the convex
    // quadrilateral of the corners and nothing lands outside their box. A
    // software rasteriser then shades only that box instead of the canvas.
    const auto& h = *forward;
    std::array<double, 4> box{1e300, 1e300, -1e300, -1e300};
    bool bounded = true;
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{1.0, 1.0}, std::pair{0.0, 1.0}}) {
        const double w = h[6] * u + h[7] * v + h[8];
        // Written as a negated comparison so that NaN fails it too. One failing corner is enough
        // to give up the box.
        if (!(w > 1e-12)) bounded = false;
        if (!bounded) break;
        const double x = (h[0] * u + h[1] * v + h[2]) / w;
        const double y = (h[3] * u + h[4] * v + h[5]) / w;
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    }
    s.canvasBounds = bounded ? std::optional(box) : std::nullopt;
}

// A null, invalid or even mesh all end as a null s.warp, the one thing prepareDerived() tests
// before it makes a map. Validity is tested before evenness, so isEvenWarpMesh() only sees a valid
// mesh.
void Compositor::applyWarp(GpuSurface& s, const std::shared_ptr<const WarpMesh>& warp) {
    s.warp = warp && isValidWarpMesh(*warp) && !isEvenWarpMesh(*warp) ? warp : nullptr;
    if (!s.warp) bury(std::move(s.warpMap));
}

// Only the latest list is kept; the next render rebuilds the zone buffer once, however many times
// this was called.
void Compositor::setMaskZones(std::vector<ZoneSpec> zones) {
    lastMaskZones_ = std::move(zones);
    zonesDirty_ = true;
    requestRender();
}

void Compositor::setCalibrationGrid(bool on) {
    if (on == showCalibrationGrid_) return;
    showCalibrationGrid_ = on;
    requestRender();
}

// std::clamp hands NaN back unchanged, hence the test before it. No frame is requested here: a
// visible surface that reacts to sound already keeps the renders coming through
// hasAnimatedEffect(), and the next one reads the new value.
void Compositor::setAudioLevel(double level) { audioLevel_ = std::clamp(std::isnan(level) ? 0.0 : level, 0.0, 1.0); }

void Compositor::setAudioHit(double hit) { audioHit_ = std::clamp(std::isnan(hit) ? 0.0 : hit, 0.0, 1.0); }

// For animated sources only; a still is uploaded again through a changed key or element in
// applySource().
void Compositor::markFrameAvailable(const std::string& id) {
    const auto it = surfaces_.find(id);
    if (it == surfaces_.end() || !it->second.animated) return;
    it->second.needsUpload = true;
    requestRender();
}

void Compositor::requestRender() {
    if (renderScheduled_ || contextLost_ || disposed_) return;
    // Set before the host is called, so a host that renders at once inside the call can clear it
    // again.
    renderScheduled_ = true;
    if (host_.scheduleFrame) host_.scheduleFrame();
}

CompositorStats Compositor::getStats() const { return stats_; }

void Compositor::dispose() {
    if (disposed_) return;
    // Set first, so that nothing below can schedule another frame; requestRender() returns early
    // from now on.
    disposed_ = true;
    renderScheduled_ = false;
    if (initialized_ && gl_ && QOpenGLContext::currentContext()) {
        contextLost(true);
    } else {
        abandonAll();
    }
    // Erasing the records destroys what they own, so it waits until their GL objects have been
    // dealt with above.
    surfaces_.clear();
    order_.clear();
}

// Brings one surface's picture up to date, then everything made from it. The order matters:
// usesBakedBlur() wants a texture that is ready, and the bake reads from it.
void Compositor::prepareSurface(GpuSurface& s) {
    auto& gl = *gl_;
    if (s.element && s.element->directTexture() != 0) {
        // Nothing to copy: a new frame is already in the element's texture.
        if (s.needsUpload && s.element->hasCurrentFrame()) {
            s.needsUpload = false;
            // Counted although no pixels are copied, so the statistic covers direct frames as well
            // as uploads.
            ++stats_.textureUploadCount;
        }
        return prepareDerived(s);
    }
    if (s.element && !s.texture) {
        s.texture = std::make_unique<GlTexture>(gl);
        s.needsUpload = true;
    }
    // Without a current frame the flag stays set and the upload is tried again at the next render;
    // until then a texture already filled keeps showing its last picture.
    if (s.needsUpload && s.element && s.texture && s.element->hasCurrentFrame()) {
        gl.glActiveTexture(GL_TEXTURE0);
        // Asked at each upload, as the layout may differ from one frame to the next. The chroma
        // textures are created at the first planar frame and then reused.
        s.planar = s.element->isPlanar();
        if (s.planar) {
            for (auto& c : s.chroma)
                if (!c) c = std::make_unique<GlTexture>(gl);
            s.element->uploadPlanes(gl, {s.texture->id(), s.chroma[0]->id(), s.chroma[1]->id()});
            s.yuv = s.element->yuvConversion();
        } else {
            gl.glBindTexture(GL_TEXTURE_2D, s.texture->id());
            s.element->upload(gl);
            s.ycocg = s.element->isYCoCg();
        }
        s.texture->markReady();
        s.needsUpload = false;
        // The baked copy still shows the previous picture; prepareDerived() renews it if the blur
        // is in use.
        s.blurredStale = true;
        ++stats_.textureUploadCount;
    }
    prepareDerived(s);
}

void Compositor::prepareDerived(GpuSurface& s) {
    auto& gl = *gl_;
    if (s.warp) {
        if (!s.warpMap) s.warpMap = std::make_unique<WarpMap>(gl);
        // Given the homography and canvas size at each render, so a moved corner or a resized
        // canvas reaches the map without a flag of its own.
        s.warpMap->prepare(s.warp, s.homography, pixelWidth_, pixelHeight_, *programs_);
    }
    if (s.maskElement && !s.maskTexture) {
        // A missing texture forces an upload even when the element and its key have not changed.
        s.maskTexture = std::make_unique<GlTexture>(gl);
        s.maskNeedsUpload = true;
    }
    if (s.maskNeedsUpload && s.maskElement && s.maskTexture) {
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, s.maskTexture->id());
        s.maskElement->upload(gl);
        s.maskTexture->markReady();
        s.maskNeedsUpload = false;
        ++stats_.textureUploadCount;
    }
    if (s.lastShapeMask && (s.shapeMaskDirty || !s.shapeMaskTexture)) {
        if (!s.shapeMaskTexture) {
            // The side is capped by both limits, and stays at least 1 while maxTextureSize_ is
            // still 0.
            const int side = std::min(ShapeMaskTarget::kMaxSide, std::max(1, maxTextureSize_));
            s.shapeMaskTexture = std::make_unique<ShapeMaskTarget>(gl, side);
        }
        s.shapeMaskTexture->regenerate(*s.lastShapeMask, *programs_, quadVao_);
        s.shapeMaskDirty = false;
    }
    if (usesBakedBlur(s)) {
        const QSize size = s.element->size();
        try {
            if (!s.blurred || s.blurred->size() != size) {
                bury(std::move(s.blurred));
                // The host's function has to return a picture or throw RenderError, as the result
                // is read just below.
                s.blurred = host_.makeBlurredPicture ? host_.makeBlurredPicture(gl, size)
                                                     : std::make_unique<BlurredPicture>(gl, size);
                s.blurredStale = true;
            }
            if (s.blurredStale || s.blurred->blur() != s.effects.blur) {
                s.blurred->bake(s.texture->id(), s.effects.blur, *programs_, quadVao_);
                s.blurredStale = false;
            }
        } catch (const RenderError&) {
            // Baking only saves time: without the copy the surface program
            // blurs the picture itself, and the output goes on.
            bury(std::move(s.blurred));
            // Stops a failing bake from being tried at every render; applySource() clears it when
            // the element changes.
            s.bakeFailed = true;
        }
    } else if (s.blurred && !(s.effects.blur > 0)) {
        // No blur any more: the copy is a whole picture's worth of memory.
        bury(std::move(s.blurred));
    }
}

// Asked twice per frame, by prepareDerived() before baking and by drawSurface() before sampling,
// so a copy left from earlier is not shown once the surface stops qualifying. Animated pictures
// are excluded because each new frame would need a new bake, and a copy larger than the texture
// limit could not be allocated.
bool Compositor::usesBakedBlur(const GpuSurface& s) const {
    if (s.mode != 0 || s.animated || s.bakeFailed || !s.element || !s.texture || !s.texture->isReady()) return false;
    if (s.element->directTexture() != 0) return false;
    if (!(s.effects.blur > 0)) return false;
    const QSize size = s.element->size();
    return !size.isEmpty() && size.width() <= maxTextureSize_ && size.height() <= maxTextureSize_;
}

// Sound-driven effects count even while the level is 0, because the audio setters request nothing
// themselves: only a running loop notices the next beat. Hidden surfaces are skipped, so hiding
// the last animated one stops the loop.
bool Compositor::hasAnimatedEffect() const {
    for (const auto& id : order_) {
        const auto it = surfaces_.find(id);
        if (it == surfaces_.end() || !it->second.visible) continue;
        const Effects& e = it->second.effects;
        if (e.outline > 0 && (e.outlineFlow > 0 || e.outlineAudio > 0)) return true;
        if (e.glitch > 0 || e.glitchAudio > 0) return true;
    }
    return false;
}

void Compositor::render(GLuint target) {
    // Cleared before the early return and before any drawing, so the request at the end of this
    // method is not swallowed as already pending.
    renderScheduled_ = false;
    if (contextLost_ || disposed_ || !initialized_) return;
    auto& gl = *gl_;
    ++stats_.renderCount;
    // The context is current here, so parked objects can be deleted. What this render buries
    // itself waits for the next one.
    freeGraveyard();
    if (zonesDirty_) {
        zones_->rebuild(lastMaskZones_);
        zonesDirty_ = false;
    }
    // Uploads and mask rasterising first, invisible surfaces included, so a
    // surface shown again has its latest picture.
    for (const auto& id : order_) {
        const auto it = surfaces_.find(id);
        if (it == surfaces_.end()) continue;
        // Opened before prepareSurface() asks for a frame or texture, and closed by endSampling()
        // after the last draw that reads it.
        if (it->second.element) it->second.element->beginSampling();
        prepareSurface(it->second);
    }

    // Bound only now, since baking a blur sets its own viewport and turns blending off. All state
    // the draws rely on is set from here, not assumed from the host.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target);
    gl.glViewport(0, 0, pixelWidth_, pixelHeight_);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.glBindVertexArray(quadVao_);
    // Read once, so all surfaces of a frame share the same moment.
    frameTime_ = static_cast<float>(host_.secondsSinceStart ? host_.secondsSinceStart() : 0.0);
    stats_.surfacesDrawn = 0;
    stats_.bySourceType = {};

    for (const auto& id : order_) {
        const auto it = surfaces_.find(id);
        if (it != surfaces_.end() && it->second.visible) drawSurface(it->second);
    }
    // The last surface may have left its box active, which would cut the zones to it.
    gl.glDisable(GL_SCISSOR_TEST);

    if (!zones_->empty()) {
        GLint stencilType = GL_NONE;
        // The default framebuffer names its stencil buffer GL_STENCIL and is asked for its bit
        // count; a framebuffer object is asked for the attachment's type. Both answers are brought
        // to one form, where GL_NONE means no stencil.
        if (target == 0) {
            GLint bits = 0;
            gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL,
                                                     GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &bits);
            stencilType = bits > 0 ? GL_RENDERBUFFER : GL_NONE;
        } else {
            gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                                     GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &stencilType);
        }
        hasStencil_ = stencilType != GL_NONE;
        zones_->draw(programs_->get(ProgramKey{2}), hasStencil_);
    }
    gl.glBindVertexArray(0);
    endSampling();
    if (hasAnimatedEffect()) requestRender();
}

// Closes the bracket opened in render(). Elements still in use are ended with true; dropped ones
// get false, once, and are then released.
void Compositor::endSampling() {
    auto& gl = *gl_;
    std::vector<const PictureElement*> held;
    for (const auto& id : order_) {
        const auto it = surfaces_.find(id);
        if (it == surfaces_.end() || !it->second.element) continue;
        it->second.element->endSampling(gl, true);
        if (!droppedElements_.empty()) held.push_back(it->second.element.get());
    }
    for (auto& e : droppedElements_) {
        // An element dropped by one surface may still be shown by another, and must not be told it
        // is out of use.
        if (std::find(held.begin(), held.end(), e.get()) == held.end()) e->endSampling(gl, false);
    }
    droppedElements_.clear();
}

void Compositor::drawSurface(GpuSurface& s) {
    auto& gl = *gl_;
    const GLuint direct = s.element ? s.element->directTexture() : 0;
    const bool hasPicture = direct != 0 || (s.texture && s.texture->isReady());
    const bool outlineOnly = s.mode == 0 && !hasPicture && s.effects.outline > 0;
    // Nothing to light: no colour, picture, outline or grid. Past this line, mode 0 without an
    // outline-only draw means that a picture exists.
    if (!showCalibrationGrid_ && s.mode == 0 && !hasPicture && !outlineOnly) return;

    ++stats_.surfacesDrawn;
    if (s.mode == 1) {
        ++stats_.bySourceType.color;
    } else if (s.element) {
        ++(s.animated ? stats_.bySourceType.video : stats_.bySourceType.image);
    }

    GLuint mask = 0;
    // Id 0 stands for no mask, both in the program key and in the binding further down.
    if (s.maskTexture && s.maskTexture->isReady()) {
        mask = s.maskTexture->id();
    } else if (s.shapeMaskTexture && s.shapeMaskTexture->isReady()) {
        mask = s.shapeMaskTexture->texture();
    }

    const Effects& e = s.effects;
    // With glitch 0.2, glitchAudio 0.5 and a full hit of 1, hit is 0.5 and the strength 0.2 + 1.2
    // * 0.5 = 0.8. The split below gains 0.4 * 0.5 = 0.2. Both stop at 1.
    const double hit = audioHit_ * e.glitchAudio;
    const float glitch = static_cast<float>(std::min(1.0, e.glitch + 1.2 * hit));

    // The key picks a program variant with just the features this draw needs. The grid wins over
    // everything else and drops the picture effects, but keeps the mask and the mesh, so it shows
    // the surface's true outline.
    ProgramKey key;
    key.mask = mask != 0;
    if (showCalibrationGrid_) {
        key.mode = 3;
    } else if (outlineOnly) {
        key.mode = 5;
    } else {
        key.mode = s.mode == 1 ? 1 : 0;
        key.glitch = glitch > 0;
    }
    key.outline = key.mode != 3 && e.outline > 0;
    key.flow = key.outline && e.outlineFlow > 0;
    // A baked picture already carries its blur, so the blur variant must stay off or it would be
    // applied twice.
    const bool baked = key.mode == 0 && s.blurred && usesBakedBlur(s);
    key.blur = key.mode == 0 && !baked && e.blur > 0;
    key.noise = key.mode == 0 && e.noise > 0;
    // The conversion variants go only with the record's own uploaded texture, not with a direct
    // texture or the baked copy.
    key.yuv = key.mode == 0 && direct == 0 && !baked && s.planar;
    // Without a finished map texture the surface is drawn flat, through its homography.
    key.mesh = s.warp && s.warpMap && s.warpMap->texture() != 0;
    key.ycocg = key.mode == 0 && direct == 0 && !baked && !s.planar && s.ycocg;
    const SurfaceProgram& p = programs_->get(key);
    gl.glUseProgram(p.program);
    // What a surface's draw can light, read from the surface program: every
    // mode drawn here (0 picture, 1 colour, 3 grid, 5 outline only) maps the
    // pixel centre through uHinv and discards it before any effect when the
    // source position falls outside the unit square. Every effect only
    // changes the colour of a pixel that passed: the outline glow and its
    // halo grow inwards from the border (the distance is min(u, 1 - u) and
    // min(v, 1 - v)), the glitch and the blur move where the picture is
    // sampled, clamped to the picture, never where the result is written,
    // and the grid lines are inside too. So the reach is exactly the
    // quadrilateral of the corners, whatever the outline width, boost,
    // glitch or blur. The box around the corners is grown by one pixel to
    // take in pixel centres on its border and the float rounding of the
    // shader's uv test; derivatives (fwidth) are unaffected, as the scissor
    // only drops writes, not the neighbours the derivatives are taken from.
    // A meshed surface lights its map's pixels only, inside its vertices' box.
    const auto& bounds = key.mesh ? s.warpMap->canvasBounds() : s.canvasBounds;
    if (clipToSurfaces_ && bounds) {
        const auto& b = *bounds;
        const auto clampTo = [](double v, int limit) { return static_cast<int>(std::clamp(v, 0.0, double(limit))); };
        const int x0 = clampTo(std::floor(b[0] * pixelWidth_) - 1, pixelWidth_);
        const int x1 = clampTo(std::ceil(b[2] * pixelWidth_) + 1, pixelWidth_);
        const int top = clampTo(std::floor(b[1] * pixelHeight_) - 1, pixelHeight_);
        const int bottom = clampTo(std::ceil(b[3] * pixelHeight_) + 1, pixelHeight_);
        // The box lies wholly off the canvas: a left edge at 1.5 clamps both sides to the full
        // width. The surface has already been counted in the statistics.
        if (x1 <= x0 || bottom <= top) return;
        gl.glEnable(GL_SCISSOR_TEST);
        // Bounds run downwards, scissor rows upwards. For a height of 1080 and bounds from 0.25 to
        // 0.5, top is 269 and bottom 541, so the box starts at row 1080 - 541 = 539 and is 272
        // high.
        gl.glScissor(x0, pixelHeight_ - bottom, x1 - x0, bottom - top);
    } else {
        gl.glDisable(GL_SCISSOR_TEST);
    }

    // Texture units are fixed: 0 picture, 1 mask, 2 and 3 chroma, 4 warp map. Binding 0 here
    // clears the mask of the surface drawn before.
    gl.glActiveTexture(GL_TEXTURE1);
    gl.glBindTexture(GL_TEXTURE_2D, mask);
    gl.glUniform1i(p.uUseMask, mask != 0 ? 1 : 0);
    gl.glUniform1f(p.uTime, frameTime_);
    gl.glUniformMatrix3fv(p.uHinv, 1, GL_FALSE, s.hinvGL.data());
    gl.glUniform1f(p.uOpacity, static_cast<float>(s.opacity));
    gl.glUniform1f(p.uOutline, static_cast<float>(e.outline));
    // Scaled to device pixels: a width of 3 at a ratio of 2 is 6.
    gl.glUniform1f(p.uOutlineWidth, static_cast<float>(e.outlineWidth * devicePixelRatio_));
    gl.glUniform3f(p.uOutlineColor, s.outlineRGB.r, s.outlineRGB.g, s.outlineRGB.b);
    gl.glUniform1f(p.uOutlineFlow, static_cast<float>(e.outlineFlow));
    gl.glUniform1f(p.uOutlineBoost, static_cast<float>(audioLevel_ * e.outlineAudio));
    gl.glUniform1f(p.uGlitch, glitch);
    gl.glUniform1f(p.uGlitchSize, static_cast<float>(e.glitchSize));
    gl.glUniform1f(p.uGlitchSplit, static_cast<float>(std::min(1.0, e.glitchSplit + 0.4 * hit)));
    gl.glUniform1f(p.uGlitchRate, static_cast<float>(e.glitchRate));
    gl.glUniform1f(p.uNoiseSeed, s.noiseSeed);

    if (key.mode == 3) {
        const Rgb c = s.active ? kGridAccent : kGridGrey;
        gl.glUniform3f(p.uColor, c.r, c.g, c.b);
    } else if (key.mode == 1) {
        gl.glUniform3f(p.uColor, s.colorRGB.r, s.colorRGB.g, s.colorRGB.b);
    } else if (key.mode == 0) {
        gl.glActiveTexture(GL_TEXTURE0);
        // The order matches the key chosen above. With neither a direct texture nor a baked copy,
        // s.texture is set, because a draw without a picture returned or became outline only.
        gl.glBindTexture(GL_TEXTURE_2D, direct != 0 ? direct : baked ? s.blurred->texture() : s.texture->id());
        if (key.yuv) {
            gl.glActiveTexture(GL_TEXTURE2);
            gl.glBindTexture(GL_TEXTURE_2D, s.chroma[0]->id());
            gl.glActiveTexture(GL_TEXTURE3);
            gl.glBindTexture(GL_TEXTURE_2D, s.chroma[1]->id());
            gl.glActiveTexture(GL_TEXTURE0);
            gl.glUniformMatrix3fv(p.uYuvMatrix, 1, GL_FALSE, s.yuv.matrix.data());
            gl.glUniform3f(p.uYuvOffset, s.yuv.offset[0], s.yuv.offset[1], s.yuv.offset[2]);
        }
        gl.glUniform1f(p.uBrightness, static_cast<float>(e.brightness));
        gl.glUniform1f(p.uContrast, static_cast<float>(e.contrast));
        gl.glUniform1f(p.uSaturation, static_cast<float>(e.saturation));
        gl.glUniform1f(p.uBlur, static_cast<float>(e.blur));
        gl.glUniform1f(p.uNoise, static_cast<float>(e.noise));
    }
    if (key.mesh) {
        gl.glActiveTexture(GL_TEXTURE4);
        gl.glBindTexture(GL_TEXTURE_2D, s.warpMap->texture());
        // Unit 0 is made active again, the state the other branches leave as well.
        gl.glActiveTexture(GL_TEXTURE0);
    }
    // Uses the quad that render() bound. It spans the canvas for each surface; the matrix or map
    // and the scissor box decide which pixels are lit.
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace velmora
