#pragma once
// "COMn" → the device path of the port.

#include <string>

namespace vmo::fpr {

// In order: a name containing "/" is used as it stands; $VELMORA_DEVDIR/COMn when it exists
// (simulators publish their pseudo-terminals there); the [Ports] entry of the machine registry
// file ($VELMORA_SYSCONFDIR or /etc/velmora, file registry.conf); /dev/ttyS<n-1>.
// Empty for a name that is neither a path nor COMn with n >= 1.
std::string resolveComName(const std::string& name);

} // namespace vmo::fpr
