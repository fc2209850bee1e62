// Builds the system indicator file from its sources with the engine's own writer:
//   mkindexfile <sources> <folder>
// writes <folder>\cfg\MqIndexS.dat (the folder is the parent of the program's folder).
#include "IndicatorSources.h"

#include "dio/UtilData.h"
#include "platform/win/MsgBox.h"
#include "platform/core/PlatFile.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkindexfile <sources> <folder>\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    SetMessageBoxRecorder([](HWND, const std::string& sText, const std::string&, UINT) {
        std::fprintf(stderr, "mkindexfile: %s\n", sText.c_str());
        return IDOK;
    });

    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "mkindexfile: cannot read %s\n", argv[1]);
        return 1;
    }
    CMqIndexManager manager;
    std::string sError;
    if (!ReadIndicatorSources(text.str(), &manager, &sError)) {
        std::fprintf(stderr, "mkindexfile: %s: %s\n", argv[1], sError.c_str());
        return 1;
    }

    // The writer puts the system file at "..\cfg\" and the user file (empty of records
    // here) in the user folder: work from the cfg folder and a scratch user folder.
    std::string sRoot = ProgramPath(argv[2]);
    std::string sCfg = sRoot + "\\cfg";
    CreateDirectory(sCfg.c_str());
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec); // TMPDIR when it names a folder
    if (ec)
        tmp = "/tmp";
    std::string sScratch = (tmp / "mkindexfile-XXXXXX").string();
    char* szScratch = sScratch.data();
    if (!mkdtemp(szScratch) || !SetCurrentDirectory(sCfg.c_str())) {
        std::fprintf(stderr, "mkindexfile: cannot prepare %s\n", sCfg.c_str());
        return 1;
    }
    std::snprintf(g_szUserPath, sizeof(g_szUserPath), "%s\\", ProgramPath(szScratch).c_str());
    int nSaved = manager.SaveIndexFiles(manager.GetFirstGroup());
    DeleteFile((std::string(g_szUserPath) + "mqindexu.dat").c_str());
    rmdir(szScratch);
    if (!nSaved)
        return 1;
    int nCount = 0;
    while (manager.GetIndexAt(nCount))
        nCount++;
    std::printf("mkindexfile: %d indicators written to %s\\MqIndexS.dat\n", nCount, sCfg.c_str());
    return 0;
}
