#include "client/shell/FileKeep.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

std::string KeepFileAside(const char* szPath, const char* szWhat, const std::string& sReadable, size_t nRecords,
                          std::string* pText)
{
    pText->clear();
    std::string target;
    for (int i = 1; i < 1000; ++i) {
        target = std::string(szPath) + ".damaged";
        if (i > 1)
            target += std::to_string(i);
        if (!FileExists(target.c_str()))
            break;
        target.clear();
    }
    if (target.empty() || !RenameFile(szPath, target.c_str()))
        return std::string();
    const bool bWritten = nRecords == 0 || WriteFileReplacing(szPath, sReadable.data(), sReadable.size());
    if (!bWritten && RenameFile(target.c_str(), szPath))
        return std::string();
    std::string text = std::string(szWhat) + "文件已损坏或版本不符，原文件已另存为\n" + GbkToUtf8(target) + "\n";
    if (!bWritten)
        text += "其中可读的记录未能写回，全部只留在另存的文件中。";
    else if (nRecords > 0)
        text += "其中可读的 " + std::to_string(nRecords) + " 条记录已写回，无法读取的部分只留在另存的文件中。";
    else
        text += "其中没有可读的记录。";
    *pText = Utf8ToGbk(text);
    return target;
}
