// The common controls of the form library: tab controls and page controls with tab sheets,
// up-down buttons, month calendars, tree views, rich edits (with link clicks) and image lists.
// GUI thread only.
#pragma once

#include "platform/forms/Controls.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/StringList.h"

#include <QImage>

#include <memory>
#include <unordered_map>
#include <vector>

class QCalendarWidget;
class QTextEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

typedef std::function<void(TObject* Sender, bool& AllowChange)> TTabChangingEvent;

// One row of tabs along the top over a body; the control paints both itself. A click on a
// tab asks OnChanging, then makes it current and raises OnChange; setting TabIndex raises
// neither.
class TCustomTabControl : public TCustomControl {
public:
    explicit TCustomTabControl(TComponent* AOwner);

    // The current tab among the shown ones; -1 for none.
    int TabIndex() const { return m_iTabIndex; }
    void SetTabIndex(int Value);
    int TabCount() const { return static_cast<int>(m_aTabRects.size()); }
    // A tab's rectangle (the current one too is given as laid out, not raised).
    RECT TabRect(int Index) const;
    int IndexOfTabAt(int X, int Y) const;
    // The body's inside, where the pages and aligned children go.
    RECT DisplayRect() const;

    TTabChangingEvent OnChanging;
    TNotifyEvent OnChange;

protected:
    virtual int TabItemCount() const = 0;
    virtual std::string TabText(int Index) const = 0;
    // The tabs changed (count or texts): lay them out again.
    void TabsChanged();
    virtual bool CanChange();
    virtual void Change();
    void Paint() override;
    void AdjustClientRect(RECT& Rect) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void KeyDown(WORD& Key, TShiftState Shift) override;
    void Resize() override;
    // A tab chosen by the user (mouse or keys).
    void SelectTab(int Index);
    virtual void TabIndexChanged() {}

private:
    int TabHeight() const;

    std::vector<RECT> m_aTabRects;
    int m_iTabIndex = -1;
};

class TTabControl : public TCustomTabControl {
public:
    explicit TTabControl(TComponent* AOwner);
    TStrings* Tabs() { return &m_Tabs; }

protected:
    int TabItemCount() const override { return m_Tabs.Count(); }
    std::string TabText(int Index) const override { return m_Tabs.Get(Index); }

private:
    TStringList m_Tabs;
};

typedef std::function<void(TObject* Sender, int NewTab, bool& AllowChange)> TTabSetChangeEvent;

// A strip of tabs that hang from its top edge, as under a grid: the tab texts, the current
// tab drawn in SelectedColor, and two arrows at the right end that scroll the tabs when they
// do not all fit. A click on a tab, and setting TabIndex, ask OnChange with the new tab; the
// tab becomes current only when the handler allows it.
class TTabSet : public TCustomControl {
public:
    explicit TTabSet(TComponent* AOwner);

    TStrings* Tabs() { return &m_Tabs; }
    int TabIndex() const { return m_iTabIndex; }
    void SetTabIndex(int Value);
    // The first tab shown at the left.
    int FirstIndex() const { return m_iFirstIndex; }
    void SetFirstIndex(int Value);
    TColor SelectedColor() const { return m_crSelected; }
    void SetSelectedColor(TColor Value);
    // The tab under a client point, -1 for none (the arrows are none).
    int IndexOfTabAt(int X, int Y) const;
    RECT TabRect(int Index) const; // empty when the tab is not in view
    bool ArrowsShown() const;

    TTabSetChangeEvent OnChange;

    static constexpr int ARROW_WIDTH = 15;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    int TabWidthOf(int Index) const;

    TStringList m_Tabs;
    int m_iTabIndex = -1;
    int m_iFirstIndex = 0;
    TColor m_crSelected = clBtnFace;
};

class TPageControl;

// A page of a page control: a container whose caption is its tab's text.
class TTabSheet : public TCustomControl {
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return m_pPageControl; }
    void SetPageControl(TPageControl* Value);
    // A hidden tab's page cannot be chosen by the user.
    bool TabVisible() const { return m_bTabVisible; }
    void SetTabVisible(bool Value);
    int PageIndex() const;

