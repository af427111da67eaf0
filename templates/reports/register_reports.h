#pragma once
// Script registration of the report routines, the report folder dialog class, the constant
// stFolder and the variable frmReportDlg.

namespace vmo::templates {

void registerReportRoutines();
// Takes back the class, the constant and the variable (the routines stay with the core).
void unregisterReportRoutines();

} // namespace vmo::templates
