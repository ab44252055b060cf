/*
 * Checks the pictures compiled into the program against fixed sizes, formats and pixel values,
 * then checks the code that shows them. Raw bytes come from BinaryData and are mostly decoded
 * through JUCE's image cache, while the PNG header is read straight from the bytes. The knob tests
 * drive a slider, ask for its frame index and compare a snapshot with the matching slice of the
 * strip. The remaining tests compare the GIF's first frame with the still background, the chosen
 * font with what the system offers, and each picture with its denser version. No test depends on
 * another having run first.
 */
#include "editor/BackgroundAnimation.h"
#include "editor/EditorResources.h"
#include "editor/FilmStripKnob.h"
#include "editor/SharpImages.h"
#include "editor/GifFrameDecoder.h"

#include <BinaryData.h>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The cache is keyed by the data's address, so asking again for the same embedded picture can
// reuse the decoded image. Data that cannot be decoded gives an invalid image, which callers
// detect with isValid().
juce::Image png(const char* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}

// The PNG header's colour type (6 = RGBA) and bit depth.
std::pair<int, int> pngFormat(const char* data)
{
    // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and 4-byte
    // type, then 4 bytes each of width and height. That puts the bit depth at offset 24 and the
    // colour type at 25. At least 26 bytes must be readable, as no size is passed.
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    return {b[25], b[24]};
}

juce::Colour at(const juce::Image& img, int x, int y)
{
    return img.getPixelAt(x, y);
}
} // namespace

