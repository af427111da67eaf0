/*
 * Turns lists of bounds into new lists in the same order, leaving the inputs as they were and
 * keeping no state between calls. Alignment settles one rectangle at a time against the first,
 * then runs equal spacing as a second step, because a gap depends on the whole group. Icon
 * placement returns points instead, counting its own picks as occupied while it walks the cells.
 * Snapping a rectangle applies the scalar snap to each axis.
 */
#include "ide/designer/geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vmo::ide {

namespace {

// Positions along one axis so that the gaps between neighbours are equal; the first and
// the last (in position order) stay.
void spaceEqually(std::vector<QRect>& out, bool horizontal)
{
    if (out.size() < 3)
        return;
    // Indices are sorted rather than rectangles, so the results stay in the caller's order; equal
    // positions keep their selection order.
    std::vector<size_t> order(out.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const auto pos = [&](size_t i) { return horizontal ? out[i].left() : out[i].top(); };
    const auto len = [&](size_t i) { return horizontal ? out[i].width() : out[i].height(); };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return pos(a) < pos(b); });
    const int start = pos(order.front());
    const int end = pos(order.back()) + len(order.back());
    int used = 0;
    for (size_t i : order)
        used += len(i);
    const int gaps = int(order.size()) - 1;
    // Lengths 10, 20, 10 at 0, 15, 61 span 71 and leave 31 free for two gaps: 16, then 15. The
    // middle one moves to 26 and the last is already at 61.
    const int free = end - start - used;
    int at = start;
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t i = order[k];
        if (k > 0 && k + 1 < order.size()) {
            if (horizontal)
                out[i].moveLeft(at);
            else
                out[i].moveTop(at);
        }
        // Remainders go to the first gaps, one pixel each.
        at += len(i) + free / gaps + (int(k) < free % gaps ? 1 : 0);
    }
}

} // namespace

std::vector<QRect> alignRects(const std::vector<QRect>& rects, const std::vector<QSize>& parents, HorizontalAlign h, VerticalAlign v)
{
    std::vector<QRect> out = rects;
    if (rects.empty())
        return out;
    // A copy from the input, so the reference stays fixed even when centring in the window moves
    // the first rectangle itself.
    const QRect ref = rects.front();
    for (size_t i = 0; i < out.size(); ++i) {
        QRect& r = out[i];
        // With no parent size given, the default QSize is invalid and centring in the window
        // leaves that rectangle alone.
        const QSize parent = i < parents.size() ? parents[i] : QSize();
        switch (h) {
        case HorizontalAlign::LeftSides: r.moveLeft(ref.left()); break;
        case HorizontalAlign::Centers: r.moveLeft(ref.left() + (ref.width() - r.width()) / 2); break;
        // Uses left plus width because QRect::right() is one pixel less. A reference at 10 with
        // width 50 puts a 20 wide control at 40.
        case HorizontalAlign::RightSides: r.moveLeft(ref.left() + ref.width() - r.width()); break;
        case HorizontalAlign::CenterInWindow:
            if (parent.isValid())
                r.moveLeft((parent.width() - r.width()) / 2);
            break;
        case HorizontalAlign::SpaceEqually:
        case HorizontalAlign::NoChange: break;
        }
        switch (v) {
        case VerticalAlign::Tops: r.moveTop(ref.top()); break;
        case VerticalAlign::Centers: r.moveTop(ref.top() + (ref.height() - r.height()) / 2); break;
        case VerticalAlign::Bottoms: r.moveTop(ref.top() + ref.height() - r.height()); break;
        case VerticalAlign::CenterInWindow:
            if (parent.isValid())
                r.moveTop((parent.height() - r.height()) / 2);
            break;
        case VerticalAlign::SpaceEqually:
        case VerticalAlign::NoChange: break;
        }
    }
    if (h == HorizontalAlign::SpaceEqually)
        spaceEqually(out, true);
    if (v == VerticalAlign::SpaceEqually)
        spaceEqually(out, false);
    return out;
}

