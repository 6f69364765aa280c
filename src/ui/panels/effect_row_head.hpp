#pragma once

// The head of a slider setting in the image-settings and generator panels:
// its label, its hint toggle when it has one, its value on the right and its
// reset button titled and named "Réinitialiser …". The slider and the hint's
// paragraph are the caller's to place under it.

#include <QString>

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace velmora {

class HintToggle;

struct EffectRowHead {
    QLabel* label = nullptr;
    QLabel* value = nullptr;
    QPushButton* reset = nullptr;
};

// `hint` may be null.
EffectRowHead addEffectRowHead(QBoxLayout* column, const QString& label, HintToggle* hint, const QString& resetName,
                               QWidget* parent);

} // namespace velmora