TEST(Images, EveryPictureHasItsSizeAndAlpha)
{
    struct Row
    {
        const char* name;
        const char* data;
        int size, width, height;
    };
    using namespace BinaryData;
    const std::vector<Row> rows
    {
        {"arrowleft30", arrowleft30_png, arrowleft30_pngSize, 20, 20},
            {"arrowright30", arrowright30_png, arrowright30_pngSize, 20, 20},
            {"bypasspink", bypasspink_png, bypasspink_pngSize, 60, 19},
            {"bypassred", bypassred_png, bypassred_pngSize, 60, 19},
            {"CButton", CButton_png, CButton_pngSize, 60, 60},
            {"circle60", circle60_png, circle60_pngSize, 265, 265},
            {"NimbraleHelp", NimbraleHelp_png, NimbraleHelp_pngSize, 567, 283},
            {"NimbraleLogo", NimbraleLogo_png, NimbraleLogo_pngSize, 316, 28},
            {"help20", help20_png, help20_pngSize, 20, 20},
            {"pinkbutton14", pinkbutton14_png, pinkbutton14_pngSize, 14, 14},
            {"Pink_BiPolar_Knob", Pink_BiPolar_Knob_png, Pink_BiPolar_Knob_pngSize, 64, 12864},
#if !defined(__APPLE__) // the macOS build embeds no purple dot
            {"purplebutton14", purplebutton14_png, purplebutton14_pngSize, 14, 14},
#endif
            {"redbutton14", redbutton14_png, redbutton14_pngSize, 14, 14},
            {"Red_BiPolar_Knob", Red_BiPolar_Knob_png, Red_BiPolar_Knob_pngSize, 64, 12864},
            {"roundedrect60", roundedrect60_png, roundedrect60_pngSize, 170, 170},
            {"Purple_BiPolar_Knob", Purple_BiPolar_Knob_png, Purple_BiPolar_Knob_pngSize, 64, 12864},
            {"syncpink", syncpink_png, syncpink_pngSize, 45, 19},
            {"syncred", syncred_png, syncred_pngSize, 45, 19},
            {"timeBGstatic", timeBGstatic_png, timeBGstatic_pngSize, 640, 420},
            {"quillmothwhite", quillmothwhite_png, quillmothwhite_pngSize, 85, 20},
            {"YButton", YButton_png, YButton_pngSize, 60, 60},
            {"yellowbutton14", yellowbutton14_png, yellowbutton14_pngSize, 14, 14},
            {"Yellow_BiPolar_Knob", Yellow_BiPolar_Knob_png, Yellow_BiPolar_Knob_pngSize, 64, 12864},
            {"youtubelogored", youtubelogored_png, youtubelogored_pngSize, 20, 14},
    };
    for (const auto& r : rows)
    {
        const auto img = png(r.data, r.size);
        // Stops the whole test at the first picture that fails to decode, since the checks below
        // need a real image; they use EXPECT so that one bad row does not hide the others.
        ASSERT_TRUE(img.isValid()) << r.name;
        EXPECT_EQ(img.getWidth(), r.width) << r.name;
        EXPECT_EQ(img.getHeight(), r.height) << r.name;
        // Read from the file's bytes because the decoded image no longer tells how the file stored
        // its pixels: a palette PNG with transparency also decodes to an image with alpha.
        EXPECT_EQ(pngFormat(r.data), std::make_pair(6, 8)) << r.name; // 8-bit RGBA
        // This height marks a knob strip: 201 frames stacked vertically, 201 * 64 = 12864, each as
        // tall as the strip is wide.
        if (r.height == 12864)
        {
            EXPECT_EQ(img.getHeight() / 201, 64) << r.name;
        }
    }
    // Colours and alpha the table gives.
    EXPECT_EQ(at(png(circle60_png, circle60_pngSize), 132, 132).getAlpha(), 153);
    EXPECT_EQ(at(png(circle60_png, circle60_pngSize), 0, 0).getAlpha(), 0);
    // (85, 85) is the middle of the 170-pixel picture, where alpha 161 of 255 is about 63% opaque.
    EXPECT_EQ(at(png(roundedrect60_png, roundedrect60_pngSize), 85, 85).getAlpha(), 161);
    // A braced list needs one common element type, so each tuple must deduce to the same one; the
    // u suffix keeps every colour unsigned.
    for (auto [data, size, rgb] : {
             std::tuple{redbutton14_png, redbutton14_pngSize, 0xff0000u},
                 std::tuple{pinkbutton14_png, pinkbutton14_pngSize, 0xff00ccu},
                 std::tuple{yellowbutton14_png, yellowbutton14_pngSize, 0xffcc33u},
#if !defined(__APPLE__)
                 std::tuple{purplebutton14_png, purplebutton14_pngSize, 0x6600ccu},
#endif
         })
    {
        // The body of each dot is its colour (the centre carries a highlight, the rim a shade).
        const auto c = at(png(data, size), 9, 10);
        EXPECT_EQ(c.getAlpha(), 255);
        // The shifts split 0xRRGGBB into channels: 0xffcc33 gives 255, 204 and 51, so with a
        // tolerance of 40 a green from 164 to 244 passes.
        EXPECT_NEAR(c.getRed(), (int)(rgb >> 16), 40);
        EXPECT_NEAR(c.getGreen(), (int)((rgb >> 8) & 0xff), 40);
        EXPECT_NEAR(c.getBlue(), (int)(rgb & 0xff), 40);
    }
    EXPECT_EQ(at(png(timeBGstatic_png, timeBGstatic_pngSize), 5, 5).getAlpha(), 255);
}

#if NIMBRALE_HAS_BACKGROUND_GIF // the macOS build embeds no GIF
TEST(Images, StillBackgroundIsTheAnimationsFirstFrame)
{
    const auto still = png(BinaryData::timeBGstatic_png, BinaryData::timeBGstatic_pngSize);
    const auto decoded =
        DecodedAnimation::decode(BinaryData::vivirovaveruBG_gif, BinaryData::vivirovaveruBG_gifSize);
    // Must hold before frames[0] is read below, as an empty list has no first frame.
    ASSERT_EQ(decoded->frames.size(), 289u);
    const auto& first = decoded->frames[0].image;
    // Samples a grid of 60 rows by 128 columns, 7680 pixels, instead of all 268800, and stops at
    // the first difference.
    for (int y = 0; y < 420; y += 7)
        for (int x = 0; x < 640; x += 5)
            ASSERT_EQ(first.getPixelAt(x, y).getARGB(), still.getPixelAt(x, y).getARGB()) << x << "," << y;
}
#endif

