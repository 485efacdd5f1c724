#pragma once

// Tells a second copy of the engine that the first one runs, and which process it is: the holder keeps
// its process number in the file. A symbolic link in the file's place is never followed.

#include <filesystem>
#include <optional>

namespace tavro::host {

class InstanceLock {
  public:
    // nullopt when another holder has the lock. When the lock file cannot be made or locked at all (a
    // read-only place, a file system without locks), a lock that holds nothing is returned: not knowing
    // is no reason to refuse to run. The file and the directories above it are made when missing.
    static std::optional<InstanceLock> TryAcquire(const std::filesystem::path& file);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // True when this object holds the lock; false for the lock that holds nothing.
    bool Holds() const { return fd_ >= 0; }

    // The process number the holder wrote into the file; nullopt when it cannot be read.
    static std::optional<long> HolderProcess(const std::filesystem::path& file);

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    void Release();

    int fd_ = -1;
};

}  // namespace tavro::host
