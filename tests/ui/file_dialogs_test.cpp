// The program's file dialogs where no desktop supplies native ones: French
// texts, and text that stands out from its background in the dark theme.

#include "ui_test_support.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// WCAG contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance after WCAG: each channel is first turned from its sRGB value into linear
    // light, then weighted. The weights add up to 1, so black gives 0 and white gives 1.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(FileDialogs, AreInFrenchAndReadable) {
    uiApp();
    QTemporaryDir dir;
    struct Case {
        const char* title;
        FileDialogMode mode;
        const char* accept;
    };
    const Case cases[] = {
        {"Ouvrir une ou plusieurs sources", FileDialogMode::OpenMany, "Ouvrir"},
        {"Ouvrir un projet", FileDialogMode::OpenOne, "Ouvrir"},
        {"Enregistrer le projet", FileDialogMode::Save, "Enregistrer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto dialog = makeFileDialog(nullptr, QString::fromUtf8(c.title), dir.path(),
                                     {QStringLiteral("Vidéo ou image"), {QStringLiteral("mp4"), QStringLiteral("png")}}, c.mode);
        dialog->setOption(QFileDialog::DontUseNativeDialog); // what a bare X display gets anyway
        dialog->resize(1280, 800);
        dialog->show();
        // The loops below skip hidden widgets, so a dialog that was not on screen would pass them
        // without a single colour being compared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));

        QStringList buttons;
        // Button texts carry an '&' before the shortcut letter, which has to go before comparing:
        // "&Ouvrir" becomes "Ouvrir".
        for (auto* b : dialog->findChild<QDialogButtonBox*>()->buttons()) buttons << b->text().remove(QLatin1Char('&'));
        EXPECT_TRUE(buttons.contains(QString::fromUtf8(c.accept))) << buttons.join('|').toStdString();
        EXPECT_TRUE(buttons.contains(QStringLiteral("Annuler"))) << buttons.join('|').toStdString();
        QStringList labels;
        for (auto* l : dialog->findChildren<QLabel*>()) {
            if (!l->isVisible() || l->text().isEmpty()) continue;
            labels << l->text();
            // 7.0 is the WCAG AAA ratio for normal text. The label's own foreground role is
            // measured against the dialog's window colour, on which the label is drawn.
            EXPECT_GE(contrast(l->palette().color(l->foregroundRole()), dialog->palette().color(QPalette::Window)), 7.0)
                << l->text().toStdString();
        }
        EXPECT_TRUE(labels.join('|').contains(QStringLiteral("Nom de fichier"))) << labels.join('|').toStdString();
        // Qt's dialog holds both a list and a detail view of the folder, of which one is shown at
        // a time. Entries are drawn on Base, not on the window colour.
        for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
            if (!view->isVisible()) continue;
            EXPECT_GE(contrast(view->palette().color(QPalette::Text), view->palette().color(QPalette::Base)), 7.0);
        }
        // The variable's value is the target folder, and the mode's number keeps the three
        // pictures apart.
        if (qEnvironmentVariableIsSet("VELMORA_SCREENSHOTS"))
            dialog->grab().save(QStringLiteral("%1/dialog-%2.png").arg(qEnvironmentVariable("VELMORA_SCREENSHOTS")).arg(int(c.mode)));
        dialog->close();
    }
}
