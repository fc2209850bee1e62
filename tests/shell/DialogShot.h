// Pictures of the dialogs for a person to look at: saved beside the test program, in
// "dialogs/<name>.png".
#pragma once

#include "platform/forms/Forms.h"
#include "platform/msg/MsgCore.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

inline QString DialogShotPath(const char* szName)
{
    const QString sFolder = QCoreApplication::applicationDirPath() + "/dialogs";
    QDir().mkpath(sFolder);
    return sFolder + "/" + QString::fromUtf8(szName) + ".png";
}

// Shows the form when hidden, lets it paint and saves its picture; true when saved.
inline bool SaveDialogShot(TForm& form, const char* szName)
{
    if (!form.Visible())
        form.Show();
    ProcessMessages();
    return form.OuterWidget()->grab().toImage().save(DialogShotPath(szName), "PNG");
}
