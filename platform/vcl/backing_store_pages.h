#pragma once
// A window's first frame writes every pixel of its backing store, freshly mapped memory: one
// page fault per 4 KiB page, several megabytes for a main window, and on virtual machines
// each fault is dear. Asking the system for all of its pages in one call is much cheaper.

class QWidget;

namespace vmo::vcl {

// Sizes the backing store of the shown top-level `window` now (painting would) and has its
// pages filled in at once. Does nothing where the platform's backing store is not an image
// in memory, or before Linux 5.14.
void fillBackingStorePages(QWidget* window);

} // namespace vmo::vcl
