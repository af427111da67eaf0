#pragma once
// The device's side of a pseudo-terminal. The program under test opens the published name
// ($VELMORA_DEVDIR/COMn → /dev/pts/N) as if it were a serial port.

#include <memory>
#include <string>

namespace vmo::sim {

class PtyPeer {
public:
    // Opens a pseudo-terminal in raw mode and, when dir is not empty, publishes it as
    // dir/name. Null with *error set on failure.
    static std::unique_ptr<PtyPeer> open(const std::string& name, const std::string& dir, std::string* error);
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    int master() const { return master_; }
    const std::string& name() const { return name_; }
    const std::string& slavePath() const { return slavePath_; }
    const std::string& linkPath() const { return linkPath_; }
    bool plugged() const { return master_ >= 0; }

    // The device goes away: the master closes (the other side sees a hang-up) and the
    // published name disappears.
    void unplug();

    // The line speed the other side set on the port, in baud (0 when unknown).
    int lineBaud() const;

private:
    PtyPeer() = default;

    int master_ = -1;
    int slaveHold_ = -1; // keeps the slave open, so the master never sees a hang-up early
    std::string name_, slavePath_, linkPath_;
};

} // namespace vmo::sim
