#include "platform/vcl/header_size_watch.h"

#include <QEvent>
#include <QHeaderView>

namespace vmo::vcl {

HeaderSizeWatch::HeaderSizeWatch(QHeaderView* header) : QObject(header)
{
    // The header's mouse events come to its viewport.
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this, header](int section, int, int size) {
        // A stretched last section follows the others; it is not sized by hand.
        const bool stretched = header->stretchLastSection() && header->visualIndex(section) == header->count() - 1;
        if (m_pressed && size > 0 && !stretched && header->sectionResizeMode(section) == QHeaderView::Interactive)
            emit sized(section, size);
    });
}

bool HeaderSizeWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        m_pressed = true;
    else if (event->type() == QEvent::MouseButtonRelease)
        m_pressed = false;
    return QObject::eventFilter(watched, event);
}

} // namespace vmo::vcl