TEST(FilmStripKnob, FrameFollowsTheSlidersOwnProportion)
{
    FilmStripKnob knob(png(BinaryData::Red_BiPolar_Knob_png, BinaryData::Red_BiPolar_Knob_pngSize), 201,
                       false);
    // An interval of 0 makes the slider continuous; a step could snap 0.0999 to another value and
    // spoil the truncation check below.
    knob.setRange(0.0, 1.0, 0.0);
    knob.setValue(0.0);
    EXPECT_EQ(knob.frameIndex(), 0);
    knob.setValue(1.0);
    EXPECT_EQ(knob.frameIndex(), 200);
    knob.setValue(0.0999);
    // With 201 frames the last index is 200, and 0.0999 * 200 = 19.98, which rounding would turn
    // into 20.
    EXPECT_EQ(knob.frameIndex(), 19); // truncated, not rounded
    knob.setValue(0.5);
    EXPECT_EQ(knob.frameIndex(), 100);
    // The value stays 0.5 but is now a quarter of the range: 0.25 * 200 = 50.
    knob.setRange(0.0, 2.0, 0.0); // the same value now shows another frame
    EXPECT_EQ(knob.frameIndex(), 50);
}

TEST(FilmStripKnob, PaintsTheChosenFrameScaledToItsBounds)
{
    const auto strip = png(BinaryData::Yellow_BiPolar_Knob_png, BinaryData::Yellow_BiPolar_Knob_pngSize);
    FilmStripKnob knob(strip, 201, false);
    // With 200 steps for 201 frames, the slider's value is the frame number itself, so the loop
    // can pick frames directly.
    knob.setRange(0.0, 200.0, 1.0);
    for (int frame : {0, 73, 200})
    {
        knob.setValue(frame);
        // Bounds equal to one frame mean no resampling, which is what allows the exact pixel
        // comparison below.
        knob.setBounds(0, 0, 64, 64);
        // The fixed scale of 1.0 keeps the snapshot at one pixel per unit whatever the display's
        // own scale.
        const auto shot = knob.createComponentSnapshot(knob.getLocalBounds(), false, 1.0f);
        // Frame 73 starts at row 4672; frame 200 covers rows 12800 to 12863, the last of the
        // strip.
        const auto expected = strip.getClippedImage({0, frame * 64, 64, 64});
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(shot.getPixelAt(x, y).getARGB(), expected.getPixelAt(x, y).getARGB())
                    << "frame " << frame << " at " << x << "," << y;
    }
    knob.setValue(200);
    knob.setBounds(0, 0, 128, 32); // scaled, ignoring the aspect ratio
    const auto wide = knob.createComponentSnapshot(knob.getLocalBounds(), false, 1.0f);
    EXPECT_EQ(wide.getWidth(), 128);
    EXPECT_GT(wide.getPixelAt(64, 16).getAlpha(), 0);
}

// A knob can be built and painted without a picture: the snapshot stays transparent at its centre.
TEST(FilmStripKnob, NullImageDrawsNothing)
{
    FilmStripKnob knob(juce::Image(), 201, false);
    knob.setBounds(0, 0, 64, 64);
    const auto shot = knob.createComponentSnapshot(knob.getLocalBounds(), false, 1.0f);
    EXPECT_EQ(shot.getPixelAt(32, 32).getAlpha(), 0);
}

