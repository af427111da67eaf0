#pragma once
// Form classes that parts of vmo_Std above the framework supply (the form templates): their
// registrations run when the running side starts, their finalisations when it ends, and a
// class may carry a built-in initial layout that every new item of its kind starts from.

#include <QByteArray>
#include <QString>

#include <functional>

namespace vmo::kx {

// A registration to run once the framework's own classes are registered (InitKXRun), in the
// order added. Parts of the library add theirs while the library is loaded.
void AddUnitInitialization(std::function<void()> init);
// The same with a finalisation that takes the registration back when the running side ends.
void AddUnitInitialization(std::function<void()> init, std::function<void()> done);
// Runs the registrations added so far (each once).
void RunUnitInitializations();
// Runs the finalisations of the units whose registration ran, last registered first, each
// once per registration (DoneKXRun).
void RunUnitFinalizations();

// The component text a new item of the form class starts from (its Init saves it in full).
void RegisterInitialLayout(const QString& formClass, std::function<QByteArray()> layout);
// Empty when the class has none (a new item then starts from an empty form).
QByteArray InitialLayout(const QString& formClass);

} // namespace vmo::kx
