/*
 * Passes the whole registration on to registerDataClasses() in one call.
 */
#include "platform/db/register_db.h"

namespace vmo::db {

void registerDbClasses()
{
    registerDataClasses();
}

} // namespace vmo::db
