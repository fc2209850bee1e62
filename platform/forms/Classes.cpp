/*
 * Keeps owner lists in step: a constructor enters its owner's list; a destructor deletes its own
 * components, then leaves that list.
 */
#include "platform/forms/Classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner)
    : m_pOwner(AOwner)
{
    if (AOwner)
        AOwner->m_aComponents.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (m_pOwner)
        std::erase(m_pOwner->m_aComponents, this);
}

void TComponent::DestroyComponents()
{
    // Each one takes itself off the list.
    while (!m_aComponents.empty())
        delete m_aComponents.back();
}
