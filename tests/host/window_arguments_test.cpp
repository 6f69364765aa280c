/*
 * Checks how projectToOpen picks the project from the command line: it skips the program name,
 * empty arguments, options and the value after --osc-port, and gives the first remaining argument
 * as an absolute local path. It gives nothing when no argument qualifies or when a URL names
 * another host.
 */
#include "host/window_arguments.hpp"

#include <QDir>

#include <gtest/gtest.h>

using velmora::projectToOpen;

namespace {

// Builds the path expected for a relative argument. cleanPath resolves dot segments as text, so
// spectacles/../mur.velmora and mur.velmora agree without either file existing.
QString here(const QString& name) { return QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + name); }

} // namespace

TEST(WindowArgumentsTest, FindsTheProjectAmongTheArguments) {
    const struct {
        const char* what;
        QStringList arguments;
        std::optional<QString> expected;
    } cases[] = {
        {"nothing", {"velmora"}, std::nullopt},
        {"options only", {"velmora", "--plein", "-x"}, std::nullopt},
        {"an absolute path, as the desktop entry passes it", {"velmora", "/srv/spectacle/mur.velmora"}, "/srv/spectacle/mur.velmora"},
        {"a relative path", {"velmora", "spectacles/../mur.velmora"}, here("mur.velmora")},
        {"after an option", {"velmora", "--plein", "/a.velmora"}, "/a.velmora"},
        {"the first of two", {"velmora", "/a.velmora", "/b.velmora"}, "/a.velmora"},
        {"a name that looks like an option, after --", {"velmora", "--", "-mur.velmora"}, here("-mur.velmora")},
        {"a local file URL", {"velmora", "file:///srv/mur%20nord.velmora"}, "/srv/mur nord.velmora"},
        {"a remote URL is no local file", {"velmora", "file://hôte/mur.velmora"}, std::nullopt},
        {"an empty argument", {"velmora", "", "/a.velmora"}, "/a.velmora"},
        {"the remote's port is no file", {"velmora", "--osc-port", "9000"}, std::nullopt},
        {"a project after the remote's port", {"velmora", "--osc-port", "9000", "/a.velmora"}, "/a.velmora"},
        {"the port written with =", {"velmora", "--osc-port=9000", "/a.velmora"}, "/a.velmora"},
        {"the program alone is no project", {"/usr/bin/velmora"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // EXPECT lets the loop go on after a mismatch, so one run reports each failing row.
        EXPECT_EQ(projectToOpen(c.arguments), c.expected);
    }
}
