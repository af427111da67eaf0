/*
 * Shows JPEG and other pictures in an image control and encodes the shown picture back to JPEG.
 * Loading stores the bytes and runs decode(), which gets the rows through readPicture(), applies
 * the colour options and hands the bitmap to showBitmap(). OnProgress handlers run in the middle
 * of a decode and may load other data or free the control, so a shared alive flag and
 * m_decodeAgain are checked after each row. One derived control takes its bytes from a named file,
 * the other from a dataset field, where m_loading and m_modified tell a record being shown from a
 * change to be written back.
 */
#include "templates/controls/jpeg_image.h"

#include "templates/controls/jpeg_decoder.h"

#include "framework/project/form_classes.h"

#include "platform/db/controls/data_binding.h"
#include "platform/db/data/dataset.h"
#include "platform/db/data/field.h"
#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/binding_types.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTransform>

namespace vmo::templates {

namespace {

Q_LOGGING_CATEGORY(lcJpeg, "velmora.jpeg")

// The sixteen colours of the classic palette, for NumOfColors = _16.
const QList<QRgb>& sixteenColours()
{
    // Opaque 0xAARRGGBB values; decode() passes the list as the colour table, so a colour's
    // position here is its pixel index in the reduced picture.
    static const QList<QRgb> colours = {
        0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
        0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
    };
    return colours;
}

class JpegError : public rtti::Error {
public:
    explicit JpegError(const QString& message) : rtti::Error(message, QStringLiteral("EJPEGException")) { }
};

// Thrown by decode() once the alive flag is down. Whoever catches it must check its own copy of
// the flag before touching a member.
JpegError freedWhileDecoding() { return JpegError(QStringLiteral("The picture control was freed while it decoded")); }

// The orientation a camera stored in the picture's EXIF data, applied as the reader does.
QImage oriented(QImage image, QImageIOHandler::Transformations t)
{
    // Mirroring and flipping come before the turn because Qt composes its values that way: a 270
    // degree rotation is mirror, flip and Rotate90 together, that is 180 degrees and then 90.
    if (t & QImageIOHandler::TransformationMirror)
        image = image.mirrored(true, false);
    if (t & QImageIOHandler::TransformationFlip)
        image = image.mirrored(false, true);
    if (t & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

} // namespace

// ---- the control

TCustomJPEGImage::TCustomJPEGImage(QObject* owner) : vcl::Image(owner)
{
    // The handler already installed is kept and runs first. Changes made by showBitmap() are told
    // from outside ones by m_settingPicture, so a decode never counts as a change of the picture.
    auto previous = picture()->onChanged;
    picture()->onChanged = [this, previous] {
        if (previous)
            previous();
        if (!m_settingPicture && !designing() && !loading())
            pictureChanged();
    };
}

// The flag is shared: a decode() still on the stack holds its own copy and can read it after the
// control is gone.
TCustomJPEGImage::~TCustomJPEGImage() { *m_alive = false; }

void TCustomJPEGImage::loaded()
{
    // The base class goes first, since decode() returns at once while loading() is true.
    vcl::Image::loaded();
    decode(); // the options and data read from the form take effect once
}

void TCustomJPEGImage::loadFromBytes(const QByteArray& bytes)
{
    // Stored before decoding, so that a call from an OnProgress handler works: the nested decode()
    // only asks for another pass, and the running loop then picks up these bytes.
    m_data = bytes;
    decode();
}

void TCustomJPEGImage::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw rtti::Error(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()), QStringLiteral("EFOpenError"));
    loadFromBytes(file.readAll());
}

// Reports progress in multiples of m_step, which must not be zero. With a step of 10, row 51 of
// 200 is 25 percent and reports 20, once, because lastStep holds the last value reported. With a
// step of 30 the last row reports 90. lastStep lives in the caller's frame, so each run starts
// afresh.
void TCustomJPEGImage::progress(int done, int total, int& lastStep)
{
    if (total <= 0)
        return;
    // Widened to 64 bits because done * 100 would overflow an int above some 21 million.
    const int percent = int(qint64(done) * 100 / total);
    const int step = percent / m_step * m_step;
    if (step <= lastStep || step == 0)
        return;
    // Both values are stored before the event: the handler reads the percentage, and it may free
    // the control, so nothing may follow the call.
    lastStep = step;
    m_percent = step;
    OnProgress(this);
}

// Shows a finished bitmap, or empties the picture for a null one. m_settingPicture must go back to
// false on a throw too, or later outside changes would go unnoticed.
void TCustomJPEGImage::showBitmap(const QImage& image)
{
    m_bitmap = image;
    m_settingPicture = true;
    try {
        if (image.isNull())
            picture()->clear();
        else
            picture()->setPixmap(QPixmap::fromImage(image));
    } catch (...) {
        m_settingPicture = false;
        throw;
    }
    m_settingPicture = false;
}

// Returns a null image only when progress asked to stop; a picture that cannot be read raises
// JpegError instead. After a stop the control may be gone, so those paths return without touching
// a member.
QImage TCustomJPEGImage::readPicture(const QByteArray& data, const std::function<bool(int, int)>& progress)
{
    if (isJpeg(data)) {
        JpegDecodeOptions options;
        options.grayScale = m_gray;
        // FastProcessing overrides both the chosen DCT method and smoothing.
        options.dctMethod = m_fast ? dctFastInteg : m_dctMethod;
        options.smooth = !m_fast && !m_noSmooth;
        options.maxPixels = MaxPixels;
        JpegDecodeResult r = decodeJpeg(data, options, progress);
        switch (r.outcome) {
        case JpegDecodeResult::Decoded: break;
        case JpegDecodeResult::Stopped: return QImage();
        case JpegDecodeResult::Warning:
            // The library's own message goes to the log only; the exception carries a fixed text.
            qCWarning(lcJpeg) << "picture refused:" << r.message;
            throw JpegError(QStringLiteral("There are warnings"));
        case JpegDecodeResult::Error: throw JpegError(r.message);
        }
        // decodeJpeg() does not apply the EXIF orientation, so a second reader over the same bytes
        // is asked just for that. QBuffer wants a non-const array, but opened read-only it leaves
        // the bytes alone.
        QBuffer buffer(const_cast<QByteArray*>(&data));
        buffer.open(QIODevice::ReadOnly);
        return oriented(std::move(r.image), QImageReader(&buffer, "jpeg").transformation());
    }
    // Other formats the reader knows (PNG, BMP, ...), read whole; progress follows the rows.
    QBuffer buffer(const_cast<QByteArray*>(&data));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Does for these formats what oriented() does for JPEG data.
    reader.setAutoTransform(true);
    // The reader's own limit (256 MB) would refuse pictures well below MaxPixels.
    reader.setAllocationLimit(int(MaxPixels * 8 / (1024 * 1024)) + 1);
    const QSize size = reader.size();
    // Some formats cannot tell their size ahead, so an invalid size is an error only if the reader
    // cannot read the data either.
    if (!size.isValid() && !reader.canRead())
        throw JpegError(reader.errorString());
    // Checked before read(), so that a huge picture is refused without allocating its pixels.
    if (qint64(size.width()) * size.height() > MaxPixels)
        throw JpegError(QStringLiteral("The picture is too large (%1 x %2)").arg(size.width()).arg(size.height()));
    QImage image = reader.read();
    if (image.isNull())
        throw JpegError(reader.errorString());
    for (int y = 0; y < image.height(); ++y)
        if (!progress(y + 1, image.height()))
            return QImage();
    return image;
}

// Turns m_data into the shown bitmap, again and again until no handler has asked for another pass.
// If readPicture() throws, showBitmap() is not reached and the picture shown before stays.
void TCustomJPEGImage::decode()
{
    if (loading())
        return;
    if (m_decoding) {
        // An OnProgress handler changed an option: decode again once this one is done.
        m_decodeAgain = true;
        return;
    }
    m_decoding = true;
    // An OnProgress handler may free this control: nothing of it is touched after that.
    const std::shared_ptr<bool> alive = m_alive;
    // Clears m_decoding on every way out, exceptions included; left set, it would turn each later
    // decode() into a mere request. The flag is asked first because the control may no longer
    // exist.
    struct Reset {
        TCustomJPEGImage* self;
        const std::shared_ptr<bool>& alive;
        ~Reset()
        {
            if (*alive)
                self->m_decoding = false;
        }
    } reset { this, alive };
    // A continue in this loop jumps to the condition at its end, not to the top, so it starts
    // another pass only when m_decodeAgain is set.
    do {
        // Cleared before the options and data are read, so a change made during this pass is
        // noticed and brings another one.
        m_decodeAgain = false;
        // Kept by this copy while a handler may load other data.
        const QByteArray data = m_data;
        if (data.isEmpty()) {
            showBitmap(QImage());
            continue;
        }
        int lastStep = 0;
        // The order matters: *alive is a local copy, and only when it is true may the member
        // m_decodeAgain be read. False stops the reading at this row.
        const auto onRow = [this, &alive, &lastStep](int done, int total) {
            progress(done, total, lastStep);
            return *alive && !m_decodeAgain;
        };
        QImage image = readPicture(data, onRow);
        // A stopped read gives a null image, and these two checks catch it before the conversions.
        // The alive check must come first, as m_decodeAgain belongs to the control.
        if (!*alive)
            throw freedWhileDecoding();
        if (m_decodeAgain)
            continue;
        // The colour options over the decoded rows.
        const Qt::ImageConversionFlags dither = m_dither == ditherNone ? Qt::ThresholdDither
            : m_dither == ditherOrdered || m_fast                     ? Qt::OrderedDither
                                                                       : Qt::DiffuseDither;
        // Grey wins over NumOfColors. Dither None stays a plain threshold even with
        // FastProcessing, which only replaces error diffusion by the ordered pattern.
        if (m_gray)
            image = image.convertToFormat(QImage::Format_Grayscale8);
        else
            image = image.convertToFormat(QImage::Format_RGB32);
        // Sixteen colours use the fixed palette, while for 256 Qt chooses the colour table itself.
        // With any other setting the picture stays RGB32.
        if (!m_gray && m_numOfColors == nc16)
            image = image.convertToFormat(QImage::Format_Indexed8, sixteenColours(), dither | Qt::ColorOnly);
        else if (!m_gray && m_numOfColors == nc256)
            image = image.convertToFormat(QImage::Format_Indexed8, dither | Qt::ColorOnly);
        showBitmap(image);
    } while (m_decodeAgain);
}

// Encodes the shown bitmap anew, with its colour reduction, rather than returning the loaded
// bytes. The control's pixmap serves when nothing was decoded; with neither, the result is empty.
QByteArray TCustomJPEGImage::saveToBytes()
{
    QImage image = m_bitmap.isNull() && !picture()->isEmpty() ? picture()->pixmap().toImage() : m_bitmap;
    if (image.isNull())
        return QByteArray();
    image = m_gray ? image.convertToFormat(QImage::Format_Grayscale8) : image.convertToFormat(QImage::Format_RGB888);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(m_quality);
    writer.setProgressiveScanWrite(m_progressive);
    writer.setOptimizedWrite(!m_fast);
    int lastStep = 0;
    // The encoder takes the whole picture; progress follows the rows handed over.
    for (int y = 0; y < image.height(); ++y)
        progress(y + 1, image.height(), lastStep);
    if (!writer.write(image))
        throw JpegError(writer.errorString());
    return out;
}

void TCustomJPEGImage::SaveToFile(const QString& fileName)
{
    // Encoded before the file is opened, and QSaveFile replaces the target only in commit(), so a
    // failure leaves an existing file as it was. An empty picture writes an empty file.
    const QByteArray bytes = saveToBytes();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw rtti::Error(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()), QStringLiteral("EFCreateError"));
}

