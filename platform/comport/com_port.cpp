/*
 * Runs a serial line: it holds the settings, opens and closes the device, writes bytes and shares
 * incoming ones among the attached packet objects. Settings are stored whether or not the port is
 * open, and applySettings pushes them to the device whenever it is. Received chunks go from
 * readAvailable to the raw watcher, then through each packet object's cut(), and the finished
 * packets are delivered in line order. A device error closes the line and starts a timer that
 * retries through openNow, the same routine open() uses. Handlers may rebind or delete objects
 * while this runs, which is why guarded pointers and copied lists are used.
 */
#include "platform/comport/com_port.h"

#include "platform/comport/data_packet.h"

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/rtti/dispatch.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QTimer>

#include <algorithm>

namespace vmo::comport {

namespace {

const QString kComPortError = QStringLiteral("EComPort");

// Values outside the enumeration fall to the default in these three conversions, giving 8 data
// bits, one stop bit and no parity.
QSerialPort::DataBits toQt(DataBits bits)
{
    switch (bits) {
    case dbFive: return QSerialPort::Data5;
    case dbSix: return QSerialPort::Data6;
    case dbSeven: return QSerialPort::Data7;
    default: return QSerialPort::Data8;
    }
}

QSerialPort::StopBits toQt(StopBits bits)
{
    switch (bits) {
    case sbOne5StopBits: return QSerialPort::OneAndHalfStop;
    case sbTwoStopBits: return QSerialPort::TwoStop;
    default: return QSerialPort::OneStop;
    }
}

QSerialPort::Parity toQt(ParityBits bits)
{
    switch (bits) {
    case prOdd: return QSerialPort::OddParity;
    case prEven: return QSerialPort::EvenParity;
    case prMark: return QSerialPort::MarkParity;
    case prSpace: return QSerialPort::SpaceParity;
    default: return QSerialPort::NoParity;
    }
}

} // namespace

int baudRateValue(int rate)
{
    // Indexed by BaudRate, so the order must follow that enumeration: br9600 is 7 and values[7] is
    // 9600. The 0 at the front stands for brCustom.
    static const int values[] = { 0, 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000 };
    return rate >= 0 && rate < int(std::size(values)) ? values[rate] : 0;
}

void TComParity::setBits(int b)
{
    m_bits = std::clamp(b, int(prNone), int(prSpace));
    if (onChanged)
        onChanged();
}

void TComParity::assign(const Persistent* source)
{
    // A null source or one of another type goes to the base class.
    if (const auto* p = qobject_cast<const TComParity*>(source))
        setBits(p->bits());
    else
        Persistent::assign(source);
}

TComPort::TComPort(QObject* owner) : vcl::Component(owner), m_parity(new TComParity(this))
{
    // Lets a parity change reach a line that is already open.
    m_parity->onChanged = [this] { applySettings(); };
}

TComPort::~TComPort()
{
    markDestroying();
    // Cleared before close(), so that no handler is called with a port that is being destroyed.
    OnAfterClose.clear();
    close();
    // Loops over a copy because setComPort(nullptr) calls detachPacket, which erases from
    // m_packets.
    for (const QPointer<TComDataPacket>& p : std::vector<QPointer<TComDataPacket>>(m_packets))
        if (p && p->comPort() == this)
            p->setComPort(nullptr);
}

void TComPort::setPort(const QString& name)
{
    if (name == m_port)
        return;
    // Taken before close() changes it. A lost port waiting to be reopened counts as not open here,
    // and close() ends the waiting, so a new name then needs an explicit open().
    const bool wasOpen = connected();
    close();
    m_port = name;
    if (wasOpen)
        open();
}

void TComPort::setBaudRate(int rate)
{
    m_baudRate = std::clamp(rate, int(brCustom), int(br256000));
    applySettings();
}

void TComPort::setCustomBaudRate(int baud)
{
    // Kept at 1 or more so that baud() never returns zero.
    m_customBaud = std::max(1, baud);
    applySettings();
}

void TComPort::setDataBits(int bits)
{
    m_dataBits = std::clamp(bits, int(dbFive), int(dbEight));
    applySettings();
}

void TComPort::setStopBits(int bits)
{
    m_stopBits = std::clamp(bits, int(sbOneStopBit), int(sbTwoStopBits));
    applySettings();
}

int TComPort::baud() const
{
    const int v = baudRateValue(m_baudRate);
    return v > 0 ? v : m_customBaud;
}

QString TComPort::devicePath() const
{
    const QString path = Paths::comPortDevice(m_port);
    // The real device, so that the port's lock file names it and not a link that several
    // test runs may each have published under the same COM name.
    const QString real = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty when the device does not exist; the unresolved path is then
    // returned, so an error can still name it.
    return real.isEmpty() ? path : real;
}

bool TComPort::connected() const { return m_serial && m_serial->isOpen(); }

void TComPort::setConnected(bool on)
{
    if (on)
        open();
    else
        close();
}

void TComPort::open()
{
    if (connected())
        return;
    // An explicit open replaces the retries: the timer is stopped first and stays stopped if
    // openNow raises.
    if (m_reopen)
        m_reopen->stop();
    openNow();
    OnAfterOpen(this);
}

// Opens the device without raising an event, so open() and tryReopen() can each announce it in
// their own way. It throws when the path is empty or the device refuses.
void TComPort::openNow()
{
    const QString path = devicePath();
    if (path.isEmpty())
        throw rtti::Error(QStringLiteral("%1: no such port").arg(m_port), kComPortError);
    // The serial object is created once and reused for later openings, so its signals are
    // connected a single time.
    if (!m_serial) {
        m_serial = new QSerialPort(this);
        connect(m_serial, &QSerialPort::readyRead, this, [this] { readAvailable(); });
        connect(m_serial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { portError(int(e)); });
    }
    m_serial->setPortName(path);
    if (!m_serial->open(QIODevice::ReadWrite)) {
        const QString why = m_serial->errorString();
        throw rtti::Error(QStringLiteral("%1 (%2): %3").arg(m_port, path, why), kComPortError);
    }
    // Must follow the successful open, because applySettings does nothing while the port is
    // closed.
    applySettings();
    for (const QPointer<TComDataPacket>& p : m_packets)
        if (p)
            p->resetBuffer();
}

void TComPort::applySettings()
{
    if (!connected())
        return;
    m_serial->setBaudRate(baud());
    m_serial->setDataBits(toQt(DataBits(m_dataBits)));
    m_serial->setStopBits(toQt(StopBits(m_stopBits)));
    m_serial->setParity(toQt(ParityBits(m_parity->bits())));
    m_serial->setFlowControl(QSerialPort::NoFlowControl);
}

void TComPort::close()
{
    // Comes before the connected() test: after a loss the port is already closed but the timer is
    // still running, and this is what ends the retries.
    if (m_reopen)
        m_reopen->stop();
    if (!connected())
        return;
    m_serial->close();
    OnAfterClose(this);
}

void TComPort::write(const QByteArray& bytes)
{
    if (!connected())
        throw rtti::Error(QStringLiteral("%1: the port is not open").arg(m_port), kComPortError);
    if (bytes.isEmpty())
        return;
    // A full count means that the bytes were accepted into the serial object's buffer, not that
    // they have left the line; bytesToWrite() tells what remains.
    const qint64 n = m_serial->write(bytes);
    if (n != bytes.size())
        throw rtti::Error(QStringLiteral("%1: %2").arg(m_port, m_serial->errorString()), kComPortError);
}

void TComPort::writeStr(const QString& text) { write(encode(text)); }

qint64 TComPort::bytesToWrite() const { return connected() ? m_serial->bytesToWrite() : 0; }

void TComPort::attachPacket(TComDataPacket* packet)
{
    // Attaching twice has no effect. Entries whose object has died are dropped below before the
    // new one is added at the end.
    for (const QPointer<TComDataPacket>& p : m_packets)
        if (p == packet)
            return;
    m_packets.erase(std::remove_if(m_packets.begin(), m_packets.end(), [](const QPointer<TComDataPacket>& p) { return p.isNull(); }),
                    m_packets.end());
    m_packets.emplace_back(packet);
}

void TComPort::detachPacket(TComDataPacket* packet)
{
    m_packets.erase(std::remove_if(m_packets.begin(), m_packets.end(),
                                   [packet](const QPointer<TComDataPacket>& p) { return p.isNull() || p == packet; }),
                    m_packets.end());
}

void TComPort::readAvailable()
{
    if (!connected())
        return;
    const QByteArray data = m_serial->readAll();
    if (data.isEmpty())
        return;
    // The raw watcher may delete the port, so no member is touched after it until this pointer has
    // been checked.
    QPointer<TComPort> self(this);
    if (onRawData)
        vcl::guarded(this, [&] { onRawData(data); });
    if (!self)
        return;
    struct Cut {
        qsizetype end;
        QPointer<TComDataPacket> packet;
        QByteArray bytes;
    };
    std::vector<Cut> cuts;
    // A copy, because cut() can run custom start and stop handlers that attach or detach packet
    // objects and so change m_packets.
    const std::vector<QPointer<TComDataPacket>> watchers = m_packets;
    for (const QPointer<TComDataPacket>& p : watchers) {
        if (!p || p->comPort() != this)
            continue;
        std::vector<PacketCutter::Packet> packets;
        vcl::guarded(p, [&] { packets = p->cut(data); });
        for (PacketCutter::Packet& k : packets)
            cuts.push_back({ k.endOffset, p, std::move(k.data) });
    }
    // Line order: a packet whose last byte came first goes first, whichever object cut it.
    std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.end < b.end; });
    for (const Cut& c : cuts) {
        if (!self)
            return;
        // Checked again for each packet, since an earlier delivery may have deleted the object or
        // bound it to another port.
        if (c.packet && c.packet->comPort() == this)
            vcl::guarded(c.packet, [&] { c.packet->deliver(c.bytes); });
    }
}

