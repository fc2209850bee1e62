/*
 * Plays wave files and generated tones by running aplay as a child process. PlaySound and Beep
 * first offer the call to an installed recorder, then go through StartPlayer, which notes the
 * child's id in g_aPlaying, and FinishPlayer, which waits and removes it. A stop signals the ids
 * in that set. One mutex guards the device, the set and the recorder, and is not held while a
 * sound plays.
 */
#include "platform/core/PlatSound.h"

#include "platform/core/PlatFile.h"
#include "platform/core/PlatProcess.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

std::mutex g_mutex;
std::string g_sDevice = "default";
std::set<long> g_aPlaying;
SoundRecorder g_fnRecorder;

std::string FindPlayer()
{
    for (const char* sz : {"/usr/bin/aplay", "/bin/aplay", "/usr/local/bin/aplay"})
        if (access(sz, X_OK) == 0)
            return sz;
    return {};
}

// Starts the player on a POSIX file; -1 when it cannot start.
long StartPlayer(const std::string& sNative)
{
    std::string sPlayer = FindPlayer();
    if (sPlayer.empty())
        return -1;
    std::string sDevice;
    {
        // The name is copied in its own scope because the mutex is taken again below and is not
        // recursive.
        std::lock_guard<std::mutex> lock(g_mutex);
        sDevice = g_sDevice;
    }
    int iError = 0;
    // "--" ends the options, so a file name that starts with '-' is not read as one. The child is
    // not detached, as FinishPlayer has to wait for it.
    long pid = SpawnProgram(sPlayer.c_str(), {"-q", "-D", sDevice, "--", sNative}, nullptr, false, &iError);
    if (pid > 0) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_aPlaying.insert(pid);
    }
    return pid;
}

bool FinishPlayer(long pid)
{
    // The wait runs without the mutex; otherwise a stop could not get at the set until the sound
    // had ended.
    int iCode = WaitProgram(pid);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_aPlaying.erase(pid);
    return iCode == 0;
}

// False means that no recorder is installed, and *pResult is then untouched; the recorder's own
// answer goes to *pResult. It is called outside the lock, so it may use this file's functions.
bool Record(const SOUND_CALL& call, BOOL* pResult)
{
    SoundRecorder fn;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        fn = g_fnRecorder;
    }
    if (!fn)
        return false;
    *pResult = fn(call);
    return true;
}

// RIFF numbers are little-endian: 0x1F40 is stored as 40 1F.
void Put16(std::string& s, uint16_t v)
{
    s += char(v & 0xFF);
    s += char(v >> 8);
}

void Put32(std::string& s, uint32_t v)
{
    Put16(s, uint16_t(v & 0xFFFF));
    Put16(s, uint16_t(v >> 16));
}

} // namespace


std::string MakeToneWave(DWORD uFrequency, DWORD uDuration, DWORD uRate)
{
    // The product is taken in 64 bits: 8000 samples a second for 250 ms gives 2000 samples, or
    // 4000 bytes of data.
    uint32_t nSamples = uint32_t(uint64_t(uRate) * uDuration / 1000);
    std::string s = "RIFF";
    // The RIFF size leaves out its own 8-byte head: 4 for "WAVE", 24 for the format chunk and 8
    // for the data head make 36.
    Put32(s, 36 + nSamples * 2);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1); // PCM
    Put16(s, 1); // mono
    Put32(s, uRate);
    Put32(s, uRate * 2);
    Put16(s, 2);
    Put16(s, 16);
    s += "data";
    Put32(s, nSamples * 2);
    // Phase step per sample: 1000 Hz at a rate of 8000 gives pi/4, eight samples a cycle.
    const double fStep = 2.0 * 3.14159265358979323846 * double(uFrequency) / double(uRate);
    for (uint32_t i = 0; i < nSamples; i++)
        Put16(s, uint16_t(int16_t(std::lround(std::sin(fStep * double(i)) * 8000.0))));
    return s;
}

BOOL PlaySound(const char* szPath, DWORD uFlags)
{
    SOUND_CALL call {szPath ? szPath : "", uFlags, 0, 0, szPath == nullptr};
    BOOL bRecorded = FALSE;
    // The recorder comes before the file checks, so it also sees paths that do not exist.
    if (Record(call, &bRecorded))
        return bRecorded;
    if (!szPath) {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Only signals are sent here; each id leaves the set when the thread waiting in
        // FinishPlayer sees its player end.
        for (long pid : g_aPlaying)
            EndProgram(pid);
        return TRUE;
    }
    if (!FileExists(szPath) || FolderExists(szPath))
        return FALSE;
    // Wave files only: the player would take anything else as raw samples.
    int fd = PlatOpen(szPath, PF_READ);
    // Bytes 4 to 7 hold the RIFF size and are not compared. A file shorter than 12 bytes fails.
    char abHead[12] = {};
    bool bWave = fd >= 0 && PlatRead(fd, abHead, sizeof abHead) == int64_t(sizeof abHead) &&
        std::memcmp(abHead, "RIFF", 4) == 0 && std::memcmp(abHead + 8, "WAVE", 4) == 0;
    if (fd >= 0)
        PlatClose(fd);
    if (!bWave)
        return FALSE;
    long pid = StartPlayer(NativePath(szPath));
    if (pid <= 0)
        return FALSE;
    if (uFlags & SND_ASYNC) {
        // The thread reaps the player; its exit code is dropped, so TRUE only says that playing
        // started.
        std::thread([pid] { FinishPlayer(pid); }).detach();
        return TRUE;
    }
    return FinishPlayer(pid) ? TRUE : FALSE;
}

BOOL Beep(DWORD uFrequency, DWORD uDuration)
{
    SOUND_CALL call {{}, 0, uFrequency, uDuration, false};
    BOOL bRecorded = FALSE;
    if (Record(call, &bRecorded))
        return bRecorded;
    if (uFrequency < 37 || uFrequency > 32767 || FindPlayer().empty())
        return FALSE;
    // The player reads a file: one of this call's own in the temporary folder, made new (no
    // other file is taken for it), gone when the tone has played.
    static std::atomic<unsigned> s_uTones;
    // The process id and a counter keep the names of concurrent tones apart.
    const std::string sFile = GetTempPath() + "telvaro-tone-" + std::to_string(getpid()) + "-" +
        std::to_string(++s_uTones) + ".wav";
    const std::string sWave = MakeToneWave(uFrequency, uDuration);
    const int fd = PlatOpen(sFile.c_str(), PF_WRITE | PF_CREATE | PF_NEW);
    if (fd < 0)
        return FALSE;
    const bool bWritten = PlatWrite(fd, sWave.data(), sWave.size()) == int64_t(sWave.size());
    PlatClose(fd);
    if (!bWritten) {
        DeleteFile(sFile.c_str());
        return FALSE;
    }
    const long pid = StartPlayer(NativePath(sFile.c_str()));
    const bool bPlayed = pid > 0 && FinishPlayer(pid);
    // Deleted only after FinishPlayer has returned, since the player reads the file by name.
    DeleteFile(sFile.c_str());
    return bPlayed ? TRUE : FALSE;
}

void SetSoundDevice(const std::string& sDevice)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sDevice = sDevice.empty() ? "default" : sDevice;
}

std::string GetSoundDevice()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_sDevice;
}

// Hands back the previous recorder so that a caller can restore it; an empty function turns real
// playing on again.
SoundRecorder SetSoundRecorder(SoundRecorder fnRecorder)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    SoundRecorder old = std::move(g_fnRecorder);
    g_fnRecorder = std::move(fnRecorder);
    return old;
}
