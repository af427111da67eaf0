/*
 * Turns result codes into text and into exceptions. A fixed table pairs each known code with its
 * message, and hresultMessage is the one place that searches it; fileErrorMessage and OleError
 * build on that function. OleCheck links the two styles of error handling, by raising an OleError
 * for a failed code and letting success codes pass. The table is constant, so the lookups share no
 * changing state.
 */
#include "platform/base/hresult.h"

namespace vmo {

namespace {

// One row of the table below. The text may hold the insert %1, which fileErrorMessage fills and
// hresultMessage leaves alone.
struct Message {
    HRESULT code;
    const char* text;
};

// The texts of the system's message table; inserts such as %1 stay as they are, as a
// message read without its arguments shows them.
constexpr Message Messages[] = {
    { S_OK, "The operation completed successfully." },
    { S_FALSE, "Incorrect function." },
    { E_UNEXPECTED, "Catastrophic failure" },
    { E_NOTIMPL, "Not implemented" },
    { E_NOINTERFACE, "No such interface supported" },
    { E_POINTER, "Invalid pointer" },
    { E_ABORT, "Operation aborted" },
    { E_FAIL, "Unspecified error" },
    { E_ACCESSDENIED, "Access is denied." },
    { E_HANDLE, "The handle is invalid." },
    { E_OUTOFMEMORY, "Not enough storage is available to complete this operation." },
    { E_INVALIDARG, "The parameter is incorrect." },
    { STG_E_INVALIDFUNCTION, "Unable to perform requested operation." },
    { STG_E_FILENOTFOUND, "%1 could not be found." },
    { STG_E_PATHNOTFOUND, "The path %1 could not be found." },
    { STG_E_TOOMANYOPENFILES, "There are insufficient resources to open another file." },
    { STG_E_ACCESSDENIED, "Access Denied." },
    { STG_E_INVALIDHANDLE, "Attempted an operation on an invalid object." },
    { STG_E_INSUFFICIENTMEMORY, "There is insufficient memory available to complete operation." },
    { STG_E_INVALIDPOINTER, "Invalid pointer error." },
    { STG_E_NOMOREFILES, "There are no more entries to return." },
    { STG_E_DISKISWRITEPROTECTED, "Disk is write-protected." },
    { STG_E_SEEKERROR, "An error occurred during a seek operation." },
    { STG_E_WRITEFAULT, "A disk error occurred during a write operation." },
    { STG_E_READFAULT, "A disk error occurred during a read operation." },
    { STG_E_SHAREVIOLATION, "A share violation has occurred." },
    { STG_E_LOCKVIOLATION, "A lock violation has occurred." },
    { STG_E_FILEALREADYEXISTS, "%1 already exists." },
    { STG_E_INVALIDPARAMETER, "Invalid parameter error." },
    { STG_E_MEDIUMFULL, "There is insufficient disk space to complete operation." },
    { STG_E_ABNORMALAPIEXIT, "An API call exited abnormally." },
    { STG_E_INVALIDHEADER, "The file %1 is not a valid compound file." },
    { STG_E_INVALIDNAME, "The name %1 is not valid." },
    { STG_E_UNKNOWN, "An unexpected error occurred." },
    { STG_E_UNIMPLEMENTEDFUNCTION, "That function is not implemented." },
    { STG_E_INVALIDFLAG, "Invalid flag error." },
    { STG_E_INUSE, "Attempted to use an object that is busy." },
    { STG_E_NOTCURRENT, "The storage has been changed since the last commit." },
    { STG_E_REVERTED, "Attempted to use an object that has ceased to exist." },
    { STG_E_CANTSAVE, "Can't save." },
    { STG_E_OLDFORMAT, "The compound file %1 was produced with an incompatible version of storage." },
    { STG_E_OLDDLL, "The compound file %1 was produced with a newer version of storage." },
    { STG_E_SHAREREQUIRED, "Share.exe or equivalent is required for operation." },
    { STG_E_NOTFILEBASEDSTORAGE, "Illegal operation called on non-file based storage." },
    { STG_E_DOCFILECORRUPT, "The docfile has been corrupted." },
    { STG_E_INCOMPLETE, "Not all the requested data is available." },
    { STG_E_TERMINATED, "The operation was terminated." },
    { DISP_E_UNKNOWNINTERFACE, "Unknown interface." },
    { DISP_E_MEMBERNOTFOUND, "Member not found." },
    { DISP_E_PARAMNOTFOUND, "Parameter not found." },
    { DISP_E_TYPEMISMATCH, "Type mismatch." },
    { DISP_E_UNKNOWNNAME, "Unknown name." },
    { DISP_E_NONAMEDARGS, "No named arguments." },
    { DISP_E_BADVARTYPE, "Bad variable type." },
    { DISP_E_EXCEPTION, "Exception occurred." },
    { DISP_E_OVERFLOW, "Out of present range." },
    { DISP_E_BADINDEX, "Invalid index." },
    { DISP_E_BADPARAMCOUNT, "Invalid number of parameters." },
    { DISP_E_PARAMNOTOPTIONAL, "Parameter not optional." },
    { CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class" },
    { REGDB_E_CLASSNOTREG, "Class not registered" },
    { CO_E_CLASSSTRING, "Invalid class string" },
};

} // namespace

// Searches the table from the top, so of two rows with the same code the first would count. A code
// without a row is still reported by number: 0x80070002 gives "OLE error 80070002".
QString hresultMessage(HRESULT code)
{
    for (const Message& m : Messages)
        if (m.code == code)
            return QString::fromLatin1(m.text);
    // Unknown codes read as the class library reports them.
    return QStringLiteral("OLE error ") + QStringLiteral("%1").arg(uint32_t(code), 8, 16, QChar(u'0')).toUpper();
}

// Tells the user which file failed. STG_E_FILENOTFOUND for "a.dat" reads "a.dat could not be
// found.", and STG_E_ACCESSDENIED reads "a.dat: Access Denied."
QString fileErrorMessage(HRESULT code, const QString& fileName)
{
    // These two must be caught before the lookup, since their table texts also hold %1 and would
    // otherwise be used: the first would tell the user that the file already exists.
    if (code == STG_E_FILEALREADYEXISTS || code == STG_E_INVALIDHEADER)
        return QStringLiteral("%1 is not an application file.").arg(fileName);
    QString text = hresultMessage(code);
    if (text.contains(QLatin1String("%1")))
        return text.replace(QLatin1String("%1"), fileName);
    // This also serves codes without a table row, whose "OLE error" text has no insert.
    return fileName + QStringLiteral(": ") + text;
}

QString hresultHex(HRESULT code)
{
    // HRESULT is signed, so without the cast a failure code would be formatted as a negative
    // number. Zeros fill up to eight digits: S_FALSE gives $00000001.
    return u'$' + QStringLiteral("%1").arg(uint32_t(code), 8, 16, QChar(u'0')).toUpper();
}

// An empty message is replaced by the table's text for the code. The order of the members matters:
// m_utf8 is made from m_message, not from the parameter, which may have been moved from by then.
// Keeping the bytes as a member lets what() return a pointer that lasts as long as the exception.
OleError::OleError(HRESULT code, QString message)
    : m_code(code)
    , m_message(message.isEmpty() ? hresultMessage(code) : std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

void OleCheck(HRESULT code)
{
    // S_FALSE is not negative and so does not raise; a caller that must tell it from S_OK has to
    // compare the code itself.
    if (Failed(code))
        throw OleError(code);
}

} // namespace vmo
