#pragma once
// Tells which section sizes of a header the user made with the mouse (between a press and a
// release on the header), apart from those the program sets: controls write the user's sizes
// to their columns' Width, which scripts read and forms store.

#include <QObject>

class QHeaderView;

namespace vmo::vcl {

class HeaderSizeWatch : public QObject {
    Q_OBJECT
public:
    // Lives as long as the header.
    explicit HeaderSizeWatch(QHeaderView* header);

signals:
    // A section the user sized; only sections that size interactively (not a stretched one).
    void sized(int section, int size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_pressed = false;
};

} // namespace vmo::vcl
