#pragma once
// The administrator's images of item kinds (ProjectImages and ProjectImagesL): 0 an item
// without a kind image, 1 a closed folder, 2 an open folder, then one small and one large
// image per registered kind, read from the kind's resources ":/vmo/kinds/<Key>.png" and
// "<Key>_L.png". The kind handler sets each kind's ImageIndex.

#include <QIcon>
#include <QList>
#include <QPixmap>

namespace vmo::kx {
class TItemFactory;
}

namespace vmo::ide {

class KindImages {
public:
    KindImages();

    // The kind handler: the folder kind gets image 1, another kind its new image (0 when its
    // images cannot be read).
    void registerKind(kx::TItemFactory* kind);

    int count() const { return int(m_small.size()); }
    QPixmap small(int index) const;
    QPixmap large(int index) const;
    // Both sizes in one icon, so that every view style picks its own; index 0 for an unknown one.
    QIcon icon(int index) const;
    const QList<QPixmap>& smallImages() const { return m_small; }
    const QList<QPixmap>& largeImages() const { return m_large; }
    QList<QIcon> icons() const;

private:
    static QPixmap transparentByCorner(const QImage& image);
    QList<QPixmap> m_small;
    QList<QPixmap> m_large;
};

} // namespace vmo::ide
