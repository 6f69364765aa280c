// velmora-cli render as people run it: a project on disk, pictures beside it,
// a PNG out. Needs an X display (Xvfb in CI).

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "live_sender.hpp"
#include "video_fixtures.hpp"

namespace {

// Standard output and standard error stay apart because the tests compare the error text on its
// own.
struct CliRun {
    int code;
    QString out;
    QString err;
};

// Runs the program to its end and collects what it said. The arguments go as a list, with no shell
// between, so paths need no quoting. Both folders are static: every run of this test process
// shares them.
CliRun cli(const QStringList& args) {
    // A data folder of the tests' own: the render keeps compiled programs there.
    static QTemporaryDir data;
    // And a runtime folder of their own (QTemporaryDir makes it 0700, as Qt
    // wants): without one, whatever the caller's environment lacks, Qt writes
    // a warning into the standard error these tests compare.
    static QTemporaryDir runtime;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LOCALAPPDATA"), data.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELMORA_CLI), args);
    // Twice Qt's default limit of 30 s.
    process.waitForFinished(60'000);
    // The messages carry accents and guillemets, so the bytes must be decoded as UTF-8 before they
    // are compared.
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Each test gets a fixture of its own, hence a fresh folder that is deleted with it. The pictures,
// the project and the rendered PNG all live there, so tests cannot see each other's files.
class CliRender : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QImage picture(40, 20, QImage::Format_RGB888);
        picture.fill(QColor(0, 200, 0));
        // The one red row tells top from bottom: a picture drawn upside down would show green at
        // the top of the surface.
        for (int x = 0; x < 40; ++x) picture.setPixelColor(x, 0, QColor(200, 0, 0)); // top row red
        ASSERT_TRUE(picture.save(path("picture.png")));
        // JPEG is lossy even at 95, so a test that draws this copy has to compare with a
        // threshold, not an exact colour.
        ASSERT_TRUE(picture.save(path("picture.jpg"), "JPG", 95));
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // Always writes the same file name, so a second call in a test replaces the earlier project.
    // The file is closed when f goes out of scope, which puts the text on disk before the program
    // is started.
    QString writeProject(const QString& body) {
        const QString file = path("project.velmora");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(body.toUtf8());
        return file;
    }

    // source and points are raw JSON and go in unquoted. The single arg() call with three values
    // fills all places in one pass, so a "%1" inside a path is not replaced again; its order is
    // id, points, source, unlike the parameters. The name "Surface " plus the id is what the
    // expected messages quote.
    QString surface(const QString& id, const QString& source, const QString& points) const {
        return QStringLiteral(R"({"id": "%1", "name": "Surface %1", "points": %2, "source": %3, "mask": null,
            "opacity": 1, "visible": true, "locked": false, "playback": {"volume": 1, "muted": true, "loop": true}, "effects": {}})")
            .arg(id, points, source);
    }

    QTemporaryDir dir;
};

// Corners are fractions of the output, clockwise from the top left, with y growing downwards. On a
// render 80 wide this half covers x 0 to 39.
const char* kLeftHalf = R"({"p0": {"x": 0, "y": 0}, "p1": {"x": 0.5, "y": 0}, "p2": {"x": 0.5, "y": 1}, "p3": {"x": 0, "y": 1}})";
const char* kRightHalf = R"({"p0": {"x": 0.5, "y": 0}, "p1": {"x": 1, "y": 0}, "p2": {"x": 1, "y": 1}, "p3": {"x": 0.5, "y": 1}})";

} // namespace

