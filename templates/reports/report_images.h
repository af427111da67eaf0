#pragma once
// The pictures of the report folder dialog: node images (closed folder, open folder, file)
// and the tool images of its commands, drawn at run time.

namespace vmo::vcl {
class ImageList;
}

namespace vmo::templates {

void fillReportImages(vcl::ImageList* nodes, vcl::ImageList* tools);

} // namespace vmo::templates
