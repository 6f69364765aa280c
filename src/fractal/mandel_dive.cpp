/*
 * Builds the numbers for an endless zoom into points whose orbit under z² + c ends in a repeating
 * cycle, and turns them into GLSL source. Data runs one way: a target list becomes tables of
 * orbits, cycle multipliers and detail centres, the tables become constants text, and that text
 * replaces a marker in the shader source. The versions without arguments keep their result in
 * function-local statics, so the costly search runs once, on first use. The view and loop-length
 * functions need just one multiplier record and touch no shared state.
 */
#include "fractal/mandel_dive.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmora {

namespace {

// The detail centre is searched on the frame the shader shows: a 16:9 view
// sampled at four depths of one loop step.
constexpr double kAspect = 16.0 / 9.0;
// Columns × rows × depths give 32 × 18 × 4 = 2304 samples per target, each of up to 800
// iterations, so raising any of these slows the first use of the tables.
constexpr int kSampleColumns = 32;
constexpr int kSampleRows = 18;
constexpr double kSampleDepths[] = {0.0, 0.25, 0.5, 0.75};
constexpr int kSampleMaxIterations = 800;
// Compared with |z|², so the radius itself is 256. The distance formula below is an approximation
// that improves with the radius, which is why the usual escape radius of 2 would be too small.
constexpr double kEscapeRadius2 = 65536.0;
constexpr double kDetailLimit = 0.3;

// Weight of one sample: 1 inside the set, falling off with the distance to
// the boundary (in hundredths of the view height) outside it.
double sampleWeight(double cr, double ci, double viewHeight)
{
    // z and its derivative by c both start at 0, so the first pass gives d = 1 and z = c.
    double zr = 0.0, zi = 0.0, dr = 0.0, di = 0.0;
    bool escaped = false;
    for (int i = 0; i < kSampleMaxIterations; ++i) {
        // d = 2·z·d + 1 before z = z² + c
        const double ndr = 2.0 * (zr * dr - zi * di) + 1.0;
        const double ndi = 2.0 * (zr * di + zi * dr);
        dr = ndr;
        di = ndi;
        const double nzr = zr * zr - zi * zi + cr;
        const double nzi = 2.0 * zr * zi + ci;
        zr = nzr;
        zi = nzi;
        if (zr * zr + zi * zi >= kEscapeRadius2) {
            escaped = true;
            break;
        }
    }
    // A point still bounded after the last iteration counts as inside and gets full weight.
    if (!escaped) return 1.0;
    const double absZ = std::hypot(zr, zi);
    // The standard exterior distance estimate, 2·|z|·ln|z| / |d|. The floor keeps a zero
    // derivative from dividing by zero.
    const double distance = 2.0 * absZ * std::log(absZ) / std::max(std::hypot(dr, di), 1e-300);
    // On the boundary x = 1 and the weight is 1; at one hundredth of the view height x = 2 and the
    // weight is 0.25; at a tenth x = 11 and the weight is below 0.01.
    const double x = 1.0 + distance / viewHeight / 0.01;
    return 1.0 / (x * x);
}

// Returns the weighted mean position of the boundary detail, averaged over all sampled depths so
// that one offset serves the whole loop.
std::complex<double> detailCentre(const DiveTarget& target, double logAbsRho, double argRho)
{
    double sumX = 0.0, sumY = 0.0, sumW = 0.0;
    for (const double w : kSampleDepths) {
        // Scale and angle follow the same law as diveView without pulse, zoom or sway: depth w
        // shrinks the view by |ρ|^w and turns it by −w·arg ρ.
        const double s = kDiveStartScale * std::exp(-w * logAbsRho);
        const double cosA = std::cos(-w * argRho);
        const double sinA = std::sin(-w * argRho);
        for (int row = 0; row < kSampleRows; ++row) {
            for (int col = 0; col < kSampleColumns; ++col) {
                // Samples sit at cell centres: column 0 gives x ≈ −0.861 and row 0 gives y ≈
                // −0.472, in view heights.
                const double x = ((col + 0.5) / kSampleColumns - 0.5) * kAspect;
                const double y = (row + 0.5) / kSampleRows - 0.5;
                const double cr = target.re + (x * cosA - y * sinA) * s;
                const double ci = target.im + (x * sinA + y * cosA) * s;
                const double weight = sampleWeight(cr, ci, s);
                // The sums use the position before rotation and scaling, so samples from different
                // depths can be averaged in one view-relative frame.
                sumX += x * weight;
                sumY += y * weight;
                sumW += weight;
            }
        }
    }
    // Written as a negation so that a NaN sum also takes this exit.
    if (!(sumW > 0.0)) return {0.0, 0.0};
    return {std::clamp(sumX / sumW, -kDetailLimit, kDetailLimit), std::clamp(sumY / sumW, -kDetailLimit, kDetailLimit)};
}

std::string vec2Text(std::complex<double> v)
{
    return "vec2(" + formatShaderFloat(v.real()) + ", " + formatShaderFloat(v.imag()) + ")";
}

std::string vec4Text(double a, double b, double c, double d)
{
    return "vec4(" + formatShaderFloat(a) + ", " + formatShaderFloat(b) + ", " + formatShaderFloat(c) + ", " +
           formatShaderFloat(d) + ")";
}

// GLSL takes no comma after the last constructor argument.
std::string arrayText(std::string_view type, std::string_view name, const std::vector<std::string>& elements)
{
    // GLSL has no zero-length arrays, so the element list must not be empty.
    const std::string size = std::to_string(elements.size());
    std::string text = "const " + std::string(type) + " " + std::string(name) + "[" + size + "] = " +
                       std::string(type) + "[" + size + "](\n";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        text += "  " + elements[i] + (i + 1 < elements.size() ? ",\n" : "\n");
    }
    return text + ");";
}

} // namespace