TEST_F(CliRender, DrawsPicturesColoursAndZones) {
    const QString image = QStringLiteral(R"({"kind": "image", "path": "%1", "name": "picture.png"})").arg(path("picture.png"));
    const QString colour = R"({"kind": "color", "color": "#0000FF"})";
    // The zone is centred at 0.75, 0.5 and is 0.2 wide and high: on 80x40 it covers about x 52 to
    // 68 and y 16 to 24. The probe at (60, 20) is its middle, while (45, 5) is on the same blue
    // surface but outside it.
    const QString project = writeProject(QStringLiteral(R"({"version": 4, "surfaces": [%1, %2],
        "masks": [{"id": "z", "name": "Sortie", "shape": {"kind": "rect", "cx": 0.75, "cy": 0.5, "w": 0.2, "h": 0.2, "rotation": 0}, "enabled": true, "locked": false}],
        "activeSurfaceId": "a"})").arg(surface("a", image, kLeftHalf), surface("b", colour, kRightHalf)));
    const CliRun run = cli({"render", project, "--size", "80x40", "--out", path("out.png")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QImage out(path("out.png"));
    ASSERT_EQ(out.size(), QSize(80, 40));
    // The 20 picture rows are stretched over 40 output rows, so the red row fills only the first
    // two; y 0 is the pixel least affected by blending with the green below.
    EXPECT_EQ(out.pixelColor(20, 0), QColor(200, 0, 0)) << "the picture's top row at the top";
    EXPECT_EQ(out.pixelColor(20, 20), QColor(0, 200, 0));
    EXPECT_EQ(out.pixelColor(45, 5), QColor(0, 0, 255));
    EXPECT_EQ(out.pixelColor(60, 20), QColor(0, 0, 0)) << "the zone stays black";
}

TEST_F(CliRender, GridShowsTheActiveSurfaceInTheAccent) {
    const QString colour = R"({"kind": "color", "color": "#0000FF"})";
    const QString project = writeProject(QStringLiteral(R"({"version": 4, "surfaces": [%1, %2], "activeSurfaceId": "b"})")
                                             .arg(surface("a", colour, kLeftHalf), surface("b", colour, kRightHalf)));
    const CliRun run = cli({"render", project, "--size", "200x100", "--grid", "--out", path("grid.png")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QImage out(path("grid.png"));
    // The whole image is scanned because the test does not fix where the grid's lines fall, only
    // in which half the accent may appear.
    bool accentRight = false, accentLeft = false, blue = false;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            const QColor c = out.pixelColor(x, y);
            // A green that clearly outweighs blue. White and grey lines fail this, since their
            // blue equals their green, and so does the surface's own blue.
            const bool accent = c.green() > 100 && c.blue() < c.green() / 2;
            if (accent && x >= 100) accentRight = true;
            if (accent && x < 100) accentLeft = true;
            // The limit on red keeps white lines from counting as the surface's colour.
            if (c.blue() > 200 && c.red() < 50) blue = true;
        }
    }
    EXPECT_TRUE(accentRight);
    EXPECT_FALSE(accentLeft);
    EXPECT_FALSE(blue) << "the grid hides the colour";
}

TEST_F(CliRender, MissingPictureIsReportedAndTheRestDrawn) {
    // Nothing ever creates this file in the test's folder.
    const QString missing = QStringLiteral(R"({"kind": "image", "path": "%1", "name": "absent.png"})").arg(path("absent.png"));
    const QString jpeg = QStringLiteral(R"({"kind": "image", "path": "%1", "name": "picture.jpg"})").arg(path("picture.jpg"));
    const QString project = writeProject(QStringLiteral(R"({"version": 4, "surfaces": [%1, %2]})")
                                             .arg(surface("a", missing, kLeftHalf), surface("b", jpeg, kRightHalf)));
    const CliRun run = cli({"render", project, "--size", "80x40", "--out", path("out.png")});
    EXPECT_EQ(run.code, 3) << "written, but incomplete";
    EXPECT_EQ(run.err.trimmed(),
              QStringLiteral("Fichier introuvable pour « Surface a ». Sélectionnez le fichier correspondant (bouton Ouvrir)."));
    const QImage out(path("out.png"));
    EXPECT_EQ(out.pixelColor(20, 20), QColor(0, 0, 0));
    // A threshold because of the JPEG loss. The point falls on picture row 10, well away from the
    // red row, whose colour JPEG may smear into its neighbours.
    EXPECT_GT(out.pixelColor(60, 20).green(), 180);
}

TEST_F(CliRender, Failures) {
    // This unreadable project stays on disk for all the cases below. The ones with a bad size,
    // time or wait still expect their own message, so those arguments have to be checked before
    // the project is loaded.
    writeProject("{\"version\": 7}");
    const struct {
        QStringList args;
        QString message;
    } cases[] = {
        {{"render", path("project.velmora"), "--size", "80x40", "--out", path("o.png")},
         "Impossible de charger le projet. Le fichier semble invalide ou corrompu."},
        {{"render", path("nowhere.velmora"), "--size", "80x40", "--out", path("o.png")},
         QStringLiteral("Fichier introuvable : « %1 ».").arg(path("nowhere.velmora"))},
        {{"render", path("project.velmora"), "--size", "80by40", "--out", path("o.png")},
         "velmora-cli render : taille invalide, attendu LARGEURxHAUTEUR (par exemple 1920x1080)."},
        {{"render", path("project.velmora"), "--size", "0x40", "--out", path("o.png")},
         "velmora-cli render : taille invalide, attendu LARGEURxHAUTEUR (par exemple 1920x1080)."},
        {{"render", path("project.velmora"), "--size", "80x40", "--time", "soon", "--out", path("o.png")},
         "velmora-cli render : instant invalide après --time (en secondes)."},
        {{"render", path("project.velmora"), "--size", "80x40", "--live-wait", "-1", "--out", path("o.png")},
         "velmora-cli render : durée invalide après --live-wait (en secondes, de 0 à 600)."},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        // Wrong arguments give 1 here, where the ltc command gives 2.
        EXPECT_EQ(run.code, 1) << c.args.join(' ').toStdString();
        EXPECT_EQ(run.err.trimmed(), c.message) << c.args.join(' ').toStdString();
    }
    // An unwritable destination.
    writeProject(QStringLiteral(R"({"version": 4, "surfaces": []})"));
    // The project is now valid and empty, which leaves the destination as the only thing that can
    // fail.
    const CliRun run = cli({"render", path("project.velmora"), "--size", "8x8", "--out", path("no/such/folder/o.png")});
    EXPECT_EQ(run.code, 1);
    // Only the start of the message is compared; what follows is left open.
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("Impossible d'écrire l'image"))) << run.err.toStdString();
}

