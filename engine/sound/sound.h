#pragma once

// Music from MIDI files through the sequencer (alias "music"), background music from the CD's audio
// tracks, sound effects from wave files, and the volume fades. Every sound goes through the media
// control interface's command texts and the simple wave player of the platform; their results are not
// looked at, so a missing file or device is silence.

#include <cstdint>
#include <string_view>

namespace tavro {

class Engine;
struct SoundState;

// Sets the volume (low word left, high word right) of every auxiliary device, then of every MIDI
// output device.
void SetVolumeAll(Engine& engine, uint32_t volume);
// Stops the music, opens the file as the music and plays it.
void PlayMusic(Engine& engine, std::string_view name);
// Plays the music from its start with its end told to the main window. The main window calls it again
// at each notice while the music flag is set, so that the music loops.
void ReplayMusic(Engine& engine);
// Stops and closes the music and sets the normal volume.
void StopMusic(Engine& engine);
// Opens the CD and plays track n to the start of track n + 1.
void PlayCdTrack(Engine& engine, int16_t track);
// Checks for a disc five times and plays the kept CD command with its end told to the CD window. The CD
// window calls it at each notice; it starts nothing once the CD has been stopped.
void ReplayCd(Engine& engine);
// The end of a CD fade: stops and closes the CD and sets the normal volume.
void StopCd(Engine& engine);
// The CD stop command: stops and closes the CD; the volume stays.
void HaltCdAudio(Engine& engine);
// One step of a fade: sets the current volume, then lowers it by 0800 in each channel; at 0 the fade
// state moves on.
void FadeStep(Engine& engine);
// Sound effect n in mode m: effect 0 or mode 0 stops the wave; mode 1 plays se<bank><n>.wav once, any
// other mode in a loop.
void SoundEffect(Engine& engine, uint16_t effect, uint16_t mode);
// Puts back the sound of an earlier moment: what plays now stops, and the music, the CD track and the
// looping sound effect of the moment start again from their beginnings, at the moment's volume.
void RestartSound(Engine& engine, const SoundState& moment);

}  // namespace tavro
