// Menus of the form library: items built at run time (caption, Tag, checked, enabled,
// visible, sub-items), popup menus shown at a screen point, and main menus shown as a form's
// menu bar. Over QMenu and QAction. GUI thread only.
#pragma once

#include "platform/forms/Controls.h"

#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;

// One menu entry. An item holds its sub-items and deletes them when it goes; an item is also
// owned by its owner component like any other. A caption "-" makes a separator; "&" marks
// the access key and text after a tab is shown as the key hint. A radio item shows a round
// mark when checked, and checking it clears the other radio items of its GroupIndex under
// the same parent.
class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    const std::string& Caption() const { return m_sCaption; }
    void SetCaption(std::string_view Value);
    bool IsLine() const { return m_sCaption == "-"; }
    bool Checked() const { return m_bChecked; }
    void SetChecked(bool Value);
    bool Enabled() const { return m_bEnabled; }
    void SetEnabled(bool Value);
    bool Visible() const { return m_bVisible; }
    void SetVisible(bool Value);
    bool Default() const { return m_bDefault; }
    void SetDefault(bool Value);
    bool RadioItem() const { return m_bRadioItem; }
    void SetRadioItem(bool Value);
    int GroupIndex() const { return m_iGroupIndex; }
    void SetGroupIndex(int Value);
    const std::string& Hint() const { return m_sHint; }
    void SetHint(std::string_view Value) { m_sHint.assign(Value); }

    TMenuItem* Parent() const { return m_pParent; }
    int Count() const { return static_cast<int>(m_aItems.size()); }
    TMenuItem* Items(int Index) const { return m_aItems[static_cast<size_t>(Index)]; }
    int IndexOf(const TMenuItem* Item) const;
    int MenuIndex() const { return m_pParent ? m_pParent->IndexOf(this) : -1; }
    void Add(TMenuItem* Item) { Insert(Count(), Item); }
    void Insert(int Index, TMenuItem* Item);
    void Remove(TMenuItem* Item); // takes it out without deleting it
    void Delete(int Index);       // takes it out and deletes it
    void Clear();                 // deletes all sub-items

    // Raises OnClick. A sub-menu's item is clicked when the sub-menu opens (it may fill it).
    virtual void Click();
    TNotifyEvent OnClick;

    // Shows the sub-items as a popup menu at a screen point and returns the item chosen
    // (null when none) without clicking it.
    TMenuItem* TrackPopup(int X, int Y);

    QAction* Action() const { return m_pAction; }
    QMenu* SubMenu(); // made when the item gets its first sub-item

private:
    friend class TMainMenu;

    void Refresh();
    void RebuildSubMenu();
    void TurnSiblingsOff();

    std::string m_sCaption;
    std::string m_sHint;
    bool m_bChecked = false;
    bool m_bEnabled = true;
    bool m_bVisible = true;
    bool m_bDefault = false;
    bool m_bRadioItem = false;
    int m_iGroupIndex = 0;
    QActionGroup* m_pRadioGroup = nullptr; // gives a radio item its round mark
    TMenuItem* m_pParent = nullptr;
    std::vector<TMenuItem*> m_aItems;
    QAction* m_pAction;
    QMenu* m_pMenu = nullptr;
    std::vector<QMenuBar*> m_aBars; // menu bars over the sub-items (a main menu's root)
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* AOwner);
    TMenuItem* Items() const { return m_pItems; }

private:
    TMenuItem* m_pItems; // the root, owned by the menu
};

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* AOwner);

    // Raises OnPopup, shows the items at a screen point and clicks the chosen one after the
    // menu has closed.
    virtual void Popup(int X, int Y);
    bool AutoPopup() const { return m_bAutoPopup; }
    void SetAutoPopup(bool Value) { m_bAutoPopup = Value; }
    TNotifyEvent OnPopup;

private:
    bool m_bAutoPopup = true;
};

// A form's menu bar (TForm::SetMenu) over the top-level items.
class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* AOwner);
    // A menu bar of the top-level items; it follows them as they change.
    QMenuBar* CreateMenuBar(QWidget* pParent);
};
