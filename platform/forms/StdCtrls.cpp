/*
 * Implements the stock controls over Qt widgets. The constructors make the widget, hand it to
 * AttachWidget and connect its signals to Click, OnChange or scroll notifications; platform
 * messages arrive in WndProc, which answers some itself and passes the rest to the base class.
 * Text is GBK outside and QString in Qt: TextChanged pushes m_sText into the widget, and the
 * GetText overrides read the widget back. Item lists and memo lines work straight on the widget's
 * own data, so there is no second copy to keep in step. Where an event should report only the
 * user, changes from code are muted by m_bSetting or a signal blocker.
 */
#include "platform/forms/StdCtrls.h"

#include "platform/forms/ControlWidget.h"
#include "platform/core/GbkCodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextEdit>
#include <QValidator>

#include <algorithm>

namespace {

// A caption's text without its access-key marks ("&&" is a plain "&").
QString WithoutAccel(const std::string& sGbk)
{
    std::string s;
    for (size_t i = 0; i < sGbk.size(); i++) {
        // Drops the mark and keeps the character after it: "&File" gives "File", "R&&D" gives
        // "R&D", and a single "&" at the very end stays. The byte scan cannot split a character,
        // as "&" is below the range of GBK trail bytes.
        if (sGbk[i] == '&' && i + 1 < sGbk.size())
            i++;
        s += sGbk[i];
    }
    return GbkToQString(s);
}

RECT RectOf(const QRect& rc)
{
    // Built from width and height because QRect::right() is inclusive: a QRect at (2, 3) sized 10
    // by 5 gives {2, 3, 12, 8}, where right() would say 11.
    return RECT{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
}

// Character offsets of EM_SETSEL: (0, -1) selects all, a negative start clears the selection.
void SelectRange(int iStart, int iEnd, int iLength, int* piFrom, int* piCount)
{
    // Clearing the selection also puts the caret at the end of the text.
    if (iStart < 0) {
        *piFrom = iLength;
        *piCount = 0;
        return;
    }
    // An end that is negative or too large means the end of the text. With a length of 5, (0, -1)
    // gives from 0, count 5; the reversed pair (4, 1) gives from 1, count 3; and (9, 7) is cut to
    // from 5, count 0.
    if (iEnd < 0 || iEnd > iLength)
        iEnd = iLength;
    iStart = std::min(iStart, iLength);
    *piFrom = std::min(iStart, iEnd);
    *piCount = std::abs(iEnd - iStart);
}

// Check boxes and radio buttons take a click anywhere in their window, as the platform's
// do, not only on the box and the text.
template <class QBase>
class TWholeClickWidget : public TControlWidget<QBase> {
public:
    using TControlWidget<QBase>::TControlWidget;

protected:
    // Qt asks this to decide whether a mouse press belongs to the button; its own version accepts
    // only the style's click area.
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
};

// The scroll code of one of Qt's slider actions, -1 for none; indexed as
// QAbstractSlider::SliderAction (single step add, sub, page step add, sub, to minimum,
// to maximum, move).
int ScrollCodeOf(int iAction)
{
    static const int kCodes[] = {-1, scLineDown, scLineUp, scPageDown, scPageUp, scTop, scBottom, scTrack};
    // Ties the table to Qt's numbering, since an entry's position is the action's value:
    // SliderPageStepAdd is 3 and gives scPageDown.
    static_assert(QAbstractSlider::SliderToMinimum == 5 && QAbstractSlider::SliderMove == 7);
    if (iAction <= 0 || iAction >= static_cast<int>(std::size(kCodes)))
        return -1;
    return kCodes[iAction];
}

} // namespace

// Bits outside the mask are dropped, so 0x2001 comes out as 0x0001.
TOwnerDrawState OwnerDrawStateOf(UINT uItemState)
{
    // The ODS_ flags and the state set share their bits.
    return uItemState & 0x13FF;
}

// ---------------------------------------------------------------------------------------

TLabel::TLabel(TComponent* AOwner)
    : TControl(AOwner)
{
    m_bClickEvents = true;
    m_pLabel = new TControlWidget<QLabel>(this);
    // Without this Qt would guess the format, and a caption such as "<b>x</b>" would be shown as
    // rich text.
    m_pLabel->setTextFormat(Qt::PlainText);
    AttachWidget(m_pLabel, static_cast<TControlWidget<QLabel>*>(m_pLabel));
    SetParentColor(true);
    SetBounds(Left(), Top(), 65, 17);
    Adjust();
}

void TLabel::SetAlignment(TAlignment Value)
{
    m_eAlignment = Value;
    Adjust();
}

void TLabel::SetLayout(TTextLayout Value)
{
    m_eLayout = Value;
    Adjust();
}

void TLabel::SetAutoSize(bool Value)
{
    m_bAutoSize = Value;
    Adjust();
}

void TLabel::SetWordWrap(bool Value)
{
    m_bWordWrap = Value;
    Adjust();
}

void TLabel::SetTransparent(bool Value)
{
    m_bTransparent = Value;
    Invalidate();
}

void TLabel::TextChanged()
{
    Adjust();
}

void TLabel::ApplyColors()
{
    TControl::ApplyColors();
    // Adjust uses m_pLabel unchecked, so it is skipped while there is no label.
    if (m_pLabel)
        Adjust();
}

void TLabel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // An auto-sized label overrules the size the caller asks for. Without word wrap both width and
    // height come from the text; with it the caller's width stays and the height is what the
    // wrapped text needs at that width.
    if (m_bAutoSize && m_pLabel) {
        if (!m_bWordWrap)
            AWidth = m_pLabel->sizeHint().width();
        AHeight = m_bWordWrap ? m_pLabel->heightForWidth(AWidth) : m_pLabel->sizeHint().height();
    }
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TLabel::Adjust()
{
    // Both tables are indexed by the enum values, so their order must follow TAlignment and
    // TTextLayout.
    static const Qt::Alignment kHorz[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    static const Qt::Alignment kVert[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    // Text and wrap mode are set before the size is worked out below, because the size hint
    // depends on them.
    m_pLabel->setText(WithoutAccel(m_sText));
    m_pLabel->setAlignment(kHorz[m_eAlignment] | kVert[m_eLayout]);
    m_pLabel->setWordWrap(m_bWordWrap);
    if (m_bAutoSize) {
        // A right-aligned label keeps its right edge.
        const int cx = m_bWordWrap ? Width() : m_pLabel->sizeHint().width();
        // With Left 100, Width 60 and a new text 40 wide, Left becomes 120 and the right edge
        // stays at 160. The Width and Height passed here are the old ones; SetBounds replaces them
        // with those of the text.
        SetBounds(m_eAlignment == taRightJustify ? Left() + Width() - cx : Left(), Top(), Width(), Height());
    }
    Invalidate();
}

// ---------------------------------------------------------------------------------------

TButtonControl::TButtonControl(TComponent* AOwner)
    : TWinControl(AOwner)
{
    // m_pButton is not made here. The derived constructors set it, and the methods below use it
    // without a check.
    SetTabStop(true);
}

void TButtonControl::WndProc(TMessage& Message)
{
    if (Message.Msg == BM_GETSTATE) {
        // The flags are combined: a checked button held down with the focus answers BST_CHECKED,
        // BST_PUSHED and BST_FOCUS together, while BM_GETCHECK gives the check state alone.
        UINT uState = m_pButton->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        if (m_pButton->isDown())
            uState |= BST_PUSHED;
        if (m_pButton->hasFocus())
            uState |= BST_FOCUS;
        Message.Result = uState;
        return;
    }
    if (Message.Msg == BM_GETCHECK) {
        Message.Result = m_pButton->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        return;
    }
    TWinControl::WndProc(Message);
}

void TButtonControl::TextChanged()
{
    // The "&" marks stay in, because Qt's buttons read them as access keys themselves.
    m_pButton->setText(GbkToQString(m_sText));
    Invalidate();
}

void TButtonControl::StateChanged()
{
    // CM_CHANGED goes out before Click, so whoever handles the message learns of the new state
    // ahead of the click handler. This runs from Qt's state signals, so a change made in code gets
    // here too, but setting the state the button already has does not.
    Perform(CM_CHANGED, 0, 0);
    Invalidate();
    Click();
}

TButton::TButton(TComponent* AOwner)
    : TButtonControl(AOwner)
{
    auto* pButton = new TControlWidget<QPushButton>(this);
    // In a dialog Qt would otherwise make a focused button the default one; here m_bDefault and
    // CM_BUTTONKEY decide that.
    pButton->setAutoDefault(false);
    m_pButton = pButton;
    AttachWidget(pButton, pButton);
    QObject::connect(pButton, &QPushButton::clicked, [this] { Click(); });
    SetParentColor(true);
    SetBounds(Left(), Top(), 75, 25);
}

void TButton::SetDefault(bool Value)
{
    m_bDefault = Value;
    static_cast<QPushButton*>(m_pButton)->setDefault(Value);
    Invalidate();
}

void TButton::WndProc(TMessage& Message)
{
    if (Message.Msg == CM_BUTTONKEY) {
        // Return is taken by the default button, or by one that gets a non-zero LParam; Escape is
        // taken by the cancel button. A Return with LParam 0 sent to a plain button gives Result 0
        // and no click, so the sender can try elsewhere.
        const bool bMine = Message.WParam == VK_RETURN ? (Message.LParam || m_bDefault)
                           : Message.WParam == VK_ESCAPE ? m_bCancel
                                                          : false;
        Message.Result = bMine ? 1 : 0;
        if (bMine)
            Click();
        return;
    }
    TButtonControl::WndProc(Message);
}

void TButton::Click()
{
    // The top parent gets the modal result before the base class handles the click; mrNone sends
    // nothing.
    if (m_iModalResult != mrNone)
        TopParent(this)->Perform(CM_MODALRESULT, static_cast<WPARAM>(m_iModalResult), 0);
    TButtonControl::Click();
}

TCheckBox::TCheckBox(TComponent* AOwner)
    : TButtonControl(AOwner)
{
    auto* pCheck = new TWholeClickWidget<QCheckBox>(this);
    m_pButton = pCheck;
    AttachWidget(pCheck, pCheck);
    // Connected to stateChanged rather than clicked, so going to or from the grayed state counts
    // as a change as well.
    QObject::connect(pCheck, &QCheckBox::stateChanged, [this](int) { StateChanged(); });
    SetParentColor(true);
    SetBounds(Left(), Top(), 97, 17);
}

TCheckBoxState TCheckBox::State() const
{
    switch (static_cast<QCheckBox*>(m_pButton)->checkState()) {
    case Qt::Checked:
        return cbChecked;
    case Qt::PartiallyChecked:
        return cbGrayed;
    default:
        return cbUnchecked;
    }
}

void TCheckBox::SetState(TCheckBoxState Value)
{
    // Indexed by TCheckBoxState, the reverse of the mapping in State(). Setting cbGrayed also
    // turns on the box's tri-state mode in Qt, so AllowGrayed is true afterwards.
    static const Qt::CheckState kStates[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
    static_cast<QCheckBox*>(m_pButton)->setCheckState(kStates[Value]);
}

bool TCheckBox::AllowGrayed() const
{
    return static_cast<QCheckBox*>(m_pButton)->isTristate();
}

void TCheckBox::SetAllowGrayed(bool Value)
{
    static_cast<QCheckBox*>(m_pButton)->setTristate(Value);
}

TRadioButton::TRadioButton(TComponent* AOwner)
    : TButtonControl(AOwner)
{
    auto* pRadio = new TWholeClickWidget<QRadioButton>(this);
    m_pButton = pRadio;
    AttachWidget(pRadio, pRadio);
    QObject::connect(pRadio, &QRadioButton::toggled, [this](bool bChecked) {
        // When one radio button goes on, Qt turns off the one chosen before, and both emit
        // toggled. Only the button going on clicks; the other just reports its change and
        // repaints, so one choice gives one click.
        if (bChecked) {
            StateChanged();
        } else {
            Perform(CM_CHANGED, 0, 0);
            Invalidate();
        }
    });
    SetParentColor(true);
    SetBounds(Left(), Top(), 113, 17);
}

bool TRadioButton::Checked() const
{
    return m_pButton->isChecked();
}

void TRadioButton::SetChecked(bool Value)
{
    // Qt does not uncheck the checked button of a group of several: it goes off when another one
    // is checked. A real change raises Click through the toggled signal.
    m_pButton->setChecked(Value);
}

TGroupBox::TGroupBox(TComponent* AOwner)
    : TWinControl(AOwner)
{
    auto* pGroup = new TControlWidget<QGroupBox>(this);
    AttachWidget(pGroup, pGroup);
    SetParentColor(true);
    SetBounds(Left(), Top(), 185, 105);
}

void TGroupBox::TextChanged()
{
    // A group box would underline a letter marked with "&", so the marks are taken out first.
    static_cast<QGroupBox*>(Widget())->setTitle(WithoutAccel(m_sText));
    Invalidate();
}

void TGroupBox::AdjustClientRect(RECT& Rect)
{
    SIZE size{0, 0};
    HDC hdc = GetDC(nullptr);
    SelectObject(hdc, Font()->Handle());
    // The height of "0" in the control's font stands for the title line. With a height of 13, {0,
    // 0, 185, 105} becomes {2, 15, 183, 103}: the title and 2 pixels at the top, 2 pixels on the
    // other sides.
    GetTextExtentPoint32(hdc, "0", 1, &size);
    ReleaseDC(nullptr, hdc);
    Rect.top += size.cy;
    Rect.left += 2;
    Rect.top += 2;
    Rect.right -= 2;
    Rect.bottom -= 2;
}

// ---------------------------------------------------------------------------------------

// Refuses an edit that would make the text longer than the limit in GBK bytes.
class TEdit::CByteLimit : public QValidator {
public:
    int m_iMax = 0;
    State validate(QString& sInput, int&) const override
    {
        // The limit counts GBK bytes, not characters: two Chinese characters take 4 bytes and fail
        // a limit of 3. Invalid makes the line edit refuse a typed or pasted change whole instead
        // of cutting it short. A limit of 0 accepts everything.
        return m_iMax <= 0 || QStringToGbk(sInput).size() <= static_cast<size_t>(m_iMax) ? Acceptable : Invalid;
    }
};

TEdit::TEdit(TComponent* AOwner)
    : TWinControl(AOwner)
    , m_pLimit(std::make_unique<CByteLimit>())
{
    m_bBorder = true;
    auto* pEdit = new TControlWidget<QLineEdit>(this);
    m_pEdit = pEdit;
    AttachWidget(pEdit, pEdit);
    // textChanged also fires when code sets a different text, so OnChange is raised then too.
    QObject::connect(pEdit, &QLineEdit::textChanged, [this] {
        if (OnChange)
            OnChange(this);
    });
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(Left(), Top(), 121, 21);
}

TEdit::~TEdit()
{
    // m_pLimit is destroyed with this object's members, before the base class destructor runs, so
    // the line edit must let go of it first.
    if (m_pEdit)
        m_pEdit->setValidator(nullptr);
}

void TEdit::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case EM_SETSEL: {
        int iFrom = 0;
        int iCount = 0;
        // Positions count the QString's characters, so a Chinese character is one here although it
        // counts as two bytes for MaxLength.
        SelectRange(static_cast<int>(Message.WParam), static_cast<int>(Message.LParam),
                    static_cast<int>(m_pEdit->text().size()), &iFrom, &iCount);
        m_pEdit->setSelection(iFrom, iCount);
        return;
    }
    case EM_GETLINECOUNT:
        Message.Result = 1;
        return;
    default:
        TWinControl::WndProc(Message);
        return;
    }
}

void TEdit::SetMaxLength(int Value)
{
    // Negative values count as zero, which means no limit; the validator is then taken off
    // altogether.
    m_iMaxLength = std::max(Value, 0);
    m_pLimit->m_iMax = m_iMaxLength;
    m_pEdit->setValidator(m_iMaxLength ? m_pLimit.get() : nullptr);
}

bool TEdit::ReadOnly() const
{
    return m_pEdit->isReadOnly();
}

void TEdit::SetReadOnly(bool Value)
{
    m_pEdit->setReadOnly(Value);
}

void TEdit::SetPasswordChar(char Value)
{
    m_cPasswordChar = Value;
    // A non-zero character only switches the masking on; the mask drawn is the one of Qt's style.
    // GetText still returns the real text.
    m_pEdit->setEchoMode(Value ? QLineEdit::Password : QLineEdit::Normal);
}

void TEdit::SetBorderStyle(TBorderStyle Value)
{
    m_bBorder = Value != bsNone;
    ApplyBorder(m_bBorder);
}

void TEdit::ApplyBorder(bool bBorder)
{
    m_pEdit->setFrame(bBorder);
}

int TEdit::SelStart() const
{
    // Without a selection Qt's selectionStart() is -1, so the caret position stands in.
    // SetSelLength relies on this to extend from the caret.
    return m_pEdit->hasSelectedText() ? m_pEdit->selectionStart() : m_pEdit->cursorPosition();
}

void TEdit::SetSelStart(int Value)
{
    // Moving the caret drops the selection, so SelStart has to be set before SelLength.
    m_pEdit->setCursorPosition(Value);
}

int TEdit::SelLength() const
{
    return static_cast<int>(m_pEdit->selectedText().size());
}

void TEdit::SetSelLength(int Value)
{
    m_pEdit->setSelection(SelStart(), Value);
}

std::string TEdit::SelText() const
{
    return QStringToGbk(m_pEdit->selectedText());
}

void TEdit::SelectAll()
{
    m_pEdit->selectAll();
}

std::string TEdit::GetText() const
{
    return QStringToGbk(m_pEdit->text());
}

void TEdit::TextChanged()
{
    m_pEdit->setText(GbkToQString(m_sText));
}

// ---------------------------------------------------------------------------------------

// As on the platform, lines added end with a line break, and an empty last line (after a
// final break) is not a line of its own.
int TDocumentStrings::Count() const
{
    const int n = m_pDoc->blockCount();
    // A last block of length 1 holds only its separator and is not counted. "a\nb\n" has three
    // blocks and gives 2, "a\nb" has two and gives 2, and an empty document gives 0.
    return m_pDoc->lastBlock().length() <= 1 ? n - 1 : n;
}

std::string TDocumentStrings::Get(int Index) const
{
    if (Index < 0 || Index >= Count())
        return std::string();
    return QStringToGbk(m_pDoc->findBlockByNumber(Index).text());
}

void TDocumentStrings::Put(int Index, std::string_view S)
{
    if (Index < 0 || Index >= Count())
        return;
    QTextCursor cursor(m_pDoc->findBlockByNumber(Index));
    // The selection stops short of the line break, so the inserted text replaces the line's
    // contents and the line stays a line.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(GbkToQString(S));
}

void TDocumentStrings::Insert(int Index, std::string_view S)
{
    Index = std::clamp(Index, 0, Count());
    const QString sLine = GbkToQString(S);
    QTextCursor cursor(m_pDoc);
    // With "a\n" there are two blocks but one line, so adding at 1 writes "b\n" into the empty
    // last block. With "a" there is one block, and index 1 lies behind it: a break has to be
    // written first, giving "a\nb\n". An empty document has one block, so its first line takes the
    // first branch.
    if (Index < m_pDoc->blockCount()) {
        cursor.setPosition(m_pDoc->findBlockByNumber(Index).position());
        cursor.insertText(sLine + QStringLiteral("\n"));
    } else {
        // After a last line without a break.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("\n") + sLine + QStringLiteral("\n"));
    }
}

void TDocumentStrings::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    const QTextBlock block = m_pDoc->findBlockByNumber(Index);
    QTextCursor cursor(block);
    // A block's length includes its separator, so selecting up to position plus length takes the
    // line together with its break.
    if (Index + 1 < m_pDoc->blockCount()) {
        cursor.setPosition(block.position() + block.length(), QTextCursor::KeepAnchor);
    } else {
        // The last line, without a break of its own, goes with the break before it.
        cursor.setPosition(std::max(block.position() - 1, 0));
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
}

void TDocumentStrings::Clear()
{
    m_pDoc->clear();
}

template <class QView>
TCustomMemo<QView>::TCustomMemo(TComponent* AOwner, bool bBarsAsNeeded)
    : TWinControl(AOwner)
    , m_bBarsAsNeeded(bBarsAsNeeded)
{
    m_bBorder = true;
    auto* pView = new TScrollControlWidget<QView>(this);
    m_pView = pView;
    AttachWidget(pView, pView);
    // The lines keep a pointer to the view's document. It stays good because setPlainText refills
    // that document; giving the view another one would leave the lines on the old.
    m_pLines = std::make_unique<TDocumentStrings>(pView->document());
    // Fires for changes made in code as well, so writing through the lines or setting the text
    // also reaches OnChange.
    QObject::connect(pView, &QView::textChanged, [this] { Change(); });
    pView->setTabChangesFocus(true);
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(Left(), Top(), 185, 89);
}

template <class QView>
TCustomMemo<QView>::~TCustomMemo()
{
    // The view may still change its text while it is taken down; its signals must not reach
    // Change() once this part of the object is gone.
    QObject::disconnect(m_pView, nullptr, nullptr, nullptr);
}

template <class QView>
void TCustomMemo<QView>::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case EM_SETSEL: {
        int iFrom = 0;
        int iCount = 0;
        // characterCount() includes the final separator, so the last valid position is one less:
        // "ab" counts 3 and ends at 2.
        const int iLength = m_pView->document()->characterCount() - 1;
        SelectRange(static_cast<int>(Message.WParam), static_cast<int>(Message.LParam), iLength, &iFrom, &iCount);
        QTextCursor cursor = m_pView->textCursor();
        // Placing the anchor first and then moving with KeepAnchor makes the selection and leaves
        // the caret at its end.
        cursor.setPosition(iFrom);
        cursor.setPosition(iFrom + iCount, QTextCursor::KeepAnchor);
        m_pView->setTextCursor(cursor);
        return;
    }
    case EM_GETLINECOUNT:
        // Counts blocks, so a wrapped line is one, and the empty line after a final break is
        // included: "a\n" gives 2 here, while the lines' Count() gives 1.
        Message.Result = m_pView->document()->blockCount();
        return;
    default:
        TWinControl::WndProc(Message);
        return;
    }
}

