// The demo trading program's one order window per folder: the window holds a lock on
// "demotrader.lock" there (its process id written in it) while it runs. An order that arrives
// starts the window when none holds the lock; a running window finds the order in the log.
#pragma once

#include <string>

inline constexpr const char* TRADER_LOCK_NAME = "demotrader.lock";

// Whether a window can be shown: a display, or a Qt platform that needs none.
bool HasDisplay();

// Takes the folder's lock for this process's window: the descriptor to keep open, or -1 when
// another window holds it (or the lock file cannot be made).
int LockOrderWindow(const std::string& sFolder);

// The process of the window that holds the folder's lock; 0 when none does, -1 while the
// window that holds it has not written its id yet.
long OrderWindowProcess(const std::string& sFolder);

// Starts the program in sFolder without an order, apart from the caller (which waits neither
// for it nor for its end), when there is a display and no window holds the folder's lock.
void StartOrderWindow(const std::string& sFolder);
