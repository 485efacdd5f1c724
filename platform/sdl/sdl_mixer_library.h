#pragma once

// SDL2_mixer, loaded the first time the sound needs it instead of with the program: it brings the
// synthesizer and every decoder with it, some twenty libraries whose loading would otherwise delay the
// program's start and so its first frame. The calls below are the mixer's own under their names without
// the "Mix_" prefix; any of them but Load may be used only after Load has succeeded.

#include <SDL_mixer.h>

namespace tavro::platform::sdl::mix {

struct Library {
    decltype(&::Mix_Init) Init;
    decltype(&::Mix_Quit) Quit;
    decltype(&::Mix_OpenAudioDevice) OpenAudioDevice;
    decltype(&::Mix_CloseAudio) CloseAudio;
    decltype(&::Mix_SetSoundFonts) SetSoundFonts;
    decltype(&::Mix_AllocateChannels) AllocateChannels;
    decltype(&::Mix_HookMusicFinished) HookMusicFinished;
    decltype(&::Mix_ChannelFinished) ChannelFinished;
    decltype(&::Mix_HaltChannel) HaltChannel;
    decltype(&::Mix_HaltMusic) HaltMusic;
    decltype(&::Mix_LoadMUS) LoadMUS;
    decltype(&::Mix_FreeMusic) FreeMusic;
    decltype(&::Mix_LoadWAV_RW) LoadWAV_RW;
    decltype(&::Mix_FreeChunk) FreeChunk;
    decltype(&::Mix_PlayChannelTimed) PlayChannelTimed;
    decltype(&::Mix_PlayMusic) PlayMusic;
    decltype(&::Mix_Volume) Volume;
    decltype(&::Mix_VolumeMusic) VolumeMusic;
    decltype(&::Mix_SetPanning) SetPanning;
    decltype(&::Mix_MusicDuration) MusicDuration;
    decltype(&::Mix_SetPostMix) SetPostMix;
    decltype(&::Mix_QuerySpec) QuerySpec;
};

// Loads the library once (from any thread); nullptr, with SDL's error set, when it or one of its
// functions cannot be found.
const Library* Load();

// The library Load found; only after it succeeded.
const Library& Loaded();

inline int Init(int flags) {
    return Loaded().Init(flags);
}
inline void Quit() {
    Loaded().Quit();
}
inline int OpenAudioDevice(int rate, Uint16 format, int channels, int chunk, const char* device,
                           int changes) {
    return Loaded().OpenAudioDevice(rate, format, channels, chunk, device, changes);
}
inline void CloseAudio() {
    Loaded().CloseAudio();
}
inline int SetSoundFonts(const char* paths) {
    return Loaded().SetSoundFonts(paths);
}
inline int AllocateChannels(int count) {
    return Loaded().AllocateChannels(count);
}
inline void HookMusicFinished(void (*finished)()) {
    Loaded().HookMusicFinished(finished);
}
inline void ChannelFinished(void (*finished)(int)) {
    Loaded().ChannelFinished(finished);
}
inline int HaltChannel(int channel) {
    return Loaded().HaltChannel(channel);
}
inline int HaltMusic() {
    return Loaded().HaltMusic();
}
inline Mix_Music* LoadMUS(const char* file) {
    return Loaded().LoadMUS(file);
}
inline void FreeMusic(Mix_Music* music) {
    Loaded().FreeMusic(music);
}
inline Mix_Chunk* LoadWAV(const char* file) {
    return Loaded().LoadWAV_RW(SDL_RWFromFile(file, "rb"), 1);
}
inline void FreeChunk(Mix_Chunk* chunk) {
    Loaded().FreeChunk(chunk);
}
inline int PlayChannel(int channel, Mix_Chunk* chunk, int loops) {
    return Loaded().PlayChannelTimed(channel, chunk, loops, -1);
}
inline int PlayMusic(Mix_Music* music, int loops) {
    return Loaded().PlayMusic(music, loops);
}
inline int Volume(int channel, int volume) {
    return Loaded().Volume(channel, volume);
}
inline int VolumeMusic(int volume) {
    return Loaded().VolumeMusic(volume);
}
inline int SetPanning(int channel, Uint8 left, Uint8 right) {
    return Loaded().SetPanning(channel, left, right);
}
inline double MusicDuration(Mix_Music* music) {
    return Loaded().MusicDuration(music);
}

inline void SetPostMix(void (*mix)(void*, Uint8*, int), void* arg) {
    Loaded().SetPostMix(mix, arg);
}
inline int QuerySpec(int* rate, Uint16* format, int* channels) {
    return Loaded().QuerySpec(rate, format, channels);
}

}  // namespace tavro::platform::sdl::mix
