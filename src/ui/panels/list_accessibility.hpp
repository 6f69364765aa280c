#pragma once

// Plain widgets presented to assistive technology as a list box and its
// options, or as a named group. Qt gives a QWidget no such role of its own, so an accessibility
// factory answers for the widgets marked here.

class QWidget;

namespace velmora {

// Role list; its accessible name is the widget's.
void markAsList(QWidget* list);

// Role list item, selectable, selected while the widget's "active" property
// is true. Call announceSelection after that property changes.
void markAsOption(QWidget* option);
void announceSelection(QWidget* option);

// Role grouping; its accessible name is the widget's.
void markAsGroup(QWidget* group);

// Role dialog; its accessible name is the widget's (its title).
void markAsDialog(QWidget* dialog);

} // namespace velmora
