/*
 * Edits the board column tables on a private copy inside one dialog. The constructor copies the
 * tables and their names, then shows table 0; one set of controls serves whichever tab is active,
 * and m_pTable points at the copy behind it. The list and edit handlers change that copy at once,
 * keeping the id and width arrays in step with the rows of the two list boxes. m_bFilling tells
 * the edit handlers that the program, not the user, is changing a control. The OK handler carries
 * the copy back through WriteTables.
 */
#include "client/boards/AdjTitle.h"

#include "client/shell/DialogBuild.h"
#include "dio/FileKeep.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/core/TypedNumber.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The index is the column id, from 0 "次序" to 38 "前成五". A title inserted in the middle would rename
// every later id in tables already stored, so the order has to stay.
const char* const kListTitles[BOARD_COLUMN_IDS] = {
    "次序", "名称", "昨收/昨结算", "开盘", "最高", "最低", "最新", "成交量", "金额/持仓", "代码",
    "涨跌", "幅度%", "振幅%", "量比", "强弱度", "多空平衡", "多头获利", "多头停损", "空头回补", "空头停损",
    "委比", "快速涨跌%", "换手率%", "市盈率", "现手", "买入价", "卖出价", "结算价", "买入量", "卖出量",
    "持仓差", "时间", "买价/卖价", "买量/卖量", "前成一", "前成二", "前成三", "前成四", "前成五",
};

constexpr int kMaxWidth = 255; // what the column tables keep of a width read back

// The GBK text cut to at most n bytes, a double-byte character kept whole or left out.
std::string CutGbk(const std::string& s, size_t n)
{
    // With n = 8, one single-byte character followed by four double-byte ones makes 9 bytes; the
    // last character is dropped whole and 7 bytes remain.
    return s.substr(0, GbkCutLength(s, n));
}

void SetName(ColumnTableCopy& t, const std::string& s)
{
    // At most 8 bytes go into the 16-byte field, and clearing it first leaves the terminating zero
    // that the captions and the settings write rely on.
    const std::string cut = CutGbk(s, COLUMN_NAME_BYTES);
    std::memset(t.name, 0, sizeof t.name);
    std::memcpy(t.name, cut.data(), cut.size());
}

} // namespace

std::string ColumnListTitle(int iId)
{
    // ReadTables copies ids unchecked, so one out of range must give an empty row here instead of
    // reading past the titles.
    if (iId < 0 || iId >= BOARD_COLUMN_IDS)
        return std::string();
    return GBK(kListTitles[iId]);
}

std::string ReadColumnTableName(int t)
{
    char sz[64] = {};
    // A stored name may be longer than the dialog allows; the buffer takes up to 63 bytes of it
    // and the cut brings it down to the table's limit.
    GetPrivateProfileString(ColumnTableSection(t).c_str(), "Name", GBK("未命名"), sz, sizeof sz, ColumnSettingFile().c_str());
    return CutGbk(sz, COLUMN_NAME_BYTES);
}

