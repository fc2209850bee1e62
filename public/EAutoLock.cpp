/*
 * Enters the section, returning 1, or 0 when locking throws std::system_error.
 */
#include "include/EAutoLock.h"

#include <system_error>

int SafeEnterCriticalSection(ECriticalSection& cs)
{
    try {
        cs.Enter();
        return 1;
    } catch (const std::system_error&) {
        return 0;
    }
}
