// The context of pages made on a host form rather than in a main window: it has no main
// window and grants every market.
#pragma once

#include "client/shell/Terminal.h"

#include <cstring>
#include <memory>

inline std::unique_ptr<TTerminal> NewHostContext()
{
    auto p = std::make_unique<TTerminal>();
    std::memset(p->Rights.m_abMarkets, 0xFF, sizeof p->Rights.m_abMarkets);
    return p;
}