TEST_F(CliRender, DrawsTheLookOfACueAtAnInstantOfItsFade) {
    // The stored scene: a blue surface at full opacity. Cue 1 turns it red
    // (a source change over 2 s); cue 2 leaves it blue at opacity 0.
    const QString blue = R"({"kind": "color", "color": "#0000FF"})";
    // A cue lists only what it changes: c1 carries a source and no opacity, c2 an opacity and no
    // source. --cue counts from 1 in the order of this list.
    const QString project = writeProject(QStringLiteral(R"({"version": 4, "surfaces": [%1], "activeSurfaceId": "a",
        "cues": [{"id": "c1", "name": "Rouge", "fade": 2, "surfaces": [{"id": "a", "source": {"kind": "color", "color": "#FF0000"}}]},
                 {"id": "c2", "name": "Noir", "fade": 0, "surfaces": [{"id": "a", "opacity": 0}]}]})")
                                             .arg(surface("a", blue, kLeftHalf)));
    const struct {
        QString cue, time;
        QColor expected;
    } cases[] = {
        {"1", "0", QColor(0, 0, 255)},   // the fade's start: the stored look
        {"1", "1", QColor(0, 0, 0)},     // half time: switched, not yet in
        {"1", "2", QColor(255, 0, 0)},   // the fade's end
        {"1", "9", QColor(255, 0, 0)},
        {"2", "0", QColor(0, 0, 0)},     // no fade: at once
    };
    // Each case overwrites cue.png, so the exit status is asserted first; otherwise a failed run
    // would be judged on the picture of the case before.
    for (const auto& c : cases) {
        const CliRun run = cli({"render", project, "--size", "80x40", "--cue", c.cue, "--time", c.time, "--out", path("cue.png")});
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(QImage(path("cue.png")).pixelColor(20, 20), c.expected) << c.cue.toStdString() << " at " << c.time.toStdString();
    }
    // None of these is a cue number whatever the project holds, unlike the 3 below, which is well
    // formed but exceeds the two cues of this project and so gets another message.
    for (const char* bad : {"0", "x", "-1"}) {
        const CliRun run = cli({"render", project, "--size", "80x40", "--cue", bad, "--out", path("cue.png")});
        EXPECT_EQ(run.code, 1) << bad;
        EXPECT_EQ(run.err.trimmed(), "velmora-cli render : numéro de cue invalide après --cue (à partir de 1).") << bad;
    }
    const CliRun run = cli({"render", project, "--size", "80x40", "--cue", "3", "--out", path("cue.png")});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.trimmed(), "velmora-cli render : le projet n'a pas de cue 3.");
}

