#pragma once

// A label with the element name the style sheet and the tests know it by.

#include <QLabel>

namespace velmora {

inline QLabel* namedLabel(const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace velmora
