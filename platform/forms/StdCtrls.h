// The standard controls of the form library over the stock Qt widgets: labels, buttons,
// check boxes, radio buttons, group boxes, edits, memos, combo boxes, list boxes, check
// lists and scroll bars. Each keeps the stock widget's behaviour and raises the form
// library's events. GUI thread only.
#pragma once

#include "platform/forms/Controls.h"
#include "platform/forms/StringList.h"

#include <memory>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QScrollBar;
class QTextEdit;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// Owner-drawn items: the state set, and the record WM_DRAWITEM and CN_DRAWITEM carry.
typedef unsigned TOwnerDrawState;
enum : TOwnerDrawState {
    odSelected = 0x0001,
    odGrayed = 0x0002,
    odDisabled = 0x0004,
    odChecked = 0x0008,
    odFocused = 0x0010,
    odDefault = 0x0020,
    odHotLight = 0x0040,
    odInactive = 0x0080,
    odNoAccel = 0x0100,
    odNoFocusRect = 0x0200,
    odComboBoxEdit = 0x1000,
};
enum : UINT {
    ODT_LISTBOX = 2,
    ODA_DRAWENTIRE = 1,
    ODS_SELECTED = 0x0001,
    ODS_GRAYED = 0x0002,
    ODS_DISABLED = 0x0004,
    ODS_CHECKED = 0x0008,
    ODS_FOCUS = 0x0010,
    ODS_DEFAULT = 0x0020,
    ODS_HOTLIGHT = 0x0040,
    ODS_INACTIVE = 0x0080,
    ODS_NOACCEL = 0x0100,
    ODS_NOFOCUSRECT = 0x0200,
    ODS_COMBOBOXEDIT = 0x1000,
};
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    uintptr_t itemData;
};
// The form library's state set of an item's ODS_ flags.
TOwnerDrawState OwnerDrawStateOf(UINT uItemState);

// Scroll requests (WM_HSCROLL and WM_VSCROLL codes, TScrollBar::OnScroll).
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };

enum : UINT {
    CB_GETCOMBOBOXINFO = 0x0164,
};
struct COMBOBOXINFO {
    DWORD cbSize;
    RECT rcItem;
    RECT rcButton;
    DWORD stateButton;
    HWND hwndCombo;
    HWND hwndItem;
    HWND hwndList;
};

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);
    // With AutoSize the size stays the text's (the width too unless the label wraps).
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    TAlignment Alignment() const { return m_eAlignment; }
    void SetAlignment(TAlignment Value);
    TTextLayout Layout() const { return m_eLayout; }
    void SetLayout(TTextLayout Value);
    // The label takes the size of its text (keeping its width when it wraps).
    bool AutoSize() const { return m_bAutoSize; }
    void SetAutoSize(bool Value);
    bool WordWrap() const { return m_bWordWrap; }
    void SetWordWrap(bool Value);
    bool Transparent() const { return m_bTransparent; }
    void SetTransparent(bool Value);

protected:
    void TextChanged() override;
    void ApplyColors() override;

private:
    void Adjust();

    QLabel* m_pLabel;
    TAlignment m_eAlignment = taLeftJustify;
    TTextLayout m_eLayout = tlTop;
    bool m_bAutoSize = true;
    bool m_bWordWrap = false;
};

// Buttons, check boxes and radio buttons: the click of the stock button, and BM_GETSTATE.
class TButtonControl : public TWinControl {
public:
    void WndProc(TMessage& Message) override;

protected:
    explicit TButtonControl(TComponent* AOwner);
    void TextChanged() override;
    // The check state changed (user or program): CM_CHANGED, then the click.
    void StateChanged();

    QAbstractButton* m_pButton = nullptr;
};

class TButton : public TButtonControl {
public:
    explicit TButton(TComponent* AOwner);

    // Return in the form clicks the default button, Escape the cancel button.
    bool Default() const { return m_bDefault; }
    void SetDefault(bool Value);
    bool Cancel() const { return m_bCancel; }
    void SetCancel(bool Value) { m_bCancel = Value; }
    // A click sets the parent form's ModalResult to this before OnClick runs.
    int ModalResult() const { return m_iModalResult; }
    void SetModalResult(int Value) { m_iModalResult = Value; }

    void Click() override;
    void WndProc(TMessage& Message) override;

private:
    bool m_bDefault = false;
    bool m_bCancel = false;
    int m_iModalResult = mrNone;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TButtonControl {
public:
    explicit TCheckBox(TComponent* AOwner);

    // Changing the state, from the program too, raises OnClick.
    bool Checked() const { return State() == cbChecked; }
    void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const;
    void SetState(TCheckBoxState Value);
    bool AllowGrayed() const;
    void SetAllowGrayed(bool Value);
};

// Radio buttons with the same parent form one group.
class TRadioButton : public TButtonControl {
public:
    explicit TRadioButton(TComponent* AOwner);