protected:
    void TextChanged() override;

private:
    friend class TPageControl;
    TPageControl* m_pPageControl = nullptr;
    bool m_bTabVisible = true;
};

class TPageControl : public TCustomTabControl {
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;

    int PageCount() const { return static_cast<int>(m_aPages.size()); }
    TTabSheet* Pages(int Index) const;
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* Value);
    // Index among all pages; setting it raises no event.
    int ActivePageIndex() const;
    void SetActivePageIndex(int Value);

protected:
    int TabItemCount() const override;
    std::string TabText(int Index) const override;
    void TabIndexChanged() override;
    void Resize() override;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* pPage);
    void RemovePage(TTabSheet* pPage);
    void PagesChanged();
    TTabSheet* ShownPage(int iTab) const; // the page of a shown tab
    void ShowActive();

    std::vector<TTabSheet*> m_aPages;
    TTabSheet* m_pActive = nullptr;
};

enum TUDOrientation { udHorizontal, udVertical };
enum TUDBtnType { btNext, btPrev };
typedef std::function<void(TObject* Sender, TUDBtnType Button)> TUDClickEvent;

// Two arrow buttons that step Position between Min and Max (auto-repeating while held).
// With an associated edit the buttons sit at its right edge and the edit shows Position;
// Up and Down pressed in the edit step it as the buttons do, and the edit does not see them.
class TUpDown : public TCustomControl {
public:
    explicit TUpDown(TComponent* AOwner);
    ~TUpDown() override;

    int Min() const { return m_iMin; }
    void SetMin(int Value);
    int Max() const { return m_iMax; }
    void SetMax(int Value);
    // From the associated edit's text when there is one.
    int Position() const;
    void SetPosition(int Value);
    int Increment() const { return m_iIncrement; }
    void SetIncrement(int Value) { m_iIncrement = Value; }
    bool Wrap() const { return m_bWrap; }
    void SetWrap(bool Value) { m_bWrap = Value; }
    // Thousands separators in the edit's text.
    bool Thousands() const { return m_bThousands; }
    void SetThousands(bool Value);
    TUDOrientation Orientation() const { return m_eOrientation; }
    void SetOrientation(TUDOrientation Value);
    TWinControl* Associate() const { return m_pAssociate; }
    void SetAssociate(TWinControl* Value);

    TUDClickEvent OnClick;
    TTabChangingEvent OnChanging;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    void Step(TUDBtnType Button);
    void ShowPosition();
    void ReleaseAssociate();
    static LRESULT AssociateProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    int m_iMin = 0;
    int m_iMax = 100;
    int m_iPosition = 0;
    int m_iIncrement = 1;
    bool m_bWrap = false;
    bool m_bThousands = true;
    TUDOrientation m_eOrientation = udVertical;
    TWinControl* m_pAssociate = nullptr;
    HWND m_hAssociate = nullptr; // to tell whether it still exists
    int m_iPressed = -1;         // button held: btNext, btPrev, or -1
    QTimer* m_pRepeat;
};

// A month of days to pick one from, with the month and year to step through; it opens on
// today's date (local time). Date's day of the week counts from Sunday = 0; its time is 0.
class TMonthCalendar : public TWinControl {
public:
    explicit TMonthCalendar(TComponent* AOwner);
    ~TMonthCalendar() override;

    SYSTEMTIME Date() const;
    // False, and the date stays, for a day that does not exist (year 1 to 9999).
    bool SetDate(const SYSTEMTIME& Value);

    // The user picked a day (setting Date raises nothing).
    TNotifyEvent OnClick;

private:
    QCalendarWidget* m_pCalendar;
};

class TTreeView;
class TTreeNodes;

