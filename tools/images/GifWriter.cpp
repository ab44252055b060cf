/*
 * Draws a comet circling a still night scene and encodes it as an endlessly looping GIF. The scene
 * is painted once, and each frame is a copy of it with the comet added at a place that depends
 * only on the frame number. The first frame is stored whole with the global palette; each later
 * one stores the box around the pixels that changed, with a palette of its own and index 255 for
 * the pixels to keep. Two images carry state from frame to frame: the last drawing, which finds
 * the changes, and the picture as a viewer sees it in palette colours. A giflib error ends the
 * program.
 */
#include "GifWriter.h"

#include <gif_lib.h>

#include <array>
#include <cstdio>
#include <vector>

namespace nimbraleimages
{
namespace
{
using namespace juce;

// The drawing code places the horizon, ring and vanishing point by fixed numbers that suit 640 x
// 420, so a change of size here does not move them.
constexpr int width = 640, height = 420, frames = 289;

struct Rgb
{
    uint8 r, g, b;
};

// The still scene: a dark sky with stars, a clock ring and a perspective floor.
Image scene()
{
    Image img(Image::ARGB, width, height, true, SoftwareImageType());
    Graphics g(img);
    ColourGradient sky(Colour(0xff1a0008), 0.0f, 0.0f, Colour(0xff07000c), 0.0f, (float)height, false);
    sky.addColour(0.55, Colour(0xff040004));
    g.setGradientFill(sky);
    g.fillAll();

    // The fixed seed makes the sky the same on every run. Stars start above 0.72 * 420 = 302.4, so
    // none reaches the horizon at 318.
    Random rng(20261213);
    for (int i = 0; i < 260; ++i)
    {
        const float x = rng.nextFloat() * width, y = rng.nextFloat() * height * 0.72f;
        const float s = 0.6f + rng.nextFloat() * 1.4f;
        g.setColour((rng.nextBool() ? Colour(0xffffd0d0) : Colour(0xffff6060))
                        .withAlpha(0.15f + rng.nextFloat() * 0.5f));
        g.fillEllipse(x, y, s, s);
    }

    // Perspective floor below the horizon.
    const float horizon = 318.0f;
    g.setColour(Colour(0xffff0033).withAlpha(0.22f));
    // The lines fan out from one vanishing point to the bottom edge, 60 pixels apart there. The
    // outer ones end beyond the picture (i = -14 at x = -520) and are clipped.
    for (int i = -14; i <= 14; ++i)
        g.drawLine(320.0f, horizon, 320.0f + (float)i * 60.0f, (float)height, 1.0f);
    for (int i = 1; i < 12; ++i)
    {
        // Squaring widens the gaps towards the viewer: i = 1, 2, 3 land on rows 318, 321 and 325,
        // and i = 10 on row 402.
        const float t = (float)(i * i) / 121.0f;
        g.drawHorizontalLine((int)(horizon + t * (height - horizon)), 0.0f, (float)width);
    }
    g.setColour(Colour(0xffff0033).withAlpha(0.45f));
    g.drawHorizontalLine((int)horizon, 0.0f, (float)width);

    // The clock ring that the comet travels.
    g.setColour(Colour(0xff800020).withAlpha(0.35f));
    g.drawEllipse(320.0f - 290.0f, 215.0f - 195.0f, 580.0f, 390.0f, 1.2f);
    for (int i = 0; i < 60; ++i)
    {
        const float a = MathConstants<float>::twoPi * (float)i / 60.0f;
        const float inner = i % 5 == 0 ? 0.95f : 0.975f;
        g.drawLine(320.0f + 290.0f * inner * std::cos(a), 215.0f + 195.0f * inner * std::sin(a),
                   320.0f + 290.0f * std::cos(a), 215.0f + 195.0f * std::sin(a), i % 5 == 0 ? 1.6f : 0.8f);
    }
    return img;
}

// Phase 0 is the top of the ring, (320, 20), and the comet runs clockwise because y grows
// downwards: phase 0.25 is (610, 215). Phases below 0, as the tail of frame 0 has, simply wrap
// round.
Point<float> cometAt(float phase)
{
    const float a = MathConstants<float>::twoPi * phase - MathConstants<float>::halfPi;
    return {320.0f + 290.0f * std::cos(a), 215.0f + 195.0f * std::sin(a)};
}

// Paints on a deep copy, since a plain Image copy would share the pixels of `still` and leave a
// comet on it. Dividing k by the number of frames makes the frame after the last equal to frame 0,
// so the loop has no jump.
Image frameAt(const Image& still, int k)
{
    Image img = still.createCopy();
    Graphics g(img);
    const float phase = (float)k / (float)frames;
    // From the tail's end to the head, so that the larger, stronger discs lie on top: t = 10 has
    // radius 1.5 and an alpha of about 0.05, t = 0 radius 5 and 0.5.
    for (int t = 10; t >= 0; --t)
    {
        const auto p = cometAt(phase - (float)t * 0.0022f);
        const float r = 5.0f - (float)t * 0.35f;
        g.setColour(Colour(0xffff3040).withAlpha(0.5f * (1.0f - (float)t / 11.0f)));
        g.fillEllipse(p.x - r, p.y - r, 2 * r, 2 * r);
    }
    const auto p = cometAt(phase);
    g.setGradientFill(
        ColourGradient(Colour(0xffffe0e0), p.x, p.y, Colour(0x00ff0030), p.x + 14.0f, p.y, true));
    g.fillEllipse(p.x - 14.0f, p.y - 14.0f, 28.0f, 28.0f);
    return img;
}

// Alpha is dropped, which loses nothing here because the sky fills every pixel opaquely.
Rgb pixel(const Image::BitmapData& d, int x, int y)
{
    const auto c = d.getPixelColour(x, y);
    return {c.getRed(), c.getGreen(), c.getBlue()};
}

// Median-cut palette (giflib) of at most `colours` colours for the given pixels.
std::vector<GifColorType> quantise(const std::vector<Rgb>& pixels, int colours,
                                   std::vector<GifByteType>& indices)
{
    // The pixels go to giflib as one row, n wide and 1 high, so they may come from scattered
    // places. indices[i] belongs to pixels[i], an order that the callers rely on.
    const auto n = (unsigned)pixels.size();
    std::vector<GifByteType> r(n), g(n), b(n);
    for (unsigned i = 0; i < n; ++i)
    {
        r[i] = pixels[i].r;
        g[i] = pixels[i].g;
        b[i] = pixels[i].b;
    }
    indices.assign(n, 0);
    std::vector<GifColorType> map(256);
    int size = colours;
    if (GifQuantizeBuffer(n, 1, &size, r.data(), g.data(), b.data(), indices.data(), map.data()) != GIF_OK)
    {
        std::fprintf(stderr, "quantisation failed\n");
        std::exit(1);
    }
    // giflib has put the number of colours it really used into `size`, which may be less than was
    // asked for.
    map.resize((size_t)size);
    return map;
}

void check(int result, GifFileType* gif, const char* what)
{
    if (result != GIF_OK)
    {
        std::fprintf(stderr, "GIF %s failed: %s\n", what, GifErrorString(gif->Error));
        std::exit(1);
    }
}

void putControl(GifFileType* gif, int k, bool transparent)
{
    // One turn takes 48 * 5 + 241 * 4 = 1204 hundredths, or 12.04 s. The delay must fit in one
    // byte, as the high byte below is always 0.
    const int delay = (k % 6 == 5) ? 5 : 4; // 48 frames of 5 hundredths, 241 of 4
    // Disposal method 1, in bits 2 to 4, leaves the frame on the screen; the delta frames need
    // this, as they draw only what changed. Bit 0 says that the index in the last byte is
    // transparent.
    GifByteType gce[4] = {(GifByteType)((1 << 2) | (transparent ? 1 : 0)), (GifByteType)delay, 0,
                          (GifByteType)(transparent ? 255 : 0)};
    check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce), gif, "control block");
}
} // namespace

