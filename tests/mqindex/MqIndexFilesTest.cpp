// The indicator files, the parameter file and the background save, in a small installation
// tree: bin (the current folder), cfg and the user folder.
#include "MqIndexTestUtil.h"

#include "dio/UtilData.h"
#include "mqindex/desenc.h"
#include "platform/core/PlatFile.h"
#include "support/MsgBoxRecorder.h"
#include "support/TempFolder.h"
#include "support/ThreadProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include <sys/syscall.h>

using namespace mqtest;

namespace {

// Clear-text records as the files hold them.
class CClearText {
public:
    // A file starts with the seven letters MqIndex and a four-byte version, eleven bytes in all.
    // The groups follow directly, with no count before them.
    CClearText() { m_s.append("MqIndex").append(U32(1)); }
    // Copies the number's bytes as they lie in memory, so version 1 is the bytes 1, 0, 0, 0 on a
    // little-endian machine.
    static std::string U32(uint32_t u) { return std::string(reinterpret_cast<const char*>(&u), 4); }
    // Builds a fixed-width text field: a longer string is cut, a shorter one is padded with zero
    // bytes. A string of exactly n bytes fills the field and leaves no terminator.
    static std::string Field(const std::string& s, size_t n)
    {
        std::string f = s.substr(0, n);
        f.resize(n, '\0');
        return f;
    }
    // Opens a group with its bare 32-byte name. Nothing marks the start of a group, so a reader
    // takes whatever follows the header or an end marker as the next name.
    CClearText& Group(const std::string& sName)
    {
        m_s += Field(sName, 32);
        return *this;
    }
    // Appends one whole record. The texts after the fixed fields carry their own lengths, so one
    // wrong length shifts everything behind it. The flags default to MIF_SYSTEM, so records meant
    // for the user's file must pass 0.
    CClearText& Record(const std::string& sName, const std::string& sFormula, uint32_t uFlags = MIF_SYSTEM,
        uint32_t uParams = 0, const std::string& sDescription = "d")
    {
        // A 1 says that a record follows; End writes a 0 in the same place.
        m_s += '\1';
        m_s += Field(sName, 16) + Field("", 32) + U32(static_cast<uint32_t>(sDescription.size())) + sDescription;
        m_s += U32(uParams);
        for (uint32_t i = 0; i < uParams; i++) {
            // Parameters are stored as the raw bytes of CMqIndexParam, so a change to that
            // struct's layout changes the file format too.
            CMqIndexParam param = Param(("P" + std::to_string(i)).c_str(), 5, 1, 100);
            m_s.append(reinterpret_cast<const char*>(&param), sizeof(param));
        }
        // The 5 is the length of the literal "notes"; the two must change together.
        m_s += U32(static_cast<uint32_t>(sFormula.size())) + sFormula + U32(5) + "notes" + U32(uFlags);
        return *this;
    }
    // Closes the group. Leaving the call out is how the tests below build a file that stops in the
    // middle of a group.
    CClearText& End()
    {
        m_s += '\0';
        return *this;
    }
    // Works on a copy and leaves m_s as it is, so a text can be changed or extended afterwards and
    // enciphered again.
    std::string Enciphered() const
    {
        std::vector<unsigned char> cipher;
        CDesEnc(g_szMqIndexKey).EncryptData(m_s.data(), m_s.size(), &cipher);
        return std::string(cipher.begin(), cipher.end());
    }
    std::string m_s;
};

// Gives back the clear text of a saved file, or an empty string when deciphering fails. A test
// should therefore look for something that must be present, not only for what must be absent.
std::string Decipher(const std::string& sFile)
{
    std::vector<unsigned char> plain;
    if (!CDesEnc(g_szMqIndexKey).DecryptData(sFile.data(), sFile.size(), &plain))
        return "";
    return std::string(plain.begin(), plain.end());
}

// Every test gets its own installation tree, but the current folder, g_szUserPath and
// g_IndexManager belong to the whole process. The constructor saves the first two and the
// destructor puts them back and empties the manager, so tests do not see each other's state.
class FilesTest : public ::testing::Test {
protected:
    FilesTest()
    {
        m_sOldDir = GetCurrentDirectory();
        CreateDirectory(m_tmp.Program("bin").c_str());
        CreateDirectory(m_tmp.Program("cfg").c_str());
        CreateDirectory(m_tmp.Program("user").c_str());
        // The system file is expected in cfg beside the current folder, so the tests must run from
        // bin.
        SetCurrentDirectory(m_tmp.Program("bin").c_str());
        std::memcpy(m_szOldUser, g_szUserPath, sizeof(m_szOldUser));
        // The path ends in a backslash because the file name is joined straight on to it.
        std::snprintf(g_szUserPath, sizeof(g_szUserPath), "%s\\", m_tmp.Program("user").c_str());
    }
    ~FilesTest() override
    {
        g_IndexManager.Clear();
        // The body of the destructor runs before m_tmp is destroyed, so the process has left the
        // temporary folder by the time that folder goes.
        SetCurrentDirectory(m_sOldDir.c_str());
        std::memcpy(g_szUserPath, m_szOldUser, sizeof(m_szOldUser));
    }

    // Native gives the path used for the test's own file access and expected in the messages;
    // Program gives the form passed to the Windows-style calls.
    std::string SystemFile() const { return m_tmp.Native("cfg/MqIndexS.dat"); }
    std::string UserFile() const { return m_tmp.Native("user/mqindexu.dat"); }

