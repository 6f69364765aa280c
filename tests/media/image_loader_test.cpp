/*
 * Checks what an image loader reports, and in which order, for good, oversized, unreadable and
 * replaced pictures. Typically a test attaches a Recorder, which turns the signals into lines of
 * text, calls setPath and runs the event loop until finished arrives. The lines are compared as a
 * whole list, so an extra or misplaced report fails too. Decodes run on the global thread pool and
 * their results come back through the event loop, so a test can hold a result back by not
 * processing events.
 */
#include "media/image_loader.hpp"

#include "image_fixtures.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace velmora::testing;
using Role = ImageLoader::Role;

// An upper bound for slow machines; the waits end as soon as their condition is met.
constexpr int waitMs = 30000;

// Compared with the loader's text character by character, so a change of wording there has to be
// repeated here.
const char* const pictureFailure =
    "Impossible de charger cette image.\n"
    "Le fichier est peut-\u00eatre corrompu ou dans un format non support\u00e9.";
const char* const maskFailure =
    "Impossible de charger le masque alpha.\n"
    "Le fichier est peut-\u00eatre corrompu ou dans un format non support\u00e9.";

// Everything a loader reports, in order, as text.
struct Recorder {
    std::vector<std::string> events;

    // The connections have no receiver object, so each slot runs directly inside the emission and
    // the list keeps the order of emission. Nothing disconnects them when the recorder goes away:
    // it must stay at its address for as long as the loader can still emit.
    void attach(ImageLoader& loader)
    {
        QObject::connect(&loader, &ImageLoader::loaded, [this](const QImage& image) {
            events.push_back("loaded " + std::to_string(image.width()) + "x" + std::to_string(image.height()));
        });
        QObject::connect(&loader, &ImageLoader::naturalSize, [this](int width, int height) {
            events.push_back("naturalSize " + std::to_string(width) + "x" + std::to_string(height));
        });
        QObject::connect(&loader, &ImageLoader::error,
                         [this](const QString& message) { events.push_back("error " + message.toStdString()); });
        QObject::connect(&loader, &ImageLoader::finished, [this] { events.push_back("finished"); });
    }
};

// Lets every decode started so far finish, then delivers what they queued.
void settle()
{
    // Waiting comes first: a decode that is still running could queue its result after the events
    // were processed. A failed assertion here leaves this function but not the calling test.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(waitMs));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// The spy counts just what is emitted after its construction. Call this right after setPath, with
// no event processing between, or finished may already have passed and the wait runs into its
// timeout.
bool waitForFinished(ImageLoader& loader)
{
    QSignalSpy finished(&loader, &ImageLoader::finished);
    return finished.wait(waitMs);
}

class ImageLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    static QString goodPicture() { return encodedFixture("quad.png", quadrantPpm(), {}); }
    // Rewritten on each call, with the same bytes because the seed is fixed; the name says PNG but
    // the content is noise.
    static QString brokenPicture() { return writeFile("loader_random.png", randomBytes(1024, 5)); }
};

TEST_F(ImageLoaderTest, ReportsThePictureThenItsSize)
{
    ImageLoader loader(Role::Picture, [] { return std::optional<int>(16384); });
    Recorder recorder;
    recorder.attach(loader);
    // Keeps the emitted QImage itself, which the recorder reduces to its size, for the comparison
    // with loader.image() below.
    QSignalSpy loaded(&loader, &ImageLoader::loaded);

    loader.setPath(goodPicture());
    EXPECT_TRUE(loader.isLoading());
    ASSERT_TRUE(waitForFinished(loader));

    EXPECT_EQ(recorder.events, (std::vector<std::string>{"loaded 62x46", "naturalSize 62x46", "finished"}));
    EXPECT_FALSE(loader.isLoading());
    ASSERT_EQ(loaded.count(), 1);
    const QImage image = loaded.at(0).at(0).value<QImage>();
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(loader.image(), image);

    // Setting the same path again is no change.
    loader.setPath(goodPicture());
    // The path string is equal to the first because the fixture is cached by name. A second decode
    // would show up here or as more than three events after settle.
    EXPECT_FALSE(loader.isLoading());
    settle();
    EXPECT_EQ(recorder.events.size(), 3u);
}

// An empty maxTextureSize stands for a limit that is not known.
struct SizeCase {
    const char* name;
    std::optional<int> maxTextureSize;
    std::vector<std::string> events;
};

class LoaderSizeCheck : public ::testing::TestWithParam<SizeCase> {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
};

// The picture is 5000 wide. A limit of 4096 is below that, so it is refused before any loaded
// report; with 16384 or no known limit it is shown and the warning follows. The error signal
// therefore does not by itself mean that there is no picture.
TEST_P(LoaderSizeCheck, FollowsTheSizeCheckInOrder)
{
    const SizeCase& c = GetParam();
    ImageLoader loader(Role::Picture, [&] { return c.maxTextureSize; });
    Recorder recorder;
    recorder.attach(loader);

    loader.setPath(solidPng(5000, 3000));
    ASSERT_TRUE(waitForFinished(loader));

    EXPECT_EQ(recorder.events, c.events);
    // rfind with position 0 is a prefix test: the image must be null exactly when the expected
    // list opens with an error.
    EXPECT_EQ(loader.image().isNull(), c.events.front().rfind("error", 0) == 0);
}

