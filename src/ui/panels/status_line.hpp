#pragma once

// A status sentence of the project tab (the input's state, the soundtrack's
// analysis): at most two lines, the second cut with "…" rather than pushing
// the controls under it down. Assistive technology sees it as a status
// element and hears each new sentence.

#include <QLabel>

namespace velmora {

class StatusLine : public QLabel {
    Q_OBJECT
public:
    StatusLine(const char* objectName, QWidget* parent);

    // Shows `text`; `tip` is the tooltip, or empty to show the whole text as
    // the tooltip only while it does not fit.
    void setStatus(const QString& text, const QString& tip = {});
    // True when the last layout had to cut the text.
    bool isCut() const { return cut_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Lines {
        QStringList shown;
        bool cut = false;
    };
    Lines linesFor(int width) const;
    void refreshTip();

    QString tip_;
    bool cut_ = false;
};

} // namespace velmora
