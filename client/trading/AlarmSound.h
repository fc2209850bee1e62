// The alarm sounds: a pool of 20 paths, each queued into three queues and so played three
// times, by a thread of its own that plays one sound after the other, each for at least
// 500 ms. "BEP" stands for the built-in tone.
#pragma once

#include "platform/core/PlatTypes.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Where the sounds go: a wave file played to its end (or until cancelled) and a tone.
class CSoundOut {
public:
    virtual ~CSoundOut() = default;
    virtual bool PlayBlocking(const std::string& sPath) = 0;
    virtual bool Tone(DWORD uFrequency, DWORD uDuration) = 0;
    // From any thread: ends the sound now playing.
    virtual void Cancel() = 0;
};

// The system's player (PlaySound and Beep).
std::unique_ptr<CSoundOut> MakeSystemSoundOut();

class CAlarmSound {
public:
    static constexpr int POOL_SIZE = 20;
    static constexpr int QUEUE_COUNT = 3;
    static constexpr DWORD MIN_PLAY_MS = 500;
    static constexpr DWORD IDLE_MS = 1000;

    // fnTick measures how long a sound played (GetTickCount by default); fnPad waits the
    // rest of the 500 ms (a cancellable wait by default).
    explicit CAlarmSound(std::unique_ptr<CSoundOut> pOut, std::function<DWORD()> fnTick = {},
                         std::function<void(DWORD)> fnPad = {});
    ~CAlarmSound();
    CAlarmSound(const CAlarmSound&) = delete;
    CAlarmSound& operator=(const CAlarmSound&) = delete;

    // False when the pool has no free entry (the sound is dropped).
    bool Queue(const char* szPath);
    // Empties the pool and the queues; the sound playing ends normally.
    void Clear();

    bool Start();
    // Ends the thread: the sound now playing is cancelled, then the thread is joined.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // Entries queued and not yet played (for the windows and tests).
    int Pending() const;
    // The first sound that could not be played (its path, or "BEP" for the tone), once; empty
    // when all played, and after it was taken.
    std::string TakeFailure();

private:
    struct SoundEntry {
        int32_t nCount;
        char szPath[260];
    };
    void Run();
    // Waits up to ms or until woken; false when the thread is to end.
    bool Wait(DWORD ms);

    std::unique_ptr<CSoundOut> m_pOut;
    std::function<DWORD()> m_fnTick;
    std::function<void(DWORD)> m_fnPad;
    mutable std::mutex m_csSound;
    std::condition_variable m_cv;
    SoundEntry m_aPool[POOL_SIZE] = {};
    SoundEntry* m_apSoundQueue[QUEUE_COUNT][POOL_SIZE] = {};
    bool m_bRunning = false;
    bool m_bDone = true;
    bool m_bFailed = false;
    std::string m_sFailure;
    std::thread m_thread;
};
