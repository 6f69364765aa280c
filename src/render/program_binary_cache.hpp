#pragma once

// Linked GL programs kept on disk between runs, where the driver can hand
// them out (GL_NUM_PROGRAM_BINARY_FORMATS > 0), so a start skips compiling
// and linking what it built before.
//
// One file per program, named by a SHA-256 of the driver's identity (vendor,
// renderer, version) and both stages' sources, written atomically. A file is
// only handed to the driver when its header names this driver and these
// sources and its payload checksum holds; the driver may still refuse it
// (a driver update, a damaged file): then the file is dropped and the caller
// compiles as usual. Every failure is silent: the cache only saves time.
//
// buildProgram() (gl_resources.hpp) consults the installed cache, so the
// compositor and the generator programs share it.
//
// Threading: any thread, each call with a GL context current on it; the
// installed cache and the counters are safe to share between threads.

#include <QByteArray>
#include <QOpenGLExtraFunctions>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class ProgramBinaryCache {
public:
    struct Stats {
        int loaded = 0;   // programs taken from a file
        int stored = 0;   // programs written to a file
        int dropped = 0;  // files found unusable (damaged, another driver, refused) and removed
        int refused = 0;  // of those, the ones the driver itself refused
    };

    // `driverIdentity` replaces the driver's own for tests (as if another
    // driver had filled the folder); empty: the current context's.
    explicit ProgramBinaryCache(std::filesystem::path folder, std::string driverIdentity = {});

    // The cache buildProgram() consults; none by default.
    static void install(std::shared_ptr<ProgramBinaryCache> cache);
    static std::shared_ptr<ProgramBinaryCache> installed();

    // Whether the current context's driver offers program binaries.
    static bool driverOffersBinaries(QOpenGLExtraFunctions& gl);

    // The file a program of these sources has under the current driver.
    std::filesystem::path fileFor(QOpenGLExtraFunctions& gl, const char* vertexSource, const char* fragmentSource) const;

    // A linked program made from the file for these sources, or 0 when there
    // is none or it cannot be used (the file is then removed).
    GLuint load(QOpenGLExtraFunctions& gl, const char* vertexSource, const char* fragmentSource);
    // Writes the linked `program` (linked with the retrievable hint) to the
    // file for these sources.
    void store(QOpenGLExtraFunctions& gl, GLuint program, const char* vertexSource, const char* fragmentSource);

    // The file format, apart for the fuzz target: where the binary lies in
    // a file, when the file is whole and was sealed for this driver and this
    // key digest (32 bytes); and a binary sealed so.
    struct StoredBinary {
        GLenum format = 0;
        qsizetype offset = 0;
        quint32 length = 0;
    };
    static std::optional<StoredBinary> readStored(const QByteArray& file, std::string_view driver, std::string_view digest);
    static QByteArray sealed(GLenum format, const QByteArray& binary, std::string_view driver, std::string_view digest);

    Stats stats() const { return {loaded_.load(), stored_.load(), dropped_.load(), refused_.load()}; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    struct Key {
        std::string driver;
        std::string digest; // 32 bytes
    };
    Key keyFor(QOpenGLExtraFunctions& gl, const char* vertexSource, const char* fragmentSource) const;
    std::filesystem::path pathOf(const Key& key) const;
    void drop(const std::filesystem::path& file);

    std::filesystem::path folder_;
    std::string driverIdentity_;
    std::atomic<int> loaded_{0};
    std::atomic<int> stored_{0};
    std::atomic<int> dropped_{0};
    std::atomic<int> refused_{0};
};

} // namespace velmora
