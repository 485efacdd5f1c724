#include "platform/platform.h"

namespace tavro::platform {

// ---- The pass countdown and the virtual clock ----

void Platform::UseVirtualClock(uint32_t passUs) {
    virtualPassUs_ = passUs;
    passTicks_ = passUs % 1000 == 0 ? passUs / 1000 : 0;
    virtualUs_ = 0;
    tickCount_ = 0;
    nextPumpUs_ = 0;
    pumpCountdown_ = syncCountdown_ = 1;
    setAside_ = 0;
}

void Platform::SetPumpCountdown(int32_t passes) {
    pumpCountdown_ = passes;
    setAside_ = 0;
    if (messageMayWait_) SetAsideForMessages();
}

void Platform::MessageMayWait() {
    messageMayWait_ = true;
    SetAsideForMessages();
}

void Platform::SetAsideForMessages() {
    // The virtual clock counts the passes since it was set from syncCountdown_ - pumpCountdown_, which
    // both move by the same amount.
    if (pumpCountdown_ > 1) {
        const int32_t passes = pumpCountdown_ - 1;
        setAside_ += passes;
        syncCountdown_ -= passes;
        pumpCountdown_ = 1;
    }
}

void Platform::SetNextPump(uint64_t virtualUs) {
    nextPumpUs_ = virtualUs;
    if (virtualPassUs_ != 0) CountToNextPump();
}

void Platform::CountToNextPump() {
    // A countdown that runs out before the time only brings the clock up to date and counts again.
    constexpr uint64_t kLongestCountdown = 1u << 30;
    virtualUs_ = VirtualMicroseconds();
    uint64_t passes = 1;
    if (passTicks_ != 0 && nextPumpUs_ > virtualUs_) {
        const uint64_t ahead = nextPumpUs_ - virtualUs_;
        passes = std::min(ahead / virtualPassUs_ + (ahead % virtualPassUs_ != 0), kLongestCountdown);
    }
    pumpCountdown_ = syncCountdown_ = static_cast<int32_t>(passes);
    setAside_ = 0;
    if (messageMayWait_) SetAsideForMessages();
}

bool Platform::CountedDown() {
    if (setAside_ != 0) {
        pumpCountdown_ += setAside_;
        syncCountdown_ += setAside_;
        setAside_ = 0;
        // The countdown had not run out: only the messages are looked at.
        if (pumpCountdown_ > 0) {
            if (messageMayWait_) SetAsideForMessages();
            return messageMayWait_;
        }
    }
    if (virtualPassUs_ == 0) {
        PumpEvents();
    } else {
        virtualUs_ = VirtualMicroseconds();
        syncCountdown_ = pumpCountdown_;
        tickCount_ = static_cast<uint32_t>(virtualUs_ / 1000);
        if (virtualUs_ >= nextPumpUs_) PumpEvents();
        // PumpEvents sets the next time (a pump from inside a pump does not).
        CountToNextPump();
    }
    // A back end whose pump did not set the countdown leaves it run out: the next pass pumps again.
    if (messageMayWait_) SetAsideForMessages();
    return messageMayWait_;
}

}  // namespace tavro::platform
