// The text views of this folder: F10 texts, news and notes, and their registration with the page's view factory.
#pragma once

// Registers the text and ranking views' makers and loads the news types.
void RegisterTextViews();