    // Two groups of mixed indicators, one of system indicators only.
    static void Fill(CMqIndexManager& manager)
    {
        auto* pTrend = new CMqIndexGroup;
        pTrend->SetName(GBK("趋势指标"));
        auto* pMa = new CMqIndex;
        pMa->SetName("MA");
        pMa->SetDescription(GBK("移动平均"));
        pMa->AddParam(Param("N1", 5, 1, 250));
        pMa->AddParam(Param("N2", 10, 1, 250));
        pMa->SetNotes(GBK("用法：看均线"));
        pMa->SetFlags(MIF_SYSTEM | 2);
        // The formula uses N1 and N2, so both parameters are added first. It is written partly in
        // lower case on purpose: the round trip test looks for it in capitals in the file.
        EXPECT_TRUE(pMa->CompileFormula("ma1:ma(close,n1); MA2:MA(CLOSE,N2);", MQ_MODE_LOADING));
        pTrend->AddIndex(pMa);
        auto* pMine = new CMqIndex;
        pMine->SetName("MINE");
        pMine->SetPassword("secret");
        // Without MIF_SYSTEM the indicator belongs in the user's file. The further bits show that
        // the flags come back whole.
        pMine->SetFlags(MIF_PASSWORD | MIF_RELATIVE | 1);
        EXPECT_TRUE(pMine->CompileFormula("X:C-O;", MQ_MODE_LOADING));
        pTrend->AddIndex(pMine);
        manager.AddGroup(pTrend);

        auto* pSystem = new CMqIndexGroup;
        pSystem->SetName("SYS");
        auto* pKdj = new CMqIndex;
        pKdj->SetName("KDJ");
        pKdj->SetFlags(MIF_SYSTEM);
        EXPECT_TRUE(pKdj->CompileFormula("REFLINE:20,80; K:SAR(10,2,20);", MQ_MODE_LOADING));
        pSystem->AddIndex(pKdj);
        manager.AddGroup(pSystem);
    }

    // Puts what a record stores into one string, in list order, so two managers can be compared
    // with a single EXPECT_EQ. A lost field, a changed number or a different order of groups or
    // indicators all show up as a difference.
    static std::string Describe(const CMqIndexManager& manager)
    {
        std::string s;
        for (CMqIndexGroup* pGroup = manager.GetFirstGroup(); pGroup; pGroup = pGroup->GetNext()) {
            s += "[" + GbkToUtf8(pGroup->GetName()) + "]";
            for (CMqIndex* p = pGroup->GetFirstIndex(); p; p = p->GetNext()) {
                s += " " + std::string(p->GetName()) + "/" + p->GetPassword() + "/" + GbkToUtf8(p->GetDescription()) + "/"
                    + p->GetFormula() + "/" + GbkToUtf8(p->GetNotes()) + "/" + std::to_string(p->GetFlags());
                for (UINT i = 0; i < p->GetParamCount(); i++) {
                    const CMqIndexParam* pp = p->GetParam(i);
                    s += "/" + std::string(pp->m_szName) + "=" + FormatNumber(pp->m_dMin) + "," + FormatNumber(pp->m_dMax)
                        + "," + FormatNumber(pp->m_dDefault) + "," + FormatNumber(pp->m_dExtra) + "," + FormatNumber(pp->m_dValue);
                }
            }
        }
        return s;
    }

