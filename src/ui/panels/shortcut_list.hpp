#pragma once

// The keyboard shortcuts as the help lists them, in the order it shows them:
// the keys as written on their key cap, then what they do.

#include <QString>

#include <vector>

namespace velmora {

struct ShortcutEntry {
    QString keys;
    QString action;
};

const std::vector<ShortcutEntry>& helpShortcuts();

} // namespace velmora