TAdjTitle::TAdjTitle(TComponent* AOwner)
    : TForm(AOwner)
{
    SetBorderStyle(bsDialog);
    SetCaption(GBK("编辑栏目"));
    SetPosition(poOwnerFormCenter);
    SetClientWidth(494);
    SetClientHeight(432);

    PageControl1 = Place<TPageControl>(this, 8, 8, 478, 360);
    PageControl1->SetParent(this);
    for (int t = 0; t < BOARD_TABLES; t++) {
        TabSheets[t] = new TTabSheet(this);
        TabSheets[t]->Tag = t;
        TabSheets[t]->SetPageControl(PageControl1);
    }
    PageControl1->OnChange = [this](TObject* s) { TabSheet1Show(s); };

    // One set of editing controls over the body of whichever tab is shown.
    auto label = [this](int x, int y, int w, const char* sz) {
        auto* p = Place<TLabel>(this, x, y, w, 16, sz);
        p->SetParent(this);
        return p;
    };
    auto button = [this](int x, int y, const char* sz, void (TAdjTitle::*fn)(TObject*)) {
        auto* b = Place<TButton>(this, x, y, 80, 24, sz);
        b->SetParent(this);
        // Cancel passes no handler: its click works through the modal result alone.
        if (fn)
            b->OnClick = [this, fn](TObject* s) { (this->*fn)(s); };
        return b;
    };
    label(20, 44, 70, "方案名称:");
    Edit4 = Place<TEdit>(this, 92, 40, 120, 21);
    Edit4->SetParent(this);
    Edit4->SetMaxLength(COLUMN_NAME_BYTES);
    Edit4->OnChange = [this](TObject* s) { Edit4Change(s); };

    label(20, 72, 120, "已选栏目:");
    ListBox1 = Place<TListBox>(this, 20, 90, 160, 230);
    ListBox1->SetParent(this);
    ListBox1->SetMultiSelect(true);
    ListBox1->SetExtendedSelect(true);
    ListBox1->OnClick = [this](TObject* s) { ListBox1Click(s); };
    ListBox1->OnDblClick = [this](TObject* s) { Button4Click(s); };

    Button3 = button(196, 100, "添加 <-", &TAdjTitle::Button3Click);
    Button4 = button(196, 134, "删除 ->", &TAdjTitle::Button4Click);
    Button7 = button(196, 180, "上移", &TAdjTitle::Button7Click);
    Button8 = button(196, 214, "下移", &TAdjTitle::Button8Click);

    label(292, 72, 120, "可选栏目:");
    ListBox2 = Place<TListBox>(this, 292, 90, 180, 230);
    ListBox2->SetParent(this);
    ListBox2->SetMultiSelect(true);
    ListBox2->SetExtendedSelect(true);
    ListBox2->OnDblClick = [this](TObject* s) { Button3Click(s); };

    label(20, 332, 180, "所选栏宽度(数字位数):");
    Edit1 = Place<TEdit>(this, 196, 328, 40, 21);
    Edit1->SetParent(this);
    Edit1->SetMaxLength(2);
    Edit1->OnChange = [this](TObject* s) { Edit1Change(s); };
    UpDown1 = new TUpDown(this);
    UpDown1->SetParent(this);
    UpDown1->SetMin(1);
    UpDown1->SetMax(20);
    UpDown1->SetAssociate(Edit1);
    UpDown1->SetPosition(1);

    label(292, 332, 120, "固定栏目的数量:");
    Edit2 = Place<TEdit>(this, 412, 328, 40, 21);
    Edit2->SetParent(this);
    Edit2->OnChange = [this](TObject* s) { Edit2Change(s); };
    UpDown2 = new TUpDown(this);
    UpDown2->SetParent(this);
    UpDown2->SetMin(0);
    UpDown2->SetMax(5);
    UpDown2->SetAssociate(Edit2);
    UpDown2->SetPosition(0);

    NoteLabel = label(8, 376, 320, "注：修改栏目请同时修改对应栏目宽度。");
    NoteLabel->Font()->SetColor(clRed);

    Button5 = button(316, 400, "确定", &TAdjTitle::Button5Click);
    Button2 = button(406, 400, "取消", nullptr);
    Button2->SetModalResult(mrCancel);
    Button2->SetCancel(true);

    // The captions need the names that ReadTables loads, and SelectTable needs both the sheets and
    // the copy. Until SelectTable sets m_pTable, the change handlers return at once, so the
    // starting values set above edit nothing.
    ReadTables();
    RefreshTabCaptions();
    SelectTable(0);
}

