/*
 * Keeps a tree of menu items, each backed by one QAction, and shows it as pop-up menus and menu
 * bars. Setters store an item's state and Refresh pushes it to the action, while changes to a
 * child list go through RebuildSubMenu, which refills the item's QMenu and its attached bars. A
 * choice made outside a tracked popup clicks its item from the action's triggered signal. During
 * one, that signal clicks nothing, and TrackPopup finds the item through the shared action map and
 * returns it.
 */
#include "platform/forms/Menus.h"

#include "platform/core/GbkCodec.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <utility>
#include <unordered_map>

namespace {

// Items by action, to find the one a menu returned.
std::unordered_map<const QAction*, TMenuItem*> g_mapItems;
// A count rather than a flag, so that a popup opened and closed inside another leaves the outer
// one still tracking.
int g_iTracking = 0; // popup menus showing that click after they close

TMenuItem* ItemOf(const QAction* pAction)
{
    auto it = g_mapItems.find(pAction);
    return it == g_mapItems.end() ? nullptr : it->second;
}

} // namespace

TMenuItem::TMenuItem(TComponent* AOwner)
    : TComponent(AOwner)
    , m_pAction(new QAction)
{
    g_mapItems[m_pAction] = this;
    QObject::connect(m_pAction, &QAction::triggered, [this] {
        CEventScope scope(this);
        // The check mark stays as the item says; its handler changes it.
        m_pAction->setChecked(m_bChecked);
        // The action also triggers inside the exec of TrackPopup; a click here as well would run
        // OnClick twice for one choice.
        if (g_iTracking == 0)
            Click();
    });
    Refresh();
}

TMenuItem::~TMenuItem()
{
    // Children go first: each one's destructor calls Remove on this item, which still needs the
    // list and the sub-menu.
    Clear();
    if (m_pParent)
        m_pParent->Remove(this);
    g_mapItems.erase(m_pAction);
    delete m_pAction;
    delete m_pRadioGroup;
    delete m_pMenu;
}

void TMenuItem::SetCaption(std::string_view Value)
{
    m_sCaption.assign(Value);
    Refresh();
}

void TMenuItem::SetChecked(bool Value)
{
    m_bChecked = Value;
    if (Value)
        TurnSiblingsOff();
    Refresh();
}

void TMenuItem::SetRadioItem(bool Value)
{
    m_bRadioItem = Value;
    if (Value && m_bChecked)
        TurnSiblingsOff();
    Refresh();
}

void TMenuItem::SetGroupIndex(int Value)
{
    m_iGroupIndex = Value;
    if (m_bChecked)
        TurnSiblingsOff();
}

void TMenuItem::TurnSiblingsOff()
{
    if (!m_bRadioItem || !m_pParent)
        return;
    // With A and B in group 1 and C in group 2, checking B clears A and leaves C checked.
    for (TMenuItem* pItem : m_pParent->m_aItems)
        if (pItem != this && pItem->m_bRadioItem && pItem->m_iGroupIndex == m_iGroupIndex && pItem->m_bChecked) {
            pItem->m_bChecked = false;
            pItem->Refresh();
        }
}

void TMenuItem::SetEnabled(bool Value)
{
    m_bEnabled = Value;
    Refresh();
}

void TMenuItem::SetVisible(bool Value)
{
    m_bVisible = Value;
    Refresh();
}

void TMenuItem::SetDefault(bool Value)
{
    m_bDefault = Value;
    Refresh();
}

void TMenuItem::Refresh()
{
    m_pAction->setSeparator(IsLine());
    // A separator's text would be drawn beside its line.
    m_pAction->setText(IsLine() ? QString() : GbkToQString(m_sCaption));
    // Only a checked item shows a mark.
    m_pAction->setCheckable(m_bChecked);
    m_pAction->setChecked(m_bChecked);
    // Menus draw a round mark for an action of an exclusive group; each radio item has a
    // group of its own, the exclusion is the items' (by parent and GroupIndex).
    if (m_bRadioItem && !m_pRadioGroup) {
        m_pRadioGroup = new QActionGroup(nullptr);
        m_pRadioGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
        m_pRadioGroup->addAction(m_pAction);
    } else if (!m_bRadioItem && m_pRadioGroup) {
        m_pRadioGroup->removeAction(m_pAction);
        delete std::exchange(m_pRadioGroup, nullptr);
    }
    m_pAction->setEnabled(m_bEnabled);
    m_pAction->setVisible(m_bVisible);
    QFont font = m_pAction->font();
    font.setBold(m_bDefault);
    m_pAction->setFont(font);
}