// ---- with a file name

void TJPEGImage::setFileName(const QString& name)
{
    // While the form is being read the name is only kept, and loaded() opens the file. The name
    // also stays when the file cannot be loaded.
    m_fileName = name;
    if (loading())
        return;
    if (name.isEmpty())
        loadFromBytes(QByteArray());
    else
        LoadFromFile(name);
}

void TJPEGImage::loaded()
{
    // Calls the grandparent on purpose: TCustomJPEGImage::loaded() would decode m_data before the
    // file replaces it.
    vcl::Image::loaded();
    // A stored file name shows its picture once the form is read.
    if (!m_fileName.isEmpty() && !designing()) {
        const std::shared_ptr<bool> alive = aliveToken();
        try {
            LoadFromFile(m_fileName);
        } catch (const std::exception& e) {
            // m_fileName is a member, so the log line below may run only while the control exists.
            if (!*alive)
                throw;
            qCWarning(lcJpeg) << "picture" << m_fileName << "not shown:" << e.what();
        }
    } else {
        // In the designer, or without a file name, the bytes already held are shown.
        decode();
    }
}

// ---- data-aware

TDBJPEGImage::TDBJPEGImage(QObject* owner) : TCustomJPEGImage(owner), m_binding(new db::DataBinding(this))
{
    m_binding->onRead = [this] { dataChanged(); };
    m_binding->onWrite = [this] { writeBack(); };
}

