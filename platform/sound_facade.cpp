/*
 * Routes the engine's sound calls to one audio output. MCI command strings go through the Mci
 * object, while waves and volumes reach the output directly. Ends come back by polling: notices
 * are posted through NoticeSink as MM_MCINOTIFY messages in the ordinary queue, where
 * DeliverSoundNotices can pick them out ahead of the rest.
 */
#include "platform/platform.h"

#include <cstdio>

#include "platform/host/cp932.h"
#include "platform/host/paths.h"

namespace tavro::platform {

// ---- Sound ----

void Platform::MakeMci() {
    // The CD-track directory is the game directory unless the player names another.
    std::filesystem::path cdDir =
        options_.cdDir.empty() ? std::filesystem::path(".") : std::filesystem::path(options_.cdDir);
    // The output is handed over by dereferencing audio_, so audio_ must be set before this runs.
    mci_ = std::make_unique<sound::Mci>(
        *audio_, noticeSink_, [this](std::string_view name) { return host::FindExisting(MapPath(name)); },
        std::move(cdDir));
    mci_->SetVerbose(options_.verbose);
}

void Platform::UseAudioOutput(std::unique_ptr<sound::AudioOutput> output) {
    // The old Mci was built on the output that the next line destroys, so it has to go first.
    mci_.reset();
    audio_ = std::move(output);
    MakeMci();
}

void Platform::NoticeSink::PostNotice(WindowId window, uint32_t status, uint32_t deviceId) {
    if (window != 0) platform_.PostMessage(window, MM_MCINOTIFY, status, static_cast<int32_t>(deviceId));
}

void Platform::NoticeSink::WithdrawNotices(uint32_t deviceId) {
    std::erase_if(platform_.queue_, [deviceId](const Message& m) {
        // The device id was posted in lParam as a signed value; casting it back lets it match, and
        // other devices' notices stay queued.
        return m.message == MM_MCINOTIFY && static_cast<uint32_t>(m.lParam) == deviceId;
    });
}

uint32_t Platform::MciSendString(std::string_view command, std::string* reply, WindowId callback) {
    trace_.Event("mci").Text("cmd", command);
    const uint32_t result = mci_->Send(command, reply, callback, GetTickCount());
    OnSoundScheduled();
    return result;
}

bool Platform::PlaySound(std::optional<std::string_view> file, uint32_t flags) {
    const bool loop = (flags & SND_LOOP) != 0;
    {
        // The inner block ends the event's life here, so its trace line is written before any
        // sound work or early return.
        TraceEvent event = trace_.Event("wave");
        event.Text("file", file.value_or("")).Utf8("mode", !file ? "stop" : loop ? "loop" : "once");
    }
    if (!file) {
        audio_->StopWave();
        return true;
    }
    std::optional<std::filesystem::path> path = host::FindExisting(MapPath(*file));
    // The set is keyed by the name as given, so another spelling of it gets its own line. Stopping
    // the wave keeps an earlier loop from running on.
    if (!path) {
        // A wave that is not there is silence; the player hears of it once.
        if (missingWaves_.emplace(*file).second) {
            std::fprintf(stderr, "tavro: the wave file %s is not there\n", host::Cp932ToUtf8(*file).c_str());
        }
        audio_->StopWave();
        return false;
    }
    audio_->PlayWave(*path, loop);
    return true;
}

void Platform::AuxSetVolume(int device, uint32_t volume) {
    if (device < 0 || device >= AuxDeviceCount()) return;
    // The low word is left and the high word right: 0x8000FFFF sets left to 0xFFFF and right to
    // 0x8000.
    audio_->SetGain(sound::Source::kCd, static_cast<uint16_t>(volume & 0xFFFF),
                    static_cast<uint16_t>(volume >> 16));
}

void Platform::MidiOutSetVolume(int device, uint32_t volume) {
    if (device < 0 || device >= MidiOutDeviceCount()) return;
    audio_->SetGain(sound::Source::kMusic, static_cast<uint16_t>(volume & 0xFFFF),
                    static_cast<uint16_t>(volume >> 16));
}

void Platform::PollSound() {
    mci_->Poll(GetTickCount());
}

std::optional<uint32_t> Platform::NextSoundEventMs() const {
    return mci_->NextEventMs(GetTickCount());
}

bool Platform::DeliverSoundNotices() {
    // A window procedure that answers a notice may open a box of its own; that box does not deliver.
    if (deliveringNotices_) return mci_->Playing();
    deliveringNotices_ = true;
    PollSound();
    // Only the notices: every other message waits in its place for the main loop.
    std::vector<Message> notices;
    // Notices are moved to a local list before dispatching, because a handler may change the
    // queue. One posted meanwhile waits in the queue for a later call.
    std::erase_if(queue_, [&notices](const Message& m) {
        if (m.message != MM_MCINOTIFY) return false;
        notices.push_back(m);
        return true;
    });
    for (const Message& m : notices) DispatchMessage(m);
    deliveringNotices_ = false;
    // Asked again after dispatching, since a handler may have started the next piece.
    return mci_->Playing();
}

}  // namespace tavro::platform
