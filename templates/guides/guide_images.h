#pragma once
// The tool images of the reference-book forms: drawn at 16 by 16, in the order the initial
// layouts' actions name them by ImageIndex. A form whose ToolsImages list is empty gets them
// when it is read (a developer's own images stay).

namespace vmo::vcl {
class ImageList;
}

namespace vmo::templates {

enum GuideImage {
    giAddGroup, giAddSubgroup, giEditGroup, giDeleteGroup, giAddRow, giEditRow, giDeleteRow, giSearch, giPrint, giHelp,
    giExport, giImport, giImageCount
};

void fillGuideImages(vcl::ImageList* images);

} // namespace vmo::templates
