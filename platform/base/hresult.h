#pragma once
// COM-style result codes: the project model and the storage layer return these, callers
// raise on failure. Values are the Windows ones, so logs and scripts see the same numbers.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>

namespace vmo {

using HRESULT = int32_t;

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

constexpr HRESULT hr(uint32_t v) { return HRESULT(v); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;

constexpr HRESULT E_UNEXPECTED = hr(0x8000FFFF);
constexpr HRESULT E_NOTIMPL = hr(0x80004001);
constexpr HRESULT E_NOINTERFACE = hr(0x80004002);
constexpr HRESULT E_POINTER = hr(0x80004003);
constexpr HRESULT E_ABORT = hr(0x80004004);
constexpr HRESULT E_FAIL = hr(0x80004005);
constexpr HRESULT E_ACCESSDENIED = hr(0x80070005);
constexpr HRESULT E_HANDLE = hr(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = hr(0x8007000E);
constexpr HRESULT E_INVALIDARG = hr(0x80070057);

constexpr HRESULT STG_E_INVALIDFUNCTION = hr(0x80030001);
constexpr HRESULT STG_E_FILENOTFOUND = hr(0x80030002);
constexpr HRESULT STG_E_PATHNOTFOUND = hr(0x80030003);
constexpr HRESULT STG_E_TOOMANYOPENFILES = hr(0x80030004);
constexpr HRESULT STG_E_ACCESSDENIED = hr(0x80030005);
constexpr HRESULT STG_E_INVALIDHANDLE = hr(0x80030006);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = hr(0x80030008);
constexpr HRESULT STG_E_INVALIDPOINTER = hr(0x80030009);
constexpr HRESULT STG_E_NOMOREFILES = hr(0x80030012);
constexpr HRESULT STG_E_DISKISWRITEPROTECTED = hr(0x80030013);
constexpr HRESULT STG_E_SEEKERROR = hr(0x80030019);
constexpr HRESULT STG_E_WRITEFAULT = hr(0x8003001D);
constexpr HRESULT STG_E_READFAULT = hr(0x8003001E);
constexpr HRESULT STG_E_SHAREVIOLATION = hr(0x80030020);
constexpr HRESULT STG_E_LOCKVIOLATION = hr(0x80030021);
constexpr HRESULT STG_E_FILEALREADYEXISTS = hr(0x80030050);
constexpr HRESULT STG_E_INVALIDPARAMETER = hr(0x80030057);
constexpr HRESULT STG_E_MEDIUMFULL = hr(0x80030070);
constexpr HRESULT STG_E_ABNORMALAPIEXIT = hr(0x800300FA);
constexpr HRESULT STG_E_INVALIDHEADER = hr(0x800300FB);
constexpr HRESULT STG_E_INVALIDNAME = hr(0x800300FC);
constexpr HRESULT STG_E_UNKNOWN = hr(0x800300FD);
constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = hr(0x800300FE);
constexpr HRESULT STG_E_INVALIDFLAG = hr(0x800300FF);
constexpr HRESULT STG_E_INUSE = hr(0x80030100);
constexpr HRESULT STG_E_NOTCURRENT = hr(0x80030101);
constexpr HRESULT STG_E_REVERTED = hr(0x80030102);
constexpr HRESULT STG_E_CANTSAVE = hr(0x80030103);
constexpr HRESULT STG_E_OLDFORMAT = hr(0x80030104);
constexpr HRESULT STG_E_OLDDLL = hr(0x80030105);
constexpr HRESULT STG_E_SHAREREQUIRED = hr(0x80030106);
constexpr HRESULT STG_E_NOTFILEBASEDSTORAGE = hr(0x80030107);
constexpr HRESULT STG_E_DOCFILECORRUPT = hr(0x80030109);
constexpr HRESULT STG_E_INCOMPLETE = hr(0x80030201);
constexpr HRESULT STG_E_TERMINATED = hr(0x80030202);

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hr(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = hr(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = hr(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = hr(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = hr(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = hr(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = hr(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = hr(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = hr(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = hr(0x8002000B);
constexpr HRESULT DISP_E_BADPARAMCOUNT = hr(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hr(0x8002000F);

constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hr(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = hr(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = hr(0x800401F3);

// A readable text for a result code, as the system's message table gives it
// ("%1 could not be found." style texts are returned without the insert).
QString hresultMessage(HRESULT hr);
// "$80030002" style, as the class library prints codes.
QString hresultHex(HRESULT hr);
// The message of a failed operation on a file, for people: the insert filled with the file's
// name, or the name put before a message without one. A file that is no compound file at
// all (the answer STG_E_FILEALREADYEXISTS of an open, or an unreadable header) is "not an
// application file".
QString fileErrorMessage(HRESULT hr, const QString& fileName);

// Thrown by callers that raise on a failed result (OleCheck).
class OleError : public std::exception {
public:
    explicit OleError(HRESULT code, QString message = {});
    HRESULT code() const noexcept { return m_code; }
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    HRESULT m_code;
    QString m_message;
    QByteArray m_utf8;
};

// Raises OleError when hr failed.
void OleCheck(HRESULT hr);

} // namespace vmo
