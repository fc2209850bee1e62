/*
 * Moves a damaged file out of the way, writes its readable records back and words the messages
 * about it. KeepFileAside only returns the notice, while the Tell functions show a box themselves.
 * Text is composed in UTF-8 and handed out in GBK.
 */
#include "dio/FileKeep.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/win/MsgBox.h"

#include <cerrno>

std::string KeepFileAside(const char* szPath, const char* szWhat, const std::string& sReadable, size_t nRecords,
                          std::string* pText)
{
    pText->clear();
    // The first free name, taken by a rename that never replaces: another terminal setting
    // the same file aside at the same moment takes the next one.
    std::string target;
    // Tries up to 999 names. Only EEXIST moves on to the next; after another error, or with all
    // names taken, the file has not moved and the result is empty.
    for (int i = 1; i < 1000 && target.empty(); ++i) {
        std::string name = std::string(szPath) + ".damaged";
        if (i > 1)
            name += std::to_string(i);
        if (RenameFileNoReplace(szPath, name.c_str()))
            target = name;
        else if (errno != EEXIST)
            return std::string();
    }
    if (target.empty())
        return std::string();
    const bool bWritten = nRecords == 0 || WriteFileReplacing(szPath, sReadable.data(), sReadable.size());
    // Undoes the move when the write failed. If the rename back fails as well, the copy stays
    // aside and the notice says that the records are only there.
    if (!bWritten && RenameFileNoReplace(target.c_str(), szPath))
        return std::string();
    std::string text = std::string(szWhat) + "文件已损坏或版本不符，原文件已另存为\n" +
                       GbkToUtf8(ShownPath(target.c_str())) + "\n";
    if (!bWritten)
        text += "其中可读的记录未能写回，全部只留在另存的文件中。";
    else if (nRecords > 0)
        text += "其中可读的 " + std::to_string(nRecords) + " 条记录已写回，无法读取的部分只留在另存的文件中。";
    else
        text += "其中没有可读的记录。";
    *pText = Utf8ToGbk(text);
    return target;
}

std::string SaveFailureLine(const char* szWhat, const char* szPath)
{
    // Only the words are converted, since ShownPath already gives GBK.
    return Utf8ToGbk(std::string(szWhat) + "无法保存：") + ShownPath(szPath);
}

void TellSaveFailures(HWND hOwner, const std::vector<std::string>& aLines)
{
    if (aLines.empty())
        return;
    std::string s;
    for (const std::string& line : aLines)
        s += line + "\n";
    s += GBK("请检查用户目录是否可写、磁盘是否已满。  ");
    MessageBox(hOwner, s.c_str(), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

void TellSaveFailed(HWND hOwner, const char* szWhat, const char* szPath)
{
    TellSaveFailures(hOwner, {SaveFailureLine(szWhat, szPath)});
}