namespace {

// The index an indexed video's picture shows, read from a render that maps
// the picture one to one onto the output.
int renderedIndex(const QImage& out) {
    // The picture carries its number as eight blocks 16 pixels wide, lowest bit at the left,
    // bright for 1. Index 11 is 1 + 2 + 8, so blocks 0, 1 and 3 are bright. The render has to be
    // at least 128 wide.
    int index = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // Reads the middle of each block (x 8, 24, up to 120), where the blur that compression
        // leaves at block edges does not reach.
        const int value = out.pixelColor(bit * 16 + 8, velmora::testmedia::kIndexHeight / 2).red();
        // Over 170 is a 1 and up to 80 a 0, which leaves room for codec loss. A value between them
        // belongs to no clear picture, for instance two blended ones, and gives -1, which no case
        // expects.
        if (value > 170) index |= 1 << bit;
        else if (value > 80) return -1;
    }
    return index;
}

} // namespace

TEST_F(CliRender, VideoSurfacesShowThePictureOfTheInstant) {
    using namespace velmora::testmedia;
    TempFolder folder;
    const char* full = R"({"p0": {"x": 0, "y": 0}, "p1": {"x": 1, "y": 0}, "p2": {"x": 1, "y": 1}, "p3": {"x": 0, "y": 1}})";
    // When looping, the time is taken modulo 0.4 s: 0.5 leaves 0.1 s, picture 3, and 12.25 leaves
    // 0.25 s, 7.5 pictures, so 7. Without looping, 0.2 s is picture 6, and any time past the end
    // holds the last one, 11.
    struct Case {
        bool loop;
        const char* time;
        int index;
    };
    // Twelve pictures at 30 per second: one pass lasts 0.4 s.
    const Case cases[] = {
        {true, "0", 0}, {true, "0.05", 1}, {true, "0.5", 3}, {true, "12.25", 7},
        {false, "0.2", 6}, {false, "0.5", 11}, {false, "600", 11},
    };
    // HAP's pictures are texture blocks drawn by the graphics chip: the same
    // instants show the same pictures.
    const std::pair<const char*, const char*> codecs[] = {
        {"indexed.mp4", "-c:v libx264 -pix_fmt yuv420p -g 4"},
        {"indexed-hap.mov", "-c:v hap -format hap"},
        {"indexed-hapq.mov", "-c:v hap -format hap_q"},
    };
    for (const auto& [name, codec] : codecs) {
        const std::string video = folder.file(name);
        // The clip is encoded once per codec; the cases below only rewrite the project that points
        // to it.
        ASSERT_TRUE(makeIndexedVideo(folder, video, codec, 12)) << name;
        for (const auto& c : cases) {
            const QString source = QStringLiteral(R"({"kind": "video", "path": "%1", "name": "%2"})")
                                       .arg(QString::fromStdString(video), QString::fromUtf8(name));
            QString body = surface("v", source, full);
            // Depends on surface() spelling this pair exactly so. If the spacing there changed,
            // nothing would be replaced, the video would still loop, and 0.5 s would show picture
            // 3 instead of 11.
            if (!c.loop) body.replace(QStringLiteral(R"("loop": true)"), QStringLiteral(R"("loop": false)"));
            const QString project = writeProject(QStringLiteral(R"({"version": 4, "surfaces": [%1]})").arg(body));
            // 128 is eight blocks of 16 pixels, so the picture lands unscaled, as renderedIndex
            // needs.
            const CliRun run = cli({"render", project, "--size", "128x32", "--time", c.time, "--out", path("video.png")});
            ASSERT_EQ(run.code, 0) << run.err.toStdString();
            EXPECT_EQ(renderedIndex(QImage(path("video.png"))), c.index) << name << (c.loop ? " loop " : " once ") << c.time;
        }
    }
}

