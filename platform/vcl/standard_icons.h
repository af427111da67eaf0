#pragma once
// The style's standard icons, read once per process and only when first drawn: the style
// decodes every size of an icon's pictures each time it is asked for one, and a window with
// many actions asked for dozens at start.

#include <QIcon>
#include <QStyle>

namespace vmo::vcl {

// The application style's icon; what the style gives, the first time it is drawn or measured.
QIcon standardIcon(QStyle::StandardPixmap which);

} // namespace vmo::vcl