template <class QView>
void TCustomMemo<QView>::Change()
{
    if (OnChange)
        OnChange(this);
}

template <class QView>
void TCustomMemo<QView>::SetScrollBars(TScrollStyle Value)
{
    m_eScrollBars = Value;
    const bool bHorz = Value == ssHorizontal || Value == ssBoth;
    const bool bVert = Value == ssVertical || Value == ssBoth;
    // Bars that were asked for are shown permanently unless the constructor chose bars as needed;
    // those not asked for are off in both cases.
    const Qt::ScrollBarPolicy eShown = m_bBarsAsNeeded ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn;
    m_pView->setHorizontalScrollBarPolicy(bHorz ? eShown : Qt::ScrollBarAlwaysOff);
    m_pView->setVerticalScrollBarPolicy(bVert ? eShown : Qt::ScrollBarAlwaysOff);
    // The wrap mode can depend on the bars, as it does in TMemo, so it is worked out again after
    // they change.
    ApplyWrap();
}

template <class QView>
void TCustomMemo<QView>::SetWordWrap(bool Value)
{
    m_bWordWrap = Value;
    ApplyWrap();
}

template <class QView>
void TCustomMemo<QView>::ApplyWrap()
{
    m_pView->setLineWrapMode(m_bWordWrap ? QView::WidgetWidth : QView::NoWrap);
}

