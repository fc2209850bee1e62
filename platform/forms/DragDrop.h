// Text drag and drop between controls of the process: a drag of GBK text (offered as plain
// text) runs a nested loop until the left button goes up (a drop) or Esc is pressed (a
// cancel), and controls registered as text drop targets accept the copy effect only.
#pragma once

#include "platform/forms/Controls.h"

#include <functional>
#include <string>

// Runs the drag of szText from the control; true when a target took it.
bool DoDragText(TControl* pSource, const std::string& sText);

// What a target does with dropped text: true when it took it. ptScreen is the drop point.
typedef std::function<bool(const std::string& sText, POINT ptScreen)> TTextDropEvent;

// Makes the control a drop target of plain text; false when it is one already.
bool RegisterTextDropTarget(TControl* pControl, TTextDropEvent OnDrop);
void RevokeTextDropTarget(TControl* pControl);
bool IsTextDropTarget(const TControl* pControl);
