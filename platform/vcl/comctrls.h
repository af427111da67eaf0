#pragma once
// Common controls: page controls and tab sheets, tab controls, tool bars and tool buttons,
// status bars, progress bars, track bars, date-time pickers, spin edits and masked edits.

#include "platform/vcl/stdctrls.h"

class QDateTimeEdit;
class QProgressBar;
class QSlider;
class QSpinBox;
class QTabBar;
class QTabWidget;

namespace vmo::vcl {

class TabSheet;

class PageControl : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit PageControl(QObject* owner = nullptr);
    ~PageControl() override;
    int pageCount() const { return int(m_pages.size()); }
    TabSheet* page(int index) const; // raises on a bad index
    TabSheet* activePage() const;
    void setActivePage(TabSheet* p);
    int activePageIndex() const;
    void setActivePageIndex(int i);
    int tabPosition() const { return m_tabPosition; } // tpTop, tpBottom, tpLeft, tpRight
    void setTabPosition(int p);
    ImageList* images() const { return m_images.data(); }
    void setImages(ImageList* l);
    void selectNextPage(bool forward);
    QTabWidget* tabs() const;

    Event<QObject*> OnChange;
    Event<QObject*, bool> OnChanging; // (Sender; var AllowChange)

protected:
    void placeChild(Control* child) override;
    void unplaceChild(Control* child) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TabSheet;
    void refreshTab(TabSheet* sheet);
    std::vector<TabSheet*> m_pages; // in page order, hidden tabs included
    QPointer<ImageList> m_images;
    int m_tabPosition = 0;
    bool m_switching = false;
};

class TabSheet : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TabSheet(QObject* owner = nullptr);
    void setText(const QString& t) override;
    PageControl* pageControl() const { return qobject_cast<PageControl*>(parentControl()); }
    void setPageControl(PageControl* p) { setParentControl(p); }
    int pageIndex() const;
    void setPageIndex(int i);
    bool tabVisible() const { return m_tabVisible; }
    void setTabVisible(bool on);
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int i);
    int tabIndex() const; // among visible tabs, -1 when hidden

    Event<QObject*> OnShow;
    Event<QObject*> OnHide;

private:
    int m_imageIndex = -1;
    bool m_tabVisible = true;
};

class TabControl : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TabControl(QObject* owner = nullptr);
    QWidget* clientWidget() const override { return m_client; }
    Strings* tabs() const { return m_tabs; }
    void setTabs(Strings* s) { m_tabs->assign(s); }
    int tabIndex() const;
    void setTabIndex(int i);
    ImageList* images() const { return m_images.data(); }
    void setImages(ImageList* l) { m_images = l; }

    Event<QObject*> OnChange;
    Event<QObject*, bool> OnChanging;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layout();
    void sync();
    QTabBar* m_bar = nullptr; // events of the widget can arrive while the bar is made
    QWidget* m_client;
    Strings* m_tabs;
    QPointer<ImageList> m_images;
    bool m_syncing = false;
};

class ToolButton;

class ToolBar : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ToolBar(QObject* owner = nullptr);
    int buttonWidth() const { return m_buttonWidth; }
    void setButtonWidth(int w);
    int buttonHeight() const { return m_buttonHeight; }
    void setButtonHeight(int h);
    ImageList* images() const { return m_images.data(); }
    void setImages(ImageList* l);
    bool showCaptions() const { return m_showCaptions; }
    void setShowCaptions(bool on);
    bool flat() const { return m_flat; }
    void setFlat(bool on);
    bool wrapable() const { return m_wrapable; }
    void setWrapable(bool on);
    int buttonCount() const;
    ToolButton* button(int index) const;

protected:
    void arrangeChildren() override;

private:
    void refreshButtons();
    QPointer<ImageList> m_images;
    int m_buttonWidth = 23;
    int m_buttonHeight = 22;
    bool m_showCaptions = false;
    bool m_flat = true;
    bool m_wrapable = true;
};

enum ToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class ToolButton : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ToolButton(QObject* owner = nullptr);
    void setText(const QString& t) override;
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int i);
    int style() const { return m_style; }
    void setStyle(int s);
    bool down() const;
    void setDown(bool on);
    bool grouped() const { return m_grouped; }
    void setGrouped(bool on) { m_grouped = on; }
    bool allowAllUp() const { return m_allowAllUp; }
    void setAllowAllUp(bool on) { m_allowAllUp = on; }
    bool wrap() const { return m_wrap; }
    void setWrap(bool on) { m_wrap = on; }
    PopupMenu* dropdownMenu() const { return m_dropdown.data(); }
    void setDropdownMenu(PopupMenu* m);
    void click() override;
    void refresh();

protected:
    void actionChanged() override;

private:
    ToolBar* toolBar() const { return qobject_cast<ToolBar*>(parentControl()); }
    QPointer<PopupMenu> m_dropdown;
    int m_imageIndex = -1;
    int m_style = tbsButton;
    bool m_grouped = false;
    bool m_allowAllUp = false;
    bool m_wrap = false;
};