TDBJPEGImage::~TDBJPEGImage() = default;

db::DataSource* TDBJPEGImage::dataSource() const { return m_binding->dataSource(); }

void TDBJPEGImage::setDataSource(db::DataSource* s) { m_binding->setDataSource(s); }

QString TDBJPEGImage::dataField() const { return m_binding->dataField(); }

void TDBJPEGImage::setDataField(const QString& f)
{
    m_binding->setDataField(f);
    // A changed picture not yet written back is kept instead of being replaced by the field's
    // contents.
    if (!m_modified)
        LoadImage();
}

void TDBJPEGImage::setAutoDisplay(bool on)
{
    if (m_autoDisplay == on)
        return;
    m_autoDisplay = on;
    if (on && !m_modified)
        LoadImage();
}

// Shows the field's picture whatever AutoDisplay says; no field or a null value empties the
// control. While m_loading is set, pictureChanged() ignores changes, so showing a record does not
// start an edit.
void TDBJPEGImage::LoadImage()
{
    db::Field* f = m_binding->field();
    m_loading = true;
    m_lastError.clear();
    const std::shared_ptr<bool> alive = aliveToken();
    try {
        loadFromBytes(f && !f->isNull() ? f->asBytes() : QByteArray());
    } catch (const std::exception& e) {
        if (!*alive)
            throw; // freed by an OnProgress handler: the caller learns it
        // A field that holds no picture shows none; the reason goes to the log.
        m_lastError = QString::fromUtf8(e.what());
        qCWarning(lcJpeg) << "field" << dataField() << "holds no picture:" << m_lastError;
        // Empty bytes have no rows, so no OnProgress handler runs here and the control still
        // exists for the lines below.
        try {
            loadFromBytes(QByteArray());
        } catch (...) {
        }
    }
    m_loading = false;
    m_modified = false;
}

