/*
 * Makes one window that serves as the splash screen and as the about box, and looks after its
 * lifetime. The constructor builds a complete default layout, CreateAppAbout reads a stored layout
 * over it and then writes the root's texts into labels found by name, so the later step wins.
 * g_aboutBox refers to the latest box without owning it. HideAppSplash only closes that box and
 * relies on the OnClose handler set in the constructor to have it freed.
 */
#include "framework/run/about_box.h"

#include "framework/run/app_icon.h"
#include "framework/project/component_streams.h"
#include "framework/project/item_designer.h"
#include "framework/project/kx_app.h"
#include "framework/project/project_item.h"
#include "framework/project/root_item.h"

#include "platform/rtti/binding.h"
#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>

namespace vmo::kx {

namespace {

// Being weak, it turns null by itself when the box is destroyed, whoever destroys it.
QPointer<TAboutBox> g_aboutBox;

// Painted at 661 by 344, exactly the area the default layout leaves for the Background image, so
// nothing is scaled there.
QPixmap backgroundPicture()
{
    QPixmap p(661, 344);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 661, 344);
    sky.setColorAt(0, QColor(0x10, 0x2a, 0x43));
    sky.setColorAt(1, QColor(0x1f, 0x6f, 0x78));
    g.fillRect(p.rect(), sky);
    g.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        // Each ellipse is smaller and more opaque than the one before: the radii go from 220 by
        // 120 down to 80 by 50 while alpha rises from 10 to 25. The radii stay positive only up to
        // i = 7 (24 by 22), which limits how far the loop can be extended.
        g.setBrush(QColor(255, 255, 255, 10 + i * 3));
        g.drawEllipse(QPointF(560 - i * 30, 300 - i * 12), 220 - i * 28, 120 - i * 14);
    }
    return p;
}

// The form is the owner even where another control is the parent, as with OKButton inside BPanel.
// The name has to be Latin-1.
template <class T>
T* place(vcl::Form* form, vcl::Control* parent, const char* name, int left, int top, int width, int height)
{
    auto* c = new T(form);
    c->setName(QString::fromLatin1(name));
    c->setParentControl(parent);
    c->setBounds(left, top, width, height);
    return c;
}

// The result alone cannot tell a missing meta value from an empty one, so present does: false lets
// the caller keep the label's text, true with an empty string blanks it.
QString metaText(TProjectItem* root, const char* name, bool& present)
{
    TMetaInfo* info = root ? root->MetaInfoByName(QString::fromLatin1(name)) : nullptr;
    present = info != nullptr;
    if (!info)
        return QString();
    // A value that cannot be converted to text counts as present but empty.
    try {
        return info->Value.isEmptyOrNull() ? QString() : info->Value.toString();
    } catch (const std::exception&) {
        return QString();
    }
}

void setLabel(vcl::Form* box, const char* name, const QString& text)
{
    if (auto* label = box->comp<vcl::Label>(QString::fromLatin1(name)))
        label->setText(text);
}

} // namespace

TAboutBox::TAboutBox(QObject* owner) : vcl::Form(owner)
{
    // Named as stored boxes name it: a root without a name cannot be written as changes to
    // the class-built box ("inherited TAboutBox" reads as a name without a class).
    setName(QStringLiteral("AboutBox"));
    setText(QStringLiteral("О программе"));
    setBorderStyle(vcl::bsDialog);
    setPosition(vcl::poDesktopCenter);
    setClientWidth(661);
    // The 344 of the picture plus the 41 of the button panel.
    setClientHeight(385);
    auto* panel = place<vcl::Panel>(this, this, "BPanel", 0, 344, 661, 41);
    panel->setAlign(vcl::alBottom);
    panel->setBevelOuter(vcl::bvNone);
    panel->setText(QString());
    auto* ok = place<vcl::Button>(this, panel, "OKButton", 568, 8, 85, 25);
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    ok->setModalResult(vcl::mrOk);
    auto* background = place<vcl::Image>(this, this, "Background", 0, 0, 661, 344);
    background->setAlign(vcl::alClient);
    background->setStretch(true);
    background->picture()->setPixmap(backgroundPicture());
    auto* logo = place<vcl::Image>(this, this, "Logo", 32, 40, 128, 128);
    logo->setTransparent(true);
    logo->picture()->setPixmap(QPixmap::fromImage(applicationIconImage(128)));
    auto* product = place<vcl::Label>(this, this, "Product", 190, 52, 440, 32);
    product->setTransparent(true);
    product->font()->setName(QStringLiteral("Arial"));
    product->font()->setSize(16);
    product->font()->setStyle(vcl::fsBold);
    product->font()->setColor(0xFF00FF /* clFuchsia */);
    product->setText(QStringLiteral("Велмора"));
    auto* version = place<vcl::Label>(this, this, "Version", 190, 100, 440, 20);
    version->setTransparent(true);
    version->font()->setColor(vcl::clWhite);
    version->setText(QStringLiteral("Версия 4.0"));
    auto* company = place<vcl::Label>(this, this, "Copyright", 190, 128, 440, 20);
    company->setTransparent(true);
    company->font()->setColor(0xC0C0C0 /* clSilver */);
    company->setText(QStringLiteral("Велмора ®"));
    // Asks for the box to be freed on closing instead of merely hidden; HideAppSplash has no other
    // way of releasing it.
    OnClose = [](QObject*&, int& action) { action = vcl::caFree; };
}

