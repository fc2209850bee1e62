// The tick count's clock for tests. GetTickCount (MsgCore.h) reads a stepped clock while one is
// set: it stands until StepTickCount moves it on, and the stepped timers (TTimer::StepTimers)
// move it with their own clock. Off by default. Any thread.
#pragma once

#include "platform/core/PlatTypes.h"

void SetSteppedTicks(bool bStepped, DWORD dwStart = 0);
bool SteppedTicks();
// Moves the stepped clock on; nothing when not stepped.
void StepTickCount(DWORD dwMilliseconds);

// The steady clock whether stepped or not: for the deadlines of blocking calls and of waits,
// which must pass while a stepped clock stands.
DWORD GetRealTickCount();
