#pragma once
// The debugger's options (KXDebugOpt), kept under "Debugger/" in the environment's
// settings. The options page that edits them belongs to the options dialog.

#include <QString>

class QSettings;

namespace vmo::ide {

class TDebugOptions {
public:
    bool BreakOnException = true;      // "Показывать ошибки времени выполнения"
    bool ToolTipEval = true;           // "Всплывающее вычисление выражений"
    bool AutoLoadRunningItems = true;  // "Автоматически загружать выполняемые модули"
    int EvaluationTimeout = 3000;      // ms an evaluation may take before it is aborted

    void Load(QSettings& settings);
    void Save(QSettings& settings) const;
};

// The environment's options object (made on first use).
TDebugOptions& DebugOptions();

// The options page: its caption, title and order in the options dialog.
inline constexpr int DebugOptionsPageOrder = 6;
QString debugOptionsPageTitle(); // "Отладчик"

} // namespace vmo::ide
