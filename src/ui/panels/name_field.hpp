#pragma once

// The in-place field a surface or zone name is edited in. It starts with the
// current name, all of it selected; Enter or leaving the field commits the
// trimmed text when it is not blank and differs from the current name;
// Escape restores the name and ends editing without committing (the key goes
// no further). Clicks inside the field stay in it.

#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <vector>

namespace velmora {

class NameField : public QLineEdit {
    Q_OBJECT
public:
    // `onCommit` receives the trimmed new name, only when it is a change.
    // `onEnd` runs once editing is over, committed or not; the caller
    // removes or hides the field there (later, never from inside the call).
    NameField(const QString& currentName, std::function<void(const QString&)> onCommit, std::function<void()> onEnd,
              QWidget* parent);

    // Takes the focus and selects all.
    void start();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void finish(bool commit);

    QString current_;
    std::function<void(const QString&)> onCommit_;
    std::function<void()> onEnd_;
    bool done_ = false;
};

// One row's name editing: at most one field at a time, standing in for the
// row's name (and whatever else it replaces) until editing ends. A field
// left over from an earlier editing reports nothing any more, and is never
// removed from inside its own event.
class NameEditing {
public:
    NameEditing(QWidget* row, std::function<void(const QString&)> commit) : row_(row), commit_(std::move(commit)) {}

    // `insert` puts the new field into the row's layout; `replaced` are
    // hidden while it shows.
    void start(const QString& currentName, const std::function<void(NameField*)>& insert, std::vector<QWidget*> replaced);
    // Ends editing without committing.
    void cancel();
    bool active() const { return !field_.isNull(); }
    NameField* field() const { return field_; }

private:
    void finish(const QPointer<NameField>& field, bool keepFocus);

    QWidget* row_;
    std::function<void(const QString&)> commit_;
    std::vector<QPointer<QWidget>> replaced_;
    QPointer<NameField> field_;
    int generation_ = 0;
};

} // namespace velmora
