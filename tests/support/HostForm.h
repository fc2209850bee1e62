// The top-level form a view under test is put on.
#pragma once

#include "platform/forms/Forms.h"

// A borderless form of w x h at the screen's origin, shown; the caller deletes it.
inline TForm* NewHostForm(int w, int h)
{
    auto* pHost = new TForm(nullptr);
    pHost->SetBorderStyle(bsNone);
    pHost->SetBounds(0, 0, w, h);
    pHost->Show();
    return pHost;
}
