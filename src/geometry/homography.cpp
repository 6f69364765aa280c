#include "geometry/homography.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

// The arithmetic below is written out term by term, in a fixed order, so that
// every build gives bit-identical matrices (the compositor, the overlay and
// calibration must agree on which quadrilaterals have a transform). The
// library is compiled with floating-point contraction off for the same reason.

namespace velmora {

namespace {

constexpr double eps = kHomographyEpsilon;

// Cofactor expansion along the first row.
double determinant(const Homography& m) {
    const double a = m[0], b = m[1], c = m[2];
    const double d = m[3], e = m[4], f = m[5];
    const double g = m[6], h = m[7], i = m[8];
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

} // namespace

std::optional<Homography> computeHomography(std::span<const Point> corners) {
    if (corners.size() != 4) {
        throw std::invalid_argument("computeHomography attend 4 points, reçu " +
                                    std::to_string(corners.size()));
    }
    for (const Point& p : corners) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    }

    const double x0 = corners[0].x, y0 = corners[0].y;
    const double x1 = corners[1].x, y1 = corners[1].y;
    const double x2 = corners[2].x, y2 = corners[2].y;
    const double x3 = corners[3].x, y3 = corners[3].y;

    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;

    double a, b, c, d, e, f, g, h;
    if (std::abs(sx) < eps && std::abs(sy) < eps) {
        // Parallelogram: the map is affine.
        a = x1 - x0;
        b = x2 - x1;
        c = x0;
        d = y1 - y0;
        e = y2 - y1;
        f = y0;
        g = 0.0;
        h = 0.0;
    } else {
        const double dx1 = x1 - x2;
        const double dx2 = x3 - x2;
        const double dy1 = y1 - y2;
        const double dy2 = y3 - y2;
        const double den = dx1 * dy2 - dx2 * dy1;
        if (std::abs(den) < eps) return std::nullopt; // p1, p2, p3 collinear
        g = (sx * dy2 - dx2 * sy) / den;
        h = (dx1 * sy - sx * dy1) / den;
        a = x1 - x0 + g * x1;
        b = x3 - x0 + h * x3;
        c = x0;
        d = y1 - y0 + g * y1;
        e = y3 - y0 + h * y3;
        f = y0;
    }
    const double i = 1.0;

    const Homography m{a, b, c, d, e, f, g, h, i};
    const double det = determinant(m);
    // A non-finite determinant (finite corners so far apart that the products
    // overflow) gives a matrix nobody can invert or draw with: treat it as
    // degenerate rather than hand out infinities.
    if (!std::isfinite(det) || std::abs(det) < eps) return std::nullopt;
    return m;
}

std::optional<Homography> computeHomography(const SurfacePoints& corners) {
    const std::array<Point, 4> list{corners.p0, corners.p1, corners.p2, corners.p3};
    return computeHomography(std::span<const Point>(list));
}

std::optional<Homography> invertHomography(const Homography& m) {
    const double det = determinant(m);
    if (!std::isfinite(det) || std::abs(det) < eps) return std::nullopt;

    const double a = m[0], b = m[1], c = m[2];
    const double d = m[3], e = m[4], f = m[5];
    const double g = m[6], h = m[7], i = m[8];

    Homography inv{
        (e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
        (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
        (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det,
    };
    const double last = inv[8];
    if (std::abs(last) > eps) {
        for (double& v : inv) v = v / last;
    }
    for (double v : inv) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    return inv;
}

std::optional<Point> applyHomography(const Homography& m, Point p) {
    const double w = m[6] * p.x + m[7] * p.y + m[8];
    if (std::abs(w) < eps) return std::nullopt;
    const Point out{(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
    if (!std::isfinite(out.x) || !std::isfinite(out.y)) return std::nullopt;
    return out;
}

void toShaderMatrix(const Homography& m, float* destination) {
    // Column-major: column k holds row-major elements k, k + 3, k + 6.
    for (std::size_t col = 0; col < 3; ++col) {
        for (std::size_t row = 0; row < 3; ++row) {
            destination[col * 3 + row] = static_cast<float>(m[row * 3 + col]);
        }
    }
}

void toShaderMatrix(const Homography& m, ShaderMatrix& destination) {
    toShaderMatrix(m, destination.data());
}

ShaderMatrix toShaderMatrix(const Homography& m) {
    ShaderMatrix out{};
    toShaderMatrix(m, out.data());
    return out;
}

bool pointInQuad(Point p, const SurfacePoints& corners) {
    const Point* const ring[4] = {&corners.p0, &corners.p1, &corners.p2, &corners.p3};
    int sign = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const Point& a = *ring[k];
        const Point& b = *ring[(k + 1) % 4];
        const double s = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (std::isnan(s)) return false; // a non-finite point or corner contains nothing
        if (s == 0.0) continue;          // on this edge's line: no say
        const int current = s > 0.0 ? 1 : -1;
        if (sign == 0) {
            sign = current;
        } else if (current != sign) {
            return false;
        }
    }
    return true;
}

Point snapToCorners(Point p, std::span<const Point> candidates, double rx, double ry) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const Point* best = nullptr;
    double bestDistance = 1.0;
    for (const Point& c : candidates) {
        const double dx = rx <= 0.0 ? infinity : (p.x - c.x) / rx;
        const double dy = ry <= 0.0 ? infinity : (p.y - c.y) / ry;
        const double d = dx * dx + dy * dy;
        if (d <= bestDistance) {
            best = &c;
            bestDistance = d;
        }
    }
    return best != nullptr ? *best : p;
}

Point clientToNormalized(Point client, const ClientRect& element) {
    return {(client.x - element.left) / element.width, (client.y - element.top) / element.height};
}

} // namespace velmora
