#include "fractal/mandel_dive.hpp"

#include "fractal/fractal_registry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(DiveTargets, OneTargetPerSpot)
{
    const auto& targets = diveTargets();
    ASSERT_EQ(targets.size(), 7u);
    EXPECT_EQ(targets[0].name, "Vallée des hippocampes");
    EXPECT_EQ(targets[4].name, "Pointe i");
    EXPECT_EQ(targets[6].name, "Spirale de la tête");
    const ParameterDescriptor* spot = findParameter("mandel-dive", "power");
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->min, 1.0);
    EXPECT_EQ(spot->max, static_cast<double>(targets.size()));
}

TEST(DiveTables, MetaAndOrbitLayout)
{
    const DiveTables& tables = diveTables();
    const std::vector<DiveMeta> expected = {{0, 19, 3}, {22, 4, 1}, {27, 11, 3}, {41, 13, 3},
                                            {57, 2, 2}, {61, 8, 3}, {72, 23, 3}};
    EXPECT_EQ(tables.meta, expected);
    EXPECT_EQ(tables.orbit.size(), 98u);
    ASSERT_EQ(tables.rho.size(), 7u);
    for (const auto& m : tables.meta) {
        EXPECT_EQ(tables.orbit[static_cast<std::size_t>(m.offset)], std::complex<double>(0.0, 0.0));
    }
}

// The orbit of a Misiurewicz point closes its cycle: one more step after the
// table's last point lands back on the first point of the cycle.
TEST(DiveTables, EveryOrbitEntersItsCycle)
{
    const DiveTables& tables = diveTables();
    const auto& targets = diveTargets();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(targets[i].name);
        const DiveMeta& m = tables.meta[i];
        const std::complex<double> c(targets[i].re, targets[i].im);
        EXPECT_EQ(tables.orbit[static_cast<std::size_t>(m.offset) + 1], c);
        const auto last = tables.orbit[static_cast<std::size_t>(m.offset + m.preperiod + m.period - 1)];
        const auto cycleStart = tables.orbit[static_cast<std::size_t>(m.offset + m.preperiod)];
        EXPECT_LT(std::abs(last * last + c - cycleStart), 1e-6);
        // ... and not earlier: the point before the cycle is not on it.
        const auto beforeCycle = tables.orbit[static_cast<std::size_t>(m.offset + m.preperiod - 1)];
        EXPECT_GT(std::abs(beforeCycle - tables.orbit[static_cast<std::size_t>(m.offset + m.preperiod + m.period - 1)]),
                  1e-3);
    }
}

TEST(DiveTables, MultipliersAndDetailCentres)
{
    const DiveTables& tables = diveTables();
    const auto& targets = diveTargets();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(targets[i].name);
        const DiveRho& r = tables.rho[i];
        EXPECT_GT(r.logAbs, 0.0) << "a repelling cycle descends as it loops";
        EXPECT_GE(r.detailX, -0.3);
        EXPECT_LE(r.detailX, 0.3);
        EXPECT_GE(r.detailY, -0.3);
        EXPECT_LE(r.detailY, 0.3);
    }
    // Spot 5, c = i: the cycle -1 + i, -i gives ρ = 4(1 + i).
    EXPECT_NEAR(tables.rho[4].logAbs, std::log(4.0 * std::numbers::sqrt2), 1e-12);
    EXPECT_NEAR(tables.rho[4].arg, std::numbers::pi / 4, 1e-12);
}

// Reference figures from a separate double-precision computation of the
// same sampling (9 significant digits). Three targets have a single dense
// side and hit the ±0.3 limit on x.
TEST(DiveTables, RhoRowsMatchAReferenceComputation)
{
    struct Row {
        double logAbs, arg, x, y;
    };
    const Row expected[] = {
        {1.94137917, -0.910712718, 0.3, -0.113788146},
        {0.283922601, 2.08659534, 0.0537192059, 0.00464313013},
        {2.26756134, 0.37881219, 0.3, 0.0545692406},
        {1.98727367, 0.860953335, 0.3, -0.0851144803},
        {1.73286795, 0.785398163, -0.3, -0.0431676848},
        {0.876501729, 2.25031472, 0.128196479, -0.00399958191},
        {2.06271136, 1.2648289, -0.3, 0.127968754},
    };
    const DiveTables& tables = diveTables();
    ASSERT_EQ(tables.rho.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(testing::Message() << "spot " << i + 1);
        EXPECT_NEAR(tables.rho[i].logAbs, expected[i].logAbs, 1e-8);
        EXPECT_NEAR(tables.rho[i].arg, expected[i].arg, 1e-8);
        // Samples next to the boundary iterate chaotically: a last-bit change in
        // the arithmetic (fused multiply-add, another maths library) moves the
        // centre's 7th digit. A hundred-thousandth of the view is still exact
        // enough to catch a wrong sampling or weighting.
        EXPECT_NEAR(tables.rho[i].detailX, expected[i].x, 1e-5);
        EXPECT_NEAR(tables.rho[i].detailY, expected[i].y, 1e-5);
    }
}

