// The default hot keys for a test: the table as it stood comes back at the end of the scope,
// also when an assertion ends the test early.
#pragma once

#include "dio/HotKey.h"
#include "dio/UtilData.h"

#include <cstring>

class CDefaultHotKeys {
public:
    CDefaultHotKeys()
    {
        std::memcpy(m_aSaved, HotKeyTable, sizeof m_aSaved);
        TUtilData::LoadHotKeys();
    }
    ~CDefaultHotKeys() { std::memcpy(HotKeyTable, m_aSaved, sizeof m_aSaved); }
    CDefaultHotKeys(const CDefaultHotKeys&) = delete;
    CDefaultHotKeys& operator=(const CDefaultHotKeys&) = delete;

private:
    HotKeyEntry m_aSaved[HOTKEY_SLOTS];
};
