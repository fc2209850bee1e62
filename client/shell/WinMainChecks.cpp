/*
 * Tests the program and user folders at start-up and tells the user of trouble in message boxes.
 * CheckProgramFolder and ReadAppTitle use relative paths, so the current directory must already be
 * the program folder. AskToKeepFallbackUserFolder reads what TUtilData has left in its static
 * field and in g_szUserPath, so the settings store is built before it.
 */
#include "client/shell/WinMain.h"

#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "platform/win/MsgBox.h"

#include <QStorageInfo>

#include <cstdint>

namespace {

const UINT BOX_ERROR = MB_OK | MB_ICONERROR | MB_TOPMOST;

void WarnIfBelow(const char* szFolder, uint64_t uLimit, const char* szTextUtf8)
{
    uint64_t uFree = 0;
    // An empty folder name or a failed query gives no warning; exactly uLimit bytes free is still
    // enough.
    if (!szFolder[0] || !GetDiskFreeSpace(szFolder, &uFree) || uFree >= uLimit)
        return;
    QStorageInfo storage(QString::fromStdString(NativePath(szFolder)));
    std::string sText = QStringToGbk(storage.rootPath()) + " " + Utf8ToGbk(szTextUtf8);
    MessageBox(nullptr, sText.c_str(), GBK("警告"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

} // namespace

bool CheckProgramFolder()
{
    const char* szTest = ".\\___wt___.dat";
    // The successful open is the whole test: nothing is written, and the file is deleted again.
    int fd = PlatOpen(szTest, PF_WRITE | PF_CREATE);
    if (fd < 0) {
        MessageBox(nullptr,
                   GBK("由于以下原因，Telvaro无法正常运行:\n\n    * 您没有写入Telvaro安装目录的权限。\n\n"
                       "解决问题的方法:\n\n    * 重新安装Telvaro，并将安装路径设置为可写的目录。\n"),
                   GBK("错误"), BOX_ERROR);
        return false;
    }
    PlatClose(fd);
    DeleteFile(szTest);
    return true;
}

void WarnLowDiskSpace(const char* szProgramFolder, const char* szUserFolder)
{
    WarnIfBelow(szProgramFolder, 20971520, "盘剩余空间小于20M，Telvaro可能无法正常运行。  ");
    WarnIfBelow(szUserFolder, 10485760, "盘剩余空间小于10M，Telvaro可能无法正常运行。  ");
}

void AskToKeepFallbackUserFolder()
{
    if (TUtilData::m_sRefusedUserFolder.empty())
        return;
    const std::string sRefused = ShownPath(TUtilData::m_sRefusedUserFolder.c_str());
    const std::string sFallback = ShownPath(g_szUserPath);
    const std::string sText = Utf8ToGbk("无法写入用户目录“") + sRefused + Utf8ToGbk("”，本次改用“") + sFallback +
        Utf8ToGbk("”：原目录中保存的帐号、页面和板块本次不可用。\n\n以后启动时都使用“") + sFallback +
        Utf8ToGbk("”吗？\n选“否”，下次启动时仍先使用原目录。  ");
    // KeepFallbackUserFolder runs only after a yes; when it returns true there is nothing more to
    // say.
    if (MessageBox(nullptr, sText.c_str(), GBK("警告"), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MB_TOPMOST) != IDYES ||
        TUtilData::KeepFallbackUserFolder())
        return;
    const std::string sFailed = Utf8ToGbk("无法写入“") + ShownPath("..\\cfg\\UserPath.INI") + Utf8ToGbk("”，下次启动时仍先使用原目录。  ");
    MessageBox(nullptr, sFailed.c_str(), GBK("错误"), BOX_ERROR);
}

std::string ReadAppTitle()
{
    char szTitle[32] = {};
    GetPrivateProfileString("AppTitle", "Title", "Telvaro", szTitle, 31, "..\\cfg\\setting.ini");
    // Never half a double-byte character at the end.
    size_t n = 0;
    while (szTitle[n]) {
        size_t nChar = IsGbkLead(static_cast<unsigned char>(szTitle[n])) ? 2 : 1;
        // With 29 single bytes before a double-byte character, 29 + 2 exceeds 30, so the title
        // ends at 29.
        if (n + nChar > 30 || (nChar == 2 && !szTitle[n + 1]))
            break;
        n += nChar;
    }
    return std::string(szTitle, n);
}

