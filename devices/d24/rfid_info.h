#pragma once
// TRFidInfo for scripts: the record type of the second-generation queue item (a script
// declares variables of it; its fields are properties, Starttime and CRCtime as times, Img as
// a picture), and the conversions between a queue item and script values.

#include "devices/d24/d24_queue.h"

#include "platform/base/variant.h"

namespace vmo::devices {

// Registers the record type TRFidInfo (tagged with the current module).
void registerRFidInfoType();

// A script value that refers to the item: reading and writing its fields reach the item
// itself. Once the item is gone, using the value raises an error instead of reaching freed memory.
Variant ConvertTRFidInfoToVariant(D24Item& item);
// Copies the record a script value holds (a TRFidInfo record, or a value from above) into
// the item; its picture is copied too. Raises rtti::Error for any other value.
void ConvertVariantToTRFidInfo(const Variant& value, D24Item& item);

} // namespace vmo::devices
