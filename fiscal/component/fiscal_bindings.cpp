/*
 * Publishes the log file and printer classes to scripts: their properties, methods and events,
 * together with a few constants, procedures and one variable. A reference count decides when this
 * happens: the first registerFiscalBindings call binds both classes, and the matching last
 * unregisterFiscalBindings call hands back the constants and the variable through the handles kept
 * here. Script calls go either straight to a member function or through a small lambda that
 * converts the arguments first. Names in the string literals are what scripts see, so changing one
 * changes the interface even though the compiler notices nothing.
 */
#include "fiscal/component/fiscal_bindings.h"

#include "fiscal/component/fiscal_printer.h"

#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/palette.h"
#include "platform/vcl/streams.h"
#include "platform/vcl/strings.h"

namespace vmo::fiscal {

namespace {

// Several scripts' units may pull the package in; only the first registers.
int g_registrations = 0;
// Handles given out at registration and needed again to take the entries back. g_logConsts has
// eight slots, one for each row of the consts table in bindLogFile; a ninth row would be written
// past the end of the array, so the two must grow together.
int g_constHandle = 0, g_varHandle = 0, g_logConsts[8] {};

// The library texts are UTF-8 bytes holding Cyrillic, so fromLatin1, which is enough for the ASCII
// names, would garble them.
QString bindingText(const char* text) { return QString::fromUtf8(text); }

// Binds TwLogFile and then its constants. Members whose signatures suit the binding are given
// directly; the ones taking lists or streams use lambdas, because scripts hand over vcl wrappers
// while the log file works on the string list or device inside them.
void bindLogFile()
{
    using L = TwLogFile;
    rtti::ClassBinding<L>(QStringLiteral("TwLogFile"), QStringLiteral("TComponent"))
        .factory()
        .property(QStringLiteral("Active"), &L::Active, &L::setActive)
        .property(QStringLiteral("FileName"), &L::FileName, &L::setFileName)
        .property(QStringLiteral("KeepOpened"), &L::KeepOpened, &L::setKeepOpened)
        .property(QStringLiteral("FileDir"), &L::FileDir, &L::setFileDir)
        .property(QStringLiteral("FileExt"), &L::FileExt, &L::setFileExt)
        .property(QStringLiteral("FormatDateTimeToLog"), &L::FormatDateTimeToLog, &L::setFormatDateTimeToLog)
        .property(QStringLiteral("FormatDateStr"), &L::FormatDateStr, &L::setFormatDateStr)
        .property(QStringLiteral("AddDateTimeToLog"), &L::AddDateTimeToLog, &L::setAddDateTimeToLog)
        .property(QStringLiteral("AddMessageTypeToLog"), &L::AddMessageTypeToLog, &L::setAddMessageTypeToLog)
        .property(QStringLiteral("IniFileName"), &L::IniFileName, &L::setIniFileName)
        .property(QStringLiteral("IniFileSectionName"), &L::IniFileSectionName, &L::setIniFileSectionName)
        .property(QStringLiteral("LogLevel"), &L::LogLevel, &L::setLogLevel)
        .method(QStringLiteral("Prepare"), &L::Prepare)
        .method(QStringLiteral("Add"), &L::Add)
        .method(QStringLiteral("AddFile"), &L::AddFile)
        .method(QStringLiteral("AddStrings"), [](L* l, int level, vcl::Strings* lines) {
            // A script may pass nil for the list. The call then does nothing instead of
            // dereferencing a null pointer.
            if (lines)
                l->AddStrings(level, lines->toStringList());
        })
        .method(QStringLiteral("AddFromStream"), [](L* l, int level, vcl::Stream* stream, int count) {
            // The same nil rule holds for streams: without one there is no device to read from,
            // and count is not looked at.
            if (stream)
                l->AddFromStream(level, stream->device(), count);
        })
        .method(QStringLiteral("SaveToStream"), [](L* l, vcl::Stream* stream, const QString& fileName) {
            // With a nil stream nothing is written and the script gets no error, so it cannot tell
            // this case from a successful save.
            if (stream)
                l->SaveToStream(stream->device(), fileName);
        })
        .method(QStringLiteral("LoadFromIniFile"), &L::LoadFromIniFile)
        .method(QStringLiteral("GetLogFileName"), &L::GetLogFileName);
    // Log levels are cast to int so that scripts get plain integers. The last two names carry one
    // and the same text, kErrorWhileOpenFile with a line break appended, so a change to that text
    // reaches both.
    const std::pair<const char*, Variant> consts[] = {
        { "llINFO", Variant(int(llINFO)) },
        { "llERROR", Variant(int(llERROR)) },
        { "llTRACE", Variant(int(llTRACE)) },
        { "llInfinity", Variant(int(llInfinity)) },
        { "infoAddToLogFile", Variant(bindingText(kInfoAddToLogFile)) },
        { "infoAddFromStream", Variant(bindingText(kInfoAddFromStream)) },
        { "cErrorWhileOpenIniFile", Variant(bindingText(kErrorWhileOpenFile) + QStringLiteral("\r\n")) },
        { "cErrorWhilePrepareFile", Variant(bindingText(kErrorWhileOpenFile) + QStringLiteral("\r\n")) },
    };
    // Runs in step with the table, so row 0, llINFO, puts its handle in slot 0 and row 7 fills the
    // last slot.
    int i = 0;
    for (const auto& [name, value] : consts)
        g_logConsts[i++] = rtti::RegisterConst(QString::fromLatin1(name), value);
}

// Builds the setter that connects a script handler to one event member. E is deduced from the
// member pointer, so the same template serves the plain events, the item events and the ones with
// a result, as long as the event type has bindScript.
template <class E>
std::function<void(TwDatecsFP3530*, rtti::EventHandler)> slot(E TwDatecsFP3530::*member)
{
    // The member pointer is captured by value, which lets the setter outlive the local tables in
    // bindPrinter that it came from. The handler arrives as the setter's own copy and can
    // therefore be moved on into the event.
    return [member](TwDatecsFP3530* c, rtti::EventHandler h) { (c->*member).bindScript(std::move(h)); };
}

// Binds the printer class in stages: event signatures, stored properties, methods, run-time
// properties, events, and finally the free procedures, the constant and the variable. The stages
// share the one binding object b.
void bindPrinter()
{
    using F = TwDatecsFP3530;
    // The event bindings further down refer to these signatures by name in string literals. A
    // misspelt name there would still compile, so a renamed type has to be changed in both places.
    vmo::vcl::registerEventType("TOnBeforeRegistratorEvent", "ASender: TObject; AFatalError: Boolean");
    vmo::vcl::registerEventType("TOnStartRegistratorEvent", "ASender: TObject; AFatalError: Boolean; Resalt: Boolean");
    vmo::vcl::registerEventType("TOnStartRegistratorEventExtended", "ASender: TObject; AFatalError: Boolean; Resalt: Integer");
    // Item events add the index and the item object to the arguments, so a handler can tell which
    // line of the visit is being worked on.
    vmo::vcl::registerEventType("TOnBeforeRegistratorEventItem",
                                "ASender: TObject; AFatalError: Boolean; Resalt: Boolean; AItemIndex: Integer; AItem: TObject");

    // Kept as a named object, unlike the log file's binding, because the chain of calls is broken
    // up below and resumed with loops in between.
    rtti::ClassBinding<F> b(QStringLiteral("TwDatecsFP3530"), QStringLiteral("TComponent"));
    // Public fields are wrapped in getter and setter lambdas, while members with their own setter,
    // such as WriteToLog, are bound to it so that its side effects still happen. Unsigned fields
    // are cast to int for scripts and back again on assignment; an ExceptionGenerateOptions mask
    // with bit 31 set therefore reads as a negative number in a script but keeps its bits when
    // written back.
    b.factory()
        .property(QStringLiteral("SerialPortNumber"), [](F* f) { return f->SerialPortNumber; }, [](F* f, int v) { f->SerialPortNumber = v; })
        .property(QStringLiteral("BaudRate"), [](F* f) { return f->BaudRate; }, [](F* f, int v) { f->BaudRate = v; })
        .property(QStringLiteral("Enabled"), [](F* f) { return f->Enabled; }, [](F* f, bool v) { f->Enabled = v; })
        .property(QStringLiteral("KeepOpened"), [](F* f) { return f->KeepOpened; }, [](F* f, bool v) { f->KeepOpened = v; })
        .property(QStringLiteral("WriteToLog"), &F::WriteToLog, &F::setWriteToLog)
        .property(QStringLiteral("LogFile"), [](F* f) -> QObject* { return f->LogFile(); })
        .property(QStringLiteral("LogOptions"), [](F* f) { return f->LogOptions; }, [](F* f, int v) { f->LogOptions = v; })
        .property(QStringLiteral("DisplayOption"), [](F* f) { return f->DisplayOption; }, [](F* f, int v) { f->DisplayOption = v; })
        .property(QStringLiteral("ReturnOption"), [](F* f) { return f->ReturnOption; }, [](F* f, int v) { f->ReturnOption = v; })
        .property(QStringLiteral("ExceptionGenerateOptions"), [](F* f) { return int(f->ExceptionGenerateOptions); },
                  [](F* f, int v) { f->ExceptionGenerateOptions = uint32_t(v); })
        .property(QStringLiteral("HeaderLines"), [](F* f) { return f->HeaderLines.join(QStringLiteral("\r\n")); },
                  [](F* f, const QString& v) {
                      // Splitting an empty string would give a list with one empty line, so that
                      // case is turned into an empty list. "A\r\nB" gives two lines, which the
                      // getter joins back into the same text.
                      f->HeaderLines = v.isEmpty() ? QStringList() : v.split(QStringLiteral("\r\n"));
                  })
        .property(QStringLiteral("CurrentOperatorNumber"), [](F* f) { return int(f->CurrentOperatorNumber); },
                  [](F* f, int v) { f->CurrentOperatorNumber = uint32_t(v); })
        // The printer needs the password itself; it is set at run time and never stored in the form.
        .property(QStringLiteral("CurrentOperatorPassword"), [](F* f) { return f->CurrentOperatorPassword; },
                  [](F* f, const QString& v) { f->CurrentOperatorPassword = v; })
        .stored([](F*) { return false; })
        .property(QStringLiteral("CurrentOperatorName"), [](F* f) { return f->CurrentOperatorName; },
                  [](F* f, const QString& v) { f->CurrentOperatorName = v; })
        .property(QStringLiteral("CurrentCashDeskNumber"), [](F* f) { return int(f->CurrentCashDeskNumber); },
                  [](F* f, int v) { f->CurrentCashDeskNumber = uint32_t(v); })
        // Stored as a salted digest; assigning a password stores its digest.
        .property(QStringLiteral("PassWord"), &F::PassWordDigest, &F::setPassWordDigest)
        .property(QStringLiteral("ItemNameLineLength"), [](F* f) { return f->ItemNameLineLength; }, [](F* f, int v) { f->ItemNameLineLength = v; })
        .property(QStringLiteral("NumOfCharInReceiptLine"), [](F* f) { return f->NumOfCharInReceiptLine; },
                  [](F* f, int v) { f->NumOfCharInReceiptLine = v; });

    // Methods, in the order scripts have always seen them.
    b.method(QStringLiteral("SetHeadeFooters"), &F::SetHeadeFooters)
        .method(QStringLiteral("ReceiptReset"), &F::ReceiptReset)
        .method(QStringLiteral("ProgrammingVisitItems"), &F::ProgrammingVisitItems)
        .method(QStringLiteral("SaleArticles"), &F::SaleArticles)
        .method(QStringLiteral("SaleItem"), [](F* f, QObject* item, int index, bool flag) {
            // The cast yields null both for nil and for an object that is not a TItem, so SaleItem
            // sees a null pointer in either case and cannot tell them apart.
            return f->SaleItem(qobject_cast<TItem*>(item), index, flag);
        })
        .method(QStringLiteral("SaleItemMoldova"), &F::SaleItemMoldova)
        .method(QStringLiteral("PrintReceipt"), &F::PrintReceipt)
        .method(QStringLiteral("GetLastReceiptNo"), &F::GetLastReceiptNo)
        .method(QStringLiteral("FiscalReceiptOpen"), &F::FiscalReceiptOpen)
        .method(QStringLiteral("FiscalReceiptClose"), &F::FiscalReceiptClose)
        .method(QStringLiteral("FiscalReceiptSubTotal"), &F::FiscalReceiptSubTotal)
        .method(QStringLiteral("FiscalReceiptTotal"), &F::FiscalReceiptTotal)
        .method(QStringLiteral("FiscalReceiptTotalMoldova"), &F::FiscalReceiptTotalMoldova)
        .method(QStringLiteral("Connect"), &F::Connect)
        .method(QStringLiteral("DisConnect"), &F::DisConnect)
        .method(QStringLiteral("DeleteArticleByItemNo"), &F::DeleteArticleByItemNo)
        .method(QStringLiteral("DeleteAllArticle"), &F::DeleteAllArticle)
        .method(QStringLiteral("isItemProgrammed"), &F::isItemProgrammed)
        .method(QStringLiteral("Open"), &F::Open)
        .method(QStringLiteral("Close"), &F::Close)
        .method(QStringLiteral("ClrScr"), &F::ClrScr)
        .method(QStringLiteral("Report_X"), &F::Report_X)
        .method(QStringLiteral("Report_Z"), &F::Report_Z)
        .method(QStringLiteral("GetRegistratorSums"), &F::GetRegistratorSums)
        .method(QStringLiteral("ServiceInOut"), &F::ServiceInOut)
        .method(QStringLiteral("PrintNonfiscalTextOnVisit"), &F::PrintNonfiscalTextOnVisit)
        .method(QStringLiteral("PrintFiscalTextOnVisit"), &F::PrintFiscalTextOnVisit)
        .method(QStringLiteral("ProgrammedCurrentOperatorName"), &F::ProgrammedCurrentOperatorName)
        .method(QStringLiteral("ProgrammedOperatorNameByNamber"), &F::ProgrammedOperatorNameByNamber)
        .method(QStringLiteral("SetRegistratorDateTime"), &F::SetRegistratorDateTime)
        .method(QStringLiteral("PrintEmptyReceipt"), &F::PrintEmptyReceipt)
        .method(QStringLiteral("NonfiscalReceiptOpen"), &F::NonfiscalReceiptOpen)
        .method(QStringLiteral("NonfiscalReceiptClose"), &F::NonfiscalReceiptClose)
        .method(QStringLiteral("GetRegistratorStatus"), &F::GetRegistratorStatus)
        .method(QStringLiteral("GetReceiptStatus"), &F::GetReceiptStatus)
        .method(QStringLiteral("GetProgrammedItemsInMemory"), &F::GetProgrammedItemsInMemory)
        .method(QStringLiteral("GetRegistratorDateTime"), &F::GetRegistratorDateTime)
        // Scripts cannot make articles themselves: nil compares as different.
        .method(QStringLiteral("CompareArticles"), [](F*, QObject* a, QObject* b) {
            // An object of some other class casts to null just as nil does, so it too makes the
            // comparison false rather than raising an error.
            const auto* first = qobject_cast<const TArticle*>(a);
            const auto* second = qobject_cast<const TArticle*>(b);
            // Both pointers are tested before they are dereferenced; the order of the && operands
            // matters. The name resolves to the free function CompareArticles, not back to this
            // script method.
            return first && second && CompareArticles(*first, *second);
        })
        .method(QStringLiteral("FullPeriodicalReportByDate"), &F::FullPeriodicalReportByDate)
        .method(QStringLiteral("ProgrammedArticlesFromProgrammedItems"), &F::ProgrammedArticlesFromProgrammedItems);

    // Run-time properties.
    b.property(QStringLiteral("FatalError"), [](F* f) { return f->FatalError; }, [](F* f, bool v) { f->FatalError = v; }).unpublished()
        .property(QStringLiteral("CashSum"), [](F* f) { return f->CashSum; }, [](F* f, double v) { f->CashSum = v; }).unpublished()
        .property(QStringLiteral("ServiceIn"), [](F* f) { return f->ServiceIn; }, [](F* f, double v) { f->ServiceIn = v; }).unpublished()
        .property(QStringLiteral("ServiceOut"), [](F* f) { return f->ServiceOut; }, [](F* f, double v) { f->ServiceOut = v; }).unpublished()
        .property(QStringLiteral("ReceiptNo"), [](F* f) { return f->ReceiptNo; }, [](F* f, int v) { f->ReceiptNo = v; }).unpublished()
        .property(QStringLiteral("Visit"), [](F*) { return Variant(); }, [](F*, const Variant&) { }).unpublished()
        .property(QStringLiteral("ReceiptStateText"), [](F* f) { return f->ReceiptStateText; },
                  [](F* f, const QString& v) { f->ReceiptStateText = v; }).unpublished()
        .property(QStringLiteral("StoredByReceipt"), [](F* f) { return f->StoredByReceipt; },
                  [](F* f, double v) { f->StoredByReceipt = v; }).unpublished()
        .property(QStringLiteral("PayByReceipt"), [](F* f) { return f->PayByReceipt; }, [](F* f, double v) { f->PayByReceipt = v; })
        .unpublished()
        .property(QStringLiteral("Connected"), [](F* f) { return f->Connected(); }).unpublished()
        .property(QStringLiteral("isAddedStateMessagesInMesasge"), [](F* f) { return f->isAddedStateMessagesInMesasge; },
                  [](F* f, bool v) { f->isAddedStateMessagesInMesasge = v; }).unpublished()
        .property(QStringLiteral("CallStackDeep"), &F::CallStackDeep, &F::setCallStackDeep).unpublished()
        .property(QStringLiteral("ErrorMessage"), [](F* f) { return f->ErrorMessage(); }).unpublished();

    // Script names of the events that pass only the sender and the fatal error flag. Entry i
    // belongs to entry i of plainSlots, so an event is added at the same position in both lists.
    const char* const plain[] = { "OnBeforeOpen", "OnAfterOpen", "OnBeforeConnect", "OnAfterConnect", "OnBeforeClose",
                                  "OnAfterClose", "OnBeforeDisConnect", "OnAfterDisConnect", "OnBeforeClrScr", "OnAfterClrScr",
                                  "OnBeforeSaleArticles", "OnAfterSaleArticles", "OnBeforeDeleteAllArticle",
                                  "OnAfterDeleteAllArticle", "OnBeforeReceiptReset", "OnAfterReceiptReset",
                                  "OnBeforeSetHeadeFooters", "OnAfterSetHeadeFooters", "OnBeforeFiscalReceiptOpen",
                                  "OnAfterFiscalReceiptOpen", "OnBeforeFiscalReceiptClose", "OnAfterFiscalReceiptClose",
                                  "OnBeforeFiscalReceiptSubTotal", "OnAfterFiscalReceiptSubTotal", "OnBeforeFiscalReceiptTotal",
                                  "OnAfterFiscalReceiptTotal", "OnBeforeReport_X", "OnAfterReport_X", "OnBeforeReport_Z",
                                  "OnAfterReport_Z", "OnBeforeGetRegistratorSums", "OnAfterGetRegistratorSums",
                                  "OnBeforeServiceInOut", "OnAfterServiceInOut", "OnBeforePrintNonfiscalTextOnVisit",
                                  "OnAfterPrintNonfiscalTextOnVisit", "OnBeforePrintFiscalTextOnVisit",
                                  "OnAfterPrintFiscalTextOnVisit" };
    // Holds pointers to members rather than handlers, which lets one table serve every printer
    // object: the setter from slot applies the pointer to whichever instance the script assigns
    // to.
    TRegistratorEvent F::*const plainSlots[] = {
        &F::OnBeforeOpen, &F::OnAfterOpen, &F::OnBeforeConnect, &F::OnAfterConnect, &F::OnBeforeClose, &F::OnAfterClose,
        &F::OnBeforeDisConnect, &F::OnAfterDisConnect, &F::OnBeforeClrScr, &F::OnAfterClrScr, &F::OnBeforeSaleArticles,
        &F::OnAfterSaleArticles, &F::OnBeforeDeleteAllArticle, &F::OnAfterDeleteAllArticle, &F::OnBeforeReceiptReset,
        &F::OnAfterReceiptReset, &F::OnBeforeSetHeadeFooters, &F::OnAfterSetHeadeFooters, &F::OnBeforeFiscalReceiptOpen,
        &F::OnAfterFiscalReceiptOpen, &F::OnBeforeFiscalReceiptClose, &F::OnAfterFiscalReceiptClose,
        &F::OnBeforeFiscalReceiptSubTotal, &F::OnAfterFiscalReceiptSubTotal, &F::OnBeforeFiscalReceiptTotal,
        &F::OnAfterFiscalReceiptTotal, &F::OnBeforeReport_X, &F::OnAfterReport_X, &F::OnBeforeReport_Z, &F::OnAfterReport_Z,
        &F::OnBeforeGetRegistratorSums, &F::OnAfterGetRegistratorSums, &F::OnBeforeServiceInOut, &F::OnAfterServiceInOut,
        &F::OnBeforePrintNonfiscalTextOnVisit, &F::OnAfterPrintNonfiscalTextOnVisit, &F::OnBeforePrintFiscalTextOnVisit,
        &F::OnAfterPrintFiscalTextOnVisit };
    // Catches an entry added to one list only. Two swapped entries keep the sizes equal and pass,
    // so the order has to be compared by eye; a swap would fire a script's handler at the wrong
    // moment.
    static_assert(std::size(plain) == std::size(plainSlots));
    // The Before and After events alike use the type TOnBeforeRegistratorEvent, since their
    // arguments are the same.
    for (size_t i = 0; i < std::size(plain); ++i)
        b.event(QString::fromLatin1(plain[i]), QStringLiteral("TOnBeforeRegistratorEvent"), slot(plainSlots[i]));
    // These events also hand the handler a result. Receipt printing and reading the last receipt
    // number use the Extended type, where Resalt is an Integer; the start and finish of
    // programming the visit's items use the Boolean one. The type named here has to agree with the
    // arguments the member fires with.
    b.event(QStringLiteral("OnStartPrintReceipt"), QStringLiteral("TOnStartRegistratorEventExtended"), slot(&F::OnStartPrintReceipt))
        .event(QStringLiteral("OnBeforePrintReceipt"), QStringLiteral("TOnStartRegistratorEventExtended"), slot(&F::OnBeforePrintReceipt))
        .event(QStringLiteral("OnAfterPrintReceipt"), QStringLiteral("TOnStartRegistratorEventExtended"), slot(&F::OnAfterPrintReceipt))
        .event(QStringLiteral("OnFinishPrintReceipt"), QStringLiteral("TOnStartRegistratorEventExtended"), slot(&F::OnFinishPrintReceipt))
        .event(QStringLiteral("OnBeforeGetLastReceiptNo"), QStringLiteral("TOnStartRegistratorEventExtended"),
               slot(&F::OnBeforeGetLastReceiptNo))
        .event(QStringLiteral("OnAfterGetLastReceiptNo"), QStringLiteral("TOnStartRegistratorEventExtended"),
               slot(&F::OnAfterGetLastReceiptNo))
        .event(QStringLiteral("OnStartProgrammingVisitItems"), QStringLiteral("TOnStartRegistratorEvent"),
               slot(&F::OnStartProgrammingVisitItems))
        .event(QStringLiteral("OnFinishProgrammingVisitItems"), QStringLiteral("TOnStartRegistratorEvent"),
               slot(&F::OnFinishProgrammingVisitItems));
    // Name and member stand in one row here, so unlike the two lists above there is no order to
    // keep in step.
    const std::pair<const char*, TRegistratorEventItem F::*> itemEvents[] = {
        { "OnBeforeProgrammingVisitItems", &F::OnBeforeProgrammingVisitItems },
        { "OnAfterProgrammingVisitItems", &F::OnAfterProgrammingVisitItems },
        { "OnBeforeSaleItem", &F::OnBeforeSaleItem },
        { "OnAfterSaleItem", &F::OnAfterSaleItem },
        { "OnBeforeDeleteArticleByItemNo", &F::OnBeforeDeleteArticleByItemNo },
        { "OnAfterDeleteArticleByItemNo", &F::OnAfterDeleteArticleByItemNo },
    };
    for (const auto& [name, member] : itemEvents)
        b.event(QString::fromLatin1(name), QStringLiteral("TOnBeforeRegistratorEventItem"), slot(member));

    // The palette entries of the development environment; the loader's palette, where a
    // script may call it too, is only a list nobody shows. Entries go with the package.
    const QString module = rtti::Registry::instance().moduleName(rtti::Registry::instance().currentModule());
    // Takes no parameters, hence the empty signature, and answers with an empty Variant. The
    // module name is captured by value because this lambda runs long after bindPrinter has
    // returned.
    rtti::RegisterProc(QStringLiteral("Register"), QString(), [module](rtti::CallArgs&) {
        // The scope makes the package that registered these bindings the current module while the
        // palette is filled. Without it the entries would be filed under whatever module happens
        // to be current when a script calls Register.
        rtti::ModuleScope scope(module);
        registerFiscalPalette();
        return Variant();
    });
    // This procedure and the next go directly to the global port functions and not through a
    // printer object, so that object's Open and Close events and its record of being connected
    // take no part. The library's return code reaches the script unchanged as an integer.
    rtti::RegisterProc(QStringLiteral("InitFPport"), QStringLiteral("(Port, Baud: Integer): Integer"),
                       [](rtti::CallArgs& a) { return Variant(int(::InitFPport(a[0].toInt(), a[1].toInt()))); });
    rtti::RegisterProc(QStringLiteral("CloseFPport"), QStringLiteral("(): Integer"),
                       [](rtti::CallArgs&) { return Variant(int(::CloseFPport())); });
    // The same text that the printer puts before its log entries while it is disabled, which lets
    // scripts recognise them.
    g_constHandle = rtti::RegisterConst(QStringLiteral("cAlertEnabledModeON"), Variant(bindingText(cAlertEnabledModeON)));
    // Backed by no storage of its own: reading asks for the current printer and writing replaces
    // it. A script therefore sees the printer constructed last unless another was assigned or that
    // one has been destroyed.
    g_varHandle = rtti::RegisterVar(
        QStringLiteral("wDatecsFP3530"), [] { return rtti::VarFromObject(TwDatecsFP3530::current()); },
        [](const Variant& v) {
            // Three cases come out of these two pointers. Nil leaves both null and is accepted, a
            // printer sets both, and a foreign object sets only o and is refused.
            QObject* o = rtti::VarToObject(v);
            auto* printer = qobject_cast<TwDatecsFP3530*>(o);
            if (o && !printer)
                throw rtti::Error(QStringLiteral("wDatecsFP3530 takes a TwDatecsFP3530 or nil"));
            // Reached only after the type check, so a refused assignment leaves the previous
            // printer current. Passing null here means that answers from the library's callbacks
            // find no receiver until another printer is set.
            TwDatecsFP3530::setCurrent(printer);
        });
}

} // namespace

void registerFiscalPalette()
{
    // The class names have to match the ones given to ClassBinding above, as the palette knows the
    // components by name alone.
    vcl::RegisterComponents(QStringLiteral("Velmora Fiscal"), { QStringLiteral("TwDatecsFP3530"), QStringLiteral("TwLogFile") });
}

// May be called several times; each call has to be matched by one call of
// unregisterFiscalBindings.
void registerFiscalBindings()
{
    // The old value is tested and the count raised in one step: the first call sees 0 and goes on,
    // the second sees 1, leaves the count at 2 and returns.
    if (g_registrations++ > 0)
        return;
    bindLogFile();
    bindPrinter();
}

// Undoes one registration. After two registrations the first call lowers the count from 2 to 1 and
// leaves the bindings alone; the second reaches 0 and removes them.
void unregisterFiscalBindings()
{
    // The test for zero comes first so that a surplus call cannot push the count below zero, which
    // would make the next registration look like the first one too early or too late.
    if (g_registrations == 0 || --g_registrations > 0)
        return;
    // The loader takes away whatever else this package registered (classes, procedures).
    rtti::UnregisterConst(g_constHandle);
    // Once the variable is gone scripts can no longer reach the current printer by that name; the
    // printer object itself is not touched.
    rtti::UnregisterVar(g_varHandle);
    // Walks all eight slots, relying on bindLogFile having filled each of them.
    for (int h : g_logConsts)
        rtti::UnregisterConst(h);
}

} // namespace vmo::fiscal