template <class QView>
bool TCustomMemo<QView>::ReadOnly() const
{
    return m_pView->isReadOnly();
}

template <class QView>
void TCustomMemo<QView>::SetReadOnly(bool Value)
{
    m_pView->setReadOnly(Value);
}

template <class QView>
void TCustomMemo<QView>::SetBorderStyle(TBorderStyle Value)
{
    m_bBorder = Value != bsNone;
    ApplyBorder(m_bBorder);
}

template <class QView>
void TCustomMemo<QView>::ApplyBorder(bool bBorder)
{
    m_pView->setFrameShape(bBorder ? QFrame::StyledPanel : QFrame::NoFrame);
}

template <class QView>
int TCustomMemo<QView>::SelStart() const
{
    return m_pView->textCursor().selectionStart();
}

template <class QView>
void TCustomMemo<QView>::SetSelStart(int Value)
{
    QTextCursor cursor = m_pView->textCursor();
    // A text cursor does not accept a position outside the document, so the value is brought into
    // range. The move also drops the selection.
    cursor.setPosition(std::clamp(Value, 0, m_pView->document()->characterCount() - 1));
    m_pView->setTextCursor(cursor);
}

template <class QView>
int TCustomMemo<QView>::SelLength() const
{
    const QTextCursor cursor = m_pView->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

template <class QView>
void TCustomMemo<QView>::SetSelLength(int Value)
{
    QTextCursor cursor = m_pView->textCursor();
    const int iStart = cursor.selectionStart();
    // Collapses the selection to its start, which becomes the anchor for the move below. In a text
    // of 10 characters with the start at 3, a length of 100 selects 3 to 10.
    cursor.setPosition(iStart);
    cursor.setPosition(std::clamp(iStart + Value, 0, m_pView->document()->characterCount() - 1),
                       QTextCursor::KeepAnchor);
    m_pView->setTextCursor(cursor);
}

template <class QView>
std::string TCustomMemo<QView>::SelText() const
{
    // Qt separates the lines of a selection with U+2029, not "\n", so that is the character to
    // turn into a line break.
    return QStringToGbk(m_pView->textCursor().selectedText().replace(QChar::ParagraphSeparator, QStringLiteral("\r\n")));
}

template <class QView>
void TCustomMemo<QView>::SelectAll()
{
    m_pView->selectAll();
}

template <class QView>
std::string TCustomMemo<QView>::GetText() const
{
    // The text leaves with two-character breaks, while SelStart and EM_SETSEL count a break as one
    // position.
    return QStringToGbk(m_pView->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
}

template <class QView>
void TCustomMemo<QView>::TextChanged()
{
    QString sText = GbkToQString(m_sText);
    // The pairs must go first: replacing "\r" on its own first would make two breaks of "\r\n".
    // "a\r\nb\rc" becomes "a\nb\nc".
    sText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    m_pView->setPlainText(sText);
}

// The template's bodies are in this source file, so a memo over another view class needs its own
// line here or it will not link.
template class TCustomMemo<QPlainTextEdit>;
template class TCustomMemo<QTextEdit>;

TMemo::TMemo(TComponent* AOwner)
    : TCustomMemo(AOwner, false)
{
    // At this point virtual calls reach TMemo, so this also sets the wrap mode by TMemo's own
    // rule.
    SetScrollBars(ssNone);
}

void TMemo::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_KEYDOWN:
        // Without WantReturns, Return is the form's (its default button).
        if (Message.WParam == VK_RETURN && !m_bWantReturns) {
            // The key goes to the top parent and is not passed on, so the view does not see it.
            TopParent(this)->Perform(CM_DIALOGKEY, VK_RETURN, 0);
            return;
        }
        break;
    case WM_CHAR:
        // The character that follows the key press is swallowed as well, or Return could still put
        // a break into the text.
        if (Message.WParam == '\r' && !m_bWantReturns)
            return;
        break;
    default:
        break;
    }
    TCustomMemo::WndProc(Message);
}

