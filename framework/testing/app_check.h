#pragma once
// Checks an application put together from a description before it is written, as the loader
// will take it: every form's component text against the registered classes (read into the
// item kind's class, references to the other forms and data modules of the application
// resolved in any order), every script's syntax in the application's language.
//
// Needs the classes registered (InitKXRun) and a widget application (forms are widgets).

#include "framework/testing/app_file_builder.h"

#include <QStringList>

namespace vmo::kx::testing {

struct CheckResult {
    // "SOURCE:LINE: message" or "SOURCE:LINE:COLUMN: message" (scripts); the source is the
    // file named in the description, or "DESCRIPTION:LINE" for text written in it.
    QStringList errors;
    // What could not be checked (a form class that is not registered here).
    QStringList notes;
};

CheckResult checkApplication(const AppFileBuilder& app);

} // namespace vmo::kx::testing
