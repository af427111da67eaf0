/*
 * Creates a pseudo-terminal, makes its slave side raw and publishes that side as a symlink, so
 * that another program can open it like a serial port. Bytes pass through the non-blocking master,
 * while a second descriptor held on the slave keeps the pair up between clients and gives access
 * to the line speed they set.
 */
#include "tools/simulators/simcore/pty_peer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vmo::sim {
namespace {

int baudOf(speed_t s)
{
    // A speed_t is a platform code, not a number of bauds, so B4800 has to be looked up to give
    // 4800.
    static const struct {
        speed_t speed;
        int baud;
    } table[] = {
        { B300, 300 }, { B600, 600 }, { B1200, 1200 }, { B2400, 2400 }, { B4800, 4800 },
        { B9600, 9600 }, { B19200, 19200 }, { B38400, 38400 }, { B57600, 57600 },
        { B115200, 115200 }, { B230400, 230400 }, { B460800, 460800 }, { B921600, 921600 },
    };
    for (const auto& e : table)
        if (e.speed == s)
            return e.baud;
    return 0;
}

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

} // namespace

std::unique_ptr<PtyPeer> PtyPeer::open(const std::string& name, const std::string& dir, std::string* error)
{
    // Every early return destroys p, and the destructor then closes the descriptors opened so far.
    std::unique_ptr<PtyPeer> p(new PtyPeer);
    p->name_ = name;
    p->master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p->master_ < 0 || ::grantpt(p->master_) != 0 || ::unlockpt(p->master_) != 0) {
        *error = systemError("pseudo-terminal");
        return nullptr;
    }
    char path[128];
    if (::ptsname_r(p->master_, path, sizeof path) != 0) {
        *error = systemError("ptsname");
        return nullptr;
    }
    p->slavePath_ = path;
    p->slaveHold_ = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p->slaveHold_ < 0) {
        *error = systemError(path);
        return nullptr;
    }
    // Raw mode keeps the terminal from echoing bytes or translating them, such as CR into LF.
    termios t {};
    ::tcgetattr(p->slaveHold_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(p->slaveHold_, TCSANOW, &t);
    ::fcntl(p->master_, F_SETFL, ::fcntl(p->master_, F_GETFL) | O_NONBLOCK);

    if (!dir.empty()) {
        ::mkdir(dir.c_str(), 0700);
        p->linkPath_ = dir + "/" + name;
        // Replace a link left behind by an earlier run in one step.
        const std::string temp = p->linkPath_ + ".new" + std::to_string(::getpid());
        ::unlink(temp.c_str());
        if (::symlink(path, temp.c_str()) != 0 || ::rename(temp.c_str(), p->linkPath_.c_str()) != 0) {
            *error = systemError(p->linkPath_.c_str());
            ::unlink(temp.c_str());
            // With the path empty, the destructor leaves alone an entry of this name that this
            // call did not create.
            p->linkPath_.clear();
            return nullptr;
        }
    }
    return p;
}

PtyPeer::~PtyPeer()
{
    unplug();
    if (slaveHold_ >= 0)
        ::close(slaveHold_);
}

void PtyPeer::unplug()
{
    // The emptied path and the -1 make a second call harmless, such as the destructor's after an
    // explicit unplug.
    if (!linkPath_.empty()) {
        ::unlink(linkPath_.c_str());
        linkPath_.clear();
    }
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

int PtyPeer::lineBaud() const
{
    termios t {};
    if (slaveHold_ < 0 || ::tcgetattr(slaveHold_, &t) != 0)
        return 0;
    return baudOf(::cfgetospeed(&t));
}

} // namespace vmo::sim
