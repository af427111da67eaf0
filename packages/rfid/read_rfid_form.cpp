/*
 * Runs a modal window around a card reader and hands back the number that was read. GetRfidSN
 * builds the form, copies the caller's settings into the form's own reader, activates it and
 * enters the modal loop. The reader's handler stores the number in the form and sets the modal
 * result, which ends the loop. The number is then copied out before the form is deleted.
 */
#include "packages/rfid/read_rfid_form.h"

#include "packages/rfid/rfid_reader.h"

#include "platform/base/prompter.h"
#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"

#include <QPainter>
#include <QPixmap>
#include <QBuffer>

namespace vmo::rfid {

namespace {

// The window's own picture: a card over the reader, drawn once.
QByteArray readRfidDefaultPicture()
{
    QPixmap pm(160, 110);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(70, 70, 80));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(20, 60, 120, 40, 6, 6);
    p.setBrush(QColor(40, 110, 200));
    p.drawRoundedRect(40, 10, 80, 52, 5, 5);
    p.setBrush(QColor(230, 190, 60));
    p.drawRect(50, 22, 16, 12);
    p.setBrush(QColor(80, 200, 90));
    p.drawEllipse(120, 72, 10, 10);
    // Painting ends before the pixmap is saved, so the PNG is made from a finished picture.
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    pm.save(&buf, "PNG");
    return bytes;
}

} // namespace

TFrmReadRFid::TFrmReadRFid(QObject* owner) : vcl::Form(owner)
{
    setName(QStringLiteral("FrmReadRFid"));
    setText(QStringLiteral("Чтение"));
    setPosition(vcl::poMainFormCenter);
    setBorderStyle(vcl::bsDialog);
    setClientWidth(260);
    setClientHeight(220);

    m_label = new vcl::Label(this);
    m_label->setName(QStringLiteral("cxLabel1"));
    m_label->setParentControl(this);
    m_label->setAutoSize(false);
    m_label->setAlignment(vcl::taCenter);
    m_label->setBounds(8, 8, 244, 20);
    m_label->setVisible(false);

    m_image = new vcl::Image(this);
    m_image->setName(QStringLiteral("cxImage2"));
    m_image->setParentControl(this);
    m_image->setStretch(true);
    m_image->setBounds(50, 34, 160, 110);
    m_image->picture()->setData(readRfidDefaultPicture());

    m_panel = new vcl::Panel(this);
    m_panel->setName(QStringLiteral("ModalPanel"));
    m_panel->setParentControl(this);
    m_panel->setText(QString());
    m_panel->setBevelOuter(vcl::bvNone);
    m_panel->setBounds(0, 170, 260, 50);

    m_cancel = new vcl::Button(this);
    m_cancel->setName(QStringLiteral("b_cancel"));
    m_cancel->setParentControl(m_panel);
    m_cancel->setText(QStringLiteral("Отмена"));
    m_cancel->setCancel(true);
    m_cancel->setDefault(true);
    m_cancel->setModalResult(vcl::mrCancel);
    // Measured inside the panel: 85 + 90 + 85 fills its width of 260, so the button is centred.
    m_cancel->setBounds(85, 10, 90, 28);

    m_reader = new TRfidReader(this);
    m_reader->setName(QStringLiteral("RfidReader"));
    // The text is stored before the result is set, so it is in place once showModal answers mrOk.
    m_reader->OnGetRfid = [this](QObject*&, QString& text) {
        m_read = text;
        setModalResult(vcl::mrOk);
    };
    // Sets no modal result, so an error reported while the window is open does not close it.
    m_reader->OnError = [](QObject*&, QString& text) { Prompter::current().MessageDlg(text, MsgDlgType::mtError, mbOK); };
}

QString GetRfidSN(TRfidReader* reader, int lang, const QString& text)
{
    QString result;
    auto* form = new TFrmReadRFid(vcl::Application::instance());
    // Deletes the form on every way out from here, the early return and exceptions included; the
    // form's reader is owned by it.
    struct Free {
        TFrmReadRFid* f;
        ~Free() { delete f; }
    } freeForm{ form };
    static const char* const captions[] = { "Чтение", "Зчитування...", "Reading" };
    static const char* const cancels[] = { "Отмена", "Скасувати", "Cancel" };
    // Any other index keeps the constructor's texts, which equal those of index 0.
    if (lang >= 0 && lang <= 2) {
        form->setText(QString::fromUtf8(captions[lang]));
        form->cancelButton()->setText(QString::fromUtf8(cancels[lang]));
    }
    form->promptLabel()->setText(text);
    form->promptLabel()->setVisible(!text.isEmpty());
    TRfidReader* own = form->reader();
    // Without a caller's reader the form's own keeps its initial settings. The caller's is only
    // read from: its active state is neither checked nor changed here.
    if (reader) {
        own->setReaderType(reader->readerType());
        own->setComPortNumber(reader->comPortNumber());
        own->setBaudRate(reader->baudRate());
        own->setSendSymbol(reader->sendSymbol());
        own->setSendInterval(reader->sendInterval());
        own->setStartSymbol(reader->startSymbol());
        own->setEndSymbol(reader->endSymbol());
        own->setPeLength(reader->peLength());
        // An empty picture leaves the drawn card in place.
        if (!reader->picture()->isEmpty())
            form->image()->setPicture(reader->picture());
    }
    own->setActive(true);
    // Activation is judged by reading the state back; if the reader did not open, the result is
    // empty and the window never appears.
    if (!own->active())
        return result;
    // Any other modal result, such as cancel, leaves the string empty.
    if (form->showModal() == vcl::mrOk)
        result = form->readText();
    own->setActive(false);
    return result;
}

} // namespace vmo::rfid
