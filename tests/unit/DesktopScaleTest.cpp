// The desktop scale that the Standalone reads from the X resources: what `xrdb -query` prints on
// desktops scaled to 100, 125, 150 and 200 %, and what a careless ~/.Xresources may hold.
#include <gtest/gtest.h>

#include "host/DesktopScale.h"

using namespace nimbrale;

TEST(DesktopScale, FollowsXftDpiInQuarterSteps)
{
    struct Case
    {
        const char* resources;
        std::optional<float> scale;
    };
    const Case cases[] = {
        {"Xft.dpi:\t96\n", 1.0f},
        {"Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 1.25f},
        {"Xft.dpi:\t144\n", 1.5f},
        {"Xft.dpi:\t192\n", 2.0f},
        {"Xft.dpi: 192.0", 2.0f},
        {"  Xft.dpi :  288  \n", 3.0f},
        {"Xft.dpi:\t110\n", 1.25f}, // 1.15: the nearest quarter
        {"Xft.dpi:\t72\n", 1.0f},   // smaller type; the editor keeps its size
        {"Xft.dpi:\t9600\n", 4.0f}, // a typo does not make a window 100 times as large
        {"", std::nullopt},
        {"Xft.antialias:\t1\n*customization:\t-color\n", std::nullopt},
        {"Xft.dpi:\n", std::nullopt},
        {"Xft.dpi:\tlarge\n", std::nullopt},
        {"Xft.dpi:\t-192\n", std::nullopt},
        {"Xft.dpi:\t0\n", std::nullopt},
        {"Xft.dpi:\t1.9.2\n", std::nullopt},
        {"Xft.dpi:\t1e3\n", std::nullopt},
        {"Xft.dpiX:\t192\nXterm*Xft.dpi:\t192\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleFromXResources(c.resources), c.scale) << '"' << c.resources << '"';
}