// Follows the dataset. Once the row is no longer in edit or insert state, a changed picture is
// dropped and the field is shown again. With AutoDisplay off the control stays blank until
// LoadImage() is called.
void TDBJPEGImage::dataChanged()
{
    if (loading())
        return;
    db::DataSet* ds = m_binding->field() ? m_binding->field()->dataSet() : nullptr;
    if (!m_binding->field()) {
        m_modified = false;
        loadFromBytes(QByteArray());
        return;
    }
    // A picture the user changed in the row being edited stays.
    if (m_modified && ds && (ds->state() == db::dsEdit || ds->state() == db::dsInsert))
        return;
    if (m_autoDisplay) {
        LoadImage();
    } else {
        m_loading = true;
        loadFromBytes(QByteArray());
        m_loading = false;
        m_modified = false;
    }
}

void TDBJPEGImage::pictureChanged()
{
    if (m_loading)
        return;
    // Set before edit(): should entering the edit state call dataChanged(), the new picture is
    // kept and not reloaded from the field.
    m_modified = true;
    m_binding->edit();
}

// Stores a picture changed in the control, and null for an emptied one. An unchanged picture is
// not written, so the field keeps its exact bytes.
void TDBJPEGImage::writeBack()
{
    if (!m_modified)
        return;
    if (db::Field* f = m_binding->field()) {
        const QByteArray bytes = picture()->isEmpty() ? QByteArray() : picture()->data();
        if (bytes.isEmpty())
            f->setValue(Variant::null());
        else
            f->setAsBytes(bytes);
    }
    m_modified = false;
}