TAboutBox::~TAboutBox() = default;

TAboutBox* AboutBox() { return g_aboutBox.data(); }

TAboutBox* CreateAppAbout(TProjectItem* root)
{
    vcl::Application* app = currentApplication();
    auto* box = new TAboutBox(app);
    // Set before the stored layout is read, so AboutBox already returns this box while loading
    // runs.
    g_aboutBox = box;
    if (root) {
        QString error;
        // A failed read is only logged, and the box goes on with the layout it has at that point.
        const HRESULT hr = LoadComponent(root, QStringLiteral("ABOUT"), box, &error);
        if (Failed(hr))
            DebugLog(QStringLiteral("%1: the stored about box cannot be read: %2").arg(root->GetPath(), error));
    }
    // One flag serves all four lookups, so each test must directly follow its own metaText call.
    bool present = false;
    const QString product = metaText(root, "ProductName", present);
    // An existing "ProductName" wins even when empty. The title is used only without one, and with
    // a null root the cast gives null and the label stays as it is.
    if (present)
        setLabel(box, "Product", product);
    else if (auto* r = qobject_cast<TRootItem*>(root))
        setLabel(box, "Product", r->Title);
    const QString version = metaText(root, "Version", present);
    if (present)
        setLabel(box, "Version", version);
    const QString company = metaText(root, "Company", present);
    if (present)
        setLabel(box, "Copyright", company);
    // Must come after the company, because the year is appended to whatever the label then shows:
    // "Abc" and "2020" give "Abc 2020". Without a company value it follows the text of the layout.
    const QString year = metaText(root, "ReleaseYear", present);
    if (present)
        if (auto* label = box->comp<vcl::Label>(QStringLiteral("Copyright")))
            label->setText(label->text() + u' ' + year);
    return box;
}

void ShowAppSplash(TProjectItem* root)
{
    TAboutBox* box = CreateAppAbout(root);
    box->setBorderStyle(vcl::bsNone);
    box->setPosition(vcl::poDesktopCenter);
    // Looked up as a plain Control, so a stored layout may use another control class under this
    // name.
    if (auto* panel = box->comp<vcl::Control>(QStringLiteral("BPanel")))
        panel->hide();
    box->show();
    // Painted at once, since the caller carries on without returning to the event loop. User input
    // stays queued while the other events are handled.
    if (QWidget* w = box->widget())
        w->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ShowAppAbout(TProjectItem* root)
{
    TAboutBox* box = CreateAppAbout(root);
    box->setBorderStyle(vcl::bsDialog);
    // The close handler may destroy the box during showModal, so only the weak pointer can be
    // tested afterwards.
    QPointer<TAboutBox> alive(box);
    box->showModal();
    // The close handler frees it; a box closed by other means goes as well.
    if (alive)
        alive->release();
}

void HideAppSplash()
{
    if (TAboutBox* box = g_aboutBox.data())
        box->close();
    // Cleared here as well, so AboutBox returns null at once even if the closed box is destroyed
    // later.
    g_aboutBox = nullptr;
}

void registerAboutBoxClass()
{
    rtti::ClassBinding<TAboutBox>(QStringLiteral("TAboutBox"), QStringLiteral("TForm")).factory();
}

} // namespace vmo::kx