void TAdjTitle::ReadTables()
{
    // One read of the settings file for the seven names.
    const std::string f = ColumnSettingFile();
    CProfileBatch batch(f.c_str());
    ReadColumnTables(nullptr);
    for (int t = 0; t < BOARD_TABLES; t++) {
        ColumnTableCopy& c = m_aTables[t];
        // Unused slots hold -1, the same mark Button4Click leaves in a slot it frees.
        std::fill(std::begin(c.ids), std::end(c.ids), -1);
        std::fill(std::begin(c.widths), std::end(c.widths), -1);
        c.count = 0;
        c.fixed = 0;
        if (g_pColumnTables) {
            const BoardColumnTables& g = *g_pColumnTables;
            // The clamp keeps the loop below inside the arrays. The fixed count is taken as it
            // stands and brought into range when it is written back.
            c.count = std::clamp(g.m_anCount[t], 0, BOARD_MAX_COLUMNS);
            c.fixed = g.m_anFixed[t];
            for (int i = 0; i < c.count; i++) {
                c.ids[i] = g.m_anIds[t][i];
                c.widths[i] = g.m_anWidths[t][i];
            }
        }
        SetName(c, ReadColumnTableName(t));
    }
}

bool TAdjTitle::WriteTables()
{
    bool bOk = true;
    {
        // The seven names replace the file once.
        const std::string f = ColumnSettingFile();
        CProfileBatch batch(f.c_str());
        // The write stands left of bOk, so each name is still tried after an earlier one failed;
        // the other way round, && would skip the rest. The Commit below is ordered the same way.
        for (int t = 0; t < BOARD_TABLES; t++)
            bOk = WritePrivateProfileString(ColumnTableSection(t).c_str(), "Name", m_aTables[t].name, f.c_str()) && bOk;
        bOk = batch.Commit() && bOk;
    }
    if (!g_pColumnTables)
        return bOk;
    BoardColumnTables& g = *g_pColumnTables;
    for (int t = 0; t < BOARD_TABLES; t++) {
        // A copy without columns, as when the shared tables did not exist at load time, leaves the
        // shared table as it was.
        const ColumnTableCopy& c = m_aTables[t];
        // A table keeps one column at least and fewer fixed columns than it has.
        if (c.count <= 0)
            continue;
        g.m_anCount[t] = c.count;
        // With 4 columns and 5 fixed, 3 are stored; with a single column, 0.
        g.m_anFixed[t] = std::clamp(c.fixed, 0, c.count - 1);
        // Slots past the new count keep their old values in the shared table, so m_anCount alone
        // tells which ones are in use.
        for (int i = 0; i < c.count; i++) {
            g.m_anIds[t][i] = c.ids[i];
            g.m_anWidths[t][i] = c.widths[i];
        }
    }
    return bOk;
}

void TAdjTitle::RefreshTabCaptions()
{
    for (int t = 0; t < BOARD_TABLES; t++)
        TabSheets[t]->SetCaption(m_aTables[t].name);
}

void TAdjTitle::SelectTable(int t)
{
    if (t < 0 || t >= BOARD_TABLES)
        return;
    PageControl1->SetActivePageIndex(t);
    // Called directly, so the controls are filled whether or not switching the page raises
    // OnChange; filling them twice gives the same result.
    TabSheet1Show(TabSheets[t]);
}

void TAdjTitle::TabSheet1Show(TObject*)
{
    const int t = std::clamp(PageControl1->ActivePageIndex(), 0, BOARD_TABLES - 1);
    m_pTable = &m_aTables[t];
    // Must be set before the first control is touched. Otherwise a change event from Edit1 could
    // store the new text as the width of whatever row is still selected from the previous tab.
    m_bFilling = true;
    TabSheets[t]->SetCaption(m_pTable->name);
    Edit4->SetText(m_pTable->name);
    UpDown2->SetPosition(m_pTable->fixed);
    Edit2->SetText(std::to_string(m_pTable->fixed));
    // A table without columns shows 1, the lowest value of UpDown1.
    const int w = m_pTable->count > 0 ? m_pTable->widths[0] : 1;
    UpDown1->SetPosition(w);
    Edit1->SetText(std::to_string(w));
    ListBox1->Clear();
    for (int i = 0; i < m_pTable->count; i++)
        ListBox1->Items()->Add(ColumnListTitle(m_pTable->ids[i]));
    // Row 0 becomes the current row because the width shown above is widths[0], and Edit1Change
    // writes to the current row.
    if (ListBox1->Count() > 0) {
        ListBox1->SetItemIndex(0);
        ListBox1->SetSelected(0, true);
    }
    m_nAvail = 0;
    ListBox2->Clear();
    // Offers the ids the table does not hold: a table with ids 9, 1 and 6 leaves 36 of the 39.
    // Entry i of m_aAvailIds is the id behind row i of ListBox2, a pairing Button3Click depends
    // on.
    for (int id = 0; id < BOARD_COLUMN_IDS; id++) {
        if (std::find(m_pTable->ids, m_pTable->ids + m_pTable->count, id) != m_pTable->ids + m_pTable->count)
            continue;
        m_aAvailIds[m_nAvail++] = id;
        ListBox2->Items()->Add(ColumnListTitle(id));
    }
    if (ListBox2->Count() > 0) {
        ListBox2->SetItemIndex(0);
        ListBox2->SetSelected(0, true);
    }
    m_bFilling = false;
}

