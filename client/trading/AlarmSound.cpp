#include "client/trading/AlarmSound.h"

#include "platform/core/PlatSound.h"
#include "platform/msg/MsgCore.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

class CSystemSoundOut : public CSoundOut {
public:
    bool PlayBlocking(const std::string& sPath) override
    {
        return PlaySound(sPath.c_str(), SND_FILENAME | SND_SYNC) != FALSE;
    }
    bool Tone(DWORD uFrequency, DWORD uDuration) override { return Beep(uFrequency, uDuration) != FALSE; }
    void Cancel() override { PlaySound(nullptr, 0); }
};

} // namespace

std::unique_ptr<CSoundOut> MakeSystemSoundOut()
{
    return std::make_unique<CSystemSoundOut>();
}

CAlarmSound::CAlarmSound(std::unique_ptr<CSoundOut> pOut, std::function<DWORD()> fnTick,
                         std::function<void(DWORD)> fnPad)
    : m_pOut(std::move(pOut))
    , m_fnTick(fnTick ? std::move(fnTick) : std::function<DWORD()>([] { return GetTickCount(); }))
    , m_fnPad(std::move(fnPad))
{
}

CAlarmSound::~CAlarmSound()
{
    Stop();
}

bool CAlarmSound::Queue(const char* szPath)
{
    std::lock_guard<std::mutex> lock(m_csSound);
    SoundEntry* pFree = nullptr;
    for (SoundEntry& e : m_aPool) {
        if (e.nCount <= 0) {
            pFree = &e;
            break;
        }
    }
    if (!pFree)
        return false;
    std::snprintf(pFree->szPath, sizeof pFree->szPath, "%s", szPath);
    pFree->nCount = QUEUE_COUNT;
    for (auto& queue : m_apSoundQueue) {
        for (SoundEntry*& pSlot : queue) {
            if (!pSlot) {
                pSlot = pFree;
                break;
            }
        }
    }
    m_cv.notify_all();
    return true;
}

void CAlarmSound::Clear()
{
    std::lock_guard<std::mutex> lock(m_csSound);
    std::memset(m_aPool, 0, sizeof m_aPool);
    std::memset(m_apSoundQueue, 0, sizeof m_apSoundQueue);
}

int CAlarmSound::Pending() const
{
    std::lock_guard<std::mutex> lock(m_csSound);
    int n = 0;
    for (const auto& queue : m_apSoundQueue)
        for (SoundEntry* p : queue)
            n += p != nullptr;
    return n;
}

std::string CAlarmSound::TakeFailure()
{
    std::lock_guard<std::mutex> lock(m_csSound);
    std::string s;
    s.swap(m_sFailure);
    return s;
}

bool CAlarmSound::Start()
{
    if (m_thread.joinable() || !m_pOut)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_csSound);
        m_bRunning = true;
        m_bDone = false;
    }
    m_thread = std::thread([this] {
        Run();
        std::lock_guard<std::mutex> lock(m_csSound);
        m_bDone = true;
        m_cv.notify_all();
    });
    return true;
}

void CAlarmSound::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::unique_lock<std::mutex> lock(m_csSound);
        m_bRunning = false;
        m_cv.notify_all();
        // A sound started just as the flag fell is cancelled by the next round.
        for (;;) {
            lock.unlock();
            m_pOut->Cancel();
            lock.lock();
            if (m_cv.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_bDone; }))
                break;
        }
    }
    m_thread.join();
}

bool CAlarmSound::Wait(DWORD ms)
{
    std::unique_lock<std::mutex> lock(m_csSound);
    m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_bRunning; });
    return m_bRunning;
}

void CAlarmSound::Run()
{
    if (!Wait(IDLE_MS))
        return;
    for (;;) {
        char szPath[260];
        {
            std::unique_lock<std::mutex> lock(m_csSound);
            if (!m_bRunning)
                return;
            int iQueue = -1;
            for (int q = 0; q < QUEUE_COUNT; q++) {
                if (m_apSoundQueue[q][0]) {
                    iQueue = q;
                    break;
                }
            }
            if (iQueue < 0) {
                // Idle: a queued sound or a stop wakes the thread early.
                m_cv.wait_for(lock, std::chrono::milliseconds(IDLE_MS), [this] {
                    return !m_bRunning || m_apSoundQueue[0][0] || m_apSoundQueue[1][0] || m_apSoundQueue[2][0];
                });
                continue;
            }
            SoundEntry* pEntry = m_apSoundQueue[iQueue][0];
            std::memmove(&m_apSoundQueue[iQueue][0], &m_apSoundQueue[iQueue][1], sizeof(SoundEntry*) * (POOL_SIZE - 1));
            m_apSoundQueue[iQueue][POOL_SIZE - 1] = nullptr;
            std::memcpy(szPath, pEntry->szPath, sizeof szPath);
            szPath[sizeof szPath - 1] = 0;
            pEntry->nCount--;
        }
        if (!szPath[0]) {
            if (!Wait(IDLE_MS))
                return;
            continue;
        }
        DWORD uStart = m_fnTick();
        const bool bPlayed = std::strcmp(szPath, "BEP") == 0 ? m_pOut->Tone(597, 500) : m_pOut->PlayBlocking(szPath);
        if (!bPlayed) {
            std::fprintf(stderr, "alarm sound: could not play %s\n", szPath);
            // A play cut short by the stop is no failure.
            std::lock_guard<std::mutex> lock(m_csSound);
            if (m_bRunning && !m_bFailed) {
                m_bFailed = true;
                m_sFailure = szPath;
            }
        }
        DWORD uTook = m_fnTick() - uStart;
        if (uTook < MIN_PLAY_MS) {
            if (m_fnPad)
                m_fnPad(MIN_PLAY_MS - uTook);
            else if (!Wait(MIN_PLAY_MS - uTook))
                return;
        }
    }
}