// A node of a tree view: text, a pointer for the program, children.
class TTreeNode {
public:
    std::string Text() const;
    void SetText(std::string_view Value);
    void* Data() const { return m_pData; }
    void SetData(void* Value) { m_pData = Value; }
    TTreeNode* Parent() const;
    int Count() const;
    TTreeNode* Item(int Index) const;
    int Index() const;
    int Level() const;
    bool HasChildren() const { return Count() > 0; }
    bool Expanded() const;
    void SetExpanded(bool Value);
    bool Selected() const;
    void SetSelected(bool Value);
    // Deletes the node with its children.
    void Delete();

private:
    friend class TTreeNodes;
    friend class TTreeView;
    TTreeNode(TTreeNodes* pOwner, QTreeWidgetItem* pItem)
        : m_pOwner(pOwner)
        , m_pItem(pItem)
    {
    }

    TTreeNodes* m_pOwner;
    QTreeWidgetItem* m_pItem;
    void* m_pData = nullptr;
};

class TTreeNodes {
public:
    // A node after the last sibling of Sibling (a top-level node for null), or the last
    // child of Parent; the Object forms set its Data.
    TTreeNode* Add(TTreeNode* Sibling, std::string_view S);
    TTreeNode* AddObject(TTreeNode* Sibling, std::string_view S, void* Ptr);
    TTreeNode* AddChild(TTreeNode* Parent, std::string_view S);
    TTreeNode* AddChildObject(TTreeNode* Parent, std::string_view S, void* Ptr);
    void Delete(TTreeNode* Node);
    void Clear();
    // All nodes, depth first.
    int Count() const;
    TTreeNode* Item(int Index) const;
    TTreeNode* GetFirstNode() const;

private:
    friend class TTreeView;
    friend class TTreeNode;
    explicit TTreeNodes(QTreeWidget* pTree)
        : m_pTree(pTree)
    {
    }
    TTreeNode* NodeOf(const QTreeWidgetItem* pItem) const;
    TTreeNode* Insert(QTreeWidgetItem* pParent, std::string_view S, void* Ptr);
    void Forget(QTreeWidgetItem* pItem);

    QTreeWidget* m_pTree;
    std::unordered_map<const QTreeWidgetItem*, std::unique_ptr<TTreeNode>> m_mapNodes;
};

typedef std::function<void(TObject* Sender, TTreeNode* Node)> TTVChangedEvent;

class TTreeView : public TWinControl {
public:
    explicit TTreeView(TComponent* AOwner);
    ~TTreeView() override;

    TTreeNodes* Items() { return m_pNodes.get(); }
    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* Value);
    bool ReadOnly() const { return m_bReadOnly; }
    void SetReadOnly(bool Value) { m_bReadOnly = Value; }
    void FullExpand();
    void FullCollapse();
    TBorderStyle BorderStyle() const { return m_bBorder ? bsSingle : bsNone; }
    void SetBorderStyle(TBorderStyle Value);

    // The selected node changed.
    TTVChangedEvent OnChange;

protected:
    void ApplyBorder(bool bBorder) override;

private:
    QTreeWidget* m_pTree;
    std::unique_ptr<TTreeNodes> m_pNodes;
    bool m_bReadOnly = false;
};

// Rich edit messages and the link notification a rich edit sends its parent (WM_NOTIFY)
// when the left button goes down on a link; EM_GETTEXTRANGE reads a character range.
enum : UINT {
    EM_SETEVENTMASK = WM_USER + 69,
    EM_GETTEXTRANGE = WM_USER + 75,
    EM_AUTOURLDETECT = WM_USER + 91,
    EN_LINK = 0x070B,
    ENM_LINK = 0x04000000,
};
struct NMHDR {
    HWND hwndFrom;
    uintptr_t idFrom;
    UINT code;
};
struct CHARRANGE {
    LONG cpMin;
    LONG cpMax;
};
struct ENLINK {
    NMHDR nmhdr;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    CHARRANGE chrg;
};
// lpstrText receives the range's GBK text, cut to cpMax - cpMin bytes, and a NUL.
struct TEXTRANGE {
    CHARRANGE chrg;
    char* lpstrText;
};

// A multi-line text box over a rich text widget, used with plain text. With link detection
// on (EM_AUTOURLDETECT) web addresses are shown as links; with ENM_LINK in the event mask
// (EM_SETEVENTMASK) a press on one sends EN_LINK to the parent.
class TRichEdit : public TCustomMemo<QTextEdit> {
public:
    explicit TRichEdit(TComponent* AOwner);
    void WndProc(TMessage& Message) override;

