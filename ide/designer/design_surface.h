#pragma once
// The design surface: the designed form itself, in the design state, shown inside a scroll
// area with a drawn title bar, and a transparent overlay above it that takes every input.
// The overlay draws the grid, the selection handles, the icons of components that are not
// controls and the rubber band, and turns mouse and keys into the model's commands: select,
// move and size with grid snap, rubber-band selection, insertion of the palette's class.
// A data module is an empty area holding only icons.

#include <QHash>
#include <QPointer>
#include <QScrollArea>

namespace vmo::vcl {
class Component;
class Control;
}

namespace vmo::ide {

class DesignModel;
class SurfaceOverlay;

class DesignSurface : public QScrollArea {
    Q_OBJECT
public:
    struct Look {
        bool icons = true;        // icons of components that are not controls
        bool iconCaptions = true; // their names under them
        bool hints = true;        // a tool tip with name and class over components
        bool grid = true;
    };

    explicit DesignSurface(DesignModel* model, QWidget* parent = nullptr);
    ~DesignSurface() override;

    DesignModel* model() const { return m_model; }
    QWidget* canvas() const { return m_canvas; }
    SurfaceOverlay* overlay() const { return m_overlay; }
    void setLook(const Look& look);
    const Look& look() const { return m_look; }

    // The class a click or drag on a container inserts (the palette's choice); empty: none.
    void setInsertClass(const QString& className);
    QString insertClass() const { return m_insertClass; }

    // ---- geometry, in canvas coordinates ----
    // Where a component is shown (an icon's box for one that is not a control); empty when
    // it is not shown (on a page that is not current, nested in a non-visual component).
    QRect canvasRect(vcl::Component* c) const;
    // The component under a point (icons first); the root on the form's empty area; null
    // outside the form.
    vcl::Component* componentAt(const QPoint& p) const;
    // The container a click at p inserts into.
    vcl::Component* containerAt(const QPoint& p) const;
    // A canvas point in a container's client coordinates.
    QPoint toClient(vcl::Component* container, const QPoint& p) const;
    // The origin of the root's client area (where icon positions start).
    QPoint clientOrigin() const;
    // The rectangle of the form (title bar excluded).
    QRect formRect() const;

    // Lays the canvas out again (the form's size changed, components came or went).
    void relayout();

signals:
    void insertDone();
    void defaultEventRequested(vmo::vcl::Component* component);
    void contextMenuRequested(const QPoint& globalPos);
    // Ctrl+F12 in the lite designer: it stops.
    void stopRequested();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class SurfaceOverlay;
    friend class SurfaceCanvas;
    vcl::Control* rootControl() const;
    void rebuildMap();
    vcl::Component* controlOf(QWidget* w) const;

    DesignModel* m_model;
    QWidget* m_canvas;
    SurfaceOverlay* m_overlay;
    QPointer<vcl::Component> m_root;
    QHash<QWidget*, vcl::Component*> m_byWidget;
    bool m_mapDirty = true;
    Look m_look;
    QString m_insertClass;
};

} // namespace vmo::ide