    CTempFolder m_tmp;
    std::string m_sOldDir;
    // The destructor copies all 260 bytes back, so g_szUserPath must be at least this large.
    char m_szOldUser[260];
};

TEST_F(FilesTest, SaveAndLoadRoundTrip)
{
    CMqIndexManager saved;
    Fill(saved);
    CMsgBoxRecorder recorder;
    // A result of 1 means that both files were written; the failing saves further down return 0.
    ASSERT_EQ(saved.SaveIndexFiles(saved.GetFirstGroup()), 1);
    EXPECT_TRUE(recorder.m_aCalls.empty());
    // Enciphered, and no clear text left anywhere.
    std::string sSystem = TakeFile(SystemFile());
    EXPECT_EQ(sSystem.find("MqIndex"), std::string::npos);
    // The whole folder listing is compared, so a temporary file left behind by the save would fail
    // here too.
    EXPECT_EQ(ListFolder(m_tmp.Native("cfg")), "MqIndexS.dat");
    EXPECT_EQ(ListFolder(m_tmp.Native("bin")), "");
    EXPECT_EQ(ListFolder(m_tmp.Native("user")), "mqindexu.dat");

    // Every group is in both files; each file holds only its own records.
    std::string sSystemText = Decipher(sSystem);
    std::string sUserText = Decipher(TakeFile(UserFile()));
    // MIF_SYSTEM decides the file: KDJ has it and MINE does not. MA and MINE share a group, so the
    // split is made for each indicator and not for each group.
    EXPECT_NE(sSystemText.find("KDJ"), std::string::npos);
    EXPECT_EQ(sSystemText.find("MINE"), std::string::npos);
    EXPECT_EQ(sUserText.find("KDJ"), std::string::npos);
    EXPECT_NE(sUserText.find("MINE"), std::string::npos);
    // The name field is 32 bytes wide, so the byte at uSys + 32 is the first one after it, where a
    // 1 would announce a record.
    size_t uSys = sUserText.find("SYS");
    ASSERT_NE(uSys, std::string::npos);
    EXPECT_EQ(sUserText[uSys + 32], '\0'); // an empty group: its end marker at once
    EXPECT_NE(sSystemText.find("MA1:MA(CLOSE,N1);"), std::string::npos);

    CMqIndexManager loaded;
    ASSERT_EQ(loaded.LoadIndexFiles(), 1);
    EXPECT_TRUE(recorder.m_aCalls.empty());
    // The group of MA and MINE is put together again from two files, and the order must still
    // match the saved one: the system indicator first, then the user's.
    EXPECT_EQ(Describe(loaded), Describe(saved));
    // Looked up in lower case: names are matched without regard to case.
    CMqIndex* pKdj = loaded.FindIndex("kdj");
    ASSERT_NE(pKdj, nullptr);
    // A record has no field for reference lines or for the need of a full calculation. Both have
    // to come from compiling the formula again on load, here two lines from REFLINE:20,80.
    EXPECT_EQ(pKdj->GetRefLineCount(), 2u);
    EXPECT_TRUE(pKdj->NeedsFullCalc());
}

TEST_F(FilesTest, NoUserFileLoadsTheSystemDefinitionsSilently)
{
    PutFile(SystemFile(), CClearText().Group("G").Record("A", "A:C;").End().Enciphered());
    CMsgBoxRecorder recorder;
    // The result is 0 when there is no user file, even though the system indicators are loaded. A
    // caller cannot take 0 to mean that the manager is empty.
    EXPECT_EQ(g_IndexManager.LoadIndexFiles(), 0);
    EXPECT_TRUE(recorder.m_aCalls.empty());
    ASSERT_NE(g_IndexManager.FindIndex("A"), nullptr);
    EXPECT_STREQ(g_IndexManager.FindIndex("A")->GetNotes(), "notes");
}

TEST_F(FilesTest, UserGroupOfASystemNameJoinsIt)
{
    PutFile(SystemFile(), CClearText().Group("G").Record("A", "A:C;").End().Group("H").End().Enciphered());
    // The group is written as "g" while the system file has "G", so joining them depends on a
    // comparison that ignores case.
    PutFile(UserFile(), CClearText().Group("g").Record("U", "U:O;", 0).End().Group("NEW").End().Enciphered());
    CMqIndexManager manager;
    EXPECT_EQ(manager.LoadIndexFiles(), 1);
    CMqIndexGroup* pG = manager.FindGroup("G");
    ASSERT_NE(pG, nullptr);
    EXPECT_EQ(pG->GetCount(), 2u);
    // The user's indicators are placed behind the system ones of the same group.
    EXPECT_STREQ(pG->GetFirstIndex()->GetNext()->GetName(), "U");
    ASSERT_NE(manager.FindGroup("NEW"), nullptr);
    EXPECT_EQ(manager.FindGroup("NEW")->GetCount(), 0u);
    // New user groups go to the end of the list: G, H, then NEW. H is empty and still keeps its
    // place.
    EXPECT_EQ(manager.GetFirstGroup()->GetNext()->GetNext(), manager.FindGroup("NEW"));
}

// A record that does not compile is skipped and told; the file goes aside whole, since the
// next save would write it without the record.
TEST_F(FilesTest, RecordThatDoesNotCompileIsSkippedWithAWarning)
{
    // BAD is well formed and only its function is unknown. It stands between two good records, so
    // finding B shows that reading went on after it.
    const std::string sOld =
        CClearText().Group("G").Record("A", "A:C;").Record("BAD", "X:NEWFUNC(C);").Record("B", "B:O;").End().Enciphered();
    PutFile(SystemFile(), sOld);
    // A header without groups is a complete, valid user file, so the result of the load depends on
    // the system file alone.
    PutFile(UserFile(), CClearText().Enciphered());
    CMsgBoxRecorder recorder;
    CMqIndexManager manager;
    // A skipped record does not make the load fail; the result stays 1 and only the message tells
    // of it.
    EXPECT_EQ(manager.LoadIndexFiles(), 1);
    EXPECT_EQ(manager.FindGroup("G")->GetCount(), 2u);
    EXPECT_EQ(manager.FindIndex("BAD"), nullptr);
    ASSERT_EQ(recorder.m_aCalls.size(), 1u);
    // rfind with position 0 finds the text only at the very start, so this is a "begins with"
    // check. The rest of the message, with the path, is looked for separately.
    EXPECT_EQ(recorder.m_aCalls[0].sText.rfind("部分技术分析指标未能导入，这些指标可能是由较新版本的软件所生成。  \n", 0), 0u);
    EXPECT_NE(recorder.m_aCalls[0].sText.find(SystemFile() + ".damaged\n"), std::string::npos);
    EXPECT_EQ(recorder.m_aCalls[0].sCaption, "提示");
    // The mask 0xF0 keeps the icon bits of the message box type and drops the buttons and other
    // options.
    EXPECT_EQ(recorder.m_aCalls[0].uType & 0xF0, MB_ICONWARNING);
    EXPECT_EQ(TakeFile(SystemFile() + ".damaged"), sOld);
    // What was read is back in place: the next start is silent.
    CMqIndexManager again;
    EXPECT_EQ(again.LoadIndexFiles(), 1);
    EXPECT_EQ(Describe(again), Describe(manager));
    // The recorder has been listening during both loads, so a count still at 1 means that the
    // second one showed nothing.
    EXPECT_EQ(recorder.m_aCalls.size(), 1u);
}

// A damaged system file stops at the damaged record, keeps what came before, goes aside as
// it was and is told once.
TEST_F(FilesTest, DamagedRecordStopsTheFileAndKeepsWhatWasSound)
{
    // The sound part that the cases share: group G with record A and no end marker yet. Each case
    // adds its damage to a copy, so G with exactly one indicator is the right result every time.
    const CClearText good = CClearText().Group("G").Record("A", "A:C;");
    std::string sDescTooLong = CClearText(good).Record("B", "B:C;", MIF_SYSTEM, 0, std::string(512, 'x')).m_s;
    // A parameter file record has room for 16 parameters; 17 is one too many.
    std::string sTooManyParams = CClearText(good).Record("B", "B:C;", MIF_SYSTEM, 17).m_s;
    // The formula claims 0x7FFFFFFF bytes while only four follow. The length has to be checked
    // against what is left of the file before it is used.
    std::string sHuge = good.m_s + '\1' + CClearText::Field("B", 16) + CClearText::Field("", 32) + CClearText::U32(0)
        + CClearText::U32(0) + CClearText::U32(0x7FFFFFFF) + "B:C;";
    std::string sEmptyName = CClearText(good).Record("", "B:C;").m_s;
    // The part after the parameters is 4 + 4 + 4 + 5 + 4 = 21 bytes, so cutting 60 also takes 39
    // bytes of the parameters. The record ends in the middle of them, after a parameter count that
    // still says 2.
    std::string sShort = CClearText(good).Record("B", "B:C;", MIF_SYSTEM, 2).m_s;
    sShort.resize(sShort.size() - 60);
    // The text ends right after A, where either another record or the end marker has to come.
    std::string sNoMarker = good.m_s;
    // Here G is complete and the damage is in the next group, whose name is empty; that group must
    // not cost G its indicator.
    std::string sEmptyGroup = CClearText(good).End().Group("").m_s;
    for (const std::string& sText : { sDescTooLong, sTooManyParams, sHuge, sEmptyName, sShort, sNoMarker, sEmptyGroup }) {
        std::vector<unsigned char> cipher;
        CDesEnc(g_szMqIndexKey).EncryptData(sText.data(), sText.size(), &cipher);
        const std::string sOld(cipher.begin(), cipher.end());
        PutFile(SystemFile(), sOld);
        CMsgBoxRecorder recorder;
        CMqIndexManager manager;
        EXPECT_EQ(manager.LoadIndexFiles(), 0);
        ASSERT_NE(manager.FindGroup("G"), nullptr);
        EXPECT_EQ(manager.FindGroup("G")->GetCount(), 1u);
        EXPECT_EQ(manager.FindIndex("B"), nullptr);
        ASSERT_EQ(recorder.m_aCalls.size(), 1u);
        EXPECT_EQ(recorder.m_aCalls[0].sText.rfind("系统指标配置文件出错，请重新安装本软件。  \n", 0), 0u);
        EXPECT_NE(recorder.m_aCalls[0].sText.find(SystemFile() + ".damaged\n"), std::string::npos);
        // The copy must hold the original bytes, not the shortened contents that were written
        // back.
        EXPECT_EQ(TakeFile(SystemFile() + ".damaged"), sOld);
        CMqIndexManager again;
        again.LoadIndexFiles();
        EXPECT_EQ(Describe(again), Describe(manager)) << "what was read is back in place";
        EXPECT_EQ(recorder.m_aCalls.size(), 1u);
        // Removed so that the next case has to make its own copy; an old one could hide that none
        // was made.
        DeleteFile(m_tmp.Program("cfg\\MqIndexS.dat.damaged").c_str());
    }
}

// A system file that is missing or not one of ours is told; one that is there goes aside.
// The user's file is read all the same, so that the next save keeps the user's indicators.
TEST_F(FilesTest, BrokenSystemFileIsReported)
{
    PutFile(UserFile(), CClearText().Group("U").Record("MINE", "X:C;", 0).End().Enciphered());
    CMsgBoxRecorder recorder;
    CMqIndexManager manager;
    EXPECT_EQ(manager.LoadIndexFiles(), 0);
    ASSERT_EQ(recorder.m_aCalls.size(), 1u);
    // Compared as a whole: with no file to set aside, the message has no line naming a copy.
    EXPECT_EQ(recorder.m_aCalls[0].sText, "读取系统指标配置文件时出现错误，请重新安装本软件。  ");
    EXPECT_EQ(recorder.m_aCalls[0].sCaption, "错误");
    EXPECT_NE(manager.FindIndex("MINE"), nullptr);
    // Loading does not create a system file where there was none.
    EXPECT_EQ(ListFolder(m_tmp.Native("cfg")), "");

    // Only the last letter of the magic differs and the version is right, so the text deciphers
    // well and is refused by the header check. The plain text case below fails one step earlier
    // and gets the other message.
    std::string sWrongMagic = "MqIndeX" + CClearText::U32(1);
    std::vector<unsigned char> cipher;
    CDesEnc(g_szMqIndexKey).EncryptData(sWrongMagic.data(), sWrongMagic.size(), &cipher);
    const struct {
        std::string sFile;
        const char* szFirstLine;
    } kCases[] = {
        { "not enciphered", "读取系统指标配置文件时出现错误，请重新安装本软件。  \n" },
        { std::string(cipher.begin(), cipher.end()), "系统指标配置文件出错，请重新安装本软件。  \n" },
    };
    for (const auto& c : kCases) {
        PutFile(SystemFile(), c.sFile);
        CMsgBoxRecorder told;
        CMqIndexManager loaded;
        EXPECT_EQ(loaded.LoadIndexFiles(), 0);
        ASSERT_EQ(told.m_aCalls.size(), 1u);
        EXPECT_EQ(told.m_aCalls[0].sText.rfind(c.szFirstLine, 0), 0u);
        EXPECT_NE(told.m_aCalls[0].sText.find(SystemFile() + ".damaged\n"), std::string::npos);
        EXPECT_EQ(told.m_aCalls[0].sCaption, "错误");
        EXPECT_EQ(TakeFile(SystemFile() + ".damaged"), c.sFile);
        DeleteFile(m_tmp.Program("cfg\\MqIndexS.dat.damaged").c_str());
        ASSERT_NE(loaded.FindIndex("MINE"), nullptr);
        // A save keeps the user's indicators.
        ASSERT_EQ(loaded.SaveIndexFiles(loaded.GetFirstGroup()), 1);
        CMqIndexManager saved;
        // A result of 1 needs both files, so the save has also written a new, readable system file
        // in place of the broken one.
        EXPECT_EQ(saved.LoadIndexFiles(), 1);
        EXPECT_NE(saved.FindIndex("MINE"), nullptr);
    }
}

// The user's file when it cannot be deciphered or read whole: set aside as it was, the user
// told once with the copy's full path, what could be read written back; then a save writes.
TEST_F(FilesTest, DamagedUserFileIsSetAsideAndToldThenSaved)
{
    PutFile(SystemFile(), CClearText().Group("G").Record("A", "A:C;").End().Enciphered());
    std::string sRandom(70 * 1024, '\0');
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    uint32_t uSeed = 12345;
    for (char& c : sRandom) {
        uSeed = uSeed * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after a short
        // period.
        c = static_cast<char>(uSeed >> 24);
    }
    CClearText wrongVersion = CClearText().Group("G").Record("U1", "X:C;", 0).End();
    // The version stands at offset 7, right behind the seven letters. The record after it is
    // sound, so finding no U1 shows that a foreign version is not read at all.
    wrongVersion.m_s.replace(7, 4, CClearText::U32(2));
    // U1 is sound and U2 has 17 parameters, so this is the one case in which something can be
    // rescued.
    const CClearText damaged = CClearText().Group("G").Record("U1", "X:C;", 0).Record("U2", "X:O;", 0, 17);
    const struct {
        const char* szWhat;
        std::string sFile;
        const char* szRead; // the user's indicators read
    } kCases[] = {
        { "70 KB of random bytes", sRandom, "" },
        { "another version", wrongVersion.Enciphered(), "" },
        { "a damaged record", damaged.Enciphered(), "U1" },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szWhat);
        PutFile(UserFile(), c.sFile);
        CMsgBoxRecorder recorder;
        {
            CMqIndexManager manager;
            // The system indicators are loaded, but a damaged user file still makes the result 0.
            EXPECT_EQ(manager.LoadIndexFiles(), 0);
            ASSERT_EQ(recorder.m_aCalls.size(), 1u) << "told once";
            const std::string& sText = recorder.m_aCalls[0].sText;
            EXPECT_EQ(sText.rfind("自定义指标文件已损坏或版本不符，原文件已另存为\n" + UserFile() + ".damaged\n", 0), 0u) << sText;
            EXPECT_EQ(recorder.m_aCalls[0].sCaption, "提示");
            EXPECT_EQ(std::string(manager.FindIndex("U1") ? "U1" : ""), c.szRead);
            // An indicator saved: the new file holds it, the copy still the old bytes.
            auto* pNew = new CMqIndex;
            pNew->SetName("NEW");
            ASSERT_TRUE(pNew->CompileFormula("N:C;", MQ_MODE_LOADING));
            manager.FindGroup("G")->AddIndex(pNew);
            // The save runs on a thread of its own. FinishSaves waits for it, so the files must
            // not be looked at before that call returns.
            ASSERT_TRUE(manager.SaveInBackground());
            manager.FinishSaves();
        }
        EXPECT_EQ(TakeFile(UserFile() + ".damaged"), c.sFile);
        CMqIndexManager loaded;
        EXPECT_EQ(loaded.LoadIndexFiles(), 1);
        EXPECT_NE(loaded.FindIndex("NEW"), nullptr);
        // U1 has to survive the save exactly when it was read before, so the save must not drop
        // what was rescued.
        EXPECT_EQ(loaded.FindIndex("U1") != nullptr, c.szRead[0] != 0);
        // Still the one message from the first load: the save and the second load are both silent.
        EXPECT_EQ(recorder.m_aCalls.size(), 1u);
        DeleteFile(m_tmp.Program("user\\mqindexu.dat.damaged").c_str());
    }
}

