#pragma once

// The GPU renderer of the output. It draws every visible surface, in list
// order, through the inverse of its homography (or, bent by a warp mesh,
// through its WarpMap) with its picture or colour, its image effects, its
// mask and its opacity, then the exclusion zones in opaque black over
// everything.
//
// Rendering is on demand: requestRender() asks the host for one display frame
// (requests merge until it comes), and render() draws it. Only while an
// animated outline or glitch is on does each render ask for the next.
//
// Threading: interface thread only. Scene-side operations (syncSurfaces,
// updateSurface, setMaskZones ...) never touch GL, so they may be called
// whether or not the context is current; GL objects are created, uploaded and
// freed inside initializeGL(), render() and contextLost(), which need the
// compositor's context current. Pictures drawn on another thread (the
// generators') are bracketed per render (PictureElement::beginSampling and
// endSampling), which is all the compositor knows of that thread.

#include "render/blurred_picture.hpp"
#include "render/gl_resources.hpp"
#include "render/picture_element.hpp"
#include "render/render_types.hpp"
#include "render/shape_mask_target.hpp"
#include "render/warp_map.hpp"
#include "render/zone_buffer.hpp"

#include <QOpenGLExtraFunctions>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The per-surface grain seed: a 31-multiplier hash of the id's UTF-16 code
// units, read as unsigned and scaled to 0..1.
float noiseSeedOf(const std::string& id);

class Compositor {
public:
    struct Host {
        std::function<void()> scheduleFrame;        // ask for one display frame
        std::function<double()> secondsSinceStart;  // uTime
        // Makes the copy of a still picture with its blur baked in; the
        // default builds a BlurredPicture. Tests replace it to make it fail.
        std::function<std::unique_ptr<BlurredPicture>(QOpenGLExtraFunctions&, QSize)> makeBlurredPicture;
    };

    explicit Compositor(Host host);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Builds the program and geometry in the current context. Throws RenderError.
    void initializeGL();
    // The context is going away (or went): forget every GL object. With the
    // context still current the objects are deleted first.
    void contextLost(bool contextStillCurrent);
    // A new context is current: rebuild everything and upload every picture
    // and mask again from the elements. Throws RenderError.
    void contextRestored();
    bool isContextLost() const { return contextLost_; }

    // Pixel size of the target and the device pixel ratio (outline widths are
    // in screen pixels).
    void setCanvasSize(int pixelWidth, int pixelHeight, double devicePixelRatio);

    void syncSurfaces(const std::vector<SurfaceUpdate>& updates);
    void updateSurface(const std::string& id, const SurfacePatch& patch);
    void setMaskZones(std::vector<ZoneSpec> zones);
    void setCalibrationGrid(bool on);
    void setAudioLevel(double level);
    void setAudioHit(double hit);
    void markFrameAvailable(const std::string& id);
    void requestRender();

    // Draws one frame into the framebuffer `target` (the context current).
    void render(GLuint target);

    // Each surface is drawn only over the pixels it can light (on by default).
    // Off, every surface is shaded over the whole canvas: the tests compare
    // both ways pixel for pixel.
    void setClipToSurfaces(bool on) { clipToSurfaces_ = on; }