void TMemo::ApplyWrap()
{
    const bool bHorz = m_eScrollBars == ssHorizontal || m_eScrollBars == ssBoth;
    // A horizontal bar wins over word wrap, as wrapped lines would leave it nothing to scroll.
    // m_bWordWrap is kept and takes effect again when the bar goes.
    m_pView->setLineWrapMode(m_bWordWrap && !bHorz ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetWantTabs(bool Value)
{
    m_bWantTabs = Value;
    m_pView->setTabChangesFocus(!Value);
}

// ---------------------------------------------------------------------------------------

class TComboBox::TComboStrings : public TStrings {
public:
    TComboStrings(TComboBox* pOwner, QComboBox* pCombo)
        : m_pOwner(pOwner)
        , m_pCombo(pCombo)
    {
    }
    int Count() const override { return m_pCombo->count(); }
    std::string Get(int Index) const override { return QStringToGbk(m_pCombo->itemText(Index)); }
    void Put(int Index, std::string_view S) override
    {
        if (Index >= 0 && Index < Count())
            m_pCombo->setItemText(Index, GbkToQString(S));
    }
    void* GetObject(int Index) const override
    {
        // The object is a bare pointer kept as item data; removing the item does not delete it.
        return Index >= 0 && Index < Count() ? m_pCombo->itemData(Index).value<void*>() : nullptr;
    }
    void PutObject(int Index, void* AObject) override
    {
        if (Index >= 0 && Index < Count())
            m_pCombo->setItemData(Index, QVariant::fromValue(AObject));
    }
    void Insert(int Index, std::string_view S) override
    {
        // Inserting can move Qt's current index; blocked signals keep that from looking like a
        // choice.
        const QSignalBlocker block(m_pCombo);
        m_pCombo->insertItem(std::clamp(Index, 0, Count()), GbkToQString(S));
        // Qt selects the first item put into an empty box by itself, and the reset below undoes
        // this for a list-only box. Later items return here, since a reset would lose the current
        // choice.
        if (m_pCombo->isEditable() || Count() != 1)
            return;
        m_pCombo->setCurrentIndex(-1); // a new list selects nothing
    }
    int Add(std::string_view S) override
    {
        if (!m_pOwner->m_bSorted)
            return TStrings::Add(S);
        int i = 0;
        // Going past equal texts puts a new one behind them: adding "b" to "a", "B" gives index 2.
        // Only Add keeps the order; Insert puts the text where it is told.
        while (i < Count() && GbkCompareNoCase(Get(i), S) <= 0)
            i++;
        Insert(i, S);
        return i;
    }
    void Delete(int Index) override
    {
        const QSignalBlocker block(m_pCombo);
        if (Index >= 0 && Index < Count())
            m_pCombo->removeItem(Index);
    }
    void Clear() override
    {
        const QSignalBlocker block(m_pCombo);
        m_pCombo->clear();
    }

private:
    TComboBox* m_pOwner;
    QComboBox* m_pCombo;
};

TComboBox::TComboBox(TComponent* AOwner)
    : TWinControl(AOwner)
{
    auto* pCombo = new TControlWidget<QComboBox>(this);
    m_pCombo = pCombo;
    AttachWidget(pCombo, pCombo);
    m_pItems = std::make_unique<TComboStrings>(this, pCombo);
    // activated comes only from the user, and also when the item already current is picked again,
    // so setting ItemIndex in code raises neither Click nor OnChange.
    QObject::connect(pCombo, QOverload<int>::of(&QComboBox::activated), [this](int) {
        CEventScope scope(this); // comes from the popup list's events
        Click();
        if (OnChange)
            OnChange(this);
    });
    SetStyle(csDropDown);
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(Left(), Top(), 145, 21);
}

TComboBox::~TComboBox() = default;

void TComboBox::WndProc(TMessage& Message)
{
    if (Message.Msg == EM_GETLINECOUNT) {
        // The edit field answers, as the edit inside a combo box does; a list-only one has none.
        Message.Result = m_pCombo->isEditable() ? 1 : 0;
        return;
    }
    if (Message.Msg == CB_GETCOMBOBOXINFO) {
        auto* pInfo = reinterpret_cast<COMBOBOXINFO*>(Message.LParam);
        if (!pInfo) {
            Message.Result = FALSE;
            return;
        }
        QStyleOptionComboBox opt;
        opt.initFrom(m_pCombo);
        // The option is filled by hand, and the style lays out arrow and text field by it, so it
        // has to say whether the box is editable.
        opt.editable = m_pCombo->isEditable();
        QStyle* pStyle = m_pCombo->style();
        pInfo->rcButton = RectOf(pStyle->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, m_pCombo));
        pInfo->rcItem = RectOf(pStyle->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, m_pCombo));
        pInfo->stateButton = 0;
        pInfo->hwndCombo = Handle();
        // The edit field and the list have no window handle of their own to report.
        pInfo->hwndItem = nullptr;
        pInfo->hwndList = nullptr;
        Message.Result = TRUE;
        return;
    }
    TWinControl::WndProc(Message);
}