// A user file that is there but cannot be read is not damaged: it stays as it is, and no
// save replaces it (nor the system file, saved with it).
TEST_F(FilesTest, UnreadableUserFileIsNeverSavedOver)
{
    const std::string sSystem = CClearText().Group("G").Record("A", "A:C;").End().Enciphered();
    PutFile(SystemFile(), sSystem);
    // A folder under the file's name: opened, but every read fails.
    PutFile(m_tmp.Native("user/mqindexu.dat/inside"), "kept");
    CMsgBoxRecorder recorder;
    CMqIndexManager manager;
    EXPECT_EQ(manager.LoadIndexFiles(), 0);
    ASSERT_EQ(recorder.m_aCalls.size(), 1u);
    EXPECT_EQ(recorder.m_aCalls[0].sText,
        "读取自定义指标配置文件时出现错误。  \n文件无法读取，其中的指标没有载入；为免覆盖，本次不会写入：\n" + UserFile());
    // The refused save returns 0 and gives its own message, so the user learns of it again when
    // trying to save, not only at the start.
    EXPECT_EQ(manager.SaveIndexFiles(manager.GetFirstGroup()), 0);
    ASSERT_EQ(recorder.m_aCalls.size(), 2u);
    EXPECT_EQ(recorder.m_aCalls[1].sText, "自定义指标配置文件无法读取，为免覆盖其中的指标，没有保存。  ");
    EXPECT_EQ(TakeFile(m_tmp.Native("user/mqindexu.dat/inside")), "kept");
    // No copy with .damaged appears either, since an unreadable file is not treated as a damaged
    // one.
    EXPECT_EQ(ListFolder(m_tmp.Native("user")), "mqindexu.dat");
    EXPECT_EQ(TakeFile(SystemFile()), sSystem);
}

