// Agent handles as chart views hold them. A handle comes from CDataAgent::Open, from a view's
// own members or from the lParam of UM_AGENT_DATA; every one is checked against the agent
// array before it is turned into an agent, so a stale or foreign handle reads nothing.
#pragma once

#include "dio/DataAgent.h"

// True when the handle names a slot of the agent array.
inline bool IsAgentHandle(int iHandle)
{
    return iHandle >= 0 && iHandle < CDataAgent::m_sDataAgents.GetSize();
}

// The agent of a handle, or null for -1 and any handle outside the array.
inline CDataAgent* AgentOf(int iHandle)
{
    return IsAgentHandle(iHandle) ? CDataAgent::FromIndex(iHandle) : nullptr;
}

// The agent's items in place and their count; 0 (and null) for a bad handle, an agent
// without data or one whose items are not of type T.
template <class T>
UINT AgentItems(int iHandle, const T** ppItems)
{
    *ppItems = nullptr;
    const CDataAgent* pAgent = AgentOf(iHandle);
    if (!pAgent || !pAgent->m_pItems || pAgent->m_uCount == 0 || pAgent->m_uItemSize != sizeof(T))
        return 0;
    UINT uCount = 0;
    pAgent->GetItems(ppItems, &uCount);
    return uCount;
}