    void CopyToClipboard();
    void CutToClipboard();
    // Pastes the clipboard's text (plain) over the selection.
    void PasteFromClipboard();
    // Deletes the selection.
    void ClearSelection();
    bool CanUndo() const;
    void Undo();
    // Replaces the selection with a text (GBK), as typing does (one undo step), and leaves
    // the caret after it.
    void SetSelText(std::string_view sGbk);
    // Off: the selection stays drawn as selected while the edit has no focus.
    bool HideSelection() const { return m_bHideSelection; }
    void SetHideSelection(bool Value);
    // The desktop's fixed-pitch font at the size of Font, so that columns of text line up.
    void UseFixedPitchFont();

protected:
    // Marks the links again before OnChange.
    void Change() override;

private:
    void MarkLinks();
    bool LinkAt(int iPos, CHARRANGE* pRange) const;

    bool m_bAutoUrl = false;
    bool m_bLinksMarked = false; // some text carries the link format
    bool m_bHideSelection = true;
    DWORD m_dwEventMask = 0;
    bool m_bMarking = false;
};

// Pictures of one size, drawn by index.
class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* AOwner);

    int Width() const { return m_iWidth; }
    void SetWidth(int Value);
    int Height() const { return m_iHeight; }
    void SetHeight(int Value);
    int Count() const { return static_cast<int>(m_aImages.size()); }
    // A strip of pictures side by side, cut at Width; pixels of MaskColor become
    // transparent (clNone keeps them). Returns the index of the first one added.
    int AddMasked(const QImage& Image, TColor MaskColor);
    int Add(const QImage& Image) { return AddMasked(Image, clNone); }
    void Delete(int Index);
    void Clear() { m_aImages.clear(); }
    const QImage& GetImage(int Index) const;
    // Draws picture Index with its top left at (X, Y); a disabled one in grey.
    void Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled = true) const;

private:
    int m_iWidth = 16;
    int m_iHeight = 16;
    std::vector<QImage> m_aImages; // Format_ARGB32
};

// Custom drawing of tool bars: the stage and the state of the button drawn.
enum TCustomDrawStage { cdPrePaint, cdPostPaint };
typedef unsigned TCustomDrawState;
enum : TCustomDrawState {
    cdsSelected = 0x01, // pressed
    cdsDisabled = 0x04,
    cdsChecked = 0x08,  // a check button that is down
    cdsHot = 0x40,      // under the pointer
};
enum TToolButtonStyle { tbsButton, tbsCheck, tbsSeparator };

class TToolBar;

// One button of a tool bar, drawn by the bar. A check button stays down when clicked; a
// Grouped one is one of the run of neighbouring grouped check buttons, of which one at a
// time is down (AllowAllUp lets a click raise it). A hidden button takes no room.
class TToolButton : public TComponent {
public:
    explicit TToolButton(TComponent* AOwner);
    ~TToolButton() override;

    TToolBar* ToolBar() const { return m_pToolBar; }
    // Goes to the end of the bar's buttons (null takes it off).
    void SetToolBar(TToolBar* Value);
    int Index() const;

    TToolButtonStyle Style() const { return m_eStyle; }
    void SetStyle(TToolButtonStyle Value);
    int ImageIndex() const { return m_iImageIndex; }
    void SetImageIndex(int Value);
    bool Down() const { return m_bDown; }
    void SetDown(bool Value);
    bool Grouped() const { return m_bGrouped; }
    void SetGrouped(bool Value) { m_bGrouped = Value; }
    bool AllowAllUp() const { return m_bAllowAllUp; }
    void SetAllowAllUp(bool Value) { m_bAllowAllUp = Value; }
    bool Visible() const { return m_bVisible; }
    void SetVisible(bool Value);
    bool Enabled() const { return m_bEnabled; }
    void SetEnabled(bool Value);
    // "short|long": the short part shows over the button, the long one is the
    // application's Hint while the pointer is over it.
    const std::string& Hint() const { return m_sHint; }
    void SetHint(std::string_view Value);
    const std::string& Caption() const { return m_sCaption; }
    void SetCaption(std::string_view Value) { m_sCaption.assign(Value); }
    // A separator's width (buttons take the bar's ButtonWidth).
    void SetWidth(int Value);

