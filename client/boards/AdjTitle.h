// The column editor "编辑栏目": the seven board column tables edited on a private copy, one
// tab per table (its name, its columns in order, their widths and the fixed columns). OK
// writes the names to the user's SETTING.INI and the tables to the process's column tables
// (they reach the file at shut-down); Cancel drops the copy.
#pragma once

#include "client/boards/BoardColumns.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <cstdint>
#include <string>

constexpr int COLUMN_NAME_BYTES = 8;

// One table of the working copy.
struct ColumnTableCopy {
    char name[16];
    int32_t ids[BOARD_MAX_COLUMNS];
    int32_t widths[BOARD_MAX_COLUMNS];
    int32_t count;
    int32_t fixed;
};

// The editor's own title of a column id (GBK); empty outside 0..38.
std::string ColumnListTitle(int iId);
// The name of table t (0..6) from the user's SETTING.INI, "未命名" when missing, at most 8
// bytes and never half a character.
std::string ReadColumnTableName(int t);

class TAdjTitle : public TForm {
public:
    explicit TAdjTitle(TComponent* AOwner);

    void ReadTables();
    // The names into SETTING.INI, the tables into the boards' tables (which reach the file at
    // shut-down). False when the names could not be written.
    [[nodiscard]] bool WriteTables();
    // Shows the tab of table t (0..6).
    void SelectTable(int t);

    void TabSheet1Show(TObject* Sender);
    void Button3Click(TObject* Sender); // "添加 <-"
    void Button4Click(TObject* Sender); // "删除 ->"
    void Button7Click(TObject* Sender); // "上移"
    void Button8Click(TObject* Sender); // "下移"
    void Button5Click(TObject* Sender); // "确定"
    void ListBox1Click(TObject* Sender);
    void Edit1Change(TObject* Sender);
    void Edit2Change(TObject* Sender);
    void Edit4Change(TObject* Sender);

    ColumnTableCopy m_aTables[BOARD_TABLES] {};
    ColumnTableCopy* m_pTable = nullptr;
    int32_t m_aAvailIds[BOARD_COLUMN_IDS + BOARD_MAX_COLUMNS] {};
    int m_nAvail = 0;

    TPageControl* PageControl1;
    TTabSheet* TabSheets[BOARD_TABLES];
    TEdit* Edit4;       // the table's name
    TListBox* ListBox1; // chosen columns
    TListBox* ListBox2; // available columns
    TButton* Button3;
    TButton* Button4;
    TButton* Button7;
    TButton* Button8;
    TEdit* Edit1; // width of the selected column
    TUpDown* UpDown1;
    TEdit* Edit2; // fixed columns
    TUpDown* UpDown2;
    TButton* Button5;
    TButton* Button2;
    TLabel* NoteLabel;

private:
    void RefreshTabCaptions();
    void ShowWidthOf(int iRow);
    bool m_bFilling = false; // controls being filled: their change events edit nothing
};
