#pragma once
// The alignment palette (View > "Палитра выравнивания"): one button per way of aligning the
// designer's selection, horizontally in the first row and vertically in the second, as the
// align dialog offers them. The buttons act on the designer in front through `align`.

#include "ide/designer/geometry.h"

#include <QWidget>

#include <functional>

class QToolButton;

namespace vmo::ide {

class AlignPalette : public QWidget {
    Q_OBJECT
public:
    explicit AlignPalette(QWidget* parent = nullptr);

    // What a button does; false when the designer refused.
    std::function<bool(HorizontalAlign, VerticalAlign)> align;
    // The buttons follow the selection: centring in the window needs one control, the others
    // two (spacing three).
    void setSelectionCount(int count);
    QToolButton* button(HorizontalAlign h) const;
    QToolButton* button(VerticalAlign v) const;

private:
    QToolButton* make(const QString& name, const QString& tip, const QIcon& icon);
    std::vector<std::pair<HorizontalAlign, QToolButton*>> m_horizontal;
    std::vector<std::pair<VerticalAlign, QToolButton*>> m_vertical;
};

} // namespace vmo::ide