void TDBJPEGImage::dbLoadFromBytes(const QByteArray& bytes)
{
    // Decoded first: bytes that are no picture raise and change nothing.
    m_loading = true;
    // Needed in the handler below: an OnProgress handler may have freed the control, and then
    // m_loading must not be written.
    const std::shared_ptr<bool> alive = aliveToken();
    try {
        loadFromBytes(bytes);
    } catch (...) {
        if (*alive)
            m_loading = false;
        throw;
    }
    m_loading = false;
    // The given bytes go into the field as they are, without being encoded again.
    if (!m_binding->edit())
        throw rtti::Error(QStringLiteral("The picture cannot be changed now"));
    if (db::Field* f = m_binding->field())
        f->setAsBytes(bytes);
}

void TDBJPEGImage::DBLoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw rtti::Error(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()), QStringLiteral("EFOpenError"));
    dbLoadFromBytes(file.readAll());
}

// Writes the bytes stored in the field, not the picture on screen. For a null or empty field no
// file is created, unlike SaveToFile().
void TDBJPEGImage::DBSaveToFile(const QString& fileName)
{
    db::Field* f = m_binding->field();
    const QByteArray bytes = f && !f->isNull() ? f->asBytes() : QByteArray();
    if (bytes.isEmpty())
        return;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw rtti::Error(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()), QStringLiteral("EFCreateError"));
}

// ---- registration