const std::vector<DiveTarget>& diveTargets()
{
    static const std::vector<DiveTarget> targets = {
        {"Vallée des hippocampes", -0.747519232972076, 0.145879486295536, 19, 3},
        {"Dendrite à trois branches", -0.101096363845622, 0.956286510809142, 4, 1},
        {"Vallée des éléphants", 0.304514192476304, 0.02003655814949, 11, 3},
        {"Épaule du bourgeon", 0.377467552471016, 0.37312304772993, 13, 3},
        {"Pointe i", 0.0, 1.0, 2, 2},
        {"Antenne", -1.767165955522835, 0.040883870407097, 8, 3},
        {"Spirale de la tête", -1.326748902069881, 0.11403236185809, 23, 3},
    };
    return targets;
}

DiveTables computeDiveTables(std::span<const DiveTarget> targets)
{
    DiveTables tables;
    for (const DiveTarget& target : targets) {
        const int count = target.preperiod + target.period;
        // The offset is the orbit table's size before this target's points are appended, so this
        // must stay ahead of the insert.
        tables.meta.push_back(DiveMeta{static_cast<int>(tables.orbit.size()), target.preperiod, target.period});

        // One slot more than is stored, because the loop writes z[k + 1]. That last point closes
        // the cycle and is left out of the table.
        std::vector<std::complex<double>> z(static_cast<std::size_t>(count) + 1);
        for (int k = 0; k < count; ++k) {
            const double zr = z[k].real(), zi = z[k].imag();
            z[k + 1] = {zr * zr - zi * zi + target.re, 2.0 * zr * zi + target.im};
        }
        tables.orbit.insert(tables.orbit.end(), z.begin(), z.begin() + count);

        // ρ is the product of 2·z over one full cycle, the derivative of going round it once. For
        // c = i the cycle is −1 + i, −i, so ρ = (−2 + 2i)(−2i) = 4 + 4i, with ln|ρ| ≈ 1.733 and
        // arg ρ = π/4.
        double rr = 1.0, ri = 0.0;
        for (int k = target.preperiod; k < count; ++k) {
            const double ar = 2.0 * z[k].real(), ai = 2.0 * z[k].imag();
            const double nr = rr * ar - ri * ai;
            // ri is overwritten from the old rr, so the new real part waits in nr until the next
            // line.
            ri = rr * ai + ri * ar;
            rr = nr;
        }
        const double logAbs = std::log(std::hypot(rr, ri));
        const double arg = std::atan2(ri, rr);
        const std::complex<double> centre = detailCentre(target, logAbs, arg);
        tables.rho.push_back(DiveRho{logAbs, arg, centre.real(), centre.imag()});
    }
    return tables;
}