TEST_F(FilesTest, FailedSaveKeepsTheOldFiles)
{
    CMqIndexManager manager;
    Fill(manager);
    ASSERT_EQ(manager.SaveIndexFiles(manager.GetFirstGroup()), 1);
    std::string sOldSystem = TakeFile(SystemFile());
    std::string sOldUser = TakeFile(UserFile());
    // MA is a system indicator, so a save that got through would change the system file. Without
    // this edit, equal bytes would prove nothing.
    manager.FindIndex("MA")->SetDescription("changed");
    // The user folder cannot take the new file: neither file changes.
    std::snprintf(g_szUserPath, sizeof(g_szUserPath), "%s\\", m_tmp.Program("gone").c_str());
    CMsgBoxRecorder recorder;
    EXPECT_EQ(manager.SaveIndexFiles(manager.GetFirstGroup()), 0);
    ASSERT_EQ(recorder.m_aCalls.size(), 1u);
    EXPECT_EQ(recorder.m_aCalls[0].sText, "保存指标时出现错误：打开文件失败。  ");
    // The system folder could take its file, yet it must stay as it was: the two files are
    // replaced together or not at all.
    EXPECT_EQ(TakeFile(SystemFile()), sOldSystem);
    EXPECT_EQ(TakeFile(UserFile()), sOldUser);
    EXPECT_EQ(ListFolder(m_tmp.Native("cfg")), "MqIndexS.dat");
}