void registerJpegImageClasses()
{
    using rtti::ClassBinding;
    vcl::registerEnum("TNumOfColors", { "_16", "_256", "TrueColor" });
    // The order of the names follows the numbers the decoder takes: 1 is fast integer, 2 floating
    // point, and anything else accurate integer.
    vcl::registerEnum("TDCTMethod", { "Integ", "FastInteg", "FloatingPoint" });
    vcl::registerEnum("TDither", { "None", "FS", "Ordered" });
    // Registered without factory(), unlike the two classes below that name it as their parent.
    ClassBinding<TCustomJPEGImage>(QStringLiteral("TCustomJPEGImage"), QStringLiteral("TImage"))
        .property("NumOfColors", &TCustomJPEGImage::numOfColors, &TCustomJPEGImage::setNumOfColors)
        .type(vcl::enumType("TNumOfColors"))
        .defaultValue(int(nc256))
        .property("DCTMethod", &TCustomJPEGImage::dctMethod, &TCustomJPEGImage::setDctMethod)
        .type(vcl::enumType("TDCTMethod"))
        .defaultValue(int(dctInteg))
        .property("Dither", &TCustomJPEGImage::dither, &TCustomJPEGImage::setDither)
        .type(vcl::enumType("TDither"))
        .defaultValue(int(ditherFS))
        .property("FastProcessing", &TCustomJPEGImage::fastProcessing, &TCustomJPEGImage::setFastProcessing)
        .defaultValue(false)
        .property("GrayScale", &TCustomJPEGImage::grayScale, &TCustomJPEGImage::setGrayScale)
        .defaultValue(false)
        .property("NoSmooth", &TCustomJPEGImage::noSmooth, &TCustomJPEGImage::setNoSmooth)
        .defaultValue(false)
        .property("OnePass", &TCustomJPEGImage::onePass, &TCustomJPEGImage::setOnePass)
        .defaultValue(false)
        .property("ProgressStep", &TCustomJPEGImage::progressStep, &TCustomJPEGImage::setProgressStep)
        .defaultValue(10)
        .event("OnProgress", "TNotifyEvent", vcl::eventSlot(&TCustomJPEGImage::OnProgress))
        .property("Quality", &TCustomJPEGImage::quality, &TCustomJPEGImage::setQuality)
        .defaultValue(75)
        .property("Progressive", &TCustomJPEGImage::progressive, &TCustomJPEGImage::setProgressive)
        .defaultValue(false)
        .property("PercentDone", &TCustomJPEGImage::lastPercent)
        .unpublished()
        .method("LoadFromFile", &TCustomJPEGImage::LoadFromFile)
        .method("SaveToFile", &TCustomJPEGImage::SaveToFile)
        // No stream class in scripts yet: nil empties the picture, a text of bytes loads.
        .method("LoadFromStream", [](TCustomJPEGImage* c, const Variant& v) {
            // Latin-1 keeps one byte per character up to U+00FF: the character U+00FF becomes the
            // byte 0xFF, with which JPEG data starts. Characters beyond that range do not survive.
            c->loadFromBytes(v.isEmptyOrNull() ? QByteArray() : v.toString().toLatin1());
        });
    ClassBinding<TJPEGImage>(QStringLiteral("TJPEGImage"), QStringLiteral("TCustomJPEGImage"))
        .factory()
        .property("FileName", &TJPEGImage::fileName, &TJPEGImage::setFileName)
        .defaultValue(QString());
    ClassBinding<TDBJPEGImage>(QStringLiteral("TDBJPEGImage"), QStringLiteral("TCustomJPEGImage"))
        .factory()
        .property("DataSource", &TDBJPEGImage::dataSource, &TDBJPEGImage::setDataSource)
        .property("DataField", &TDBJPEGImage::dataField, &TDBJPEGImage::setDataField)
        .defaultValue(QString())
        .property("AutoDisplay", &TDBJPEGImage::autoDisplay, &TDBJPEGImage::setAutoDisplay)
        .defaultValue(true)
        .method("LoadImage", &TDBJPEGImage::LoadImage)
        .method("DBLoadFromFile", &TDBJPEGImage::DBLoadFromFile)
        .method("DBSaveToFile", &TDBJPEGImage::DBSaveToFile);
    // DEFAULT_FMT equals FMT_PPM, while requested_fmt below reads 0 and drops whatever is assigned
    // to it.
    const std::pair<const char*, int> constants[] = {
        // The option names are constants through their enumerations above.
        { "FMT_BMP", 0 },
        { "FMT_GIF", 1 }, { "FMT_OS2", 2 }, { "FMT_PPM", 3 },   { "FMT_RLE", 4 },  { "FMT_TARGA", 5 },
        { "FMT_TIFF", 6 }, { "DEFAULT_FMT", 3 },
    };
    for (const auto& [name, value] : constants)
        rtti::RegisterConst(QString::fromLatin1(name), Variant(value));
    // The decoder's output format: every decode gives a bitmap, so it reads FMT_BMP.
    rtti::RegisterVar(QStringLiteral("requested_fmt"), [] { return Variant(0); }, [](const Variant&) { });
}

namespace {
// Initialising this constant hands the registration function over before main() or when the
// library loads; the comma expression only supplies a value to store.
[[maybe_unused]] const bool jpegImagesRegistered = (kx::AddUnitInitialization(&registerJpegImageClasses), true);
} // namespace

} // namespace vmo::templates
