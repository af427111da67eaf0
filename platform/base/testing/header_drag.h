#pragma once
// Sizes a header section with the mouse as a user does: a press on its right edge, two moves,
// a release. How tests check that a column the user sizes keeps its width.

#include <QHeaderView>
#include <QTest>

namespace vmo::test_events {

inline void dragSectionEdge(QHeaderView* header, int section, int dx)
{
    const int edge = header->sectionViewportPosition(section) + header->sectionSize(section) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + dx / 2, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + dx, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + dx, y));
}

} // namespace vmo::test_events
