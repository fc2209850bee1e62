// Wave files and tones, played by ALSA's aplay (no sound server needed).
//
// Every sound goes to the device named by SetSoundDevice ("default" at start; "null" plays
// into nothing). One sound plays at a time per caller; PlaySound(nullptr, 0) ends every
// sound this process is playing, from any thread.
#pragma once

#include "platform/core/PlatTypes.h"

#include <functional>
#include <string>

enum : DWORD {
    SND_SYNC = 0x0000,
    SND_ASYNC = 0x0001,
    SND_FILENAME = 0x00020000,
};

// Plays a wave file (a program path): with SND_SYNC until it ends or is cancelled, with
// SND_ASYNC in the background. FALSE when the file is missing or not a RIFF wave, the player
// cannot start, or
// a synchronous play did not end normally (a bad file, no device, cancelled). A null path
// stops whatever plays and returns TRUE.
BOOL PlaySound(const char* szPath, DWORD uFlags);
// A sine tone, blocking; cancelled like a sound. FALSE for a frequency outside 37..32767 Hz
// or when it could not be played.
BOOL Beep(DWORD uFrequency, DWORD uDuration);

void SetSoundDevice(const std::string& sDevice);
std::string GetSoundDevice();

// The bytes of a 16-bit mono PCM wave file of a sine tone.
std::string MakeToneWave(DWORD uFrequency, DWORD uDuration, DWORD uRate = 8000);

// Tests take the sounds instead of the device: while a recorder is installed every call
// goes to it (a null path for a stop, the tone's frequency and duration for a beep, 0 for a
// file) and its result is the call's.
struct SOUND_CALL {
    std::string sPath; // program path as given
    DWORD uFlags;
    DWORD uFrequency;
    DWORD uDuration;
    bool bStop;
};
typedef std::function<BOOL(const SOUND_CALL& call)> SoundRecorder;
SoundRecorder SetSoundRecorder(SoundRecorder fnRecorder);