void TComPort::portError(int error)
{
    const auto e = QSerialPort::SerialPortError(error);
    // Just these three errors are treated as losing the device. Others are ignored here; a failed
    // open is reported by openNow through its exception.
    if (e != QSerialPort::ResourceError && e != QSerialPort::ReadError && e != QSerialPort::WriteError)
        return;
    if (!connected())
        return;
    // Read first, because clearing the error also resets its text. The serial object is closed
    // directly and not through close(), so OnAfterClose does not fire for a loss.
    const QString reason = m_serial->errorString();
    m_serial->clearError();
    m_serial->close();
    if (!m_reopen) {
        m_reopen = new QTimer(this);
        m_reopen->setInterval(1000);
        connect(m_reopen, &QTimer::timeout, this, [this] { tryReopen(); });
    }
    // Started before the announcements, so a handler that calls close() really stops the retries.
    m_reopen->start();
    QPointer<TComPort> self(this);
    emit lost(reason);
    if (self)
        vcl::guarded(this, [&] { OnPortLost(this, reason); });
}

void TComPort::tryReopen()
{
    if (connected()) {
        m_reopen->stop();
        return;
    }
    try {
        // Throws for as long as the device is away; the timer keeps running and the next tick
        // tries again.
        openNow();
    } catch (const std::exception&) {
        return; // not back yet
    }
    m_reopen->stop();
    QPointer<TComPort> self(this);
    emit reopened();
    if (self)
        vcl::guarded(this, [&] { OnAfterOpen(this); });
}

} // namespace vmo::comport
