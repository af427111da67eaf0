#pragma once
// The arithmetic of the align, size, scale and grid commands on the bounds of selected
// controls, apart from the controls, so it can be checked by itself. The first rectangle is
// the reference (the control selected first), as in the align dialog of the class library.

#include <QRect>
#include <QSize>

#include <vector>

namespace vmo::ide {

enum class HorizontalAlign { NoChange, LeftSides, Centers, RightSides, SpaceEqually, CenterInWindow };
enum class VerticalAlign { NoChange, Tops, Centers, Bottoms, SpaceEqually, CenterInWindow };

struct SizeRequest {
    enum Mode { NoChange, ShrinkToSmallest, GrowToLargest, Exactly };
    Mode mode = NoChange;
    int value = 0; // for Exactly
};

// parents[i] is the client size of rects[i]'s parent (for centring in the window).
std::vector<QRect> alignRects(const std::vector<QRect>& rects, const std::vector<QSize>& parents, HorizontalAlign h, VerticalAlign v);
std::vector<QRect> sizeRects(const std::vector<QRect>& rects, const SizeRequest& width, const SizeRequest& height);
// Positions and sizes scaled by percent (25 to 400), rounded to the nearest pixel.
std::vector<QRect> scaleRects(const std::vector<QRect>& rects, int percent);

// Places for `count` icons of a size, one per cell (the icon with room for its caption) on
// grid points of an area, left to right and top to bottom: never over `taken` or each
// other, and over `avoid` (the controls) only when the area has no other room; below the
// area when it is full.
std::vector<QPoint> freeIconPlaces(int count, const QSize& icon, const QSize& cell, const QSize& area, const QSize& grid,
                                   const std::vector<QRect>& taken, const std::vector<QRect>& avoid);

int snapToGrid(int value, int grid);
// The top-left corner on the nearest grid point; the size stays.
QRect snapRect(const QRect& r, const QSize& grid);

} // namespace vmo::ide