TEST_F(FilesTest, SaveReplacesTheFileTheLoaderFindsWhateverItsCase)
{
    PutFile(m_tmp.Native("cfg/MQINDEXS.DAT"), CClearText().Group("G").End().Enciphered());
    CMqIndexManager manager;
    Fill(manager);
    ASSERT_EQ(manager.SaveIndexFiles(manager.GetFirstGroup()), 1);
    // A single name in the old spelling means that the save wrote to the file found. A second file
    // beside it would leave it open which one the next load reads.
    EXPECT_EQ(ListFolder(m_tmp.Native("cfg")), "MQINDEXS.DAT");
    CMqIndexManager loaded;
    EXPECT_EQ(loaded.LoadIndexFiles(), 1);
    EXPECT_NE(loaded.FindIndex("KDJ"), nullptr);
}

TEST_F(FilesTest, BackgroundSaveWaitsForTheLockAndSavesRunOneAfterTheOther)
{
    Fill(g_IndexManager);
    g_IndexManager.m_Lock.Enter(); // a formula dialog is open
    // Taken before the saves start, so that the save threads can be told from those already
    // running.
    const std::vector<pid_t> aBefore = ThreadIds();
    ASSERT_TRUE(g_IndexManager.SaveInBackground());
    ASSERT_TRUE(g_IndexManager.SaveInBackground());
    // Both save threads wait on the lock, and neither has written.
    int nWaiting = 0;
    for (pid_t tid : ThreadIds())
        if (std::find(aBefore.begin(), aBefore.end(), tid) == aBefore.end())
            nWaiting += WaitUntilBlockedIn(tid, SYS_futex) ? 1 : 0;
    // At least two and not exactly two, because other threads may have appeared since the first
    // listing.
    EXPECT_GE(nWaiting, 2);
    EXPECT_FALSE(IsFile(SystemFile()));
    // Changed after both saves were started. The text can reach the file only if a save reads the
    // indicators after it has got the lock.
    g_IndexManager.FindIndex("MA")->SetDescription("edited in the dialog");
    g_IndexManager.m_Lock.Leave();
    // Must come after Leave: the save threads need the lock, and waiting for them while holding it
    // would never end.
    g_IndexManager.FinishSaves();
    EXPECT_EQ(ListFolder(m_tmp.Native("cfg")), "MqIndexS.dat");
    CMqIndexManager loaded;
    EXPECT_EQ(loaded.LoadIndexFiles(), 1);
    EXPECT_STREQ(loaded.FindIndex("MA")->GetDescription(), "edited in the dialog");
}

TEST_F(FilesTest, BackgroundSaveReportsAfterLeavingTheLock)
{
    Fill(g_IndexManager);
    std::snprintf(g_szUserPath, sizeof(g_szUserPath), "%s\\", m_tmp.Program("gone").c_str());
    bool bLockFree = false;
    CMsgBoxRecorder recorder;
    // Takes the place of the recorder's own handler so that the lock can be tried at the moment
    // the message is shown. It still adds the call to the recorder's list for the checks below.
    SetMessageBoxRecorder([&](HWND, const std::string& sText, const std::string&, UINT) {
        // The GUI thread can take the lock while the message is up.
        bLockFree = g_IndexManager.m_Lock.TryEnter();
        if (bLockFree)
            g_IndexManager.m_Lock.Leave();
        recorder.m_aCalls.push_back({ nullptr, sText, "", 0 });
        return IDOK;
    });
    ASSERT_TRUE(g_IndexManager.SaveInBackground());
    // Once this returns the message has been shown, so bLockFree and the list can be read without
    // racing the save thread.
    g_IndexManager.FinishSaves();
    // The handler refers to local variables, so it has to be removed before the test ends.
    SetMessageBoxRecorder(nullptr);
    ASSERT_EQ(recorder.m_aCalls.size(), 1u);
    EXPECT_EQ(recorder.m_aCalls[0].sText, "保存指标时出现错误：打开文件失败。  ");
    EXPECT_TRUE(bLockFree);
}

