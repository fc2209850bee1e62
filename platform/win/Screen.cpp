/*
 * Answers both queries from one replaceable source function when it is set, else from Qt's primary
 * screen. The source is tested anew on each query, so a swap takes effect at the next call.
 * Without a source or a screen, the size is 0 by 0 and the picture null.
 */
#include "platform/win/Screen.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <utility>

namespace {

ScreenSource& Source()
{
    static ScreenSource s_fnSource;
    return s_fnSource;
}

} // namespace

ScreenSource SetScreenSource(ScreenSource fnSource)
{
    return std::exchange(Source(), std::move(fnSource));
}

SIZE ScreenSize()
{
    if (Source()) {
        const QImage image = Source()();
        return SIZE {image.width(), image.height()};
    }
    QScreen* pScreen = QGuiApplication::primaryScreen();
    if (!pScreen)
        return SIZE {0, 0};
    const QSize size = pScreen->size();
    return SIZE {size.width(), size.height()};
}

QImage GrabScreen()
{
    if (Source())
        return Source()().convertToFormat(QImage::Format_RGB32);
    QScreen* pScreen = QGuiApplication::primaryScreen();
    if (!pScreen)
        return QImage();
    QImage image = pScreen->grabWindow(0).toImage();
    if (image.isNull())
        return image;
    // On a screen of high density the grab has more pixels than the window coordinates.
    const QSize size = pScreen->size();
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // The grabbed image can carry the screen's ratio, with which Qt would draw the scaled picture
    // smaller than its pixel count.
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_RGB32);
}
