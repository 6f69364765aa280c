// The interface is French whatever the system's language: this program runs
// under an English locale, as a machine set up in English would start the
// window, and finds French dates, sizes and numbers where Qt's own widgets
// (the file dialogs above all) write them.

#include "ui_test_support.hpp"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Before main, so before the application reads the system's locale.
const bool kEnglishSystem = [] {
    setenv("LC_ALL", "en_US.UTF-8", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LANGUAGE", "en_US", 1);
    return true;
}();

TEST(AppLocale, QtsOwnWidgetsWriteFrenchWhateverTheSystemsLanguage) {
    ASSERT_TRUE(kEnglishSystem);
    velmora::testing::uiApp();
    EXPECT_EQ(QLocale().language(), QLocale::French);
    EXPECT_EQ(QLocale().territory(), QLocale::France);
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 18), QStringLiteral("d MMM")), QStringLiteral("18 déc."));

    // The file dialog's own list: the size and date columns of a file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("vitrine.mp4"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1536, 'x'));
    }
    QFileSystemModel model;
    model.setRootPath(dir.path());
    const QModelIndex name = model.index(path);
    ASSERT_TRUE(name.isValid());
    const QString size = model.data(name.siblingAtColumn(1)).toString();
    const QString date = model.data(name.siblingAtColumn(3)).toString();
    EXPECT_EQ(size, QStringLiteral("1,50 Kio"));
    EXPECT_EQ(date, QLocale(QLocale::French, QLocale::France).toString(QFileInfo(path).lastModified(), QLocale::ShortFormat));
    EXPECT_EQ(model.data(name.siblingAtColumn(2)).toString(), QStringLiteral("vidéo MPEG-4"));
}

// The C library still reads numbers with a point: files and shader texts
// written with it stay the same whatever the language.
TEST(AppLocale, TheCLibraryKeepsItsPointForNumbers) {
    velmora::testing::uiApp();
    EXPECT_EQ(std::strtod("0.5", nullptr), 0.5);
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    EXPECT_STREQ(text, "0.5");
}

} // namespace
