// Pictures of the shell's dialogs for a person to look at: saved under "shell-dialogs" in the
// folder the tests started in (the tests themselves work inside temporary trees).
#pragma once

#include "platform/forms/Controls.h"
#include "platform/msg/MsgCore.h"

#include <QDir>
#include <QImage>
#include <QWidget>

inline const QString g_sDialogShotFolder = QDir::currentPath() + "/shell-dialogs";

// Grabs the control as it is painted now; returns the picture it saved.
inline QImage SaveDialogShot(TControl* pControl, const char* szName)
{
    ProcessMessages();
    QImage image = pControl->Widget()->grab().toImage();
    QDir().mkpath(g_sDialogShotFolder);
    image.save(g_sDialogShotFolder + "/" + QString::fromUtf8(szName), "PNG");
    return image;
}