int TMenuItem::IndexOf(const TMenuItem* Item) const
{
    auto it = std::find(m_aItems.begin(), m_aItems.end(), Item);
    return it == m_aItems.end() ? -1 : static_cast<int>(it - m_aItems.begin());
}

void TMenuItem::Insert(int Index, TMenuItem* Item)
{
    if (!Item || Item == this)
        return;
    if (Item->m_pParent)
        Item->m_pParent->Remove(Item);
    // Clamped after the removal, which may have shortened this same list: in A, B, C, inserting A
    // at 3 clamps to 2 and gives B, C, A.
    Index = std::clamp(Index, 0, Count());
    m_aItems.insert(m_aItems.begin() + Index, Item);
    Item->m_pParent = this;
    if (Item->m_bChecked)
        Item->TurnSiblingsOff();
    RebuildSubMenu();
}

// Only unlinks the item without deleting it; an item that is not a child here is ignored.
void TMenuItem::Remove(TMenuItem* Item)
{
    const int i = IndexOf(Item);
    if (i < 0)
        return;
    m_aItems.erase(m_aItems.begin() + i);
    Item->m_pParent = nullptr;
    RebuildSubMenu();
}

void TMenuItem::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        delete m_aItems[static_cast<size_t>(Index)];
}

void TMenuItem::Clear()
{
    // The loop ends because each deleted item takes itself out of m_aItems through Remove.
    while (!m_aItems.empty())
        delete m_aItems.back();
}

// Made on first use and kept until the destructor, so an item that loses its last child keeps an
// empty menu.
QMenu* TMenuItem::SubMenu()
{
    if (!m_pMenu) {
        m_pMenu = new QMenu;
        // A sub-menu about to open clicks its item, which may fill it.
        QObject::connect(m_pMenu, &QMenu::aboutToShow, [this] {
            if (m_pParent)
                Click();
        });
        m_pAction->setMenu(m_pMenu);
    }
    return m_pMenu;
}

void TMenuItem::RebuildSubMenu()
{
    QMenu* pMenu = SubMenu();
    // The item actions have no QObject parent, so clearing the menu detaches them without deleting
    // them.
    pMenu->clear();
    for (TMenuItem* pItem : m_aItems)
        pMenu->addAction(pItem->m_pAction);
    for (QMenuBar* pBar : m_aBars) {
        pBar->clear();
        for (TMenuItem* pItem : m_aItems)
            pBar->addAction(pItem->m_pAction);
    }
}

void TMenuItem::Click()
{
    if (OnClick)
        OnClick(this);
}

// Blocks until the menu closes, at a screen position; null when there are no items or none was
// chosen.
TMenuItem* TMenuItem::TrackPopup(int X, int Y)
{
    if (m_aItems.empty())
        return nullptr;
    g_iTracking++;
    QAction* pChosen = SubMenu()->exec(QPoint(X, Y));
    g_iTracking--;
    return pChosen ? ItemOf(pChosen) : nullptr;
}

TMenu::TMenu(TComponent* AOwner)
    : TComponent(AOwner)
    , m_pItems(new TMenuItem(this))
{
}

TPopupMenu::TPopupMenu(TComponent* AOwner)
    : TMenu(AOwner)
{
}

void TPopupMenu::Popup(int X, int Y)
{
    // Runs before TrackPopup tests for an empty list, so the handler can still fill the menu.
    if (OnPopup)
        OnPopup(this);
    if (TMenuItem* pChosen = Items()->TrackPopup(X, Y))
        pChosen->Click();
}

TMainMenu::TMainMenu(TComponent* AOwner)
    : TMenu(AOwner)
{
}

QMenuBar* TMainMenu::CreateMenuBar(QWidget* pParent)
{
    auto* pBar = new QMenuBar(pParent);
    TMenuItem* pRoot = Items();
    pRoot->m_aBars.push_back(pBar);
    // The bar can die with its parent widget, so it leaves the list by itself. The root's action
    // is the context: if the root goes first, the connection goes with it.
    QObject::connect(pBar, &QObject::destroyed, pRoot->m_pAction, [pRoot, pBar] { std::erase(pRoot->m_aBars, pBar); });
    pRoot->RebuildSubMenu();
    return pBar;
}