const DiveTables& diveTables()
{
    static const DiveTables tables = computeDiveTables(diveTargets());
    return tables;
}

std::string formatShaderFloat(double value)
{
    // Shaders cannot take NaN or infinity; such a value is written as 0.
    if (!std::isfinite(value) || std::fabs(value) < 1e-30) return "0.0";

    // The exact decimal expansion of a double has at most 767 significant
    // digits, so this prints the leading digits without any rounding.
    char buffer[1024];
    // buffer[0] is the leading digit, buffer[1] the point, buffer[2] to buffer[9] the next eight
    // digits, and buffer[10] the first one dropped. The longest output is a little over 800
    // characters and fits.
    std::snprintf(buffer, sizeof buffer, "%.800e", std::fabs(value));
    std::string digits{buffer[0]};
    digits.append(buffer + 2, 8);
    int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
    // Since the digits are exact, this one digit decides the rounding. The double nearest 1e-7
    // lies just below it and prints as 9.99…e-08; the carry runs through all nine nines, a 1 goes
    // in front, and the exponent rises from −8 to −7.
    if (buffer[10] >= '5') {
        int i = 8;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        }
    }

    std::string text = value < 0.0 ? "-" : "";
    if (exponent < -6 || exponent > 8) {
        text += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent);
    } else if (exponent >= 0) {
        text += digits.substr(0, exponent + 1);
        // At exponent 8 all nine digits are integer digits, so no point is written here: 123456789
        // leaves as "123456789" and gets its ".0" at the end, without which GLSL would read an
        // integer.
        if (exponent < 8) {
            text += '.';
            text += digits.substr(static_cast<std::size_t>(exponent + 1));
        }
    } else {
        // 0.05 has exponent −2, so one zero goes in before the digits: "0.0500000000".
        text += "0.";
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text += digits;
    }
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string diveConstantsText(const DiveTables& tables)
{
    std::vector<std::string> orbit, meta, rho;
    for (const auto& z : tables.orbit) orbit.push_back(vec2Text(z));
    for (const auto& m : tables.meta) meta.push_back(vec4Text(m.offset, m.preperiod, m.period, 0.0));
    for (const auto& r : tables.rho) rho.push_back(vec4Text(r.logAbs, r.arg, r.detailX, r.detailY));

    return "const int DIVE_POINT_COUNT = " + std::to_string(tables.meta.size()) + ";\n" +
           "const float START_SCALE = " + formatShaderFloat(kDiveStartScale) + ";\n" +
           arrayText("vec2", "DIVE_ORBIT", orbit) + "\n" + arrayText("vec4", "DIVE_META", meta) + "\n" +
           arrayText("vec4", "DIVE_RHO", rho);
}

const std::string& diveConstantsText()
{
    static const std::string text = diveConstantsText(diveTables());
    return text;
}

std::string injectDiveTables(std::string_view shaderSource)
{
    std::string text(shaderSource);
    const std::size_t at = text.find(kDiveTablesMarker);
    if (at != std::string::npos) text.replace(at, kDiveTablesMarker.size(), diveConstantsText());
    return text;
}

double diveLoopSeconds(const DiveRho& rho, double diveSpeed)
{
    return rho.logAbs / (0.06 * diveSpeed);
}

DiveView diveView(const DiveRho& rho, double t, double diveSpeed, double pulse, double zoom, double rotation)
{
    const double L = rho.logAbs;
    DiveView view;
    // floor rather than truncation keeps the phase from going negative when the clock does.
    const double loops = t * diveSpeed * 0.06 / L;
    view.phase = loops - std::floor(loops);
    // Dividing by ln|ρ| turns a magnification into loop steps, so zoom 2 exactly halves the height
    // whatever the target. The depth may therefore pass 1 or fall below 0, while the phase does
    // not.
    const double extra = (std::max(pulse, 0.0) * 0.35 + std::log(std::clamp(zoom, 0.25, 16.0))) / L;
    view.depth = view.phase + extra;
    view.height = kDiveStartScale * std::exp(-view.depth * L);
    // The sway depends on the clock and not on the phase, so it runs on smoothly when the loop
    // wraps.
    view.angle = rotation - view.depth * rho.arg + 0.12 * std::sin(0.05 * t);
    return view;
}

} // namespace velmora
