#include "support/PdfPages.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

bool RunOutput(const std::string& sCommand, std::string* pOut)
{
    FILE* f = popen(sCommand.c_str(), "r");
    if (!f)
        return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        pOut->append(buf, n);
    return pclose(f) == 0;
}

} // namespace

bool PdfToolsPresent()
{
    return std::system("command -v pdftotext >/dev/null 2>&1 && command -v pdftoppm >/dev/null 2>&1"
                       " && command -v pdfimages >/dev/null 2>&1")
        == 0;
}

std::vector<std::string> PdfPageTexts(const std::string& sNativePath)
{
    std::string sOut;
    if (!RunOutput("pdftotext -layout -enc UTF-8 " + Quoted(sNativePath) + " - 2>/dev/null", &sOut))
        return {};
    // Every page ends with a form feed.
    std::vector<std::string> aPages;
    size_t i = 0;
    for (size_t j; (j = sOut.find('\f', i)) != std::string::npos; i = j + 1)
        aPages.push_back(sOut.substr(i, j - i));
    return aPages;
}

QImage PdfPageImage(const std::string& sNativePath, int iPage, int iDpi)
{
    std::string sOut;
    const std::string sPage = std::to_string(iPage);
    if (!RunOutput("pdftoppm -gray -r " + std::to_string(iDpi) + " -f " + sPage + " -l " + sPage + " "
                       + Quoted(sNativePath) + " 2>/dev/null",
                   &sOut))
        return QImage();
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(sOut.data()), int(sOut.size()), "PGM");
    return image;
}

std::vector<PdfImage> PdfImages(const std::string& sNativePath)
{
    std::string sOut;
    if (!RunOutput("pdfimages -list " + Quoted(sNativePath) + " 2>/dev/null", &sOut))
        return {};
    // A heading, a line of dashes, then one line per picture: page num type width height color
    // comp bpc enc interp object ID x-ppi y-ppi size ratio.
    std::vector<PdfImage> aImages;
    std::istringstream lines(sOut);
    std::string sLine;
    for (int i = 0; std::getline(lines, sLine); i++) {
        if (i < 2)
            continue;
        std::istringstream fields(sLine);
        PdfImage image;
        std::string sSkip;
        fields >> image.iPage >> sSkip >> sSkip >> image.iWidth >> image.iHeight;
        for (int k = 0; k < 7; k++)
            fields >> sSkip;
        fields >> image.iXPpi >> image.iYPpi;
        if (fields)
            aImages.push_back(image);
    }
    return aImages;
}