const std::string largeWarning =
    "error Image tr\u00e8s grande (5000\u00d73000) : au-del\u00e0 de 4096px sur le plus grand c\u00f4t\u00e9, "
    "les performances peuvent se d\u00e9grader.";

INSTANTIATE_TEST_SUITE_P(
    Limits, LoaderSizeCheck,
    ::testing::Values(
        SizeCase{"BigGpuShowsItThenWarns", 16384,
                 {"loaded 5000x3000", "naturalSize 5000x3000", largeWarning, "finished"}},
        SizeCase{"UnknownLimitShowsItThenWarns", std::nullopt,
                 {"loaded 5000x3000", "naturalSize 5000x3000", largeWarning, "finished"}},
        SizeCase{"SmallGpuRefusesIt", 4096,
                 {"error Image trop grande (5000\u00d73000).\n"
                  "D\u00e9passe la taille de texture maximale du pilote graphique (4096px).",
                  "finished"}}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// A picture too large to decode at all still gets the size message when the
// GPU could not show it, and the failure message otherwise.
TEST_F(ImageLoaderTest, AnUndecodablyLargePictureIsJudgedByItsAnnouncedSize)
{
    // The file has 61 bytes: 8 of signature, 25 for IHDR, 16 for IDAT and 12 for IEND. Decoded at
    // 4 bytes per pixel it would need 40000 × 30000 × 4 = 4.8 billion bytes.
    const QString bomb = writeFile("loader_bomb.png", pngWithAnnouncedSize(40000, 30000));
    {
        ImageLoader loader(Role::Picture, [] { return std::optional<int>(16384); });
        Recorder recorder;
        recorder.attach(loader);
        loader.setPath(bomb);
        ASSERT_TRUE(waitForFinished(loader));
        EXPECT_EQ(recorder.events, (std::vector<std::string>{
                                       "error Image trop grande (40000\u00d730000).\n"
                                       "D\u00e9passe la taille de texture maximale du pilote graphique (16384px).",
                                       "finished"}));
    }
    {
        // No limit callback is given here, so there is no texture size to judge 40000 against and
        // the mask's failure text is expected.
        ImageLoader loader(Role::Mask);
        Recorder recorder;
        recorder.attach(loader);
        loader.setPath(bomb);
        ASSERT_TRUE(waitForFinished(loader));
        EXPECT_EQ(recorder.events, (std::vector<std::string>{std::string("error ") + maskFailure, "finished"}));
    }
}

// path is a function rather than a string, so the file is made when the test body runs, after
// ensureApplication, and not while the tests are being registered.
struct FailureCase {
    const char* name;
    Role role;
    QString (*path)();
    const char* message;
};

class LoaderFailure : public ::testing::TestWithParam<FailureCase> {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
};

TEST_P(LoaderFailure, ReportsTheRolesMessageOnly)
{
    const FailureCase& c = GetParam();
    ImageLoader loader(c.role, [] { return std::optional<int>(16384); });
    Recorder recorder;
    recorder.attach(loader);

    loader.setPath(c.path());
    ASSERT_TRUE(waitForFinished(loader));

    EXPECT_EQ(recorder.events, (std::vector<std::string>{std::string("error ") + c.message, "finished"}));
    EXPECT_TRUE(loader.image().isNull());
}

QString emptyFile() { return writeFile("loader_empty.png", {}); }
QString randomFile() { return writeFile("loader_random.gif", randomBytes(3000, 3)); }
// The signature takes 8 bytes and the IHDR chunk 25, so a cut at 30 leaves the width and height
// readable but ends inside that chunk's checksum. The cached original stays whole, since the cut
// copy has its own name.
QString truncatedPng()
{
    return writeFile("loader_cut.png", readAll(encodedFixture("quad.png", quadrantPpm(), {})).left(30));
}
QString missingFile() { return fixtureFolder() + "/nowhere/mask.png"; }

INSTANTIATE_TEST_SUITE_P(
    Files, LoaderFailure,
    ::testing::Values(FailureCase{"EmptyPicture", Role::Picture, &emptyFile, pictureFailure},
                      FailureCase{"RandomPicture", Role::Picture, &randomFile, pictureFailure},
                      FailureCase{"TruncatedPicture", Role::Picture, &truncatedPng, pictureFailure},
                      FailureCase{"MissingPicture", Role::Picture, &missingFile, pictureFailure},
                      FailureCase{"EmptyMask", Role::Mask, &emptyFile, maskFailure},
                      FailureCase{"RandomMask", Role::Mask, &randomFile, maskFailure},
                      FailureCase{"TruncatedMask", Role::Mask, &truncatedPng, maskFailure},
                      FailureCase{"MissingMask", Role::Mask, &missingFile, maskFailure}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(ImageLoaderTest, AChangedPathReportsNothingForTheOldOne)
{
    ImageLoader loader(Role::Picture);
    Recorder recorder;
    recorder.attach(loader);

    // The broken picture goes first so that a leaked report would be visible as an error line. No
    // events are processed between the two calls.
    loader.setPath(brokenPicture());
    loader.setPath(goodPicture());
    ASSERT_TRUE(waitForFinished(loader));
    // Gives a late result of the first path the chance to show itself after finished.
    settle();

    EXPECT_EQ(recorder.events, (std::vector<std::string>{"loaded 62x46", "naturalSize 62x46", "finished"}));
}

// The old decode has finished and its result waits in the event queue when
// the path changes: it must be dropped all the same.
TEST_F(ImageLoaderTest, AResultThatArrivesAfterThePathChangedIsDropped)
{
    ImageLoader loader(Role::Mask);
    Recorder recorder;
    recorder.attach(loader);

    loader.setPath(goodPicture());
    // Blocks this thread without processing events, so the finished result stays queued while the
    // path changes.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(waitMs));
    loader.setPath(brokenPicture());
    ASSERT_TRUE(waitForFinished(loader));
    settle();

    EXPECT_EQ(recorder.events, (std::vector<std::string>{std::string("error ") + maskFailure, "finished"}));
    EXPECT_TRUE(loader.image().isNull());
}

TEST_F(ImageLoaderTest, ANewPathDropsThePreviousPicture)
{
    ImageLoader loader(Role::Picture);
    loader.setPath(goodPicture());
    ASSERT_TRUE(waitForFinished(loader));
    // Without a picture at this point, the null checks below would prove nothing.
    ASSERT_FALSE(loader.image().isNull());

    loader.setPath(brokenPicture());
    // Checked before events are processed again: setPath itself has to drop the image, not the
    // arrival of the new result.
    EXPECT_TRUE(loader.image().isNull());
    ASSERT_TRUE(waitForFinished(loader));
    EXPECT_TRUE(loader.image().isNull());
}

// Removing the surface while its picture is still decoding, before and after
// the decode completes: nothing is reported and nothing breaks.
TEST_F(ImageLoaderTest, RemovalWhileDecodingReportsNothing)
{
    Recorder recorder;
    QObject survivor;
    for (const bool decodeCompletes : {false, true}) {
        auto loader = std::make_unique<ImageLoader>(Role::Picture);
        recorder.attach(*loader);
        // Also a connection whose receiver outlives the loader.
        QObject::connect(loader.get(), &ImageLoader::finished, &survivor,
                         [&recorder] { recorder.events.push_back("finished (survivor)"); });
        loader->setPath(solidPng(3000, 2000));
        if (decodeCompletes) {
            ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(waitMs));
        }
        loader.reset();
        settle();
    }
    EXPECT_TRUE(recorder.events.empty());
}

// A slot that moves the loader on to another picture as soon as the first one
// is loaded stops the reports for the first one there.
TEST_F(ImageLoaderTest, ASlotThatChangesThePathCutsTheOldReportsShort)
{
    ImageLoader loader(Role::Picture);
    // Made beforehand, so that ffmpeg does not run inside the slot.
    const QString second = solidPng(20, 10);
    bool switched = false;
    QObject::connect(&loader, &ImageLoader::loaded, [&] {
        // exchange returns the old value: false at the first picture, which switches, and true at
        // the second, which would otherwise set the path again.
        if (!std::exchange(switched, true))
            loader.setPath(second);
    });
    // Connected after the slot that switches: it still gets the first picture.
    Recorder recorder;
    recorder.attach(loader);

    loader.setPath(goodPicture());
    ASSERT_TRUE(waitForFinished(loader));
    settle();

    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"loaded 62x46", "loaded 20x10", "naturalSize 20x10", "finished"}));
}

TEST_F(ImageLoaderTest, ASlotMayDestroyTheLoader)
{
    auto* loader = new ImageLoader(Role::Picture);
    int loadedCount = 0;
    QObject::connect(loader, &ImageLoader::loaded, [&] {
        ++loadedCount;
        // The loader is destroyed in the middle of its own emission, so the code that emits must
        // not touch it again once loaded returns.
        delete loader;
    });
    QObject guard;
    bool laterReport = false;
    QObject::connect(loader, &ImageLoader::naturalSize, &guard, [&] { laterReport = true; });

    loader->setPath(goodPicture());
    QDeadlineTimer deadline(waitMs);
    // waitForFinished would not do here: the loader is gone before it could emit finished. The
    // loop watches the counter instead, and the deadline ends it if no picture arrives.
    while (loadedCount == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    settle();

    EXPECT_EQ(loadedCount, 1);
    EXPECT_FALSE(laterReport);
}

} // namespace
} // namespace velmora