class StatusPanel : public CollectionItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit StatusPanel(QObject* collection = nullptr) : CollectionItem(collection) { }
    QString text() const { return m_text; }
    void setText(const QString& t)
    {
        m_text = t;
        changed();
    }
    int width() const { return m_width; }
    void setWidth(int w)
    {
        m_width = w;
        changed();
    }
    int alignment() const { return m_alignment; }
    void setAlignment(int a)
    {
        m_alignment = a;
        changed();
    }
    int bevel() const { return m_bevel; } // pbNone, pbLowered, pbRaised
    void setBevel(int b)
    {
        m_bevel = b;
        changed();
    }
    QString displayName() const override { return m_text.isEmpty() ? CollectionItem::displayName() : m_text; }

private:
    QString m_text;
    int m_width = 50;
    int m_alignment = 0;
    int m_bevel = 1;
};

class StatusBar : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit StatusBar(QObject* owner = nullptr);
    Collection* panels() const { return m_panels; }
    void setPanels(Collection* c) { m_panels->assign(c); }
    bool simplePanel() const { return m_simplePanel; }
    void setSimplePanel(bool on);
    QString simpleText() const { return m_simpleText; }
    void setSimpleText(const QString& t);
    bool sizeGrip() const { return m_sizeGrip; }
    void setSizeGrip(bool on) { m_sizeGrip = on; }

private:
    Collection* m_panels;
    QString m_simpleText;
    bool m_simplePanel = false;
    bool m_sizeGrip = true;
};

class ProgressBar : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ProgressBar(QObject* owner = nullptr);
    int min() const;
    void setMin(int v);
    int max() const;
    void setMax(int v);
    int position() const;
    void setPosition(int v);
    int step() const { return m_step; }
    void setStep(int s) { m_step = s; }
    int orientation() const; // pbHorizontal, pbVertical
    void setOrientation(int o);
    bool smooth() const { return m_smooth; }
    void setSmooth(bool on) { m_smooth = on; }
    void stepIt();
    void stepBy(int delta);

private:
    QProgressBar* bar() const;
    int m_step = 10;
    bool m_smooth = false;
};

class TrackBar : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TrackBar(QObject* owner = nullptr);
    int min() const;
    void setMin(int v);
    int max() const;
    void setMax(int v);
    int position() const;
    void setPosition(int v);
    int frequency() const;
    void setFrequency(int f);
    int lineSize() const;
    void setLineSize(int s);
    int pageSize() const;
    void setPageSize(int s);
    int orientation() const; // trHorizontal, trVertical
    void setOrientation(int o);

    Event<QObject*> OnChange;

private:
    QSlider* slider() const;
};

enum DateTimeKind { dtkDate, dtkTime };

class DateTimePicker : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DateTimePicker(QObject* owner = nullptr);
    QDateTime dateTime() const;
    void setDateTime(const QDateTime& d);
    QDateTime date() const; // the date part, time 00:00
    void setDate(const QDateTime& d);
    QDateTime time() const; // the time part on 1899-12-30
    void setTime(const QDateTime& t);
    int kind() const { return m_kind; }
    void setKind(int k);
    int dateFormat() const { return m_dateFormat; } // dfShort, dfLong
    void setDateFormat(int f);
    QString format() const { return m_format; }
    void setFormat(const QString& f);
    QDateTime minDate() const;
    void setMinDate(const QDateTime& d);
    QDateTime maxDate() const;
    void setMaxDate(const QDateTime& d);

    Event<QObject*> OnChange;

protected:
    int defaultColor() const override { return clWindow; }
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    void applyFormat();
    QDateTimeEdit* editor() const;
    QString m_format;
    int m_kind = dtkDate;
    int m_dateFormat = 0;
};

class SpinEdit : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit SpinEdit(QObject* owner = nullptr);
    int value() const;
    void setValue(int v);
    int minValue() const { return m_min; }
    void setMinValue(int v);
    int maxValue() const { return m_max; }
    void setMaxValue(int v);
    int increment() const;
    void setIncrement(int i);
    bool editorEnabled() const;
    void setEditorEnabled(bool on);
    QString text() const override;
    void setText(const QString& t) override;

    Event<QObject*> OnChange;

protected:
    int defaultColor() const override { return clWindow; }
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    void applyRange();
    QSpinBox* spin() const;
    int m_min = 0;
    int m_max = 0;
};

// The class library's edit masks ("!99/99/0000;1;_") in Qt's input mask notation.
QString editMaskToInputMask(const QString& editMask);

class MaskEdit : public Edit {
    Q_OBJECT
public:
    Q_INVOKABLE explicit MaskEdit(QObject* owner = nullptr);
    QString editMask() const { return m_editMask; }
    void setEditMask(const QString& m);
    // Text without the mask's literals when the mask says not to keep them.
    QString text() const override;
    QString editText() const;
    bool isMasked() const { return !m_editMask.isEmpty(); }
    void validateEdit(); // raises when required characters are missing

private:
    QString m_editMask;
    bool m_saveLiterals = true;
};

} // namespace vmo::vcl
