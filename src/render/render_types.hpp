#pragma once

// What the output view tells the compositor about each surface and zone.

#include "geometry/mask_shape.hpp"
#include "geometry/point.hpp"
#include "scene/records.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

class PictureElement;

struct Rgb {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// "#RRGGBB" (either case) into 0..1 floats; nothing for any other text.
std::optional<Rgb> parseHexColor(std::string_view text);

struct RenderSource {
    enum class Kind { None, Color, Texture };
    Kind kind = Kind::None;
    Rgb rgb;                                  // Color
    std::shared_ptr<PictureElement> element;  // Texture
    std::string key;                          // Texture: the file path or the generator id
    bool animated = false;                    // Texture: video or generator

    static RenderSource none() { return {}; }
    static RenderSource color(Rgb rgb) { return {Kind::Color, rgb, nullptr, {}, false}; }
    static RenderSource texture(std::shared_ptr<PictureElement> element, std::string key, bool animated) {
        return {Kind::Texture, {}, std::move(element), std::move(key), animated};
    }
};

struct ShapeMaskSpec {
    MaskShape shape;
    double feather = 0.0; // source units
    bool invert = false;
};

struct RenderMask {
    enum class Kind { Shape, File };
    Kind kind = Kind::Shape;
    ShapeMaskSpec shape;                      // Shape
    std::shared_ptr<PictureElement> element;  // File: the decoded mask picture
    std::string key;                          // File: the path

    static RenderMask ofShape(ShapeMaskSpec spec) { return {Kind::Shape, std::move(spec), nullptr, {}}; }
    static RenderMask ofFile(std::shared_ptr<PictureElement> element, std::string key) {
        return {Kind::File, {}, std::move(element), std::move(key)};
    }
};

struct SurfaceUpdate {
    std::string id;
    RenderSource source;
    SurfacePoints points;
    double opacity = 1.0;
    bool visible = true;
    bool active = false;
    Effects effects;
    std::optional<RenderMask> mask;
    std::shared_ptr<const WarpMesh> warp; // null: the plain four-corner picture
};

// For updateSurface: only the fields that hold a value are applied.
struct SurfacePatch {
    std::optional<double> opacity;
    std::optional<bool> visible;
    std::optional<bool> active;
    std::optional<Effects> effects;
    std::optional<RenderSource> source;
    std::optional<std::optional<RenderMask>> mask; // holding nothing-inside removes the mask
    std::optional<SurfacePoints> points;
    std::optional<std::shared_ptr<const WarpMesh>> warp; // holding null removes the mesh
};

struct ZoneSpec {
    std::string id;
    MaskShape shape;
    bool enabled = true;
};

struct CompositorStats {
    long renderCount = 0;
    long textureUploadCount = 0;
    int surfacesDrawn = 0;
    struct {
        int video = 0;
        int image = 0;
        int color = 0;
    } bySourceType;
};

// A GPU object could not be created, or a shader did not build. The text is
// the French message the output's error screen shows.
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace velmora
