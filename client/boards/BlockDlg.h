// User blocks: the block chooser with new, edit and delete, and the member editor behind it.
#pragma once

#include "client/boards/SmartKB.h"
#include "client/shell/EdtBlk.h"
#include "dio/BlockGroup.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <string>
#include <vector>

class CNameTableMove;

// The member editor: a block's name and its ordered members, picked from a market's instruments.
class TModiBk : public TForm {
public:
    explicit TModiBk(TComponent* AOwner);
    ~TModiBk() override;

    // -1 for a new block, else the id of the block to edit.
    void LoadBlock(int iBlockId);
    void ComboBox1Change(TObject* Sender);
    void Edit2Change(TObject* Sender);
    void Edit2KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    // False when the list is full or the instrument is already a member or has no name row.
    bool AddMember(const BlockItem& item);
    void RemoveMember(int i);
    // A market's name table was replaced while the editor is open: the members move with their
    // instruments (one that left the tables goes, as from the block itself), the candidates are
    // listed again.
    void FollowNameTableMove(const CNameTableMove& move);
    // The block's members now that the editor never held (they joined the block while it was
    // open, a table listing them again) and does not list. Those the user removed are not among
    // them.
    std::vector<BlockItem> JoinedMembers(const BlockRecord& block) const;
    // Accepted over the block as it is now: the joined members are appended to the members.
    void KeepJoinedMembers(const BlockRecord& block);
    // False, after telling the user, when the members and those that joined the edited block
    // exceed m_nMaxMembers: the user makes room before the OK goes through.
    bool RoomForJoined();
    // The block's members as the editor loaded them that the user removed, as
    // "<market code> <code>".
    std::vector<std::string> RemovedMembers() const;
    void AddSelected(TObject* Sender);  // "添加 <-"
    void AddAll(TObject* Sender);       // "全选 <-"
    void RemoveSelected(TObject* Sender); // "删除 ->"
    void RemoveAll(TObject* Sender);    // "全清 ->"
    void MoveUp(TObject* Sender);       // "上移"
    void MoveDown(TObject* Sender);     // "下移"
    void Button5Click(TObject* Sender); // "确定"

    TEdit* Edit1;        // name
    TComboBox* ComboBox1; // market
    TListBox* ListBox2;  // candidates
    TEdit* Edit2;        // search
    TListBox* ListBox1;  // members
    TButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8;

    BlockRecord m_Block {};
    BlockItem* m_pMembers = nullptr;
    int m_nMembers = 0;
    int m_nMaxMembers = MAX_BLOCK_ITEMS;
    BlockItem* m_pCandItems = nullptr;
    int m_nCandidates = 0;
    int m_nMarketBlock = 0;
    bool m_bAccepted = false;
    int m_iEditedId = -1; // the block loaded, -1 for a new one
    const PinyinLevel2* m_pPyLevel2 = nullptr; // the search's further characters per initial
    // The loaded members, as "<market code> <code>", but for those the tables took out since.
    std::vector<std::string> m_aLoaded;

private:
    void ListCandidates(const std::string& sFilter);
    void SwapMembers(int i, int j);
};

// The member editor while one exists.
extern TModiBk* g_pModiBk;

// The chooser: lists blocks of a range of kinds; modes 1 (edit) and 2 (choose among user
// blocks) add "新建", "修改" and "删除".
class TBlockChooser : public TEdtBlk {
public:
    TBlockChooser(TComponent* AOwner, TTerminal& terminal, int iLowKind, int iHighKind, int iMode);

    void OkClick(TObject* Sender);
    void ListBox1DblClick(TObject* Sender);
    void Button3Click(TObject* Sender); // new
    void Button4Click(TObject* Sender); // edit
    void Button5Click(TObject* Sender); // delete

    TButton* Button5;
    int m_nMode;

private:
    TTerminal& m_Terminal;
};

// A block name as a C string (the record's field need not end in NUL).
std::string BlockNameOf(const BlockRecord& b);
