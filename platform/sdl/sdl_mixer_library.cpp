#include "platform/sdl/sdl_mixer_library.h"

#include <SDL_loadso.h>

#include <cstdlib>

namespace tavro::platform::sdl::mix {

namespace {

// The library's name as the system's loader knows it (its major version 0 of SDL2_mixer 2.x).
constexpr const char* kLibraryName = "libSDL2_mixer-2.0.so.0";

template <typename F>
bool Find(void* handle, F& function, const char* name) {
    function = reinterpret_cast<F>(SDL_LoadFunction(handle, name));
    return function != nullptr;
}

const Library* LoadOnce() {
    void* handle = SDL_LoadObject(kLibraryName);
    if (!handle) return nullptr;
    static Library library;
    Library& l = library;
    const bool found =
        Find(handle, l.Init, "Mix_Init") && Find(handle, l.Quit, "Mix_Quit") &&
        Find(handle, l.OpenAudioDevice, "Mix_OpenAudioDevice") &&
        Find(handle, l.CloseAudio, "Mix_CloseAudio") && Find(handle, l.SetSoundFonts, "Mix_SetSoundFonts") &&
        Find(handle, l.AllocateChannels, "Mix_AllocateChannels") &&
        Find(handle, l.HookMusicFinished, "Mix_HookMusicFinished") &&
        Find(handle, l.ChannelFinished, "Mix_ChannelFinished") &&
        Find(handle, l.HaltChannel, "Mix_HaltChannel") && Find(handle, l.HaltMusic, "Mix_HaltMusic") &&
        Find(handle, l.LoadMUS, "Mix_LoadMUS") && Find(handle, l.FreeMusic, "Mix_FreeMusic") &&
        Find(handle, l.LoadWAV_RW, "Mix_LoadWAV_RW") && Find(handle, l.FreeChunk, "Mix_FreeChunk") &&
        Find(handle, l.PlayChannelTimed, "Mix_PlayChannelTimed") &&
        Find(handle, l.PlayMusic, "Mix_PlayMusic") && Find(handle, l.Volume, "Mix_Volume") &&
        Find(handle, l.VolumeMusic, "Mix_VolumeMusic") && Find(handle, l.SetPanning, "Mix_SetPanning") &&
        Find(handle, l.MusicDuration, "Mix_MusicDuration") && Find(handle, l.SetPostMix, "Mix_SetPostMix") &&
        Find(handle, l.QuerySpec, "Mix_QuerySpec");
    // The library stays loaded for the rest of the program: the mixer's threads and callbacks may
    // outlive any one user.
    return found ? &library : nullptr;
}

}  // namespace

const Library* Load() {
    static const Library* const library = LoadOnce();
    if (!library) SDL_SetError("cannot load %s", kLibraryName);
    return library;
}

const Library& Loaded() {
    const Library* library = Load();
    // Every caller has checked Load first; without the library nothing of it can run.
    if (!library) std::abort();
    return *library;
}

}  // namespace tavro::platform::sdl::mix
