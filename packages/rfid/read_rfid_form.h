#pragma once
// TFrmReadRFid: the modal window that waits for one card (GetRfidSN). It owns its reader;
// the first number read closes it with OK, and an opening error is shown in a message box.

#include "platform/vcl/form.h"

namespace vmo::vcl {
class Button;
class Image;
class Label;
class Panel;
} // namespace vmo::vcl

namespace vmo::rfid {

class TRfidReader;

class TFrmReadRFid : public vcl::Form {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFrmReadRFid(QObject* owner = nullptr);

    TRfidReader* reader() const { return m_reader; }
    vcl::Label* promptLabel() const { return m_label; }
    vcl::Image* image() const { return m_image; }
    vcl::Button* cancelButton() const { return m_cancel; }
    QString readText() const { return m_read; }

private:
    TRfidReader* m_reader;
    vcl::Label* m_label;
    vcl::Image* m_image;
    vcl::Panel* m_panel;
    vcl::Button* m_cancel;
    QString m_read;
};

// Shows the window with Reader's settings and returns the first card's number; empty when
// cancelled or when the reader cannot be opened (its error box then shown once).
QString GetRfidSN(TRfidReader* reader, int lang, const QString& text);

} // namespace vmo::rfid
