/*
 * Builds the records of a scene with their starting values: sources of each kind, surfaces, zones,
 * masks, copies and a ready-made demo scene. It also holds small helpers for names, colors and
 * corner positions. These functions return new values and touch no store; ids come from the
 * caller, except in the demo scene, where they are fixed.
 */
#include "scene/scene_factories.hpp"

#include "geometry/shape_geometry.hpp"

#include <utility>

namespace velmora {

std::string_view sourceKindName(SourceKind kind) {
    switch (kind) {
    case SourceKind::None: return "none";
    case SourceKind::Video: return "video";
    case SourceKind::Image: return "image";
    case SourceKind::Color: return "color";
    case SourceKind::Fractal: return "fractal";
    case SourceKind::Live: return "live";
    }
    return "none";
}

bool isHexColor(std::string_view text) {
    // The length is tested first, so text[0] is never read from an empty string. "#3AA6B9" passes;
    // the short form "#FFF" does not.
    if (text.size() != 7 || text[0] != '#') return false;
    for (std::size_t i = 1; i < 7; ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

std::string fileNameOf(std::string_view path) {
    // Both separators count on every platform, so "C:\clips\a.mp4" gives "a.mp4". A path that ends
    // in a separator gives an empty name.
    const auto pos = path.find_last_of("/\\");
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

SurfacePoints fullFramePoints() { return SurfacePoints{}; }

// Centres the largest rectangle of the source's proportions in the unit square of the output. A
// 16:9 source on a 4:3 output gets h = 1.333 / 1.778 = 0.75 and w = 1, so y runs from 0.125 to
// 0.875. Both aspects must be positive; PictureFit checks this before it calls.
SurfacePoints aspectFittedPoints(double sourceAspect, double outputAspect) {
    double w = 1.0;
    double h = 1.0;
    if (sourceAspect > outputAspect) {
        h = outputAspect / sourceAspect;
    } else {
        w = sourceAspect / outputAspect;
    }
    const Point p0{(1.0 - w) / 2.0, (1.0 - h) / 2.0};
    return SurfacePoints{p0, {p0.x + w, p0.y}, {p0.x + w, p0.y + h}, {p0.x, p0.y + h}};
}

// Each step of `k` shifts the square by 0.04 on both axes, so that successive surfaces do not hide
// each other. k = 0 spans 0.2 to 0.8 and k = 5 spans 0.4 to 1.0; nothing is clamped beyond that.
SurfacePoints placementPoints(std::size_t k) {
    const double o = 0.2 + 0.04 * static_cast<double>(k);
    const double s = 0.6;
    return SurfacePoints{{o, o}, {o + s, o}, {o + s, o + s}, {o, o + s}};
}

// The name follows from the count alone, so a count that drops after a removal can produce a name
// already in use. Surfaces are told apart by id.
std::string defaultSurfaceName(std::size_t countBefore) {
    return "Surface " + std::to_string(countBefore + 1);
}

std::string defaultZoneName(std::size_t countBefore) {
    return "Zone " + std::to_string(countBefore + 1);
}

SurfaceSource noneSource() { return SurfaceSource{}; }

SurfaceSource videoSource(std::string path) {
    SurfaceSource s;
    s.kind = SourceKind::Video;
    // The name must be taken before `path` is moved from on the next line.
    s.name = fileNameOf(path);
    s.path = std::move(path);
    return s;
}

SurfaceSource imageSource(std::string path) {
    SurfaceSource s = videoSource(std::move(path));
    s.kind = SourceKind::Image;
    return s;
}

SurfaceSource colorSource(std::string color) {
    SurfaceSource s;
    s.kind = SourceKind::Color;
    s.color = std::move(color);
    return s;
}

SurfaceSource fractalSource(std::string fractalId, FractalParams params) {
    SurfaceSource s;
    s.kind = SourceKind::Fractal;
    s.fractalId = std::move(fractalId);
    s.params = std::move(params);
    return s;
}

SurfaceSource liveSource(std::string url, std::string name, LiveLossMode onLoss) {
    SurfaceSource s;
    s.kind = SourceKind::Live;
    // An unnamed stream is shown by its address. This has to read `url` before the move below
    // empties it.
    s.name = name.empty() ? url : std::move(name);
    s.url = std::move(url);
    s.onLoss = onLoss;
    return s;
}

Surface newSurface(std::string id, std::string name, bool muted, SurfacePoints points) {
    Surface s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.points = points;
    // An empty source of kind None rather than a null pointer, because readers such as sameSurface
    // dereference `source` without a check.
    s.source = std::make_shared<const SurfaceSource>();
    s.playback.muted = muted;
    s.pristine = true;
    return s;
}

ExclusionZone newZone(std::string id, std::string name) {
    ExclusionZone z;
    z.id = std::move(id);
    z.name = std::move(name);
    return z;
}

SurfaceMask newShapeMask() {
    SurfaceMask m;
    m.kind = MaskKind::Shape;
    m.shape = CircleShape{0.5, 0.5, 0.3};
    return m;
}

// The copy shares the source, mask and warp records with the original, which works because they
// are const. Shifting the corners by 0.04 keeps it from lying exactly on top.
Surface duplicateSurface(const Surface& surface, std::string newId) {
    Surface copy = surface;
    copy.id = std::move(newId);
    copy.name = surface.name + " copie";
    for (Point* p : {&copy.points.p0, &copy.points.p1, &copy.points.p2, &copy.points.p3}) {
        p->x += 0.04;
        p->y += 0.04;
    }
    // Marks the corners as placed, so PictureFit will not reshape the copy when a new picture
    // arrives.
    copy.pristine = false;
    return copy;
}

ExclusionZone duplicateZone(const ExclusionZone& zone, std::string newId) {
    ExclusionZone copy = zone;
    copy.id = std::move(newId);
    copy.name = zone.name + " copie";
    copy.shape = translateShape(zone.shape, 0.04, 0.04);
    return copy;
}

namespace {

SurfacePtr demoSurface(std::string id, std::string name, bool muted, SurfacePoints points,
                       std::string fractalId, FractalParams params) {
    Surface s = newSurface(std::move(id), std::move(name), muted, points);
    s.source = std::make_shared<const SurfaceSource>(fractalSource(std::move(fractalId), std::move(params)));
    s.pristine = false;
    return std::make_shared<const Surface>(std::move(s));
}

} // namespace

Scene demoScene() {
    FractalParams left;
    left.values = {{"power", 8.0}, {"bailout", 22.5}};
    left.paletteId = 2;
    left.speed = 2.4;

    FractalParams centre;
    centre.values = {{"iterations", 1640.0}, {"bailout", 9.0}, {"power", 5.0}};
    centre.zoom = 1.4454397707459274;
    centre.paletteId = 4;
    centre.speed = 1.39;

    FractalParams right;
    right.paletteId = 2;

    Scene scene;
    // The three panels meet edge to edge: the left one ends at x = 0.335 where the centre begins,
    // and the centre ends at 0.665 where the right one begins. Moving one shared edge means
    // changing both neighbours.
    scene.surfaces = {
        demoSurface("demo-gauche", "Aurore", false,
                    {{0.04260416567325592, 0.2691666793823242}, {0.335, 0.04}, {0.335, 0.96},
                     {0.04260416865348816, 0.7275}},
                    "aurora", left),
        demoSurface("demo-centre", "Ciel étoilé", true,
                    {{0.335, 0.04}, {0.665, 0.04}, {0.665, 0.96}, {0.335, 0.96}}, "stars", centre),
        demoSurface("demo-droite", "Plongée Mandelbrot", true,
                    {{0.665, 0.04}, {0.9610416984558106, 0.2733333396911621}, {0.96, 0.9}, {0.665, 0.96}},
                    "mandel-dive", right),
    };
    // Must match the id of one of the surfaces above.
    scene.activeSurfaceId = "demo-gauche";
    return scene;
}

} // namespace velmora
