// A stored file that could not be read whole is set aside under a free name and the user is
// told where it went.
#include "dio/FileKeep.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

class FileKeepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sSavedFolder = GetCurrentDirectory();
        ASSERT_TRUE(CreateDirectory(m_tmp.Program("prog").c_str()));
        ASSERT_TRUE(CreateDirectory(m_tmp.Program("user").c_str()));
        ASSERT_TRUE(SetCurrentDirectory(m_tmp.Program("prog").c_str()));
        m_sUser = std::filesystem::canonical(m_tmp.Native("user")).string() + "/";
    }
    void TearDown() override { SetCurrentDirectory(m_sSavedFolder.c_str()); }

    CTempFolder m_tmp;
    std::string m_sSavedFolder;
    std::string m_sUser; // the user folder as the notices show it
};

} // namespace

// The notice names the copy by its full path, as the program's other notices name files.
TEST_F(FileKeepTest, TheNoticeNamesTheCopyByItsFullPath)
{
    struct CASE {
        size_t nRecords;
        const char* szEnd;
    } aCases[] = {
        {2, "其中可读的 2 条记录已写回，无法读取的部分只留在另存的文件中。"},
        {0, "其中没有可读的记录。"},
    };
    for (const CASE& c : aCases) {
        std::filesystem::remove(m_sUser + "ALARM.SET.damaged");
        PutFile(m_sUser + "ALARM.SET", "damaged");
        std::string sText;
        const std::string target = KeepFileAside("..\\user\\ALARM.SET", "价格预警", "readable", c.nRecords, &sText);
        EXPECT_EQ(target, "..\\user\\ALARM.SET.damaged");
        EXPECT_EQ(GbkToUtf8(sText), "价格预警文件已损坏或版本不符，原文件已另存为\n" + m_sUser + "ALARM.SET.damaged\n" + c.szEnd);
        EXPECT_EQ(TakeFile(m_sUser + "ALARM.SET.damaged"), "damaged");
        EXPECT_EQ(TakeFile(m_sUser + "ALARM.SET"), c.nRecords ? "readable" : "");
    }
}

// A name already taken is never replaced, whatever takes it: an earlier copy, or a link
// that leads nowhere (which a look for the file does not see).
TEST_F(FileKeepTest, ANameAlreadyTakenIsNeverReplaced)
{
    PutFile(m_sUser + "DEALLIST.SET.damaged", "first copy");
    ASSERT_EQ(symlink("/nonexistent/copy", (m_sUser + "DEALLIST.SET.damaged2").c_str()), 0);
    PutFile(m_sUser + "DEALLIST.SET", "second damage");
    std::string sText;
    EXPECT_EQ(KeepFileAside("..\\user\\DEALLIST.SET", "条件单", "", 0, &sText), "..\\user\\DEALLIST.SET.damaged3");
    EXPECT_EQ(TakeFile(m_sUser + "DEALLIST.SET.damaged"), "first copy");
    EXPECT_TRUE(std::filesystem::is_symlink(m_sUser + "DEALLIST.SET.damaged2"));
    EXPECT_EQ(TakeFile(m_sUser + "DEALLIST.SET.damaged3"), "second damage");
}

// Two terminals set the same damaged file aside at the same moment: the damaged bytes end
// in one of the copies, never lost under the other's.
TEST_F(FileKeepTest, TwoSettingTheSameFileAsideAtOnceLoseNothing)
{
    for (int iRound = 0; iRound < 40; iRound++) {
        std::filesystem::remove_all(m_sUser);
        std::filesystem::create_directory(m_sUser);
        PutFile(m_sUser + "ALARM.SET", "damaged bytes");
        std::atomic<int> nReady {0};
        auto setAside = [&](const char* szReadable) {
            nReady++;
            while (nReady < 2) {
            }
            std::string sText;
            KeepFileAside("..\\user\\ALARM.SET", "价格预警", szReadable, 1, &sText);
        };
        std::thread a(setAside, "read by a");
        std::thread b(setAside, "read by b");
        a.join();
        b.join();
        int nDamaged = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_sUser)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("ALARM.SET.damaged", 0) == 0)
                nDamaged += TakeFile(entry.path().string()) == "damaged bytes";
        }
        ASSERT_EQ(nDamaged, 1) << "round " << iRound;
    }
}
