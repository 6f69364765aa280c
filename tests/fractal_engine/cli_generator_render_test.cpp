// velmora-cli render with generator surfaces: the picture at --time S is the
// same on every run, and moves with S only for animated generators.
// Needs an X display (Xvfb in CI).

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct CliRun {
    int code;
    QString err;
};

class CliGeneratorRender : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString project(const QString& fractalId, const QString& params = "{}") {
        const QString file = dir.filePath(fractalId + ".velmora");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral(R"({"version": 4, "surfaces": [{"id": "g", "name": "Motif", "points":
            {"p0": {"x": 0, "y": 0}, "p1": {"x": 1, "y": 0}, "p2": {"x": 1, "y": 1}, "p3": {"x": 0, "y": 1}},
            "source": {"kind": "fractal", "fractalId": "%1", "params": %2}, "mask": null, "opacity": 1,
            "visible": true, "locked": false, "playback": {"volume": 1, "muted": true, "loop": true}, "effects": {}}],
            "activeSurfaceId": "g"})")
                    .arg(fractalId, params)
                    .toUtf8());
        return file;
    }

    CliRun render(const QString& file, const QString& time, const QString& out) {
        QProcess process;
        process.start(QStringLiteral(VELMORA_CLI), {"render", file, "--size", "64x36", "--time", time, "--out", dir.filePath(out)});
        process.waitForFinished(60'000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

    QImage image(const QString& out) { return QImage(dir.filePath(out)).convertToFormat(QImage::Format_RGB888); }

    // Two black pictures are equal too: a comparison only means something
    // when the generator drew.
    static int litPixels(const QImage& image) {
        int lit = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) lit += qGray(image.pixel(x, y)) > 10 ? 1 : 0;
        }
        return lit;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(CliGeneratorRender, AnimatedGeneratorIsDeterministicAtAGivenTime) {
    for (const QString id : {"stars", "tunnel"}) {
        const QString file = project(id, R"({"renderWidth": 64, "renderHeight": 36})");
        ASSERT_EQ(render(file, "2.5", id + "-a.png").code, 0) << id.toStdString();
        ASSERT_EQ(render(file, "2.5", id + "-b.png").code, 0) << id.toStdString();
        ASSERT_EQ(render(file, "9", id + "-c.png").code, 0) << id.toStdString();
        const QImage a = image(id + "-a.png");
        EXPECT_FALSE(a.isNull()) << id.toStdString();
        EXPECT_EQ(a, image(id + "-b.png")) << id.toStdString();
        EXPECT_NE(a, image(id + "-c.png")) << id.toStdString();
        EXPECT_GT(litPixels(a), 100) << id.toStdString() << ": the generator's picture, not an empty surface";
    }
}

// The simulations run from 0 to S in fixed steps from a fixed seed: two runs
// at the same instant give the same picture, another instant another one.
TEST_F(CliGeneratorRender, SimulatedGeneratorsAreReproducibleAtAGivenTime) {
    for (const QString id : {"rain", "ivy", "ripple", "storm", "fire"}) {
        // Lightning at its most frequent, so that both instants show a strike.
        const QString file = project(id, id == "storm" ? R"({"renderWidth": 64, "renderHeight": 36, "values": {"iterations": 10}})"
                                                       : R"({"renderWidth": 64, "renderHeight": 36})");
        const std::string name = id.toStdString();
        ASSERT_EQ(render(file, "3", id + "-a.png").code, 0) << name;
        ASSERT_EQ(render(file, "3", id + "-b.png").code, 0) << name;
        ASSERT_EQ(render(file, "4.5", id + "-c.png").code, 0) << name;
        const QImage a = image(id + "-a.png");
        EXPECT_EQ(a, image(id + "-b.png")) << name;
        EXPECT_NE(a, image(id + "-c.png")) << name;
        EXPECT_GT(litPixels(a), 20) << name << ": the simulation's picture, not an empty surface";
    }
}

TEST_F(CliGeneratorRender, StillGeneratorDoesNotDependOnTheTime) {
    const QString file = project("newton", R"({"renderWidth": 64, "renderHeight": 36})");
    ASSERT_EQ(render(file, "0", "a.png").code, 0);
    ASSERT_EQ(render(file, "40", "b.png").code, 0);
    const QImage a = image("a.png");
    EXPECT_EQ(a, image("b.png"));
    EXPECT_GT(litPixels(a), 100) << "the generator's picture, not an empty surface";
}

TEST_F(CliGeneratorRender, GeneratorWithoutShaderIsReportedAndLeftEmpty) {
    const CliRun run = render(project("plasma-globe"), "1", "a.png");
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.err.contains("Motif : No shader registered for fractal \"plasma-globe\"")) << run.err.toStdString();
    const QImage a = image("a.png");
    EXPECT_EQ(qGray(a.pixel(32, 18)), 0);
}
