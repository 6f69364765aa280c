#pragma once

// The one modal confirmation of the window: a dimmed overlay over everything
// with a dialog in the middle. Decisions go through it, never through
// system message boxes, so they look the same everywhere and stay on the
// projector's screen.

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmora {

struct ConfirmRequest {
    QString title;
    QStringList safetyItems; // "Sécurité du public"
    QStringList details;
    QString message;
    QString confirmLabel;
    QString cancelLabel = QStringLiteral("Annuler");
    bool dangerous = false;
    std::function<void(bool confirmed)> then;
};

class ConfirmDialog : public QWidget {
    Q_OBJECT
public:
    explicit ConfirmDialog(QWidget* parent);

    // Shows the request over the whole parent; replaces none (one at a time).
    void ask(ConfirmRequest request);
    bool isPending() const { return pending_; }
    // Answers as the buttons do.
    void answer(bool confirmed);
    // A key pressed while the focus is behind the pending dialog: true when
    // the dialog took it. The dialog is modal, so nothing behind it acts.
    bool takeStrayKey(const QKeyEvent& event);

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();
    // Escape and Enter; false for any other key.
    bool answerKey(int key);

    QWidget* dialog_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
    ConfirmRequest request_;
    bool pending_ = false;
};

} // namespace velmora
