#pragma once
// The pictures of the report folder dialog: node images (closed folder, open folder, file)
// and the tool images of its commands, drawn at run time.

#include <QByteArray>

namespace vmo::vcl {
class ImageList;
}

namespace vmo::templates {

void fillReportImages(vcl::ImageList* nodes, vcl::ImageList* tools);
// The dialog's title picture (PNG bytes): a report sheet, 40 by 40.
QByteArray reportTitlePicture();

} // namespace vmo::templates