void TComboBox::SetStyle(TComboBoxStyle Value)
{
    m_eStyle = Value;
    // Qt makes a line edit for an editable box and deletes it when the box becomes list-only, so
    // lineEdit() is null for csDropDownList.
    m_pCombo->setEditable(Value != csDropDownList);
    if (QLineEdit* pEdit = m_pCombo->lineEdit())
        QObject::connect(pEdit, &QLineEdit::textEdited, [this] {
            if (OnChange)
                OnChange(this);
        });
}

int TComboBox::ItemIndex() const
{
    return m_pCombo->currentIndex();
}

void TComboBox::SetItemIndex(int Value)
{
    const QSignalBlocker block(m_pCombo);
    // An index out of range selects nothing instead of being refused.
    m_pCombo->setCurrentIndex(Value >= 0 && Value < m_pCombo->count() ? Value : -1);
}

int TComboBox::DropDownCount() const
{
    return m_pCombo->maxVisibleItems();
}

void TComboBox::SetDropDownCount(int Value)
{
    m_pCombo->setMaxVisibleItems(std::max(Value, 1));
}

void TComboBox::SetSorted(bool Value)
{
    m_bSorted = Value;
    if (!Value)
        return;
    TStringList sorted;
    sorted.SetSorted(true);
    for (int i = 0; i < m_pItems->Count(); i++)
        sorted.AddObject(m_pItems->Get(i), m_pItems->GetObject(i));
    // Read before the list is refilled, which loses the current index; the item is then found
    // again by its text at its new place.
    const std::string sText = GetText();
    m_pItems->Assign(sorted);
    SetItemIndex(m_pItems->IndexOf(sText));
}

std::string TComboBox::GetText() const
{
    return QStringToGbk(m_pCombo->currentText());
}

void TComboBox::TextChanged()
{
    const QSignalBlocker block(m_pCombo);
    const QString sText = GbkToQString(m_sText);
    // An editable box takes whatever text it is given; a list-only box can just select the item
    // with exactly this text, and selects nothing when there is none.
    if (m_pCombo->isEditable())
        m_pCombo->setEditText(sText);
    else
        m_pCombo->setCurrentIndex(m_pCombo->findText(sText));
}

