#pragma once
// A system library opened on its first use instead of by the dynamic loader at every program
// start. Most starts never download, connect to a database or hash anything, and mapping and
// binding such a library with everything it pulls in (libcurl alone brings two dozen) was a
// good part of a loader's start.

#include <QString>

namespace vmo {

class SystemLibrary {
public:
    // Opens soname (a library already in the process is only counted again); package is the
    // Debian package that installs it, named in the error. The handle stays open for the rest
    // of the process: functions resolved from it are kept in statics.
    SystemLibrary(const char* soname, const char* package);

    // Empty while the library and every function asked for were found; otherwise what is
    // missing and how to get it, fit for the user.
    const QString& error() const { return m_error; }
    bool ok() const { return m_error.isEmpty(); }

    // Sets f to the function's address, or to null with error() saying which one is missing.
    template <class F>
    void resolve(const char* name, F& f)
    {
        f = reinterpret_cast<F>(symbol(name));
    }

private:
    void* symbol(const char* name);

    const char* m_soname;
    const char* m_package;
    void* m_handle = nullptr;
    QString m_error;
};

} // namespace vmo
