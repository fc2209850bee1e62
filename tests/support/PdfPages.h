// What a printed PDF file holds, read through poppler's command-line tools: the text of each
// page, a page rendered to grey pixels, and the pictures the pages place.
#pragma once

#include <QImage>

#include <string>
#include <vector>

// True when pdftotext, pdftoppm and pdfimages can be run.
bool PdfToolsPresent();
// The text of each page (UTF-8, laid out as printed), in page order; empty when the file
// could not be read.
std::vector<std::string> PdfPageTexts(const std::string& sNativePath);
// Page iPage (from 1) at iDpi dots per inch as a greyscale image; null when it failed.
QImage PdfPageImage(const std::string& sNativePath, int iPage, int iDpi);

// A picture placed on a page: its own size in pixels and its pixels per inch as placed.
struct PdfImage {
    int iPage = 0;
    int iWidth = 0;
    int iHeight = 0;
    int iXPpi = 0;
    int iYPpi = 0;
};
// The pictures of every page in page order; empty when the file could not be read.
std::vector<PdfImage> PdfImages(const std::string& sNativePath);
