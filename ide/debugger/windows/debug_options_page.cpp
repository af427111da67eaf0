/*
 * Moves the debugger's options between the settings store, the shared DebugOptions() object and a
 * page of check boxes. Installing the page loads the stored values first and then registers a
 * factory. A page fills its boxes from the shared object when created, and applying it writes them
 * back there and saves. The evaluation timeout has no box, so it passes through the page
 * unchanged.
 */
#include "ide/debugger/windows/debugger_part.h"

#include "ide/debugger/debug_options.h"
#include "ide/shell/ide_form.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QVBoxLayout>

namespace vmo::ide {

namespace {

// Loading and saving share these keys; after a rename, values stored under the old key are no
// longer found and the defaults apply.
const char* const BreakOnExceptionKey = "Debugger/BreakOnException";
const char* const ToolTipEvalKey = "Debugger/ToolTipEval";
const char* const AutoLoadKey = "Debugger/AutoLoadRunningItems";
const char* const EvaluationTimeoutKey = "Debugger/EvaluationTimeout";

// "Отладчик" of the environment's options: the three switches of the debugger.
class DebugOptionsPage : public OptionsPage {
public:
    DebugOptionsPage(SettingsStore& store, QWidget* parent) : OptionsPage(parent), m_store(store)
    {
        setObjectName(QStringLiteral("DebugOptForm"));
        // The class has no Q_OBJECT and so no translation context of its own, which is why each
        // text names the context explicitly.
        auto* group = new QGroupBox(
            QCoreApplication::translate("vmo::ide::DebugOptionsPage", "Отладчик сценариев"), this);
        m_breakOnException = new QCheckBox(
            QCoreApplication::translate("vmo::ide::DebugOptionsPage", "Показывать ошибки времени выполнения"),
            group);
        m_toolTipEval = new QCheckBox(
            QCoreApplication::translate("vmo::ide::DebugOptionsPage", "Всплывающее вычисление выражений"),
            group);
        m_autoLoad = new QCheckBox(QCoreApplication::translate("vmo::ide::DebugOptionsPage",
                                       "Автоматически загружать выполняемые модули"),
            group);
        auto* inner = new QVBoxLayout(group);
        for (QCheckBox* c : { m_breakOnException, m_toolTipEval, m_autoLoad })
            inner->addWidget(c);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(group);
        layout->addStretch();
        // The boxes start from the options in effect, not from a fresh read of the store.
        const TDebugOptions& o = DebugOptions();
        m_breakOnException->setChecked(o.BreakOnException);
        m_toolTipEval->setChecked(o.ToolTipEval);
        m_autoLoad->setChecked(o.AutoLoadRunningItems);
    }
    void apply() override
    {
        // The shared options must be updated before the save, because saveDebugOptions reads them
        // and not the boxes.
        TDebugOptions& o = DebugOptions();
        o.BreakOnException = m_breakOnException->isChecked();
        o.ToolTipEval = m_toolTipEval->isChecked();
        o.AutoLoadRunningItems = m_autoLoad->isChecked();
        saveDebugOptions(m_store);
    }

private:
    // Held by reference, so the store must outlive the page.
    SettingsStore& m_store;
    QCheckBox* m_breakOnException;
    QCheckBox* m_toolTipEval;
    QCheckBox* m_autoLoad;
};

} // namespace

void loadDebugOptions(const SettingsStore& store)
{
    TDebugOptions& o = DebugOptions();
    o.BreakOnException = store.readBool(QString::fromLatin1(BreakOnExceptionKey), true);
    o.ToolTipEval = store.readBool(QString::fromLatin1(ToolTipEvalKey), true);
    o.AutoLoadRunningItems = store.readBool(QString::fromLatin1(AutoLoadKey), true);
    const int timeout = store.readInt(QString::fromLatin1(EvaluationTimeoutKey), 3000);
    // Zero and negative timeouts are replaced: a stored 0 or -5 becomes 3000, while 1 is kept. The
    // next save writes the replacement back.
    o.EvaluationTimeout = timeout > 0 ? timeout : 3000;
}

void saveDebugOptions(SettingsStore& store)
{
    const TDebugOptions& o = DebugOptions();
    store.write(QString::fromLatin1(BreakOnExceptionKey), o.BreakOnException);
    store.write(QString::fromLatin1(ToolTipEvalKey), o.ToolTipEval);
    store.write(QString::fromLatin1(AutoLoadKey), o.AutoLoadRunningItems);
    store.write(QString::fromLatin1(EvaluationTimeoutKey), o.EvaluationTimeout);
}

void installDebugOptionsPage(TIDEForm& form)
{
    loadDebugOptions(form.settings());
    // The factory runs after this function has returned, so it captures a pointer to the form's
    // settings, which must still exist whenever a page is created.
    SettingsStore* store = &form.settings();
    // The macro only marks the caption for translation; the untranslated text is what gets
    // registered.
    form.optionsPages().add(DebugOptionsPageOrder, QT_TRANSLATE_NOOP("IdeOptionsPages", "Отладчик"),
        [store](QWidget* parent) -> OptionsPage* { return new DebugOptionsPage(*store, parent); });
}

} // namespace vmo::ide