    bool isRenderPending() const { return renderScheduled_; }
    int getMaxTextureSize() const { return maxTextureSize_; }
    CompositorStats getStats() const;
    void dispose();

private:
    struct GpuSurface {
        std::string id;
        std::unique_ptr<GlTexture> texture; // RGBA, or the Y plane of a planar picture
        std::array<std::unique_ptr<GlTexture>, 2> chroma; // U and V of a planar picture
        bool planar = false;
        YuvConversion yuv;
        bool ycocg = false;
        std::shared_ptr<PictureElement> element;
        std::optional<std::string> sourceKey;
        bool animated = false;
        bool needsUpload = false;
        std::optional<SurfacePoints> points;
        std::array<float, 9> hinvGL{1, 0, 0, 0, 1, 0, 0, 0, 1};
        Homography homography{1, 0, 0, 0, 1, 0, 0, 0, 1}; // the last usable corners'
        // A bent mesh only: one left at its even grid draws as no mesh, through
        // the same path as a surface without one.
        std::shared_ptr<const WarpMesh> warp;
        std::unique_ptr<WarpMap> warpMap;
        // Where on the canvas (0..1, y down) the picture can land: the corners'
        // bounding box while the warp stays finite over the whole picture;
        // nothing (the whole canvas) otherwise.
        std::optional<std::array<double, 4>> canvasBounds; // x0, y0, x1, y1
        double opacity = 1.0;
        bool visible = true;
        int mode = 0; // 0 texture or nothing, 1 solid colour
        Rgb colorRGB;
        bool active = false;
        Effects effects;
        float noiseSeed = 0.0f;
        Rgb outlineRGB{58.0f / 255.0f, 166.0f / 255.0f, 185.0f / 255.0f};
        std::unique_ptr<GlTexture> maskTexture;
        std::shared_ptr<PictureElement> maskElement;
        std::optional<std::string> maskSourceKey;
        bool maskNeedsUpload = false;
        std::unique_ptr<ShapeMaskTarget> shapeMaskTexture;
        std::optional<ShapeMaskSpec> lastShapeMask;
        bool shapeMaskDirty = false;
        std::unique_ptr<BlurredPicture> blurred; // a still's picture with its blur baked in
        bool blurredStale = true;
        bool bakeFailed = false; // then the blur is done in the surface program
    };

    GpuSurface& recordFor(const std::string& id);
    void applyEffects(GpuSurface& s, const Effects& effects);
    void applySource(GpuSurface& s, const RenderSource& source);
    void applyMask(GpuSurface& s, const std::optional<RenderMask>& mask);
    void applyPoints(GpuSurface& s, const SurfacePoints& points);
    void applyWarp(GpuSurface& s, const std::shared_ptr<const WarpMesh>& warp);
    void bury(std::unique_ptr<GlTexture> texture);
    void buryPicture(GpuSurface& s);
    void bury(std::unique_ptr<ShapeMaskTarget> target);
    void bury(std::unique_ptr<BlurredPicture> picture);
    void bury(std::unique_ptr<WarpMap> map);
    bool usesBakedBlur(const GpuSurface& s) const;
    void freeGraveyard();
    void abandonAll();
    void prepareSurface(GpuSurface& s);
    void prepareDerived(GpuSurface& s); // masks and the baked blur
    bool hasAnimatedEffect() const;
    void drawSurface(GpuSurface& s);
    void endSampling();

    Host host_;
    QOpenGLExtraFunctions* gl_ = nullptr;
    std::unique_ptr<SurfacePrograms> programs_;
    GLuint quadVbo_ = 0;
    GLuint quadVao_ = 0;
    std::unique_ptr<ZoneBuffer> zones_;
    bool zonesDirty_ = false;
    bool hasStencil_ = false;
    std::vector<ZoneSpec> lastMaskZones_;

    std::map<std::string, GpuSurface> surfaces_;
    std::vector<std::string> order_;
    std::vector<std::unique_ptr<GlTexture>> textureGraveyard_;
    std::vector<std::unique_ptr<ShapeMaskTarget>> targetGraveyard_;
    std::vector<std::unique_ptr<BlurredPicture>> blurredGraveyard_;
    std::vector<std::unique_ptr<WarpMap>> meshGraveyard_;
    // Pictures no record shows any more, told so at the end of the next render.
    std::vector<std::shared_ptr<PictureElement>> droppedElements_;

    bool renderScheduled_ = false;
    bool contextLost_ = false;
    bool disposed_ = false;
    bool initialized_ = false;

    int pixelWidth_ = 1;
    int pixelHeight_ = 1;
    double devicePixelRatio_ = 1.0;
    int maxTextureSize_ = 0;
    bool showCalibrationGrid_ = false;
    bool clipToSurfaces_ = true;
    double audioLevel_ = 0.0;
    double audioHit_ = 0.0;
    float frameTime_ = 0.0f;

    CompositorStats stats_;
};

} // namespace velmora
