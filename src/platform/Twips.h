#pragma once
// Window geometry is designed in twips; Qt works in device-independent
// pixels and scales those for high-DPI screens. 15 twips make one pixel.

#include <QRect>

constexpr int twips(int t)
{
    return (t + 7) / 15;
}
inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}