    // Checking one, from the program too, clears the others and raises its OnClick.
    bool Checked() const;
    void SetChecked(bool Value);
};

class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* AOwner);

protected:
    void TextChanged() override;
    void AdjustClientRect(RECT& Rect) override;
};

class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);
    ~TEdit() override;
    void WndProc(TMessage& Message) override;

    // At most this many GBK bytes (0: no limit).
    int MaxLength() const { return m_iMaxLength; }
    void SetMaxLength(int Value);
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    char PasswordChar() const { return m_cPasswordChar; }
    void SetPasswordChar(char Value);
    TBorderStyle BorderStyle() const { return m_bBorder ? bsSingle : bsNone; }
    void SetBorderStyle(TBorderStyle Value);
    // Selection in characters.
    int SelStart() const;
    void SetSelStart(int Value);
    int SelLength() const;
    void SetSelLength(int Value);
    std::string SelText() const;
    void SelectAll();
    void Clear() { SetText(""); }

    // The text changed, by the user or the program.
    TNotifyEvent OnChange;

protected:
    std::string GetText() const override;
    void TextChanged() override;
    void ApplyBorder(bool bBorder) override;

private:
    class CByteLimit;

    QLineEdit* m_pEdit;
    std::unique_ptr<CByteLimit> m_pLimit;
    int m_iMaxLength = 0;
    char m_cPasswordChar = 0;
};

// What memos and rich edits share: a multi-line text box over the Qt text view QView, its
// lines, its text with "\r\n" line breaks and the selection in characters.
template <class QView>
class TCustomMemo : public TWinControl {
public:
    ~TCustomMemo() override;
    void WndProc(TMessage& Message) override;

    TStrings* Lines() { return m_pLines.get(); }
    TScrollStyle ScrollBars() const { return m_eScrollBars; }
    void SetScrollBars(TScrollStyle Value);
    bool WordWrap() const { return m_bWordWrap; }
    void SetWordWrap(bool Value);
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    TBorderStyle BorderStyle() const { return m_bBorder ? bsSingle : bsNone; }
    void SetBorderStyle(TBorderStyle Value);
    int SelStart() const;
    void SetSelStart(int Value);
    int SelLength() const;
    void SetSelLength(int Value);
    std::string SelText() const;
    void SelectAll();
    void Clear() { SetText(""); }

    TNotifyEvent OnChange;

protected:
    // A scroll bar that ScrollBars asks for shows always, or only when the text needs it.
    TCustomMemo(TComponent* AOwner, bool bBarsAsNeeded);

    std::string GetText() const override;
    void TextChanged() override;
    void ApplyBorder(bool bBorder) override;
    // The text changed, by the user or the program: raises OnChange.
    virtual void Change();
    // Sets the view's wrapping from WordWrap.
    virtual void ApplyWrap();

    QView* m_pView;
    TScrollStyle m_eScrollBars = ssNone;
    bool m_bWordWrap = true;

private:
    std::unique_ptr<TStrings> m_pLines;
    bool m_bBarsAsNeeded;
};

extern template class TCustomMemo<QPlainTextEdit>;
extern template class TCustomMemo<QTextEdit>;

class TMemo : public TCustomMemo<QPlainTextEdit> {
public:
    explicit TMemo(TComponent* AOwner);
    void WndProc(TMessage& Message) override;

    // Return ends a line (else it goes to the form); Tab is typed (else it moves the focus).
    bool WantReturns() const { return m_bWantReturns; }
    void SetWantReturns(bool Value) { m_bWantReturns = Value; }
    bool WantTabs() const { return m_bWantTabs; }
    void SetWantTabs(bool Value);

protected:
    // A horizontal scroll bar turns wrapping off, as on the platform.
    void ApplyWrap() override;

private:
    bool m_bWantReturns = true;
    bool m_bWantTabs = false;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList };

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    ~TComboBox() override;
    void WndProc(TMessage& Message) override;

    TStrings* Items() { return m_pItems.get(); }
    TComboBoxStyle Style() const { return m_eStyle; }
    void SetStyle(TComboBoxStyle Value);
    // -1 for none; setting it raises no event.
    int ItemIndex() const;
    void SetItemIndex(int Value);
    int DropDownCount() const;
    void SetDropDownCount(int Value);
    bool Sorted() const { return m_bSorted; }
    void SetSorted(bool Value);
    void Clear() { m_pItems->Clear(); }

    // The user picked an item (OnClick, then OnChange) or typed in the edit (OnChange).
    TNotifyEvent OnChange;

protected:
    std::string GetText() const override;
    void TextChanged() override;