TEST(DiveTables, TargetWhoseSamplesAllWeighZeroGetsTheCentre)
{
    // So far outside the set that every sample's distance weight underflows to 0.
    const DiveTarget far[] = {{"far", 1e200, 0.0, 1, 1}};
    const DiveTables tables = computeDiveTables(far);
    ASSERT_EQ(tables.rho.size(), 1u);
    EXPECT_EQ(tables.rho[0].detailX, 0.0);
    EXPECT_EQ(tables.rho[0].detailY, 0.0);
}

// Any list of targets, in any order, gets its own layout and the same rows
// as the full list.
TEST(DiveTables, ComputedForAnotherListOfTargets)
{
    const auto& all = diveTargets();
    const DiveTarget some[] = {all[4], all[1]};
    const DiveTables tables = computeDiveTables(some);
    EXPECT_EQ(tables.meta, (std::vector<DiveMeta>{{0, 2, 2}, {4, 4, 1}}));
    ASSERT_EQ(tables.orbit.size(), 9u);
    // c = i: 0, i, -1 + i, -i.
    const std::vector<std::complex<double>> pointI(tables.orbit.begin(), tables.orbit.begin() + 4);
    EXPECT_EQ(pointI, (std::vector<std::complex<double>>{{0, 0}, {0, 1}, {-1, 1}, {0, -1}}));
    EXPECT_EQ(tables.orbit[4], std::complex<double>(0.0, 0.0));
    EXPECT_EQ(tables.orbit[5], std::complex<double>(all[1].re, all[1].im));
    struct Row {
        double logAbs, arg, x, y;
    };
    const Row expected[] = {
        {1.73286795, 0.785398163, -0.3, -0.0431676848},
        {0.283922601, 2.08659534, 0.0537192059, 0.00464313013},
    };
    ASSERT_EQ(tables.rho.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(some[i].name);
        EXPECT_NEAR(tables.rho[i].logAbs, expected[i].logAbs, 1e-8);
        EXPECT_NEAR(tables.rho[i].arg, expected[i].arg, 1e-8);
        EXPECT_NEAR(tables.rho[i].detailX, expected[i].x, 1e-5);
        EXPECT_NEAR(tables.rho[i].detailY, expected[i].y, 1e-5);
    }
}

TEST(FormatShaderFloat, Cases)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "0.0"},
        {1e-31, "0.0"},
        {-9.9e-31, "0.0"},
        {1e-30, "1.00000000e-30"},
        {1e-7, "1.00000000e-7"},
        {-2.5e-7, "-2.50000000e-7"},
        {1e-6, "0.00000100000000"},
        {0.1, "0.100000000"},
        {-0.5, "-0.500000000"},
        {1.0, "1.00000000"},
        {19.0, "19.0000000"},
        {-0.747519232972076, "-0.747519233"},
        {0.02003655814949, "0.0200365581"},
        {123456789.0, "123456789.0"},   // nine digits, no point: ".0" appended
        {99999999.0, "99999999.0"},
        {999999999.0, "999999999.0"},
        {999999999.5, "1.00000000e9"},  // rounding carries into the next decade
        {1e9, "1.00000000e9"},
        {1234567885.0, "1.23456789e9"}, // an exact half goes away from zero
        {-1234567885.0, "-1.23456789e9"},
        {6.103515625e-5, "0.0000610351563"},
        {1e300, "1.00000000e300"},
        {std::numeric_limits<double>::quiet_NaN(), "0.0"},
        {std::numeric_limits<double>::infinity(), "0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatShaderFloat(c.value), c.text) << c.value;
}

