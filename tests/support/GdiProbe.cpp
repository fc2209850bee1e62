#include "GdiProbe.h"

PIXELS PixelsOf(const QImage& image, QRgb rgb)
{
    PIXELS pixels;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            if ((image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF))
                pixels.insert({x, y});
    return pixels;
}

PIXELS PixelsNotOf(const QImage& image, QRgb rgb)
{
    PIXELS pixels;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            if ((image.pixel(x, y) & 0xFFFFFF) != (rgb & 0xFFFFFF))
                pixels.insert({x, y});
    return pixels;
}

QRect BoxOfPixelsNotOf(const QImage& image, QRgb rgb)
{
    QRect box;
    for (const auto& [x, y] : PixelsNotOf(image, rgb))
        box = box.united(QRect(x, y, 1, 1));
    return box;
}

void SaveTestPicture(const QImage& image, const char* szName)
{
    image.save(QString::fromUtf8(szName), "PNG");
}
