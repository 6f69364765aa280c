#pragma once

// The keyboard of the window soak: the shortcut table with weights, and keys
// and text delivered as the window system delivers them.

#include <QPointer>
#include <QString>
#include <QTest>
#include <QWidget>

#include <vector>

namespace velmora::soak {

struct Key {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    int weight;
};

// The shortcut table, weighted towards the editing keys. O and S open file
// dialogs (answered by SoakDialogs); F2 is sent as a whole renaming.
inline const std::vector<Key>& keyTable() {
    static const std::vector<Key> keys = {
        {"N", Qt::Key_N, Qt::NoModifier, 6},           {"D", Qt::Key_D, Qt::NoModifier, 4},
        {"Suppr", Qt::Key_Delete, Qt::NoModifier, 4},  {"R", Qt::Key_R, Qt::NoModifier, 3},
        {"Shift+R", Qt::Key_R, Qt::ShiftModifier, 1},  {"Shift+F", Qt::Key_F, Qt::ShiftModifier, 3},
        {"U", Qt::Key_U, Qt::NoModifier, 2},           {"1", Qt::Key_1, Qt::NoModifier, 2},
        {"2", Qt::Key_2, Qt::NoModifier, 2},           {"3", Qt::Key_3, Qt::NoModifier, 2},
        {"5", Qt::Key_5, Qt::NoModifier, 1},           {"9", Qt::Key_9, Qt::NoModifier, 1},
        {"Up", Qt::Key_Up, Qt::NoModifier, 3},         {"Down", Qt::Key_Down, Qt::NoModifier, 3},
        {"Left", Qt::Key_Left, Qt::NoModifier, 2},     {"Right", Qt::Key_Right, Qt::NoModifier, 2},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, 3},
        {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, 3},
        {"Ctrl+Up", Qt::Key_Up, Qt::ControlModifier, 3},
        {"Ctrl+Shift+Down", Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, 2},
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, 8}, {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier, 5},
        {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 2},
        {"Space", Qt::Key_Space, Qt::NoModifier, 3},   {"Tab", Qt::Key_Tab, Qt::NoModifier, 2},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, 3}, {"G", Qt::Key_G, Qt::NoModifier, 2},
        {"H", Qt::Key_H, Qt::NoModifier, 2},           {"M", Qt::Key_M, Qt::NoModifier, 2},
        {"L", Qt::Key_L, Qt::NoModifier, 2},           {"Ctrl+M", Qt::Key_M, Qt::ControlModifier, 3},
        {"O", Qt::Key_O, Qt::NoModifier, 2},           {"S", Qt::Key_S, Qt::NoModifier, 2},
        {"Shift+S", Qt::Key_S, Qt::ShiftModifier, 1},  {"?", Qt::Key_Question, Qt::NoModifier, 1},
        {"P", Qt::Key_P, Qt::NoModifier, 1},           {"A", Qt::Key_A, Qt::NoModifier, 1},
    };
    return keys;
}

// The text a keyboard gives with the key, as the window system sends it.
inline QString keyText(int key, Qt::KeyboardModifiers mods) {
    if (mods & (Qt::ControlModifier | Qt::AltModifier)) return {};
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const QChar c(QLatin1Char(static_cast<char>('a' + (key - Qt::Key_A))));
        return mods & Qt::ShiftModifier ? QString(c.toUpper()) : QString(c);
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space || key == Qt::Key_Question) return QString(QChar(key));
    if (key == Qt::Key_Return) return QStringLiteral("\r");
    if (key == Qt::Key_Tab) return QStringLiteral("\t");
    if (key == Qt::Key_Escape) return QStringLiteral("\x1b");
    return {};
}

// Press and release, modifiers included, delivered as QTest delivers keys
// (spontaneous events through the application's filters).
inline void sendKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::sendKeyEvent(QTest::Click, target, static_cast<Qt::Key>(key), keyText(key, mods), mods);
}

// Typed text: each character as a key with that text.
inline void typeText(QWidget* target, const QString& text) {
    QPointer<QWidget> guard(target);
    for (const QChar c : text) {
        if (!guard) return;
        const ushort u = c.toUpper().unicode();
        const int key = (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ' ? static_cast<int>(u) : static_cast<int>(Qt::Key_unknown);
        QTest::sendKeyEvent(QTest::Click, target, static_cast<Qt::Key>(key), QString(c), Qt::NoModifier);
    }
}

} // namespace velmora::soak
