#pragma once
// Components kept in named streams of an item's storage (the root's "ABOUT" box and the
// like), written and read with the form stream format.

#include "platform/base/hresult.h"

#include <QString>

namespace vmo::vcl {
class Component;
}

namespace vmo::kx {

class TProjectItem;

// Writes instance into the stream (replacing it) and unlocks the root. A stream name the
// item keeps for itself (its attributes, script, form or meta values) is refused with
// STG_E_ACCESSDENIED.
HRESULT SaveComponent(TProjectItem* item, const QString& streamName, vcl::Component* instance);
// Reads the stream into instance after freeing the components instance owns; a missing
// stream or storage does nothing. When reading fails the stream stays as it is, the error
// is returned and `error` (when given) gets its text. Unlocks the root in every case.
HRESULT LoadComponent(TProjectItem* item, const QString& streamName, vcl::Component* instance, QString* error = nullptr);

} // namespace vmo::kx