TEST(DiveConstantsText, FiveGlslDeclarations)
{
    const std::string& text = diveConstantsText();
    const auto lines = splitLines(text);
    // 2 scalars, then 3 arrays of (opening line + elements + closing line)
    ASSERT_EQ(lines.size(), 2u + (98 + 2) + (7 + 2) + (7 + 2));
    EXPECT_EQ(lines[0], "const int DIVE_POINT_COUNT = 7;");
    EXPECT_EQ(lines[1], "const float START_SCALE = 1.00000000e-7;");
    EXPECT_EQ(lines[2], "const vec2 DIVE_ORBIT[98] = vec2[98](");
    EXPECT_EQ(lines[3], "  vec2(0.0, 0.0),");
    EXPECT_EQ(lines[4], "  vec2(-0.747519233, 0.145879486),");
    EXPECT_EQ(lines[100], "  vec2(-0.00517190944, -0.510830336)"); // the last element takes no comma in GLSL
    EXPECT_EQ(lines[101], ");");
    const std::vector<std::string> meta(lines.begin() + 102, lines.begin() + 111);
    EXPECT_EQ(meta, (std::vector<std::string>{
                        "const vec4 DIVE_META[7] = vec4[7](",
                        "  vec4(0.0, 19.0000000, 3.00000000, 0.0),",
                        "  vec4(22.0000000, 4.00000000, 1.00000000, 0.0),",
                        "  vec4(27.0000000, 11.0000000, 3.00000000, 0.0),",
                        "  vec4(41.0000000, 13.0000000, 3.00000000, 0.0),",
                        "  vec4(57.0000000, 2.00000000, 2.00000000, 0.0),",
                        "  vec4(61.0000000, 8.00000000, 3.00000000, 0.0),",
                        "  vec4(72.0000000, 23.0000000, 3.00000000, 0.0)",
                        ");",
                    }));
    EXPECT_EQ(lines[111], "const vec4 DIVE_RHO[7] = vec4[7](");
    const DiveRho& pointI = diveTables().rho[4];
    EXPECT_EQ(lines[116], "  vec4(1.73286795, 0.785398163, " + formatShaderFloat(pointI.detailX) + ", " +
                              formatShaderFloat(pointI.detailY) + "),");
    EXPECT_EQ(lines.back(), ");");
}

TEST(DiveConstantsText, ReplacesOnlyTheFirstMarker)
{
    const std::string source = "#version 330 core\n// @DIVE_TABLES@\nvoid main() {}\n// @DIVE_TABLES@\n";
    const std::string injected = injectDiveTables(source);
    EXPECT_EQ(injected, "#version 330 core\n" + diveConstantsText() + "\nvoid main() {}\n// @DIVE_TABLES@\n");
    EXPECT_EQ(injectDiveTables("void main() {}\n"), "void main() {}\n");
}

TEST(DiveLoop, OneLoopLastsLnRhoOverPointZeroSixTimesTheDiveSpeed)
{
    const DiveTables& tables = diveTables();
    for (double dive : {1.0, 6.0, 20.0}) {
        for (std::size_t i = 0; i < tables.rho.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "spot " << i + 1 << " dive " << dive);
            const DiveRho& r = tables.rho[i];
            const double loop = diveLoopSeconds(r, dive);
            EXPECT_DOUBLE_EQ(loop, r.logAbs / (0.06 * dive));
            // The phase comes back after exactly one loop, and runs through
            // its whole range within it.
            const double t0 = 3.7;
            EXPECT_NEAR(diveView(r, t0 + loop, dive, 0, 1, 0).phase, diveView(r, t0, dive, 0, 1, 0).phase, 1e-9);
            EXPECT_NEAR(diveView(r, loop * 0.999, dive, 0, 1, 0).phase, 0.999, 1e-9);
            EXPECT_NEAR(diveView(r, loop * 1.25, dive, 0, 1, 0).phase, 0.25, 1e-9);
        }
    }
    // Spot 5: ln(4√2) / 0.36 at dive speed 6.
    EXPECT_NEAR(diveLoopSeconds(tables.rho[4], 6.0), 4.81352208722, 1e-9);
    // Spot 2 (period 1, small multiplier) loops much faster than spot 1.
    EXPECT_LT(diveLoopSeconds(tables.rho[1], 6), diveLoopSeconds(tables.rho[0], 6) / 5);
    EXPECT_TRUE(std::isinf(diveLoopSeconds(tables.rho[0], 0)));
}

TEST(DiveLoop, TheEndOfAStepIsTheStartScaledByRho)
{
    // Depth 1 is the view of depth 0 shrunk by |ρ| and turned by arg ρ: the
    // picture is the same, so jumping back to phase 0 leaves no seam.
    for (const DiveRho& r : diveTables().rho) {
        if (std::exp(r.logAbs) > 16) continue; // the manual zoom stops at ×16
        const DiveView top = diveView(r, 0, 6, 0, 1, 0.3);
        const DiveView oneStepDown = diveView(r, 0, 6, 0, std::exp(r.logAbs), 0.3); // extra = 1 step
        EXPECT_NEAR(oneStepDown.depth, top.depth + 1, 1e-12);
        EXPECT_NEAR(oneStepDown.height, top.height / std::exp(r.logAbs), 1e-20);
        EXPECT_NEAR(oneStepDown.angle, top.angle - r.arg, 1e-12);
    }
    const DiveRho& r = diveTables().rho[0];
    EXPECT_NEAR(diveView(r, 0, 6, 0, 1, 0).height, kDiveStartScale, 1e-22);
    // The pulse only ever dives further, never backwards.
    EXPECT_EQ(diveView(r, 1, 6, -4, 1, 0).depth, diveView(r, 1, 6, 0, 1, 0).depth);
    EXPECT_GT(diveView(r, 1, 6, 2, 1, 0).depth, diveView(r, 1, 6, 0, 1, 0).depth);
}

} // namespace
} // namespace velmora
