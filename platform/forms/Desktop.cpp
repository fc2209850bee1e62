#include "platform/forms/Desktop.h"

#include "platform/core/GbkCodec.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

UrlLauncher& Launcher()
{
    static UrlLauncher s_fn;
    return s_fn;
}

} // namespace

bool OpenUrl(std::string_view sUrlGbk)
{
    // Blanks around the address go; a control character inside (a line break that could
    // smuggle in a second address) refuses it.
    const QString sText = GbkToQString(sUrlGbk).trimmed();
    for (QChar ch : sText)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            return false;
    const QUrl url(sText, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString sScheme = url.scheme().toLower();
    if (sScheme != QLatin1String("http") && sScheme != QLatin1String("https"))
        return false;
    if (const UrlLauncher& fn = Launcher())
        return fn(url.toEncoded().toStdString());
    return QDesktopServices::openUrl(url);
}

UrlLauncher SetUrlLauncher(UrlLauncher fnLauncher)
{
    UrlLauncher fnOld = std::move(Launcher());
    Launcher() = std::move(fnLauncher);
    return fnOld;
}
