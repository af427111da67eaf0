/*
 * Opens a serial device for exclusive use and moves raw bytes over it. PosixPortOpener::open turns
 * the number and baud rate into a path and a speed, takes the device, sets up the line and only
 * then hands the descriptor to a PosixPort, which owns it until close. The descriptor stays
 * non-blocking, so waiting for a byte or for room to write is done in poll.
 */
#include "fiscal/fprinterlib/posix_port.h"

#include "fiscal/fprinterlib/com_names.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vmo::fpr {
namespace {

// A frame is written well within this, even at 300 baud.
constexpr int kWriteStallMs = 2000;

class PosixPort : public Port {
public:
    explicit PosixPort(int fd) : fd_(fd) { }
    ~PosixPort() override
    {
        if (fd_ >= 0)
            close();
    }

    int32_t handle() const override { return fd_; }

    ReadResult readByte(uint8_t& byte, std::chrono::milliseconds timeout) override
    {
        pollfd p { fd_, POLLIN, 0 };
        int r;
        do
            r = ::poll(&p, 1, static_cast<int>(timeout.count()));
        while (r < 0 && errno == EINTR);
        if (r == 0)
            return ReadResult::Nothing;
        if (r < 0)
            return ReadResult::LineError;
        // POLLIN is tested before the error bits, so bytes that came in ahead of a hang-up are
        // still delivered.
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(fd_, &byte, 1);
            if (n == 1)
                return ReadResult::Byte;
            // Readiness without a byte counts as an empty read; a read of 0 goes on to LineError.
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return ReadResult::Nothing;
            return ReadResult::LineError;
        }
        return ReadResult::LineError; // POLLERR, POLLHUP: the device went away
    }

    bool write(const uint8_t* data, size_t size) override
    {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n > 0) {
                data += n;
                size -= static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // EAGAIN means the output queue is full; it waits for room below, as does a write of
            // 0.
            if (n < 0 && errno != EAGAIN)
                return false;
            // The limit starts anew after each partial write, so it bounds one stall and not the
            // whole frame.
            pollfd p { fd_, POLLOUT, 0 };
            if (::poll(&p, 1, kWriteStallMs) <= 0 || !(p.revents & POLLOUT))
                return false;
        }
        return true;
    }

    void purge() override { ::tcflush(fd_, TCIOFLUSH); }

    // Draining comes first, because the flush after it would throw away bytes not yet sent.
    bool close() override
    {
        ::tcdrain(fd_);
        ::tcflush(fd_, TCIOFLUSH);
        ::ioctl(fd_, TIOCNXCL);
        const bool ok = ::close(fd_) == 0;
        fd_ = -1;
        return ok;
    }

private:
    // Is -1 once closed, which keeps the destructor from closing a number the process may have
    // reused.
    int fd_;
};

bool configureLine(int fd, speed_t speed)
{
    termios t {};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
    // CLOCAL ignores the modem control lines; CREAD turns the receiver on.
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With VMIN and VTIME both 0 a read returns at once, so the timeout given to poll is the one
    // that counts.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
        return false;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

} // namespace

speed_t termiosSpeed(int32_t baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    default: return B0;
    }
}

std::unique_ptr<Port> PosixPortOpener::open(int32_t number, int32_t baud)
{
    const speed_t speed = termiosSpeed(baud);
    const std::string path = resolveComName("COM" + std::to_string(number));
    // Tested before the device is opened; B0 passed on to termios would mean hang up.
    if (speed == B0 || path.empty())
        return nullptr;
    // Non-blocking, so that a modem line without carrier cannot hold the open.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // flock keeps out every other opener, root included; TIOCEXCL keeps out programs that
    // do not take the lock.
    if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0
        || !configureLine(fd, speed)) {
        ::close(fd);
        return nullptr;
    }
    ::tcflush(fd, TCIOFLUSH);
    return std::make_unique<PosixPort>(fd);
}

} // namespace vmo::fpr
