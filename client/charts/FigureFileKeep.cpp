/*
 * Reads figure files for their parsers and queues the messages about files that were damaged, not
 * written or only partly stored. Each message has a flag per kind that holds back repeats, and the
 * text waits in one shared list until TakeFigureFileNotices empties it. A written save must be
 * reported through FigureSaveWritten, or later failures of that kind stay silent.
 */
#include "client/charts/FigureFileKeep.h"

#include "dio/FileKeep.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/win/MsgBox.h"

#include <cstdio>
#include <string>

namespace {

// In all three arrays slot 1 is for reference lines and slot 0 for any other kind.
bool g_abToldAside[2];
bool g_abToldWrite[2]; // told since the last save of the kind that was written
bool g_abToldNotStored[2];
std::vector<FIGURE_FILE_NOTICE> g_aNotices; // GUI thread

const char* KindName(int iKind)
{
    return iKind == FIGURE_KIND_REFLINES ? "参考线" : "自画线";
}

} // namespace

FIGURE_FILE_STATUS ReadFigureFile(const char* szPath, std::string* pBytes)
{
    pBytes->clear();
    const int64_t size = GetFileSize(szPath);
    // A negative size means the file could not be measured; whether it exists decides between
    // absent and unreadable.
    if (size < 0)
        return FileExists(szPath) ? FF_UNREADABLE : FF_ABSENT;
    if (size > kMaxFigureFileBytes)
        return FF_OK;
    if (!ReadWholeFile(szPath, pBytes)) {
        pBytes->clear();
        // Checked again because the file may have disappeared since its size was taken.
        return FileExists(szPath) ? FF_UNREADABLE : FF_ABSENT;
    }
    return FF_OK;
}

std::string KeepFigureFileAside(const char* szPath, int iKind, const std::string& sReadable, size_t nRecords)
{
    std::string text;
    const std::string target = KeepFileAside(szPath, KindName(iKind), sReadable, nRecords, &text);
    bool& told = g_abToldAside[iKind == FIGURE_KIND_REFLINES];
    // A failed attempt leaves the flag alone, so the first one that succeeds is still told.
    if (!target.empty() && !told) {
        told = true;
        g_aNotices.push_back(FIGURE_FILE_NOTICE {text, GBK("提示"), MB_ICONWARNING});
    }
    return target;
}

void TellFigureSaveFailed(const char* szPath, int iKind)
{
    bool& told = g_abToldWrite[iKind == FIGURE_KIND_REFLINES];
    if (told)
        return;
    told = true;
    const std::string text = Utf8ToGbk(std::string("无法保存") + KindName(iKind) + "文件\n") + ShownPath(szPath);
    g_aNotices.push_back(FIGURE_FILE_NOTICE {text, GBK("错误"), MB_ICONERROR});
}

void FigureSaveWritten(int iKind)
{
    g_abToldWrite[iKind == FIGURE_KIND_REFLINES] = false;
}

void TellFiguresNotStored(int iKind, size_t nFigures)
{
    bool& told = g_abToldNotStored[iKind == FIGURE_KIND_REFLINES];
    if (told)
        return;
    told = true;
    const std::string text = "有 " + std::to_string(nFigures) + " 个" + KindName(iKind)
        + "的位置或字号超出了可以保存的范围，没有保存；换品种或周期后不再显示。";
    g_aNotices.push_back(FIGURE_FILE_NOTICE {Utf8ToGbk(text), GBK("提示"), MB_ICONWARNING});
}

std::vector<FIGURE_FILE_NOTICE> TakeFigureFileNotices()
{
    std::vector<FIGURE_FILE_NOTICE> taken;
    // The swap hands over the waiting notices and leaves the list empty, so none is delivered
    // twice.
    taken.swap(g_aNotices);
    return taken;
}

void ResetFigureFileNotices()
{
    g_abToldAside[0] = g_abToldAside[1] = false;
    g_abToldWrite[0] = g_abToldWrite[1] = false;
    g_abToldNotStored[0] = g_abToldNotStored[1] = false;
    g_aNotices.clear();
}

void TerminateField(char* p, size_t n)
{
    // The last byte is overwritten, so a field that fills all n bytes loses its final one.
    if (n > 0)
        p[n - 1] = '\0';
}
