// What a printed PDF file holds, read through poppler's command-line tools: the text of each
// page, and a page rendered to grey pixels.
#pragma once

#include <QImage>

#include <string>
#include <vector>

// True when pdftotext and pdftoppm can be run.
bool PdfToolsPresent();
// The text of each page (UTF-8, laid out as printed), in page order; empty when the file
// could not be read.
std::vector<std::string> PdfPageTexts(const std::string& sNativePath);
// Page iPage (from 1) at iDpi dots per inch as a greyscale image; null when it failed.
QImage PdfPageImage(const std::string& sNativePath, int iPage, int iDpi);