std::vector<QRect> sizeRects(const std::vector<QRect>& rects, const SizeRequest& width, const SizeRequest& height)
{
    std::vector<QRect> out = rects;
    if (rects.empty())
        return out;
    // Measures the original rectangles, not the ones being resized, so the smallest and largest
    // stay the same throughout the loop. The early return above guarantees that the min and max
    // searches find an element.
    const auto pick = [&](const SizeRequest& req, bool horizontal, int current) {
        const auto len = [horizontal](const QRect& r) { return horizontal ? r.width() : r.height(); };
        switch (req.mode) {
        case SizeRequest::ShrinkToSmallest:
            return len(*std::min_element(rects.begin(), rects.end(), [&](const QRect& a, const QRect& b) { return len(a) < len(b); }));
        case SizeRequest::GrowToLargest:
            return len(*std::max_element(rects.begin(), rects.end(), [&](const QRect& a, const QRect& b) { return len(a) < len(b); }));
        case SizeRequest::Exactly: return std::max(0, req.value);
        case SizeRequest::NoChange: break;
        }
        return current;
    };
    for (QRect& r : out) {
        r.setWidth(pick(width, true, r.width()));
        r.setHeight(pick(height, false, r.height()));
    }
    return out;
}

std::vector<QRect> scaleRects(const std::vector<QRect>& rects, int percent)
{
    // Values outside the range are pulled to its ends, so 10 acts as 25. Halves round away from
    // zero: 5 at 150 percent gives 7.5, then 8.
    percent = std::clamp(percent, 25, 400);
    const auto s = [percent](int v) { return int(std::lround(double(v) * percent / 100.0)); };
    std::vector<QRect> out;
    out.reserve(rects.size());
    for (const QRect& r : rects)
        out.emplace_back(s(r.left()), s(r.top()), s(r.width()), s(r.height()));
    return out;
}

std::vector<QPoint> freeIconPlaces(int count, const QSize& icon, const QSize& cell, const QSize& area, const QSize& grid,
                                   const std::vector<QRect>& taken, const std::vector<QRect>& avoid)
{
    // Cells on grid points, starting one grid step in.
    const auto up = [](int size, int step) { return step > 1 ? (size + step - 1) / step * step : size; };
    const int gx = std::max(1, grid.width()), gy = std::max(1, grid.height());
    // The pitch is rounded up to whole grid steps so that later cells also start on grid points:
    // 28 on a grid of 8 becomes 32. The larger of cell and icon must be positive, as the pitch is
    // a divisor below.
    const int dx = up(std::max(cell.width(), icon.width()), gx), dy = up(std::max(cell.height(), icon.height()), gy);
    // At least one column, even in a narrow area; otherwise the last loop would never place
    // anything and never end.
    const int columns = std::max(1, (area.width() - gx - icon.width()) / dx + 1);
    const int rows = std::max(0, (area.height() - gy - icon.height()) / dy + 1);
    std::vector<QRect> hard = taken;
    std::vector<QPoint> out;
    const auto clear = [](const QRect& r, const std::vector<QRect>& rects) {
        return std::none_of(rects.begin(), rects.end(), [&r](const QRect& o) { return o.intersects(r); });
    };
    const auto place = [&](int row, int column, bool besideControls) {
        const QRect r(QPoint(gx + column * dx, gy + row * dy), icon);
        if (!clear(r, hard) || (besideControls && !clear(r, avoid)))
            return;
        hard.push_back(r);
        out.push_back(r.topLeft());
    };
    // The first pass keeps clear of the controls; the second revisits the same cells and gives up
    // only that rule. Its picks can therefore lie above or left of earlier ones.
    for (const bool besideControls : { true, false })
        for (int row = 0; row < rows && int(out.size()) < count; ++row)
            for (int column = 0; column < columns && int(out.size()) < count; ++column)
                place(row, column, besideControls);
    // Has no row limit: the occupied rectangles are finite, so going down finally reaches free
    // cells.
    for (int row = rows; int(out.size()) < count; ++row)
        for (int column = 0; column < columns && int(out.size()) < count; ++column)
            place(row, column, false);
    return out;
}

int snapToGrid(int value, int grid)
{
    if (grid <= 1)
        return value;
    // Integer division truncates towards zero, so negative values need their own rounding down: -3
    // on a grid of 8 gives -8, not 0.
    const int down = value >= 0 ? value / grid * grid : -((-value + grid - 1) / grid * grid);
    // A tie goes to the higher grid point: on a grid of 8, 4 becomes 8 and -4 becomes 0.
    return value - down >= (grid + 1) / 2 ? down + grid : down;
}

QRect snapRect(const QRect& r, const QSize& grid)
{
    QRect out = r;
    out.moveTo(snapToGrid(r.left(), grid.width()), snapToGrid(r.top(), grid.height()));
    return out;
}

} // namespace vmo::ide