Image writeBackground(const File& file)
{
    const Image still = scene();
    int error = 0;
    file.deleteFile();
    GifFileType* gif = EGifOpenFileName(file.getFullPathName().toRawUTF8(), false, &error);
    if (gif == nullptr)
    {
        std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        std::exit(1);
    }
    // The control and loop blocks below are extensions of the 89a format, so the version is set
    // before the header goes out.
    EGifSetGifVersion(gif, true);

    // Frame 0: the whole screen, global table with black at index 0.
    Image shown(Image::ARGB, width, height, false, SoftwareImageType());
    std::vector<Rgb> pixels;
    {
        const Image first = frameAt(still, 0);
        Image::BitmapData d(first, Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(pixel(d, x, y));
    }
    std::vector<GifByteType> indices;
    // 255 colours, not 256, leave room for the black inserted at the front. The table is then
    // padded, because 256 entries are read from it.
    auto palette = quantise(pixels, 255, indices);
    palette.insert(palette.begin(), GifColorType{0, 0, 0});
    palette.resize(256, GifColorType{0, 0, 0});
    ColorMapObject* global = GifMakeMapObject(256, palette.data());
    check(EGifPutScreenDesc(gif, width, height, 8, 0, global), gif, "screen");
    {
        // Sub-block number 1, then a 16-bit repeat count, low byte first; 0 means forever.
        GifByteType loop[3] = {1, 0, 0};
        check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), gif, "loop");
        check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0"), gif, "loop");
        check(EGifPutExtensionBlock(gif, 3, loop), gif, "loop");
        check(EGifPutExtensionTrailer(gif), gif, "loop");
    }
    // Not transparent: with the shift by one, index 255 can be a real colour in this frame.
    putControl(gif, 0, false);
    check(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), gif, "image");
    {
        Image::BitmapData out(shown, Image::BitmapData::writeOnly);
        std::vector<GifByteType> line((size_t)width);
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                // Moves past the black at index 0: the quantiser's 0 becomes 1 and its 254 becomes
                // 255.
                const auto idx = (GifByteType)(indices[(size_t)(y * width + x)] + 1);
                line[(size_t)x] = idx;
                const auto& c = palette[idx];
                out.setPixelColour(x, y, Colour(c.Red, c.Green, c.Blue));
            }
            check(EGifPutLine(gif, line.data(), width), gif, "line");
        }
    }
    // A deep copy, since the later frames go on painting into `shown`.
    const Image firstShown = shown.createCopy();

    // Frames 1..288: the rectangle of pixels that the drawing changed since the previous frame,
    // unchanged pixels transparent (index 255).
    Image previous = frameAt(still, 0);
    for (int k = 1; k < frames; ++k)
    {
        const Image target = frameAt(still, k);
        Image::BitmapData t(target, Image::BitmapData::readOnly);
        // Compared with the previous drawing, not with `shown`: the rounding to palette colours
        // there would make pixels that never moved count as changed.
        Image::BitmapData before(previous, Image::BitmapData::readOnly);
        Image::BitmapData s(shown, Image::BitmapData::readWrite);
        // An empty box, inside out, that the first changed pixel closes around itself; x1 still at
        // -1 means that none was found.
        int x0 = width, y0 = height, x1 = -1, y1 = -1;
        std::vector<bool> changed((size_t)(width * height), false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto a = pixel(t, x, y), b = pixel(before, x, y);
                if (a.r != b.r || a.g != b.g || a.b != b.b)
                {
                    changed[(size_t)(y * width + x)] = true;
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        if (x1 < 0)
            x0 = y0 = x1 = y1 = 0; // nothing changed: a one-pixel frame that keeps it

        // Collected row by row within the box, the same order in which the lines are written
        // below, so that `next` can walk through the indices in step.
        pixels.clear();
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (changed[(size_t)(y * width + x)])
                    pixels.push_back(pixel(t, x, y));
        // At most 255 entries are filled, 0 to 254, so 255 never stands for a colour and is free
        // to mean transparent.
        std::vector<GifColorType> local(256, GifColorType{0, 0, 0});
        if (!pixels.empty())
        {
            const auto map = quantise(pixels, 255, indices);
            std::copy(map.begin(), map.end(), local.begin());
        }
        ColorMapObject* localMap = GifMakeMapObject(256, local.data());
        // A control block applies to the image that follows it, so it must come before the image
        // descriptor.
        putControl(gif, k, true);
        // Both edges belong to the box: columns 300 to 330 are 31 wide.
        const int w = x1 - x0 + 1, h = y1 - y0 + 1;
        check(EGifPutImageDesc(gif, x0, y0, w, h, false, localMap), gif, "image");
        GifFreeMapObject(localMap);
        size_t next = 0;
        std::vector<GifByteType> line((size_t)w);
        for (int y = y0; y <= y1; ++y)
        {
            for (int x = x0; x <= x1; ++x)
            {
                if (changed[(size_t)(y * width + x)])
                {
                    const auto idx = indices[next++];
                    line[(size_t)(x - x0)] = idx;
                    const auto& c = local[idx];
                    s.setPixelColour(x, y, Colour(c.Red, c.Green, c.Blue));
                }
                else
                    line[(size_t)(x - x0)] = 255;
            }
            check(EGifPutLine(gif, line.data(), w), gif, "line");
        }
        // Shares the pixels instead of copying them, which is fine because frameAt() makes a new
        // image each time.
        previous = target;
    }
    GifFreeMapObject(global);
    // Closing frees `gif`, so the error comes back through `error` and check(), which reads
    // gif->Error, cannot be used.
    if (EGifCloseFile(gif, &error) != GIF_OK)
    {
        std::fprintf(stderr, "closing the GIF failed\n");
        std::exit(1);
    }
    return firstShown;
}
} // namespace nimbraleimages
