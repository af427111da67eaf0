// Export of an item's script and form to text files (slot 33).

#include "framework/project/item_designer.h"
#include "framework/project/project_item.h"

#include "platform/base/prompter.h"
#include "platform/vcl/stream/component_text.h"

#include <QFileInfo>

namespace vmo::kx {

namespace {

struct ExportKind {
    const char* language;
    const char* filter;
    const char* ext;
};

// The save dialog offers the files of the script's language.
const ExportKind& exportKind(const QString& language)
{
    static const ExportKind kinds[] = {
        { "DelphiScript", "Pascal files|*.PAS;*.DPK;*.DPR", "pas" },
        { "VBScript", "VBScript files|*.VBS", "vbs" },
        { "JavaScript", "JavaScript files|*.JS", "js" },
    };
    for (const ExportKind& k : kinds)
        if (language.compare(QLatin1String(k.language), Qt::CaseInsensitive) == 0)
            return k;
    return kinds[0];
}

} // namespace

HRESULT TProjectItem::ZvlExportToFile()
{
    if (!Designer)
        return S_OK;
    script::Scripter& s = Designer->scripter();
    const ExportKind& kind = exportKind(s.language());
    FileRequest request;
    request.filter = QString::fromLatin1(kind.filter);
    request.defaultExt = QString::fromLatin1(kind.ext);
    request.fileName = Name;
    QString fileName;
    if (!Prompter::current().saveFile(request, fileName) || fileName.isEmpty())
        return S_OK;
    if (!s.saveScript(fileName))
        return STG_E_WRITEFAULT;
    vcl::Component* form = VCLObject.data();
    if (!form)
        return S_OK;
    const QFileInfo info(fileName);
    const QString formFile = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".dfm");
    // The chooser asked about the script file only; the form's file is asked about here.
    if (QFileInfo::exists(formFile)
        && Prompter::current().MessageDlg(
               tr("Файл '%1' уже существует. Заменить?").arg(formFile), MsgDlgType::mtConfirmation, mbYesNo)
            != mrYes)
        return S_OK;
    try {
        vcl::saveToFile(form, formFile);
    } catch (...) {
        return STG_E_WRITEFAULT;
    }
    return S_OK;
}

} // namespace vmo::kx
