#pragma once
// Parsing a large application file is a good part of opening it. A TreeWarmUp reads and
// parses a file named at start on a thread of its own while the program builds its windows;
// the tree goes to the cache of parsed files, where an open takes it only if the file on
// disk is still the one parsed. A file that cannot be read is left to the open to report.
// wait() (or going out of scope) joins the thread: call it before opening the file, so that
// the open neither parses it a second time nor waits for the thread's lock.

#include <QString>

#include <thread>

namespace vmo::stg {

class TreeWarmUp {
public:
    explicit TreeWarmUp(const QString& fileName); // empty: nothing to do
    void wait();

private:
    std::jthread m_thread;
};

} // namespace vmo::stg