private:
    class TComboStrings;

    QComboBox* m_pCombo;
    std::unique_ptr<TStrings> m_pItems;
    TComboBoxStyle m_eStyle = csDropDown;
    bool m_bSorted = false;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
typedef std::function<void(TWinControl* Control, int Index, const RECT& Rect, TOwnerDrawState State)> TDrawItemEvent;

class TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* AOwner);
    ~TListBox() override;
    void WndProc(TMessage& Message) override;

    TStrings* Items() { return m_pItems.get(); }
    int Count() const { return m_pItems->Count(); }
    // -1 for none; setting it raises no event.
    int ItemIndex() const;
    void SetItemIndex(int Value);
    bool MultiSelect() const { return m_bMultiSelect; }
    void SetMultiSelect(bool Value);
    bool ExtendedSelect() const { return m_bExtendedSelect; }
    void SetExtendedSelect(bool Value);
    bool Selected(int Index) const;
    void SetSelected(int Index, bool Value);
    int SelCount() const;
    int TopIndex() const;
    void SetTopIndex(int Value);
    int ItemHeight() const { return m_iItemHeight; }
    void SetItemHeight(int Value);
    bool Sorted() const { return m_bSorted; }
    void SetSorted(bool Value);
    TListBoxStyle Style() const { return m_eStyle; }
    void SetStyle(TListBoxStyle Value);
    TBorderStyle BorderStyle() const { return m_bBorder ? bsSingle : bsNone; }
    void SetBorderStyle(TBorderStyle Value);
    // 0: one column, scrolled up and down. n > 0: the items run down the list and on in the
    // next column, n columns across the client width, scrolled sideways.
    int Columns() const { return m_nColumns; }
    void SetColumns(int Value);
    // The item at a client point (-1 when none; with Existing false, the item count below
    // the last one).
    int ItemAtPos(POINT Pos, bool Existing) const;
    RECT ItemRect(int Index) const;
    void Clear() { m_pItems->Clear(); }
    // The context of an owner-drawn item while OnDrawItem runs.
    TCanvas* Canvas() { return &m_Canvas; }

    // An owner-drawn item is painted: CN_DRAWITEM reaches the list's WndProc, which calls
    // DrawItem, which raises OnDrawItem (or draws the text itself).
    TDrawItemEvent OnDrawItem;

protected:
    virtual void DrawItem(int Index, const RECT& Rect, TOwnerDrawState State);
    void ApplyBorder(bool bBorder) override;
    void ApplyColors() override;
    void ApplyBounds() override;

    QListWidget* m_pList;

private:
    class TListStrings;
    class CItemDelegate;
    friend class CItemDelegate;

    void ApplySelectionMode();
    void PaintItem(QPainter* pPainter, int Index, const QRect& rc, bool bSelected, bool bFocused);
    void ScrollNotify(UINT uMsg, int iCode, int iPos);

    std::unique_ptr<TStrings> m_pItems;
    std::unique_ptr<CItemDelegate> m_pDelegate;
    std::unique_ptr<CSurface> m_pItemSurface; // owner-drawn items are drawn here
    TCanvas m_Canvas;
    void ApplyColumns();

    bool m_bMultiSelect = false;
    int m_nColumns = 0;
    bool m_bExtendedSelect = true;
    int m_iItemHeight = 13;
    bool m_bSorted = false;
    TListBoxStyle m_eStyle = lbStandard;
    bool m_bSetting = false; // selection changed by the program
};

// A list whose items have check boxes.
class TCheckListBox : public TListBox {
public:
    explicit TCheckListBox(TComponent* AOwner);

    bool Checked(int Index) const;
    void SetChecked(int Index, bool Value);

    // The user ticked or cleared an item.
    TNotifyEvent OnClickCheck;
};

enum TScrollBarKind { sbHorizontal, sbVertical };
typedef std::function<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)> TScrollEvent;

class TScrollBar : public TWinControl {
public:
    explicit TScrollBar(TComponent* AOwner);
    void WndProc(TMessage& Message) override;

    TScrollBarKind Kind() const { return m_eKind; }
    void SetKind(TScrollBarKind Value);
    int Min() const;
    int Max() const;
    int Position() const;
    void SetPosition(int Value);
    int PageSize() const;
    void SetPageSize(int Value);
    int SmallChange() const;
    void SetSmallChange(int Value);
    int LargeChange() const;
    void SetLargeChange(int Value);
    // Range and position at once; raises no event.
    void SetParams(int APosition, int AMin, int AMax);

    // Each request of the user, with the position it leads to (the handler may change it);
    // a drag ends with scPosition and scEndScroll.
    TScrollEvent OnScroll;
    TNotifyEvent OnChange;

private:
    void Scroll(TScrollCode Code);

    QScrollBar* m_pBar;
    TScrollBarKind m_eKind = sbHorizontal;
    bool m_bSetting = false;
};
