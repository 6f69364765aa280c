#pragma once

// Plane projective mapping between a surface's source picture (the unit
// square, coordinates (u, v)) and its quadrilateral on the output.
//
// Every function here is a pure function of its arguments, keeps no state and
// may be called from any thread. "Nothing" (an empty optional) stands for a
// degenerate quadrilateral, a singular or non-finite matrix or a point sent
// to infinity; callers then keep whatever they had before.

#include "point.hpp"

#include <array>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

namespace velmora {

// Absolute tolerance, in normalised units, of every test in this file.
inline constexpr double kHomographyEpsilon = 1e-9;

// Row-major [a, b, c, d, e, f, g, h, i]: (u, v) maps to
// x = (a·u + b·v + c) / w, y = (d·u + e·v + f) / w, w = g·u + h·v + i.
using Homography = std::array<double, 9>;

// The same matrix as nine floats in column-major order (a, d, g, b, e, h,
// c, f, i): the layout a GLSL mat3 uniform expects.
using ShaderMatrix = std::array<float, 9>;

// The homography taking the unit square's corners (0,0), (1,0), (1,1), (0,1)
// onto corners[0..3] (p0 top left, p1 top right, p2 bottom right, p3 bottom
// left). Nothing when a coordinate is not finite or three corners are
// collinear (coincident corners included). The result always has i = 1.
// Throws std::invalid_argument unless exactly four points are given: that is
// a programming error, never a user one.
std::optional<Homography> computeHomography(std::span<const Point> corners);
std::optional<Homography> computeHomography(const SurfacePoints& corners);

// The inverse, scaled so that its last element is 1 whenever that element is
// not within the tolerance of 0; nothing for a singular or non-finite matrix.
std::optional<Homography> invertHomography(const Homography& m);

// The image of p; nothing when p goes to infinity (or the result is not a
// finite point).
std::optional<Point> applyHomography(const Homography& m, Point p);

// Shader layout. The overloads with a destination write in place and never
// allocate, so that a caller can keep one array per surface and overwrite it.
ShaderMatrix toShaderMatrix(const Homography& m);
void toShaderMatrix(const Homography& m, ShaderMatrix& destination);
void toShaderMatrix(const Homography& m, float* destination); // nine floats

// True when p lies inside the quadrilateral or on its border. Exact for
// convex quadrilaterals of either winding.
bool pointInQuad(Point p, const SurfacePoints& corners);

// The nearest candidate within the ellipse of radii rx, ry around p (a
// candidate exactly on it is taken; at equal distance the later candidate
// wins), else p unchanged. A radius ≤ 0 disables snapping along that axis.
Point snapToCorners(Point p, std::span<const Point> candidates, double rx, double ry);

// The output element's rectangle, in the same pixels as the pointer.
struct ClientRect {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// Pointer position in window pixels to normalised output coordinates,
// without clamping.
Point clientToNormalized(Point client, const ClientRect& element);

struct WarpMesh;
// Declared in warp_mesh.hpp; here for surfaceAt.
bool pointInWarpedQuad(Point p, const SurfacePoints& corners, const WarpMesh& mesh);

namespace detail {

// A surface record reached either directly or through a pointer
// (std::shared_ptr<const Surface>, const Surface*, ...).
template <typename T>
concept SurfaceLike = requires(const T& s) {
    { s.id } -> std::convertible_to<std::string>;
    { s.points } -> std::convertible_to<SurfacePoints>;
    { s.visible } -> std::convertible_to<bool>;
};

template <typename T>
concept SurfacePointer = requires(const T& p) {
    { *p };
    { static_cast<bool>(p) };
} && SurfaceLike<std::remove_cvref_t<decltype(*std::declval<const T&>())>>;

template <typename T>
const auto* surfaceAddress(const T& element) {
    if constexpr (SurfaceLike<T>) {
        return std::addressof(element);
    } else {
        return element ? std::addressof(*element) : nullptr;
    }
}

} // namespace detail

// Id of the topmost (latest in drawing order) visible surface whose corners
// contain p (whose bent picture, for a record carrying a warp mesh); locked
// surfaces count. Works on any bidirectional range of
// surface records or of pointers to them; null pointers are passed over.
template <std::ranges::bidirectional_range Surfaces>
    requires detail::SurfaceLike<std::ranges::range_value_t<Surfaces>> ||
             detail::SurfacePointer<std::ranges::range_value_t<Surfaces>>
std::optional<std::string> surfaceAt(Point p, const Surfaces& surfaces) {
    const auto first = std::ranges::begin(surfaces);
    auto it = std::ranges::next(first, std::ranges::end(surfaces));
    while (it != first) {
        --it;
        const auto* surface = detail::surfaceAddress(*it);
        if (surface == nullptr || !surface->visible) continue;
        bool inside = false;
        if constexpr (requires { surface->warp; }) {
            inside = surface->warp ? pointInWarpedQuad(p, surface->points, *surface->warp) : pointInQuad(p, surface->points);
        } else {
            inside = pointInQuad(p, surface->points);
        }
        if (inside) return std::string(surface->id);
    }
    return std::nullopt;
}

} // namespace velmora