TEST_F(CliRender, UnreadableVideoAndOversizedPictureAreReportedAsInTheWindow) {
    QFile broken(path("broken.mp4"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(3000, 'x'));
    // Closed before the run, so that the buffered bytes are on disk. The file exists and is not
    // empty: the failure must come from reading it as a video, not from a missing file.
    broken.close();
    // Wider than any texture: refused from its header, before decoding.
    QImage wide(40000, 1, QImage::Format_RGB888);
    wide.fill(Qt::white);
    ASSERT_TRUE(wide.save(path("wide.png")));
    const QString video = QStringLiteral(R"({"kind": "video", "path": "%1", "name": "broken.mp4"})").arg(path("broken.mp4"));
    const QString image = QStringLiteral(R"({"kind": "image", "path": "%1", "name": "wide.png"})").arg(path("wide.png"));
    const QString project = writeProject(QStringLiteral(R"({"version": 4, "surfaces": [%1, %2]})")
                                             .arg(surface("a", video, kLeftHalf), surface("b", image, kRightHalf)));
    const CliRun run = cli({"render", project, "--size", "80x40", "--out", path("out.png")});
    EXPECT_EQ(run.code, 3);
    // Even with both surfaces failing, the picture is written; status 3 says it is incomplete.
    EXPECT_TRUE(QFile::exists(path("out.png")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("Surface a : Impossible de lire cette vidéo.\n"
                                                "Le format ou le codec n'est probablement pas supporté.")))
        << run.err.toStdString();
    // The comparison stops at the parenthesis because the limit that follows depends on the
    // graphics driver.
    EXPECT_TRUE(run.err.contains(QStringLiteral("Surface b : Image trop grande (40000\u00D7""1).\n"
                                                "Dépasse la taille de texture maximale du pilote graphique (")))
        << run.err.toStdString();
}

TEST_F(CliRender, DrawsAWarpMesh) {
    const QString image = QStringLiteral(R"({"kind": "image", "path": "%1", "name": "picture.png"})").arg(path("picture.png"));
    const char* full = R"({"p0": {"x": 0, "y": 0}, "p1": {"x": 1, "y": 0}, "p2": {"x": 1, "y": 1}, "p3": {"x": 0, "y": 1}})";
    // The middle of the top edge pulled down to 0.3: the edge becomes an arch.
    QString meshed = surface("a", image, full);
    // Takes off the closing brace of the surface so that the warp can be added as one more member;
    // the added text ends with that brace again. This holds only while surface() ends exactly in
    // "}".
    meshed.chop(1);
    // Nine points, row by row from the top. Only the middle column moves: its top goes to 0.3 and
    // its centre to 0.65, halfway between 0.3 and 1, so the picture stays evenly spaced down that
    // column.
    meshed += R"(, "warp": {"columns": 3, "rows": 3, "smooth": true, "points": [
        {"x": 0, "y": 0}, {"x": 0.5, "y": 0.3}, {"x": 1, "y": 0},
        {"x": 0, "y": 0.5}, {"x": 0.5, "y": 0.65}, {"x": 1, "y": 0.5},
        {"x": 0, "y": 1}, {"x": 0.5, "y": 1}, {"x": 1, "y": 1}]}})";
    const QString project = writeProject(QStringLiteral(R"({"version": 4, "surfaces": [%1]})").arg(meshed));
    const CliRun run = cli({"render", project, "--size", "80x40", "--out", path("mesh.png")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QImage out(path("mesh.png"));
    ASSERT_EQ(out.size(), QSize(80, 40));
    // At the middle column the arch lies at 0.3 of 40 rows, so at y 12; y 6 is above it and
    // nothing is drawn there.
    EXPECT_EQ(out.pixelColor(40, 6), QColor(0, 0, 0)) << "above the arch";
    // Here 20 picture rows share 28 output rows, about 1.4 each. The red row is thin and may blend
    // with the green or the edge, hence a threshold.
    EXPECT_GT(out.pixelColor(40, 12).red(), 150) << "the picture's top row follows the arch";
    EXPECT_EQ(out.pixelColor(40, 30), QColor(0, 200, 0));
}

TEST_F(CliRender, LiveSurfacesWaitForTheirFirstPictureThenGoBlack) {
    using namespace velmora::testmedia;
    TempFolder folder;
    const std::string clip = makeLiveClip(folder);
    ASSERT_FALSE(clip.empty());
    const char* full = R"({"p0": {"x": 0, "y": 0}, "p1": {"x": 1, "y": 0}, "p2": {"x": 1, "y": 1}, "p3": {"x": 0, "y": 1}})";
    const std::string sending = "udp://127.0.0.1:" + std::to_string(freeLoopbackPort());
    // The packet size is an option for the sender alone; the project is given the bare address.
    LiveSender sender(clip, sending + "?pkt_size=1316");
    // Sending starts before the first run and goes on during the cases, so the program joins a
    // stream already under way.
    ASSERT_TRUE(sender.start());
    struct Case {
        const char* what;
        std::string url;
        QStringList wait;
        int code;
        const char* said; // on stderr
    };
    // The wait given on the command line comes back in the message, as 0.5 s does; the last case
    // gives none and expects the default of 2 s.
    const Case cases[] = {
        {"a stream that sends", sending, {"--live-wait", "10"}, 0, ""},
        {"nobody sends", "udp://127.0.0.1:" + std::to_string(freeLoopbackPort()), {"--live-wait", "0.5"}, 3,
         "Surface l : entrée en direct sans image après 0.5 s (Connexion…)."},
        {"an address that may not be opened", "file:///etc/passwd", {}, 3,
         "Surface l : entrée en direct sans image après 2 s (Adresse refusée : le protocole « file »"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString source = QStringLiteral(R"({"kind": "live", "url": "%1", "name": "Plateau"})").arg(QString::fromStdString(c.url));
        // Under it, white: a live surface without a picture is drawn black over it.
        const QString under = surface("w", R"({"kind": "color", "color": "#FFFFFF"})", full);
        // Surfaces are drawn in list order, so the white one has to come first to lie under the
        // live one.
        const QString project =
            writeProject(QStringLiteral(R"({"version": 4, "surfaces": [%1, %2]})").arg(under, surface("l", source, full)));
        const CliRun run = cli(QStringList{"render", project, "--size", "128x32", "--out", path("live.png")} + c.wait);
        ASSERT_EQ(run.code, c.code) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.said))) << run.err.toStdString();
        const QImage out(path("live.png"));
        ASSERT_FALSE(out.isNull());
        if (c.code == 0) {
            // Which picture arrives first depends on when the program joins the stream, so any
            // index will do, as long as all eight blocks read clearly.
            EXPECT_GE(renderedIndex(out), 0);
        } else {
            // The middle of the output. White here would mean the live surface had been left out
            // instead of drawn black.
            EXPECT_EQ(out.pixelColor(64, 16), QColor(0, 0, 0));
        }
    }
}
