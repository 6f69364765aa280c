/*
 * Gives UI tests one shared application, an event-pumping wait, scripted file dialogs and
 * throwaway storage. The application must exist before a test builds a widget, so uiApp() comes
 * first. A test then queues its answers, drives the window, and reads back what the dialogs
 * recorded.
 */
#pragma once

#include "host/key_value_store.hpp"
#include "scene/scene_factories.hpp"
#include "ui/app_session.hpp"
#include "ui/file_dialogs.hpp"
#include "ui/main_window.hpp"
#include "ui/theme.hpp"
#include "ui/velmora_application.hpp"

#include <QDeadlineTimer>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <functional>

namespace velmora::testing {

inline VelmoraApplication& uiApp() {
    // The application keeps references to argc and argv, so they are static to outlive this call.
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static VelmoraApplication* app = [] {
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setStencilBufferSize(8);
        // The default format is set before the application is constructed, so contexts it creates
        // or shares start from it.
        QSurfaceFormat::setDefaultFormat(format);
        auto* a = new VelmoraApplication(argc, argv);
        a->setStyleSheet(theme::styleSheet());
        return a;
    }();
    return *app;
}

inline bool processUntil(const std::function<bool()>& done, int ms = 10'000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asks once more, so a condition met during the last pass still counts after the deadline;
    // done() therefore runs at least twice and should have no side effects.
    return done();
}

// File dialogs answered by the test, in order; each records its title.
class ScriptedDialogs final : public FileDialogs {
public:
    std::deque<std::optional<QString>> answers;
    QStringList titles;
    QList<FileFilter> filters;
    QStringList folders; // where each openPathIn opened
    std::optional<QString> savePath(QWidget*, const QString& title, const QString&, const FileFilter& f) override {
        return next(title, f);
    }
    std::optional<QString> openPath(QWidget*, const QString& title, const FileFilter& f) override { return next(title, f); }
    std::optional<QString> openPathIn(QWidget*, const QString& title, const FileFilter& f, const QString& folder) override {
        folders << folder;
        return next(title, f);
    }
    QStringList openPaths(QWidget*, const QString& title, const FileFilter& f) override {
        // One queued answer carries several paths: "a.png|b.png" yields two, and nullopt yields an
        // empty list.
        const auto a = next(title, f);
        return a ? a->split(QLatin1Char('|')) : QStringList{};
    }

private:
    // Records the request before looking for an answer, so a dialog that finds the queue empty
    // still shows up in titles and returns nullopt, like a cancelled one.
    std::optional<QString> next(const QString& title, const FileFilter& f) {
        titles << title;
        filters << f;
        if (answers.empty()) return std::nullopt;
        std::optional<QString> a;
        a.swap(answers.front());
        answers.pop_front();
        return a;
    }
};

// What an AppSession stands on in a test: per-user storage in a folder of
// its own, and scripted dialogs.
struct SessionGround {
    QTemporaryDir dir;
    // Declared after dir because it is built from its path; it is also destroyed first, before the
    // folder is removed.
    KeyValueStore storage{std::filesystem::path(dir.path().toStdString())};
    ScriptedDialogs dialogs;
};

// Searches all descendants by object name and type, and returns null if none matches both.
template <class T> T* find(QWidget& root, const char* name) {
    return root.findChild<T*>(QString::fromLatin1(name));
}

} // namespace velmora::testing
