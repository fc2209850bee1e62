// Texts of the quote strip's cards.
#pragma once

#include <string>

// Decimals of a name-table row as the strip formats prices: 0 to 6.
int QuoteStripDecimals(int nDecimals);

// The price text of a card, split where its size changes: the head in the small price font,
// the tail (the last digits) in the large one. Fewer than 3 characters are all tail; one
// decimal keeps the last 3 characters as the tail, any other count the last 2.
void SplitQuoteStripPrice(double fPrice, int nDecimals, std::string* pHead, std::string* pTail);

// "L:" or "H:" and the price in the row's decimals.
std::string QuoteStripBound(const char* szPrefix, double fPrice, int nDecimals);

// Frees the fonts the cards were drawn with (the main window's end).
void ReleaseQuoteStripFonts();
