#pragma once
// Script and stream registration of vmo_ADO under the module "vmo_ADO" (counted).

namespace vmo::ado {

void initializeAdoUnits();
void finalizeAdoUnits();
// The designer's palette page "ADO", the property editors and the data-set actions.
void registerAdoPalette();

} // namespace vmo::ado
