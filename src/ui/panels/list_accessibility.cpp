/*
 * Stores a role on a widget as a dynamic property, which a factory installed with Qt reads when an
 * interface is made for that widget. The public marking functions each pass one role to mark,
 * which installs the factory on first use. Selection isn't kept here: the interface reads the
 * widget's "active" property at each state query.
 */
#include "ui/panels/list_accessibility.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace velmora {

namespace {

constexpr const char* kRole = "velmora-accessible-role";

class RoleInterface final : public QAccessibleWidget {
public:
    RoleInterface(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (role() == QAccessible::ListItem) {
            s.selectable = true;
            s.selected = widget()->property("active").toBool();
        }
        return s;
    }
};

// Null passes the object on, so unmarked widgets keep the interface Qt would give them anyway.
QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    const QVariant role = object->property(kRole);
    if (!role.isValid()) return nullptr;
    return new RoleInterface(static_cast<QWidget*>(object), static_cast<QAccessible::Role>(role.toInt()));
}

void mark(QWidget* widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
    // Set before the query below, because the factory reads this property if the query has to make
    // the interface.
    widget->setProperty(kRole, static_cast<int>(role));
    // An interface made before the mark (setting the accessible name makes
    // one) would keep the plain role: drop it so the next query comes here.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made && made->role() != role) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

void markAsList(QWidget* list) { mark(list, QAccessible::List); }

void markAsOption(QWidget* option) { mark(option, QAccessible::ListItem); }

void markAsGroup(QWidget* group) { mark(group, QAccessible::Grouping); }

void markAsDialog(QWidget* dialog) { mark(dialog, QAccessible::Dialog); }

void announceSelection(QWidget* option) {
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    // In this event a set flag says which state changed, not its new value; the value is read from
    // state().
    changed.selected = true;
    QAccessibleStateChangeEvent event(option, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace velmora
