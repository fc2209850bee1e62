// Pictures of the text views for a person to look at: saved under "text-views" in the folder
// the tests started in (the tests themselves work inside temporary trees).
#pragma once

#include "platform/forms/Controls.h"
#include "platform/msg/MsgCore.h"

#include <QDir>
#include <QImage>
#include <QWidget>

inline const QString g_sTextViewShotFolder = QDir::currentPath() + "/text-views";

inline QImage SaveTextViewShot(TControl* pControl, const char* szName)
{
    ProcessMessages();
    QImage image = pControl->Widget()->grab().toImage();
    QDir().mkpath(g_sTextViewShotFolder);
    image.save(g_sTextViewShotFolder + "/" + QString::fromUtf8(szName), "PNG");
    return image;
}