class ParamFileTest : public FilesTest {
protected:
    // Sets up a definition in g_IndexManager and a chart's own copy of the same indicator. They
    // are connected only by name, "KDJ" and "kdj", so these tests also depend on a lookup that
    // ignores case.
    ParamFileTest()
    {
        auto* pGroup = new CMqIndexGroup;
        pGroup->SetName("G");
        auto* pDef = new CMqIndex;
        pDef->SetName("KDJ");
        pDef->AddParam(Param("N", 9, 1, 100));
        pDef->AddParam(Param("M1", 3, 1, 30));
        pGroup->AddIndex(pDef);
        g_IndexManager.AddGroup(pGroup);
        m_chart.SetName("kdj");
        m_chart.AddParam(Param("N", 9, 1, 100));
        m_chart.AddParam(Param("M1", 3, 1, 30));
    }
    std::string ParamFile() const { return m_tmp.Native("user/iparam.dat"); }
    // Reads parameter p for period k out of the file. After the four-byte version, each record has
    // 16 name bytes and 16 x 16 doubles, 16 + 2048 = 2064 bytes. Parameter 1 in period 8 of the
    // first record is at 4 + 16 + 24 * 8 = 212. The size is not checked here, so tests check it
    // first.
    double Stored(const std::string& s, size_t uRecord, UINT p, UINT k) const
    {
        double d;
        // Copied byte by byte because the doubles start at offset 20, which is not a multiple of
        // 8.
        std::memcpy(&d, s.data() + 4 + uRecord * 2064 + 16 + (16 * p + k) * 8, 8);
        return d;
    }

    CMqIndex m_chart;
};

TEST_F(ParamFileTest, WithoutAFileTheDefinitionValuesHold)
{
    m_chart.GetParam(0)->m_dValue = 50;
    m_chart.LoadParamValues(8);
    // The chart's 50 is replaced by the definition's 9, so a missing file does not leave the old
    // values standing.
    EXPECT_EQ(m_chart.GetParam(0)->m_dValue, 9);
}

TEST_F(ParamFileTest, SavingOnePeriodWritesItsColumnAndTheDefinitionElsewhere)
{
    m_chart.GetParam(0)->m_dValue = 20;
    m_chart.GetParam(1)->m_dValue = 5;
    m_chart.SaveParamValues(8);
    std::string s = TakeFile(ParamFile());
    ASSERT_EQ(s.size(), 4u + 2064u);
    EXPECT_EQ(s.substr(0, 4), std::string("\1\0\0\0", 4));
    // The record carries the name as the chart spells it, not as the definition does.
    EXPECT_EQ(s.substr(4, 4), std::string("kdj\0", 4));
    // A new record has all 16 columns filled: column 8 with the chart's 20 and 5, the others with
    // the definition's 9 and 3. Parameter 2 does not exist and stays 0.
    for (UINT k = 0; k < 16; k++) {
        EXPECT_EQ(Stored(s, 0, 0, k), k == 8 ? 20 : 9) << k;
        EXPECT_EQ(Stored(s, 0, 1, k), k == 8 ? 5 : 3) << k;
        EXPECT_EQ(Stored(s, 0, 2, k), 0) << k;
    }
    // Another period of the same record changes only its column.
    m_chart.GetParam(0)->m_dValue = 30;
    m_chart.SaveParamValues(5);
    s = TakeFile(ParamFile());
    // An unchanged size shows that the record was updated in place and no second one was added.
    ASSERT_EQ(s.size(), 4u + 2064u);
    EXPECT_EQ(Stored(s, 0, 0, 5), 30);
    EXPECT_EQ(Stored(s, 0, 0, 8), 20);

    CMqIndex other;
    other.SetName("KDJ");
    other.AddParam(Param("N", 9, 1, 100));
    other.AddParam(Param("M1", 3, 1, 30));
    other.LoadParamValues(8);
    EXPECT_EQ(other.GetParam(0)->m_dValue, 20);
    // Period 3 was never saved by itself; its 9 was written when the record was created.
    other.LoadParamValues(3);
    EXPECT_EQ(other.GetParam(0)->m_dValue, 9);
}

