#pragma once

// The welcome card shown over the output in edit mode while the active
// surface has no source: the three steps of a first projection and a button
// that opens sources. The editing overlay lies above it, so that a new
// surface's corners or a new zone placed under the card can still be taken.
//
// Threading: interface thread only.

#include <QWidget>

#include <functional>

namespace velmora {

class CanvasOverlay;

QWidget* buildWelcomeCard(const std::function<void()>& openSources, QWidget* parent);

// `layer` holds `overlay` and lies over `card`: it lets the pointer through
// to the card wherever none of the overlay's handles and shapes take it.
void letCardKeepPointer(QWidget& layer, CanvasOverlay& overlay, const QWidget& card);

} // namespace velmora