    // Place in the bar's client area; empty while hidden or off a bar.
    RECT BoundsRect() const { return m_rcBounds; }
    int Left() const { return m_rcBounds.left; }
    int Width() const { return m_rcBounds.right - m_rcBounds.left; }

    // Raises OnClick.
    virtual void Click();
    TNotifyEvent OnClick;

private:
    friend class TToolBar;

    void Changed();
    bool InGroupWith(const TToolButton* Other) const;

    TToolBar* m_pToolBar = nullptr;
    TToolButtonStyle m_eStyle = tbsButton;
    int m_iImageIndex = -1;
    bool m_bDown = false;
    bool m_bGrouped = false;
    bool m_bAllowAllUp = false;
    bool m_bVisible = true;
    bool m_bEnabled = true;
    int m_iSeparatorWidth = 8;
    std::string m_sHint;
    std::string m_sCaption;
    RECT m_rcBounds{0, 0, 0, 0};
};

typedef std::function<void(TToolBar* Sender, const RECT& ARect, TCustomDrawStage Stage, bool& DefaultDraw)>
    TToolBarCustomDrawEvent;
typedef std::function<void(TToolBar* Sender, TToolButton* Button, TCustomDrawState State, TCustomDrawStage Stage,
                           bool& DefaultDraw)>
    TToolBarCustomDrawButtonEvent;

// A row of flat buttons from left to right, with pictures from Images. Painting: the bar is
// filled with its Color, then OnAdvancedCustomDraw (pre-paint; DefaultDraw false stops
// there), then each shown button: OnAdvancedCustomDrawButton (pre-paint) with its state,
// the default drawing unless the handler cleared DefaultDraw, and post-paint for those
// drawn by default; last the bar's post-paint. Handlers draw on Canvas in the bar's client
// coordinates.
class TToolBar : public TCustomControl {
public:
    explicit TToolBar(TComponent* AOwner);
    ~TToolBar() override;

    void WndProc(TMessage& Message) override;

    int ButtonCount() const { return static_cast<int>(m_aButtons.size()); }
    TToolButton* Buttons(int Index) const { return m_aButtons[static_cast<size_t>(Index)]; }
    int ButtonWidth() const { return m_iButtonWidth; }
    void SetButtonWidth(int Value);
    int ButtonHeight() const { return m_iButtonHeight; }
    void SetButtonHeight(int Value);
    bool Flat() const { return m_bFlat; }
    void SetFlat(bool Value);
    TImageList* Images() const { return m_pImages; }
    void SetImages(TImageList* Value);
    // The shown button at a client point, or null.
    TToolButton* ButtonAt(int X, int Y) const;
    // The button under the pointer and the one held down by it.
    TToolButton* HotButton() const { return m_pHot; }
    TToolButton* PressedButton() const { return m_pPressed && m_pPressed == m_pHot ? m_pPressed : nullptr; }
    TCustomDrawState ButtonState(const TToolButton* Button) const;

    std::string HintAt(int X, int Y) const override;

    TToolBarCustomDrawEvent OnAdvancedCustomDraw;
    TToolBarCustomDrawButtonEvent OnAdvancedCustomDrawButton;

protected:
    void Paint() override;
    void Resize() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    // The default look of one button.
    virtual void DrawButton(TToolButton* Button, TCustomDrawState State);

private:
    friend class TToolButton;

    void Add(TToolButton* Button);
    void Remove(TToolButton* Button);
    void LayoutButtons();
    void SetHot(TToolButton* Button);
    void ButtonClicked(TToolButton* Button);

    std::vector<TToolButton*> m_aButtons;
    int m_iButtonWidth = 23;
    int m_iButtonHeight = 22;
    bool m_bFlat = false;
    TImageList* m_pImages = nullptr;
    TToolButton* m_pHot = nullptr;
    TToolButton* m_pPressed = nullptr;
};
