#pragma once
// The JPEG image controls: TCustomJPEGImage keeps the picture's encoded bytes (JPEG, and PNG
// since the decoder reads it too) and decodes them into the shown bitmap with its options;
// it encodes the shown bitmap back to JPEG. TJPEGImage adds FileName, TDBJPEGImage shows
// and stores the picture of a BLOB field (the bytes kept as they are).
//
// Bad input never takes the control down: data that is no picture raises EJPEGException
// with the decoder's reason (the data-aware control shows an empty picture and logs it), a
// JPEG the decoder warns about (truncated, corrupt) raises "There are warnings" and keeps the
// previous bitmap, and a picture larger than MaxPixels, or a progressive one of pathological
// scans, is refused before it is decoded (jpeg_decoder.h). An OnProgress handler may free
// the control: the decoding ends with EJPEGException instead of touching it.

#include "platform/vcl/extctrls.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <memory>

namespace vmo::db {
class DataBinding;
class DataSource;
} // namespace vmo::db

namespace vmo::templates {

enum TNumOfColors { nc16, nc256, ncTrueColor };
enum TDCTMethod { dctInteg, dctFastInteg, dctFloatingPoint };
enum TDither { ditherNone, ditherFS, ditherOrdered };

class TCustomJPEGImage : public vcl::Image {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCustomJPEGImage(QObject* owner = nullptr);
    ~TCustomJPEGImage() override;

    static constexpr qint64 MaxPixels = 100'000'000;

    int numOfColors() const { return m_numOfColors; }
    void setNumOfColors(int v) { setOption(m_numOfColors, std::clamp(v, 0, 2)); }
    int dctMethod() const { return m_dctMethod; }
    void setDctMethod(int v) { setOption(m_dctMethod, std::clamp(v, 0, 2)); }
    int dither() const { return m_dither; }
    void setDither(int v) { setOption(m_dither, std::clamp(v, 0, 2)); }
    bool fastProcessing() const { return m_fast; }
    void setFastProcessing(bool on) { setOption(m_fast, on); }
    bool grayScale() const { return m_gray; }
    void setGrayScale(bool on) { setOption(m_gray, on); }
    bool noSmooth() const { return m_noSmooth; }
    void setNoSmooth(bool on) { setOption(m_noSmooth, on); }
    bool onePass() const { return m_onePass; }
    void setOnePass(bool on) { setOption(m_onePass, on); }
    int progressStep() const { return m_step; }
    void setProgressStep(int v) { m_step = std::clamp(v, 1, 100); }
    int quality() const { return m_quality; }
    void setQuality(int v) { m_quality = std::clamp(v, 0, 100); }
    bool progressive() const { return m_progressive; }
    void setProgressive(bool on) { m_progressive = on; }

    const QByteArray& data() const { return m_data; }
    // The shown bitmap as decoded last (null when empty).
    const QImage& bitmap() const { return m_bitmap; }

    // Replaces the data and decodes it; empty bytes empty the picture.
    void loadFromBytes(const QByteArray& bytes);
    // Raises the file-open error; the data stays as it was.
    void LoadFromFile(const QString& fileName);
    // The shown bitmap as JPEG with Quality, Progressive and GrayScale.
    QByteArray saveToBytes();
    // Written to a temporary file beside it and renamed: a failure keeps the old file.
    void SaveToFile(const QString& fileName);

    vcl::Event<QObject*> OnProgress;
    // The percentage of the last OnProgress (for scripts reading it in the handler).
    int lastPercent() const { return m_percent; }

    void loaded() override;

protected:
    // Decodes the data with the options into the picture (after every change of either).
    void decode();
    // False once the control is destroyed (held across calls that may run script handlers).
    std::shared_ptr<bool> aliveToken() const { return m_alive; }
    // The picture was set from outside the decoder (the data-aware control stores it).
    virtual void pictureChanged() { }
    bool m_settingPicture = false;

private:
    template <class T>
    void setOption(T& member, T value)
    {
        if (member == value)
            return;
        member = value;
        decode();
    }
    void progress(int done, int total, int& lastStep);
    void showBitmap(const QImage& image);
    // The decoded picture (null when progress said stop); raises EJPEGException.
    QImage readPicture(const QByteArray& data, const std::function<bool(int, int)>& progress);

    QByteArray m_data;
    QImage m_bitmap;
    int m_numOfColors = nc256;
    int m_dctMethod = dctInteg;
    int m_dither = ditherFS;
    bool m_fast = false;
    bool m_gray = false;
    bool m_noSmooth = false;
    bool m_onePass = false;
    int m_step = 10;
    int m_quality = 75;
    bool m_progressive = false;
    int m_percent = 0;
    bool m_decoding = false;
    bool m_decodeAgain = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class TJPEGImage : public TCustomJPEGImage {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TJPEGImage(QObject* owner = nullptr) : TCustomJPEGImage(owner) { }
    QString fileName() const { return m_fileName; }
    // A name loads that file (while loading the form: once loading ends); empty empties.
    void setFileName(const QString& name);
    void loaded() override;

private:
    QString m_fileName;
};

class TDBJPEGImage : public TCustomJPEGImage {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDBJPEGImage(QObject* owner = nullptr);
    ~TDBJPEGImage() override;

    db::DataBinding* binding() const { return m_binding; }
    db::DataSource* dataSource() const;
    void setDataSource(db::DataSource* s);
    QString dataField() const;
    void setDataField(const QString& f);
    bool autoDisplay() const { return m_autoDisplay; }
    void setAutoDisplay(bool on);
    bool modified() const { return m_modified; }
    // The last reason a field's bytes showed no picture (empty when they did).
    QString lastError() const { return m_lastError; }

    // Shows the field's picture (bytes that are no picture show nothing, with the reason logged).
    void LoadImage();
    // Takes a picture file as the field's new value (the row goes into edit state).
    void DBLoadFromFile(const QString& fileName);
    void dbLoadFromBytes(const QByteArray& bytes);
    // The field's bytes into a file; nothing is written (and an existing file kept) when the
    // field holds none.
    void DBSaveToFile(const QString& fileName);

protected:
    void pictureChanged() override;

private:
    void dataChanged();
    void writeBack();
    db::DataBinding* m_binding;
    bool m_autoDisplay = true;
    bool m_modified = false;
    bool m_loading = false;
    QString m_lastError;
};

void registerJpegImageClasses();

} // namespace vmo::templates