void TAdjTitle::Button3Click(TObject*)
{
    if (!m_pTable)
        return;
    // The index advances only past unselected rows, since a moved row is deleted and the next one
    // slides into its place. With rows 0 and 1 selected, both are taken at i = 0.
    for (int i = 0; i < ListBox2->Count();) {
        if (!ListBox2->Selected(i)) {
            i++;
            continue;
        }
        // Rows moved before the limit was reached stay moved; the rest remain in ListBox2.
        if (m_pTable->count >= BOARD_MAX_COLUMNS) {
            MessageBeep(0);
            break;
        }
        m_pTable->ids[m_pTable->count] = m_aAvailIds[i];
        m_pTable->widths[m_pTable->count] = 8;
        m_pTable->count++;
        ListBox1->Items()->Add(ListBox2->Items()->Get(i));
        // With 5 ids and i = 2, two ids move down; for the last row the size is zero.
        std::memmove(&m_aAvailIds[i], &m_aAvailIds[i + 1], size_t(m_nAvail - i - 1) * sizeof m_aAvailIds[0]);
        m_nAvail--;
        ListBox2->Items()->Delete(i);
    }
    const int n = ListBox1->Count();
    // The last chosen row ends up as both the sole selection and the current row, so a width typed
    // next belongs to the column added last.
    for (int i = 0; i < n; i++)
        ListBox1->SetSelected(i, i == n - 1);
    if (n > 0) {
        ListBox1->SetItemIndex(n - 1);
        ShowWidthOf(n - 1);
    }
}

void TAdjTitle::Button4Click(TObject*)
{
    if (!m_pTable)
        return;
    for (int i = 0; i < ListBox1->Count() && i < m_pTable->count;) {
        if (!ListBox1->Selected(i)) {
            i++;
            continue;
        }
        // The last column stays: a board needs one.
        if (m_pTable->count <= 1) {
            MessageBeep(0);
            break;
        }
        // Taken before the shift below overwrites this slot.
        const int id = m_pTable->ids[i];
        const int n = m_pTable->count;
        std::memmove(&m_pTable->ids[i], &m_pTable->ids[i + 1], size_t(n - i - 1) * sizeof m_pTable->ids[0]);
        std::memmove(&m_pTable->widths[i], &m_pTable->widths[i + 1], size_t(n - i - 1) * sizeof m_pTable->widths[0]);
        m_pTable->ids[n - 1] = -1;
        m_pTable->widths[n - 1] = -1;
        m_pTable->count--;
        ListBox1->Items()->Delete(i);
        // A column id outside 0..38, or one listed twice, is not offered again.
        if (id >= 0 && id < BOARD_COLUMN_IDS && std::find(m_aAvailIds, m_aAvailIds + m_nAvail, id) == m_aAvailIds + m_nAvail &&
            std::find(m_pTable->ids, m_pTable->ids + m_pTable->count, id) == m_pTable->ids + m_pTable->count) {
            // The id joins at the end in both the array and the list, so ListBox2 is in id order
            // only until the tab is filled again.
            m_aAvailIds[m_nAvail++] = id;
            ListBox2->Items()->Add(ColumnListTitle(id));
        }
    }
}