// ---------------------------------------------------------------------------------------

class TListBox::TListStrings : public TStrings {
public:
    TListStrings(TListBox* pOwner, QListWidget* pList)
        : m_pOwner(pOwner)
        , m_pList(pList)
    {
    }
    int Count() const override { return m_pList->count(); }
    std::string Get(int Index) const override
    {
        const QListWidgetItem* pItem = m_pList->item(Index);
        return pItem ? QStringToGbk(pItem->text()) : std::string();
    }
    void Put(int Index, std::string_view S) override
    {
        if (QListWidgetItem* pItem = m_pList->item(Index))
            pItem->setText(GbkToQString(S));
    }
    void* GetObject(int Index) const override
    {
        const QListWidgetItem* pItem = m_pList->item(Index);
        return pItem ? pItem->data(Qt::UserRole).value<void*>() : nullptr;
    }
    void PutObject(int Index, void* AObject) override
    {
        if (QListWidgetItem* pItem = m_pList->item(Index))
            pItem->setData(Qt::UserRole, QVariant::fromValue(AObject));
    }
    void Insert(int Index, std::string_view S) override
    {
        auto* pItem = new QListWidgetItem(GbkToQString(S));
        // The height is kept in the item itself, which is why SetItemHeight has to go over the
        // existing items.
        pItem->setSizeHint(QSize(0, m_pOwner->m_iItemHeight));
        // Items of a check list start with an empty box. This is set before the item joins the
        // list, so no itemChanged comes of it. The cast finds a TCheckListBox only after
        // TListBox's constructor has finished.
        if (dynamic_cast<TCheckListBox*>(m_pOwner)) {
            pItem->setFlags(pItem->flags() | Qt::ItemIsUserCheckable);
            pItem->setCheckState(Qt::Unchecked);
        }
        // The old value is put back instead of false, so a call made while the flag is already set
        // does not unmute the outer one.
        const bool bOld = std::exchange(m_pOwner->m_bSetting, true);
        m_pList->insertItem(std::clamp(Index, 0, Count()), pItem);
        m_pOwner->m_bSetting = bOld;
    }
    int Add(std::string_view S) override
    {
        if (!m_pOwner->m_bSorted)
            return TStrings::Add(S);
        int i = 0;
        // As in the combo box, a new text goes behind those equal to it.
        while (i < Count() && GbkCompareNoCase(Get(i), S) <= 0)
            i++;
        Insert(i, S);
        return i;
    }
    // The current item deleted, no item is current or chosen (Qt would move to a neighbour).
    void Delete(int Index) override
    {
        const bool bOld = std::exchange(m_pOwner->m_bSetting, true);
        // Must be read before the item is taken out, because Qt moves the current row while
        // removing it.
        const bool bCurrent = Index >= 0 && m_pList->currentRow() == Index;
        // takeItem hands the item over to the caller, so it is deleted here; for a bad index it
        // gives null, and the delete does nothing.
        delete m_pList->takeItem(Index);
        if (bCurrent) {
            // NoUpdate moves only the current index and leaves the selection alone, so a
            // multi-select list keeps its other chosen items. A single-choice list has the
            // neighbour Qt chose cleared as well.
            m_pList->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
            if (!m_pOwner->m_bMultiSelect)
                m_pList->clearSelection();
        }
        m_pOwner->m_bSetting = bOld;
    }
    void Clear() override
    {
        const bool bOld = std::exchange(m_pOwner->m_bSetting, true);
        m_pList->clear();
        m_pOwner->m_bSetting = bOld;
    }

private:
    TListBox* m_pOwner;
    QListWidget* m_pList;
};

// Owner-drawn items are painted by the list (CN_DRAWITEM), the stock ones by Qt.
class TListBox::CItemDelegate : public QStyledItemDelegate {
public:
    explicit CItemDelegate(TListBox* pOwner)
        : m_pOwner(pOwner)
    {
    }
    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (m_pOwner->m_eStyle == lbStandard) {
            QStyledItemDelegate::paint(pPainter, option, index);
            return;
        }
        m_pOwner->PaintItem(pPainter, index.row(), option.rect, option.state & QStyle::State_Selected,
                            option.state & QStyle::State_HasFocus);
    }

private:
    TListBox* m_pOwner;
};

TListBox::TListBox(TComponent* AOwner)
    : TWinControl(AOwner)
    , m_pDelegate(std::make_unique<CItemDelegate>(this))
{
    m_bBorder = true;
    auto* pList = new TScrollControlWidget<QListWidget>(this);
    m_pList = pList;
    AttachWidget(pList, pList);
    m_pItems = std::make_unique<TListStrings>(this, pList);
    // The view does not take ownership of a delegate; m_pDelegate keeps it alive, and the
    // destructor detaches it.
    pList->setItemDelegate(m_pDelegate.get());
    pList->setUniformItemSizes(true);
    // Clicks come from the selection signal, so keyboard and mouse raise them alike; m_bSetting
    // filters out changes made by the list's own methods.
    QObject::connect(pList, &QListWidget::itemSelectionChanged, [this] {
        if (!m_bSetting)
            Click();
    });
    for (UINT uMsg : {UINT(WM_VSCROLL), UINT(WM_HSCROLL)}) {
        QScrollBar* pBar = uMsg == WM_VSCROLL ? pList->verticalScrollBar() : pList->horizontalScrollBar();
        // At this signal the slider position is already the new one while the bar's value is not,
        // so the position is what gets reported.
        QObject::connect(pBar, &QScrollBar::actionTriggered,
                         [this, uMsg, pBar](int iAction) { ScrollNotify(uMsg, ScrollCodeOf(iAction), pBar->sliderPosition()); });
        // Letting go of the thumb sends the final position and then the end of the scroll, in that
        // order.
        QObject::connect(pBar, &QScrollBar::sliderReleased, [this, uMsg, pBar] {
            ScrollNotify(uMsg, scPosition, pBar->sliderPosition());
            ScrollNotify(uMsg, scEndScroll, pBar->sliderPosition());
        });
    }
    ApplySelectionMode();
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(Left(), Top(), 121, 97);
}

TListBox::~TListBox()
{
    m_Canvas.SetHandle(nullptr);
    // The delegate dies with this object's members, so the view must not keep a pointer to it.
    if (m_pList)
        m_pList->setItemDelegate(nullptr);
}

// The list's scroll bars tell the list what the user did, as the platform's do.
void TListBox::ScrollNotify(UINT uMsg, int iCode, int iPos)
{
    // Actions without a scroll code are -1 and send nothing. The position travels in the high
    // word, so only its low 16 bits arrive.
    if (iCode >= 0)
        SendMessage(Handle(), uMsg, MAKEWPARAM(iCode, iPos), 0);
}

