#include "platform/host/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace tavro::host {

std::optional<InstanceLock> InstanceLock::TryAcquire(const std::filesystem::path& file) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // Closed on exec, so that a program started from the engine does not keep the lock after it ends.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666);
    if (fd < 0) return InstanceLock(-1);
    // flock locks belong to the open file description: a second open of the file, even in this process,
    // is refused while the first holds it.
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return std::nullopt;
        return InstanceLock(-1);
    }
    const std::string process = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        // Not knowing the number only makes the second copy's line vaguer.
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, process.data(), process.size(), 0);
    }
    return InstanceLock(fd);
}

std::optional<long> InstanceLock::HolderProcess(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    char text[24] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    if (got <= 0) return std::nullopt;
    long process = 0;
    int digits = 0;
    for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9' && digits < 10; ++i, ++digits)
        process = process * 10 + (text[i] - '0');
    if (digits == 0 || process <= 0 || (digits < got && text[digits] != '\n')) return std::nullopt;
    return process;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    Release();
}

void InstanceLock::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace tavro::host
