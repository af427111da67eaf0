#pragma once
// The first call into a part of a library's code costs a page fault, and a start-up calls
// into thousands of such parts of the framework and Qt; on virtual machines each fault is
// dear. CodePagesWarmUp maps the code of the libraries loaded so far on a thread of its own,
// a few hundred kilobytes per call, while the program starts; the faults the main thread
// would take are gone by the time it gets there. Needs Linux 5.14; does nothing before.
// Going out of scope waits for the thread.

#include <thread>

namespace vmo {

class CodePagesWarmUp {
public:
    CodePagesWarmUp();

private:
    std::jthread m_thread;
};

} // namespace vmo