TEST_F(ParamFileTest, AllPeriodsAtOnceAndClampingOnLoad)
{
    m_chart.GetParam(0)->m_dValue = 42;
    // Period 0 stands for all periods, so the 42 can be read back under 5.
    m_chart.SaveParamValues(0);
    m_chart.GetParam(0)->m_dValue = 9;
    m_chart.LoadParamValues(5);
    EXPECT_EQ(m_chart.GetParam(0)->m_dValue, 42);

    std::string s = TakeFile(ParamFile());
    double dHigh = 500;
    double dNan = NAN;
    double dLow = -3;
    // Parameter 0, period 7: offset 4 + 16 + 56 = 76. The 500 is above the maximum of 100.
    std::memcpy(&s[4 + 16 + (16 * 0 + 7) * 8], &dHigh, 8);
    std::memcpy(&s[4 + 16 + (16 * 1 + 7) * 8], &dNan, 8);
    PutFile(ParamFile(), s);
    // Made different from the definition's 3, so that the 4 expected below can only be the chart's
    // own default, used in place of the NaN.
    m_chart.GetParam(1)->m_dDefault = 4;
    m_chart.LoadParamValues(7);
    EXPECT_EQ(m_chart.GetParam(0)->m_dValue, 100);
    EXPECT_EQ(m_chart.GetParam(1)->m_dValue, 4);
    std::memcpy(&s[4 + 16 + (16 * 0 + 7) * 8], &dLow, 8);
    PutFile(ParamFile(), s);
    m_chart.LoadParamValues(7);
    // -3 is raised to the minimum of 1, just as 500 was lowered to the maximum of 100.
    EXPECT_EQ(m_chart.GetParam(0)->m_dValue, 1);
}

TEST_F(ParamFileTest, ChainLoadsEveryIndicatorAndOtherVersionsStayInPlace)
{
    auto* pOverlay = new CMqIndex;
    pOverlay->SetName("KDJ");
    pOverlay->AddParam(Param("N", 9, 1, 100));
    // The overlay has the same name and so shares the record, though it has only one of the two
    // parameters.
    m_chart.SetNext(pOverlay);
    m_chart.GetParam(0)->m_dValue = 11;
    m_chart.SaveParamValues(0);
    // Both are set to 1 so that an 11 can only have come from the file. It also shows that the
    // overlay's 9 did not replace the saved value.
    pOverlay->GetParam(0)->m_dValue = 1;
    m_chart.GetParam(0)->m_dValue = 1;
    m_chart.LoadParamValues(2);
    EXPECT_EQ(m_chart.GetParam(0)->m_dValue, 11);
    EXPECT_EQ(pOverlay->GetParam(0)->m_dValue, 11);
    // Unlinked before the delete, so that the chart does not keep a pointer to freed memory.
    m_chart.SetNext(nullptr);
    delete pOverlay;

    std::string sForeign = std::string("\2\0\0\0", 4) + std::string(2064, 'x');
    PutFile(ParamFile(), sForeign);
    m_chart.GetParam(0)->m_dValue = 77;
    m_chart.LoadParamValues(2);
    // With a file of another version the chart keeps its 77. This differs from a missing file,
    // where the definition's values are taken.
    EXPECT_EQ(m_chart.GetParam(0)->m_dValue, 77);
    EXPECT_EQ(TakeFile(ParamFile()), sForeign);
}

// A file not read whole (a record cut short, another version) goes aside as it was before a
// save writes, what was read of it kept; the user is told with the copy's full path.
TEST_F(ParamFileTest, AFileNotReadWholeIsSetAsideBeforeASave)
{
    // A sound file with one record, from which both damaged versions are made.
    m_chart.SaveParamValues(0);
    const std::string sOne = TakeFile(ParamFile());
    const struct {
        const char* szWhat;
        std::string sFile;
        size_t nKept; // records of the old file in the new one
    } kCases[] = {
        { "a record cut short", sOne + "partial", 1 },
        { "another version", std::string("\2\0\0\0", 4) + sOne.substr(4), 0 },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szWhat);
        PutFile(ParamFile(), c.sFile);
        CMsgBoxRecorder recorder;
        CMqIndex other;
        other.SetName("OTHER");
        other.AddParam(Param("X", 1));
        other.SaveParamValues(0);
        ASSERT_EQ(recorder.m_aCalls.size(), 1u);
        EXPECT_EQ(recorder.m_aCalls[0].sText.rfind("指标参数文件已损坏或版本不符，原文件已另存为\n" + ParamFile() + ".damaged\n", 0), 0u)
            << recorder.m_aCalls[0].sText;
        EXPECT_EQ(TakeFile(ParamFile() + ".damaged"), c.sFile);
        const std::string s = TakeFile(ParamFile());
        // The kept records and the one just saved: two after the cut record, one after the other
        // version. The seven stray bytes are gone.
        ASSERT_EQ(s.size(), 4u + (c.nKept + 1) * 2064u);
        // The new record stands behind the kept ones, so its name starts at 4 + nKept * 2064.
        EXPECT_EQ(s.substr(4 + c.nKept * 2064, 6), std::string("OTHER\0", 6));
        EXPECT_EQ(Stored(s, c.nKept, 0, 3), 1);
        if (c.nKept) {
            EXPECT_EQ(s.substr(0, 4 + 2064), sOne);
        }
        DeleteFile(m_tmp.Program("user\\iparam.dat.damaged").c_str());
    }
}

// A file that is there but cannot be read is never replaced; the save is told.
TEST_F(ParamFileTest, AnUnreadableFileIsNeverSavedOver)
{
    PutFile(m_tmp.Native("user/iparam.dat/inside"), "kept");
    CMsgBoxRecorder recorder;
    m_chart.GetParam(0)->m_dValue = 20;
    m_chart.SaveParamValues(8);
    ASSERT_EQ(recorder.m_aCalls.size(), 1u);
    EXPECT_EQ(recorder.m_aCalls[0].sText, "指标参数文件无法读取，为免覆盖其中的参数，没有保存：\n" + ParamFile());
    EXPECT_EQ(TakeFile(m_tmp.Native("user/iparam.dat/inside")), "kept");
    // The folder standing in for the file is neither renamed nor joined by a copy or a temporary
    // file.
    EXPECT_EQ(ListFolder(m_tmp.Native("user")), "iparam.dat");
}

} // namespace
