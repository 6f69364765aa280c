// Compiled programs kept on disk: taken back when the driver accepts them,
// dropped and compiled again when a file is damaged, comes from another
// driver or is refused by the driver.

#include "gl_test_context.hpp"
#include "render/gl_resources.hpp"
#include "render/program_binary_cache.hpp"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Builds one small program again and again through buildProgram and reads the cache's counters to
// tell whether it came from disk or from the compiler. buildProgram receives only the GL functions
// and the sources, so useCache must install a cache before each build that is to be counted. Each
// new cache object starts its counters at zero while the temporary folder keeps its files, which
// stands for a later run. Between two such caches the tests damage or swap the stored file, and
// every build is also drawn to prove the program itself is right.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
void main() { gl_Position = vec4(aPosition, 0.0, 1.0); })";
const char* kFragment = R"(#version 330 core
out vec4 outColor;
uniform vec3 uColor;
void main() { outColor = vec4(uColor, 1.0); })";

// A file that cannot be opened gives the same empty array as an empty one, so a caller that needs
// content has to check for it.
QByteArray readAll(const std::filesystem::path& path) {
    QFile f(QString::fromStdString(path.string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed open returns only from this helper, not from the test that called it. Truncation
// matters for the shorter replacements: without it the old tail would stay behind the new bytes.
// The file is closed, and so flushed, when f goes out of scope, before the next build reads it.
void writeAll(const std::filesystem::path& path, const QByteArray& data) {
    QFile f(QString::fromStdString(path.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

class ProgramBinaryCacheTest : public ::testing::Test {
protected:
    ProgramBinaryCacheTest() : ctx(8, 8) {}

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Skipping here keeps the test body from running, since without driver support the
        // counters could not reach the expected values.
        if (!ProgramBinaryCache::driverOffersBinaries(ctx.gl())) GTEST_SKIP() << "the driver offers no program binaries";
    }
    // The installed cache outlives the fixture unless it is taken out, and the temporary folder it
    // points to is deleted with the fixture.
    void TearDown() override { ProgramBinaryCache::install(nullptr); }

    // Replaces the installed cache with a new one on the same subfolder. The subfolder is not
    // created here, which lets a test put something else in its place first.
    std::shared_ptr<ProgramBinaryCache> useCache(std::string driver = {}) {
        auto cache = std::make_shared<ProgramBinaryCache>(folder.path().toStdString() + "/shader-cache", std::move(driver));
        ProgramBinaryCache::install(cache);
        return cache;
    }

    // Builds the program through buildProgram and draws with it: the colour
    // it gives must be what the sources say, however it was obtained.
    void buildAndCheck(const char* what) {
        auto& gl = ctx.gl();
        const GLuint program = buildProgram(gl, kVertex, kFragment);
        ASSERT_NE(program, 0u) << what;
        GLuint vao = 0, vbo = 0;
        static const float quad[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
        gl.glGenVertexArrays(1, &vao);
        gl.glGenBuffers(1, &vbo);
        gl.glBindVertexArray(vao);
        gl.glBindBuffer(GL_ARRAY_BUFFER, vbo);
        gl.glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, ctx.framebuffer());
        gl.glViewport(0, 0, 8, 8);
        // With blending off the fragment's colour replaces what was in the framebuffer, so the
        // pixel read back depends on the program alone.
        gl.glDisable(GL_BLEND);
        gl.glUseProgram(program);
        // Uniform values go to the program in use, so this has to follow glUseProgram.
        gl.glUniform3f(gl.glGetUniformLocation(program, "uColor"), 1.0f, 0.5f, 0.0f);
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.glDeleteBuffers(1, &vbo);
        gl.glDeleteVertexArrays(1, &vao);
        gl.glDeleteProgram(program);
        const QImage image = ctx.read();
        const QColor c = image.pixelColor(4, 4);
        EXPECT_EQ(c.red(), 255) << what;
        // 0.5 of 255 is 127.5, which may be rounded to 127 or 128.
        EXPECT_NEAR(c.green(), 128, 1) << what;
        EXPECT_EQ(c.blue(), 0) << what;
    }

    GlTestContext ctx;
    QTemporaryDir folder;
};

// Reads four bytes, lowest first: 2C 01 00 00 gives 0x2C + (0x01 << 8) = 300. The cast to unsigned
// char comes first because a signed char of 0xFF would widen to 0xFFFFFFFF and spoil the upper
// bytes. The caller makes sure that at + 3 is inside the file.
quint32 u32At(const QByteArray& file, qsizetype at) {
    quint32 v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<quint32>(static_cast<unsigned char>(file[at + k])) << (8 * k);
    return v;
}

// Payload bytes changed and the checksum made to match again: only the
// driver can tell. The file: magic (8), driver length and driver, key digest
// (32), format, payload length, payload, payload digest (32).
QByteArray withForgedPayload(QByteArray file) {
    // The driver text has no fixed size, so the offsets depend on it: with 20 bytes of text the
    // length is at 8 + 4 + 20 + 32 + 4 = 68 and the payload at 72.
    const qsizetype lengthAt = 8 + 4 + u32At(file, 8) + 32 + 4;
    const qsizetype payloadAt = lengthAt + 4;
    const quint32 length = u32At(file, lengthAt);
    // XOR with a value other than zero changes every byte it touches, and the payload keeps its
    // length, so the offsets stay valid.
    for (qsizetype i = payloadAt; i < payloadAt + static_cast<qsizetype>(length); i += 7) file[i] = static_cast<char>(file[i] ^ 0x5A);
    // Must come after the loop, as the digest has to cover the changed bytes. It replaces 32 bytes
    // by 32, so the file keeps its size.
    file.replace(payloadAt + length, 32,
                 QCryptographicHash::hash(QByteArrayView(file.constData() + payloadAt, length), QCryptographicHash::Sha256));
    return file;
}

} // namespace

TEST_F(ProgramBinaryCacheTest, AProgramBuiltOnceIsTakenFromTheFolderNextTime) {
    auto first = useCache();
    buildAndCheck("compiled");
    EXPECT_EQ(first->stats().stored, 1);
    EXPECT_EQ(first->stats().loaded, 0);
    const auto file = first->fileFor(ctx.gl(), kVertex, kFragment);
    EXPECT_TRUE(std::filesystem::exists(file));

    auto second = useCache(); // a later run
    buildAndCheck("from the folder");
    EXPECT_EQ(second->stats().loaded, 1);
    EXPECT_EQ(second->stats().stored, 0);
    EXPECT_EQ(second->stats().dropped, 0);
}

TEST_F(ProgramBinaryCacheTest, UnusableFilesAreDroppedAndTheProgramCompiledAgain) {
    struct Case {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
        // True only for damage that passes the cache's own checks; it decides whether one refusal
        // or none is expected.
        bool reachesTheDriver = false;
    };
    const Case cases[] = {
        {"empty", [](QByteArray) { return QByteArray(); }},
        {"truncated", [](QByteArray f) { return f.left(f.size() / 2); }},
        {"a byte past the end", [](QByteArray f) { return f + 'x'; }},
        {"another magic", [](QByteArray f) { f[0] = 'X'; return f; }},
        {"a flipped payload byte", [](QByteArray f) { f[f.size() - 40] = static_cast<char>(f[f.size() - 40] ^ 1); return f; }},
        {"a huge announced length", [](QByteArray f) { return f.left(12) + QByteArray(4, '\xff') + f.mid(16); }},
        {"a forged payload the driver refuses", withForgedPayload, true},
    };
    for (const auto& c : cases) {
        // Starts each case from an empty folder, so that the first build has to compile and write
        // the good file that is damaged next.
        std::filesystem::remove_all(folder.path().toStdString() + "/shader-cache");
        useCache();
        buildAndCheck(c.name);
        // A new cache, so that the counters checked below leave out the build that produced the
        // good file.
        auto cache = useCache();
        const auto file = cache->fileFor(ctx.gl(), kVertex, kFragment);
        const QByteArray good = readAll(file);
        ASSERT_FALSE(good.isEmpty()) << c.name;
        writeAll(file, c.damage(good));

        buildAndCheck(c.name);
        EXPECT_EQ(cache->stats().loaded, 0) << c.name;
        EXPECT_EQ(cache->stats().dropped, 1) << c.name;
        EXPECT_EQ(cache->stats().refused, c.reachesTheDriver ? 1 : 0) << c.name;
        EXPECT_EQ(cache->stats().stored, 1) << c.name << ": written anew";

        auto next = useCache();
        buildAndCheck(c.name);
        EXPECT_EQ(next->stats().loaded, 1) << c.name << ": the new file serves";
    }
}

TEST_F(ProgramBinaryCacheTest, AnotherDriversFilesAreNeverHandedToThisOne) {
    // Another driver filled the folder.
    auto other = useCache("Other vendor\nOther renderer\n9.9");
    buildAndCheck("other driver");
    const auto otherFile = other->fileFor(ctx.gl(), kVertex, kFragment);
    ASSERT_TRUE(std::filesystem::exists(otherFile));

    // Its files have other names: this driver compiles its own.
    auto mine = useCache();
    const auto myFile = mine->fileFor(ctx.gl(), kVertex, kFragment);
    EXPECT_NE(myFile, otherFile);
    buildAndCheck("this driver");
    EXPECT_EQ(mine->stats().loaded, 0);
    EXPECT_EQ(mine->stats().stored, 1);

    // Even under this driver's name, a file that says it comes from another
    // driver is dropped unread.
    std::filesystem::copy_file(otherFile, myFile, std::filesystem::copy_options::overwrite_existing);
    // The driver text inside the copied file is still the other one, so the matching file name
    // alone must not get it loaded.
    auto again = useCache();
    buildAndCheck("another driver's file under this name");
    EXPECT_EQ(again->stats().loaded, 0);
    EXPECT_EQ(again->stats().dropped, 1);
}

TEST_F(ProgramBinaryCacheTest, AFolderThatCannotBeWrittenOnlyCostsTheCompile) {
    // A file where the folder should be.
    writeAll(folder.path().toStdString() + "/shader-cache", "not a folder");
    auto cache = useCache();
    buildAndCheck("unwritable");
    EXPECT_EQ(cache->stats().stored, 0);
    // The second build shows that the failed write left nothing behind that counts as a load, and
    // that the program still draws correctly.
    buildAndCheck("unwritable, twice");
    EXPECT_EQ(cache->stats().loaded, 0);
}