void TAdjTitle::Button7Click(TObject*)
{
    if (!m_pTable)
        return;
    const int n = std::min(ListBox1->Count(), m_pTable->count);
    // Going upwards through the rows moves a selected group as one: with rows 2 and 3 selected, 2
    // swaps with 1, then 3 finds row 2 free and follows. A group already at the top stays put, as
    // each row is held by the selected one above it.
    for (int i = 1; i < n; i++) {
        if (!ListBox1->Selected(i) || ListBox1->Selected(i - 1))
            continue;
        std::swap(m_pTable->ids[i], m_pTable->ids[i - 1]);
        std::swap(m_pTable->widths[i], m_pTable->widths[i - 1]);
        ListBox1->Items()->Exchange(i, i - 1);
        // The selection has to follow the swap at once, because the next pass tests row i as its
        // upper neighbour.
        ListBox1->SetSelected(i - 1, true);
        ListBox1->SetSelected(i, false);
    }
}

void TAdjTitle::Button8Click(TObject*)
{
    if (!m_pTable)
        return;
    const int n = std::min(ListBox1->Count(), m_pTable->count);
    // Runs from the bottom for the same reason: of 5 rows with 2 and 3 selected, 3 goes to 4 first
    // and 2 then takes 3. From the top, one selected row would be carried to the end in a single
    // click.
    for (int i = n - 2; i >= 0; i--) {
        if (!ListBox1->Selected(i) || ListBox1->Selected(i + 1))
            continue;
        std::swap(m_pTable->ids[i], m_pTable->ids[i + 1]);
        std::swap(m_pTable->widths[i], m_pTable->widths[i + 1]);
        ListBox1->Items()->Exchange(i, i + 1);
        ListBox1->SetSelected(i + 1, true);
        ListBox1->SetSelected(i, false);
    }
}

void TAdjTitle::ShowWidthOf(int iRow)
{
    if (!m_pTable || iRow < 0 || iRow >= m_pTable->count)
        return;
    // Showing a width must not store it again: Edit1Change would replace a value it does not
    // accept with its default.
    m_bFilling = true;
    UpDown1->SetPosition(m_pTable->widths[iRow]);
    Edit1->SetText(std::to_string(m_pTable->widths[iRow]));
    m_bFilling = false;
}

void TAdjTitle::ListBox1Click(TObject*)
{
    ShowWidthOf(ListBox1->ItemIndex());
}

void TAdjTitle::Edit1Change(TObject*)
{
    if (m_bFilling || !m_pTable)
        return;
    // With several rows selected, only the current one gets the width.
    const int r = ListBox1->ItemIndex();
    if (r < 0 || r >= BOARD_MAX_COLUMNS || r >= m_pTable->count)
        return;
    // A whole width the table keeps, else the default.
    int64_t v = 0;
    m_pTable->widths[r] = ReadWholeNumber(Edit1->Text(), 0, kMaxWidth, &v) ? int32_t(v) : 9;
}

void TAdjTitle::Edit2Change(TObject*)
{
    if (m_bFilling || !m_pTable)
        return;
    int64_t v = 0;
    // The limit here is the array size, not the table's column count. WriteTables does the cut to
    // count - 1, so columns can still be added or removed after this is typed.
    m_pTable->fixed = ReadWholeNumber(Edit2->Text(), 0, BOARD_MAX_COLUMNS - 1, &v) ? int32_t(v) : 0;
}

void TAdjTitle::Edit4Change(TObject*)
{
    if (m_bFilling || !m_pTable)
        return;
    const std::string s = Edit4->Text();
    // Clearing the box keeps the previous name, so an empty one does not reach the copy while the
    // user is retyping.
    if (s.empty())
        return;
    SetName(*m_pTable, s);
    RefreshTabCaptions();
}

void TAdjTitle::Button5Click(TObject*)
{
    // The tables take effect whether their names were stored or not.
    if (!WriteTables())
        TellSaveFailed(Handle(), "栏目名称", ColumnSettingFile().c_str());
    SetModalResult(mrOk);
}