void TListBox::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case CN_DRAWITEM:
    case WM_DRAWITEM: {
        const auto* pDraw = reinterpret_cast<const DRAWITEMSTRUCT*>(Message.LParam);
        // Draws only when the structure names this list. The canvas borrows the caller's DC for
        // the time of DrawItem and is detached straight after, since the DC is deleted once the
        // message returns.
        if (pDraw && pDraw->CtlType == ODT_LISTBOX && pDraw->hwndItem == Handle()) {
            m_Canvas.SetHandle(pDraw->hDC);
            DrawItem(static_cast<int>(pDraw->itemID), pDraw->rcItem, OwnerDrawStateOf(pDraw->itemState));
            m_Canvas.SetHandle(nullptr);
        }
        Message.Result = 1;
        return;
    }
    default:
        TWinControl::WndProc(Message);
        return;
    }
}

// One owner-drawn item: drawn by the list into its item buffer, then copied to the screen.
void TListBox::PaintItem(QPainter* pPainter, int Index, const QRect& rc, bool bSelected, bool bFocused)
{
    // The buffer is as large as the viewport, so the item is drawn at the same coordinates it has
    // on screen and no offset is needed. It is kept between items and follows the viewport's size.
    const QSize size = m_pList->viewport()->size();
    if (!m_pItemSurface)
        m_pItemSurface = std::make_unique<CSurface>(size.width(), size.height());
    else
        m_pItemSurface->Resize(size.width(), size.height());
    HDC hdc = CreateSurfaceDC(m_pItemSurface.get());
    DRAWITEMSTRUCT dis{ODT_LISTBOX, 0, static_cast<UINT>(Index), ODA_DRAWENTIRE, 0, Handle(), hdc, RectOf(rc), 0};
    if (bSelected)
        dis.itemState |= ODS_SELECTED;
    if (bFocused)
        dis.itemState |= ODS_FOCUS;
    if (!Enabled())
        dis.itemState |= ODS_DISABLED;
    dis.itemData = reinterpret_cast<uintptr_t>(m_pItems->GetObject(Index));
    // SendMessage returns after the message is handled, so the structure can live on the stack.
    // Going through the window lets WndProc, or an override of it, do the drawing.
    SendMessage(Handle(), CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    DeleteSurfaceDC(hdc);
    // Copies the item's own rectangle from its place in the buffer, so leftovers of other items
    // are not shown.
    pPainter->drawImage(rc.topLeft(), m_pItemSurface->Image(), rc);
}

void TListBox::DrawItem(int Index, const RECT& Rect, TOwnerDrawState State)
{
    // A handler takes over the whole item: no background, colours or text are prepared for it.
    if (OnDrawItem) {
        OnDrawItem(this, Index, Rect, State);
        return;
    }
    // The font is assigned before the highlight colour is set, because Assign would overwrite that
    // colour.
    m_Canvas.Font()->Assign(*Font());
    m_Canvas.Brush()->Color = (State & odSelected) ? clHighlight : Color();
    if (State & odSelected)
        m_Canvas.Font()->SetColor(clHighlightText);
    m_Canvas.FillRect(Rect);
    m_Canvas.TextOut(Rect.left + 2, Rect.top, m_pItems->Get(Index));
}

void TListBox::ApplyColors()
{
    TWinControl::ApplyColors();
    if (m_pList)
        m_pList->viewport()->update();
}

int TListBox::ItemIndex() const
{
    return m_pList->currentRow();
}

void TListBox::SetItemIndex(int Value)
{
    const bool bOld = std::exchange(m_bSetting, true);
    if (Value < 0 || Value >= Count()) {
        m_pList->setCurrentRow(-1);
        m_pList->clearSelection();
    } else {
        // In a multi-select list only the current row moves and the chosen items stay; in a
        // single-choice list the row also becomes the one selection.
        m_pList->setCurrentRow(Value, m_bMultiSelect ? QItemSelectionModel::Current : QItemSelectionModel::ClearAndSelect);
    }
    m_bSetting = bOld;
}

void TListBox::SetMultiSelect(bool Value)
{
    m_bMultiSelect = Value;
    ApplySelectionMode();
}

void TListBox::SetExtendedSelect(bool Value)
{
    m_bExtendedSelect = Value;
    ApplySelectionMode();
}

void TListBox::ApplySelectionMode()
{
    // Extended selection works with Shift and Ctrl, plain multi-selection toggles an item per
    // click. m_bExtendedSelect has no effect until m_bMultiSelect is on.
    m_pList->setSelectionMode(!m_bMultiSelect       ? QAbstractItemView::SingleSelection
                              : m_bExtendedSelect ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::MultiSelection);
}

bool TListBox::Selected(int Index) const
{
    const QListWidgetItem* pItem = m_pList->item(Index);
    return pItem && pItem->isSelected();
}

void TListBox::SetSelected(int Index, bool Value)
{
    QListWidgetItem* pItem = m_pList->item(Index);
    if (!pItem)
        return;
    const bool bOld = std::exchange(m_bSetting, true);
    // In a single-choice list an item is chosen by making it current, which replaces the former
    // choice.
    if (m_bMultiSelect)
        pItem->setSelected(Value);
    else if (Value)
        m_pList->setCurrentRow(Index);
    else
        m_pList->clearSelection();
    m_bSetting = bOld;
}

int TListBox::SelCount() const
{
    // A single-choice list answers -1, not 0 or 1.
    return m_bMultiSelect ? static_cast<int>(m_pList->selectedItems().size()) : -1;
}

int TListBox::TopIndex() const
{
    // Asks for the item just inside the top left corner; an empty list gives 0.
    const QModelIndex index = m_pList->indexAt(QPoint(1, 1));
    return index.isValid() ? index.row() : 0;
}

void TListBox::SetTopIndex(int Value)
{
    if (QListWidgetItem* pItem = m_pList->item(Value))
        m_pList->scrollToItem(pItem, QAbstractItemView::PositionAtTop);
}

void TListBox::SetItemHeight(int Value)
{
    // At least 1. The height goes into the existing items here and into later ones in Insert, and
    // the column grid is rebuilt because its cells use it.
    m_iItemHeight = std::max(Value, 1);
    for (int i = 0; i < Count(); i++)
        m_pList->item(i)->setSizeHint(QSize(0, m_iItemHeight));
    ApplyColumns();
}

void TListBox::SetColumns(int Value)
{
    m_nColumns = std::max(Value, 0);
    ApplyColumns();
}

void TListBox::ApplyBounds()
{
    TControl::ApplyBounds();
    // The columns share the width, so they are laid out again after a change of bounds.
    ApplyColumns();
}

void TListBox::ApplyColumns()
{
    if (!m_pList)
        return;
    if (m_nColumns == 0) {
        m_pList->setWrapping(false);
        // An empty size turns the grid off, so the items' own size hints count again.
        m_pList->setGridSize(QSize());
        m_pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_pList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        return;
    }
    // The client width without the frame; the columns share it.
    const int iFrame = m_bBorder ? 2 * m_pList->frameWidth() : 0;
    // With Width 204, a frame of 2 and two columns, 200 is left and the cells are 100 wide. The
    // lower bound keeps a cell at least 1 wide when the list is very narrow.
    const int iWidth = std::max(Width() - iFrame, m_nColumns);
    m_pList->setFlow(QListView::TopToBottom);
    // Items fill a column from top to bottom and go on in the next, so the list scrolls sideways
    // and needs no vertical bar.
    m_pList->setWrapping(true);
    m_pList->setResizeMode(QListView::Adjust);
    m_pList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pList->setGridSize(QSize(iWidth / m_nColumns, m_iItemHeight));
}

void TListBox::SetSorted(bool Value)
{
    m_bSorted = Value;
    if (!Value)
        return;
    // The objects go through the sort with their texts, so the pairs stay together. Turning
    // sorting off leaves the order as it is.
    TStringList sorted;
    sorted.SetSorted(true);
    for (int i = 0; i < Count(); i++)
        sorted.AddObject(m_pItems->Get(i), m_pItems->GetObject(i));
    m_pItems->Assign(sorted);
}

void TListBox::SetStyle(TListBoxStyle Value)
{
    m_eStyle = Value;
    m_pList->viewport()->update();
}

void TListBox::SetBorderStyle(TBorderStyle Value)
{
    m_bBorder = Value != bsNone;
    ApplyBorder(m_bBorder);
}

void TListBox::ApplyBorder(bool bBorder)
{
    m_pList->setFrameShape(bBorder ? QFrame::StyledPanel : QFrame::NoFrame);
}

int TListBox::ItemAtPos(POINT Pos, bool Existing) const
{
    const QModelIndex index = m_pList->indexAt(QPoint(Pos.x, Pos.y));
    if (index.isValid())
        return index.row();
    // Below the last item the answer is -1, or Count() when Existing is false, which serves as the
    // place to append.
    return Existing ? -1 : Count();
}

RECT TListBox::ItemRect(int Index) const
{
    const QListWidgetItem* pItem = m_pList->item(Index);
    // The rectangle is in viewport coordinates; an index without an item gives an empty one.
    return pItem ? RectOf(m_pList->visualItemRect(pItem)) : RECT{0, 0, 0, 0};
}

TCheckListBox::TCheckListBox(TComponent* AOwner)
    : TListBox(AOwner)
{
    QObject::connect(m_pList, &QListWidget::itemChanged, [this](QListWidgetItem*) {
        if (OnClickCheck)
            OnClickCheck(this);
    });
}

bool TCheckListBox::Checked(int Index) const
{
    const QListWidgetItem* pItem = m_pList->item(Index);
    return pItem && pItem->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int Index, bool Value)
{
    QListWidgetItem* pItem = m_pList->item(Index);
    if (!pItem)
        return;
    // Blocked so that setting a mark in code does not raise OnClickCheck.
    const QSignalBlocker block(m_pList);
    pItem->setCheckState(Value ? Qt::Checked : Qt::Unchecked);
    m_pList->viewport()->update();
}

// ---------------------------------------------------------------------------------------

TScrollBar::TScrollBar(TComponent* AOwner)
    : TWinControl(AOwner)
{
    auto* pBar = new TControlWidget<QScrollBar>(this, Qt::Horizontal);
    m_pBar = pBar;
    AttachWidget(pBar, pBar);
    pBar->setRange(0, 100);
    // With a page of 1 Qt's maximum and the one given by Max() are the same, 100.
    pBar->setPageStep(1);
    QObject::connect(pBar, &QScrollBar::actionTriggered, [this](int iAction) {
        const int iCode = ScrollCodeOf(iAction);
        if (iCode >= 0)
            Scroll(static_cast<TScrollCode>(iCode));
    });
    QObject::connect(pBar, &QScrollBar::sliderReleased, [this] {
        Scroll(scPosition);
        Scroll(scEndScroll);
    });
    QObject::connect(pBar, &QScrollBar::valueChanged, [this] {
        // SetParams mutes this with m_bSetting; SetPosition does not, so a new position set in
        // code raises OnChange.
        if (!m_bSetting && OnChange)
            OnChange(this);
    });
    SetTabStop(true);
    SetBounds(Left(), Top(), 121, 17);
}

void TScrollBar::WndProc(TMessage& Message)
{
    TWinControl::WndProc(Message);
    // The platform's bar gives up the mouse capture when the button goes up.
    if (Message.Msg == WM_LBUTTONUP && IsWindow(Handle()))
        SendMessage(Handle(), WM_CAPTURECHANGED, 0, 0);
}

void TScrollBar::Scroll(TScrollCode Code)
{
    int iPos = m_pBar->sliderPosition();
    if (OnScroll)
        OnScroll(this, Code, iPos);
    // The handler can change iPos. While an action is being handled Qt has not yet taken the
    // slider position over as the value, so what is set here is the position the bar ends up at.
    if (iPos != m_pBar->sliderPosition())
        m_pBar->setSliderPosition(iPos);
}

void TScrollBar::SetKind(TScrollBarKind Value)
{
    m_eKind = Value;
    m_pBar->setOrientation(Value == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
}

int TScrollBar::Min() const
{
    return m_pBar->minimum();
}

int TScrollBar::Max() const
{
    // The inverse of SetPageSize: a Qt maximum of 91 with a page of 10 gives 100.
    return m_pBar->maximum() + m_pBar->pageStep() - 1;
}

int TScrollBar::Position() const
{
    return m_pBar->value();
}

void TScrollBar::SetPosition(int Value)
{
    m_pBar->setValue(Value);
}

int TScrollBar::PageSize() const
{
    return m_pBar->pageStep();
}

// Qt's maximum is the last position of the thumb; the platform's counts the page in.
void TScrollBar::SetPageSize(int Value)
{
    // Read before the page step changes, since Max() is computed from it. With Max 100 and a new
    // page of 10 Qt's maximum becomes 91, and Max() still says 100. A page larger than the range
    // leaves the maximum at the minimum.
    const int iMax = Max();
    m_pBar->setPageStep(std::max(Value, 1));
    m_pBar->setMaximum(std::max(iMax - m_pBar->pageStep() + 1, m_pBar->minimum()));
}

int TScrollBar::SmallChange() const
{
    return m_pBar->singleStep();
}

void TScrollBar::SetSmallChange(int Value)
{
    m_pBar->setSingleStep(Value);
}

int TScrollBar::LargeChange() const
{
    return m_pBar->pageStep();
}

void TScrollBar::SetLargeChange(int Value)
{
    // Page size and large change are one value in Qt, so setting either changes both.
    SetPageSize(Value);
}

void TScrollBar::SetParams(int APosition, int AMin, int AMax)
{
    const bool bOld = std::exchange(m_bSetting, true);
    // The range goes first, because Qt cuts a value to the range in force. AMax counts the page
    // in: 100 with a page of 10 allows positions up to 91.
    m_pBar->setRange(AMin, std::max(AMax - m_pBar->pageStep() + 1, AMin));
    m_pBar->setValue(APosition);
    m_bSetting = bOld;
}