TEST(Images, LinkDotsAreFlatDotsOfTheirNamedColours)
{
    struct Dot
    {
        const char* name;
        const void* data;
        int size;
        // Includes the alpha byte, so a pixel equals it only when fully opaque; a half-transparent
        // rim pixel of the same hue does not count as exact.
        juce::uint32 argb;
    };
    const Dot dots[] = {
        {"red", BinaryData::redbutton14_png, BinaryData::redbutton14_pngSize, 0xffff0000},
        {"pink", BinaryData::pinkbutton14_png, BinaryData::pinkbutton14_pngSize, 0xffff00cc},
        {"yellow", BinaryData::yellowbutton14_png, BinaryData::yellowbutton14_pngSize, 0xffffcc33},
#if !defined(__APPLE__)
        {"purple", BinaryData::purplebutton14_png, BinaryData::purplebutton14_pngSize, 0xff6600cc},
#endif
    };
    for (const auto& dot : dots)
    {
        // Decodes the bytes directly, without the image cache that the other tests use.
        const auto image = juce::ImageFileFormat::loadFrom(dot.data, (size_t)dot.size);
        ASSERT_EQ(image.getWidth(), 14) << dot.name;
        int exact = 0, opaqueOther = 0;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 14; ++x)
            {
                const auto c = image.getPixelAt(x, y);
                if (c.getARGB() == dot.argb)
                    ++exact;
                else if (c.getAlpha() == 255)
                    ++opaqueOther; // a shade: an opaque pixel that is not the colour
            }
        // The whole inside of a 13-pixel dot has the colour; only the antialiased rim differs.
        EXPECT_GT(exact, 100) << dot.name;
        EXPECT_EQ(opaqueOther, 0) << dot.name;
        EXPECT_EQ(image.getPixelAt(7, 7).getARGB(), dot.argb) << dot.name;
    }
}

TEST(EditorResources, BoldArialWhereTheSystemHasItTheEmbeddedFaceElsewhere)
{
    // The shared object is created by the first such pointer and destroyed with the last, so it
    // lives at least until this test ends.
    const juce::SharedResourcePointer<nimbrale::EditorResources> resources;
    const auto font = resources->font(10.0f);
    EXPECT_EQ(resources->usesSystemArial(), nimbrale::EditorResources::systemHasArial());
    if (nimbrale::EditorResources::systemHasArial())
    {
        EXPECT_EQ(font.getTypefaceName(), "Arial");
        EXPECT_TRUE(font.isBold());
    }
    else
    {
        EXPECT_EQ(font.getTypefacePtr()->getName(), "Liberation Sans");
    }
    // The requested height must survive whichever typeface was chosen.
    EXPECT_FLOAT_EQ(font.getHeight(), 10.0f);
}

// Every picture the editor draws at its own size has a twice-as-dense version, exactly twice its
// size, found from the picture itself; the background (soft by design) has none.
TEST(Images, EveryPictureHasItsTwiceAsDenseVersion)
{
    int pictures = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* name = BinaryData::namedResourceList[i];
        // The resource list holds C++ identifiers, which lose characters such as the hyphens in
        // time-BG-static.png, so the filters below need the original file name.
        const juce::String file(BinaryData::getNamedResourceOriginalFilename(name));
        if (!file.endsWith(".png") || file.contains("@2x"))
            continue;
        int size = 0;
        const char* data = BinaryData::getNamedResource(name, size);
        // The lookup gets the standard picture's data pointer, not its name.
        auto sharp = nimbrale::sharpVersionOf(data);
        if (file == "time-BG-static.png")
        {
            EXPECT_FALSE(sharp.exists()) << file;
            // Leaves before the counter, so the background is not part of the total checked at the
            // end.
            continue;
        }
        ++pictures;
        ASSERT_TRUE(sharp.exists()) << file;
        const auto standard = juce::ImageCache::getFromMemory(data, size);
        EXPECT_EQ(sharp.get().getWidth(), 2 * standard.getWidth()) << file;
        EXPECT_EQ(sharp.get().getHeight(), 2 * standard.getHeight()) << file;
    }
    // Without an exact total, a filter that skipped pictures by mistake would let the loop pass
    // unnoticed. Embedding another picture with a dense version means raising this number.
    EXPECT_EQ(pictures, 23);
}
