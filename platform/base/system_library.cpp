/*
 * Wraps dlopen and dlsym and turns what they cannot find into a text that names the package to
 * install; a failure shows as that text and a null address, not as an exception.
 */
#include "platform/base/system_library.h"

#include <dlfcn.h>

namespace vmo {

SystemLibrary::SystemLibrary(const char* soname, const char* package) : m_soname(soname), m_package(package)
{
    // Global, as when linked: the Firebird client's plug-ins look for its symbols there.
    m_handle = dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
    if (!m_handle)
        m_error = QStringLiteral("%1 cannot be loaded (%2); install the package %3")
                      .arg(QLatin1String(soname), QString::fromLocal8Bit(dlerror()), QLatin1String(package));
}

void* SystemLibrary::symbol(const char* name)
{
    if (!m_handle)
        return nullptr;
    void* f = dlsym(m_handle, name);
    // The first failure's text stays; names missing after it still come back null.
    if (!f && m_error.isEmpty())
        m_error = QStringLiteral("%1 has no function %2; install a current version of the package %3")
                      .arg(QLatin1String(m_soname), QLatin1String(name), QLatin1String(m_package));
    return f;
}

} // namespace vmo
