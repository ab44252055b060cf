#include "editor/BackgroundAnimation.h"
#include "GifBuilder.h"
#include "GifPaints.h"
#include "editor/GifFrameDecoder.h"

#include <BinaryData.h>
#include <gif_lib.h>
#include <gtest/gtest.h>

namespace
{
using Rgb = GifBuilder::Rgb;
// Pixel lists in these tests are indices into this table: 0 grey, 1 red, 2 green, 3 blue.
// Reordering it changes the expected colours throughout.
const std::vector<Rgb> greyRedGreenBlue{{10, 10, 10}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Reads the header, then collects frames until the stream runs out or nextFrame returns false. One
// false therefore ends the whole run, so a frame after a bad one is only counted if nextFrame
// itself skips the bad one. After a refused header no frame is asked for and the result is empty.
std::vector<GifFrameDecoder::Frame> decodeAll(const std::vector<uint8_t>& bytes, bool* headerOk = nullptr)
{
    // The false makes the stream read the caller's bytes in place instead of copying them, so the
    // vector has to outlive the stream, which it does within this call.
    juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
    GifFrameDecoder d(in);
    std::vector<GifFrameDecoder::Frame> frames;
    const bool ok = d.readHeader();
    if (headerOk != nullptr)
        *headerOk = ok;
    // One Frame is reused for every call. Copying a juce::Image shares its pixels, so the stored
    // frames stay distinct only if the decoder supplies a new image each time.
    GifFrameDecoder::Frame f;
    while (ok && !in.isExhausted() && d.nextFrame(f))
        frames.push_back(f);
    return frames;
}

// The value includes alpha in its top byte, which is why opaque expectations start with 0xff.
juce::uint32 rgbAt(const juce::Image& img, int x, int y)
{
    return img.getPixelAt(x, y).getARGB();
}
} // namespace

// The first frame uses the global table and the second its own. The second row of frame 0 is 3 2 1
// 0, so (0, 1) is index 3, blue. In frame 1 the same indices 0 and 1 must give the local colours:
// 9, 8, 7 is 0x090807 and 200, 100, 50 is 0xc86432.
TEST(GifFrameDecoder, LocalTablesPositionsAndSizes)
{
    GifBuilder gif;
    gif.header(4, 2, greyRedGreenBlue)
        .image(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0})
        .image(1, 1, 2, 1, {0, 1}, {{9, 8, 7}, {200, 100, 50}})
        .trailer();
    const auto frames = decodeAll(gif.bytes);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(rgbAt(frames[0].image, 1, 0), 0xffff0000u);
    EXPECT_EQ(rgbAt(frames[0].image, 3, 0), 0xff0000ffu);
    EXPECT_EQ(rgbAt(frames[0].image, 0, 1), 0xff0000ffu);
    // The frame keeps its own size and offset on the screen; pixel coordinates in its image count
    // from the frame's corner, not the screen's.
    EXPECT_EQ(frames[1].left, 1);
    EXPECT_EQ(frames[1].top, 1);
    EXPECT_EQ(frames[1].width, 2);
    EXPECT_EQ(frames[1].height, 1);
    EXPECT_EQ(rgbAt(frames[1].image, 0, 0), 0xff090807u);
    EXPECT_EQ(rgbAt(frames[1].image, 1, 0), 0xffc86432u);
    // Without a transparent index the frame image carries no alpha channel.
    EXPECT_FALSE(frames[0].image.hasAlphaChannel());
}

// GIF interlacing sends rows 0, 8, ... first, then 4, 12, ..., then 2, 6, ..., then the odd rows.
// With 9 rows each pass has something to send; with 3 rows the second pass is empty and the order
// is 0, 2, 1; with 1 row only the first pass has data. A decoder that expects a row from each pass
// would misplace the short images.
TEST(GifFrameDecoder, InterlacedRowsLandInPlaceEvenWhenShort)
{
    for (int rows : {9, 3, 1})
    {
        std::vector<int> pixels;
        for (int r = 0; r < rows; ++r)
            pixels.push_back(r % 4);
        GifBuilder gif;
        gif.header(1, rows, greyRedGreenBlue).image(0, 0, 1, rows, pixels, {}, 1, true).trailer();
        const auto frames = decodeAll(gif.bytes);
        ASSERT_EQ(frames.size(), 1u) << rows;
        for (int r = 0; r < rows; ++r)
        {
            // Input and expectation both use display order: row r has index r % 4, so neighbouring
            // rows differ and a swapped pair shows up.
            const auto& c = greyRedGreenBlue[(size_t)(r % 4)];
            EXPECT_EQ(rgbAt(frames[0].image, 0, r), juce::Colour(c.r, c.g, c.b).getARGB())
                << rows << " row " << r;
        }
    }
}

// Index 1 is made transparent before the first frame. The second control block sets no transparent
// index, yet index 1 must still be see-through in the second frame, where it has moved from x = 0
// to x = 1.
TEST(GifFrameDecoder, TransparencyPersistsAcrossFrames)
{
    GifBuilder gif;
    gif.header(2, 1, greyRedGreenBlue)
        .control(1)
        .image(0, 0, 2, 1, {1, 2})
        .control(-1) // no transparency flag: the index stays in force
        .image(0, 0, 2, 1, {2, 1})
        .trailer();
    const auto frames = decodeAll(gif.bytes);
    ASSERT_EQ(frames.size(), 2u);
    for (const auto& f : frames)
    {
        EXPECT_TRUE(f.image.hasAlphaChannel());
        // JUCE's own image loaders set this property too, so code that asks for it gets the same
        // answer for these frames.
        EXPECT_TRUE((bool)f.image.getProperties()->getWithDefault("originalImageHadAlpha", false));
    }
    EXPECT_EQ(frames[0].image.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_EQ(rgbAt(frames[0].image, 1, 0), 0xff00ff00u);
    EXPECT_EQ(frames[1].image.getPixelAt(1, 0).getAlpha(), 0);
}

// Three headers must be refused: no global colour table, even though the image brings a local one;
// a screen of zero width; and a file that is not a GIF.
TEST(GifFrameDecoder, RejectedHeaders)
{
    GifBuilder noTable;
    noTable.header(4, 4, {}).image(0, 0, 1, 1, {0}, greyRedGreenBlue).trailer();
    // Starts as true so that a false can only come from the decoder. decodeAll writes the flag on
    // each call that passes it, so the later checks do not see a stale value.
    bool ok = true;
    EXPECT_TRUE(decodeAll(noTable.bytes, &ok).empty());
    EXPECT_FALSE(ok);

    GifBuilder zeroScreen;
    zeroScreen.header(0, 4, greyRedGreenBlue).trailer();
    decodeAll(zeroScreen.bytes, &ok);
    EXPECT_FALSE(ok);

    // These 14 bytes are longer than a GIF's 13-byte signature and screen descriptor, so the
    // refusal comes from the content and not from a lack of data.
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0, 0};
    decodeAll(png, &ok);
    EXPECT_FALSE(ok);
}

TEST(GifFrameDecoder, TruncatedDataKeepsTheCompleteFrames)
{
    GifBuilder gif;
    gif.header(8, 8, greyRedGreenBlue);
    // Each 8 x 8 frame is filled with a single index, 1, 2 and then 3.
    for (int i = 0; i < 3; ++i)
        gif.image(0, 0, 8, 8, std::vector<int>(64, i + 1));
    gif.trailer();
    const auto full = gif.bytes;
    ASSERT_EQ(decodeAll(full).size(), 3u);
    // Cut inside the third frame's data, then at every length: never more than the complete frames.
    const size_t third = full.size() - 1 - 40;
    EXPECT_EQ(decodeAll({full.begin(), full.begin() + (long)third}).size(), 2u);
    // The longest cut drops just the trailer and may still yield three frames, so the bound is 3
    // for each length. The short cuts also run through the signature, the screen descriptor and
    // the colour table.
    for (size_t n = 0; n < full.size(); ++n)
        EXPECT_LE(decodeAll({full.begin(), full.begin() + (long)n}).size(), 3u);
}

TEST(GifFrameDecoder, MalformedInputsEndCleanly)
{
    // Each body adds its blocks between a valid 4 x 4 header and the trailer, so only the part
    // named in the case is out of order.
    struct Case
    {
        const char* name;
        std::function<void(GifBuilder&)> body;
        size_t framesExpected;
    };
    const std::vector<Case> cases{
        {"min code size 12",
         [](GifBuilder& g) {
             g.image(0, 0, 2, 2, {1, 1, 1, 1}, {}, 1, false, 12);
         },
         0},
        {"min code size 9",
         [](GifBuilder& g) {
             g.image(0, 0, 2, 2, {1, 1, 1, 1}, {}, 1, false, 9);
         },
         0},
        {"min code size 31",
         [](GifBuilder& g)
         {
             // Written byte by byte: image separator, left, top, width and height, flags, a
             // minimum code size of 31, then one data block holding a single byte and the empty
             // block that ends the data.
             g.u8(0x2C);
             for (int v : {0, 0, 2, 2})
                 g.u16(v);
             g.u8(0);
             g.u8(31);
             g.u8(1);
             g.u8(0xff);
             g.u8(0);
         },
         0},
        {"short control block",
         [](GifBuilder& g)
         {
             g.control(1, 2);
             g.image(0, 0, 1, 1, {1});
         },
         1},
        {"zero-width frame then a good one",
         [](GifBuilder& g)
         {
             // The empty frame must be passed over inside nextFrame, not reported as the end, or
             // decodeAll would stop before the good one.
             g.image(0, 0, 0, 3, {});
             g.image(0, 0, 1, 1, {2});
         },
         1},
        {"code above the next free code",
         [](GifBuilder& g) {
             // With a minimum code size of 2, code 4 clears the table, 5 ends the data and 6 is
             // the first free entry. After the literal 1, code 6 would still be legal as the entry
             // about to be made, but 7 refers to nothing.
             g.lzwDataAfterDescriptor(2, {4, 1, 7, 5}, 3);
         },
         0},
        {"huge frame", [](GifBuilder& g) { g.image(0, 0, 60000, 1, {1}); }, 0},
        {"stray bytes",
         [](GifBuilder& g)
         {
             // Neither byte introduces a GIF block (0x21, 0x2C or 0x3B), so the decoder has to
             // step over both to reach the image.
             g.u8(0x00);
             g.u8(0x99);
             g.image(0, 0, 1, 1, {3});
         },
         1},
    };
    for (const auto& c : cases)
    {
        GifBuilder gif;
        gif.header(4, 4, greyRedGreenBlue);
        c.body(gif);
        gif.trailer();
        EXPECT_EQ(decodeAll(gif.bytes).size(), c.framesExpected) << c.name;
    }
}

TEST(GifFrameDecoder, FullTableKeepsDecoding)
{
    // A real encoder's output with a table that fills up: giflib writes it, we read it back.
    const int w = 256, h = 64;
    std::vector<GifPixelType> pixels((size_t)(w * h));
    juce::Random rng(9);
    for (auto& p : pixels)
        p = (GifPixelType)rng.nextInt(256);
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* f, const GifByteType* data, int n)
        {
            auto* v = static_cast<std::vector<uint8_t>*>(f->UserData);
            v->insert(v->end(), data, data + n);
            return n;
        },
        &error);
    ASSERT_NE(gif, nullptr);
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[(size_t)i] = {(GifByteType)i, (GifByteType)(255 - i), (GifByteType)(i / 2)};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifPutScreenDesc(gif, w, h, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    for (int y = 0; y < h; ++y)
        EGifPutLine(gif, pixels.data() + y * w, w);
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);

    const auto frames = decodeAll(out);
    ASSERT_EQ(frames.size(), 1u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto& c = colours[pixels[(size_t)(y * w + x)]];
            ASSERT_EQ(rgbAt(frames[0].image, x, y), juce::Colour(c.Red, c.Green, c.Blue).getARGB())
                << x << "," << y;
        }
}

#if NIMBRALE_HAS_BACKGROUND_GIF // the macOS build embeds no GIF
TEST(BackgroundAnimation, EmbeddedGifHas289FramesNormalisedByTheScreen)
{
    const juce::SharedResourcePointer<nimbrale::EditorResources> resources;
    const int decodes = DecodedAnimation::embeddedDecodeCount();
    const auto decoded = resources->background;
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(decoded->frames.size(), 289u);
    EXPECT_EQ(decoded->canvasWidth, 640);
    EXPECT_EQ(decoded->canvasHeight, 420);
    const auto& first = decoded->frames[0];
    EXPECT_EQ(first.x, 0.0f);
    EXPECT_EQ(first.width, 1.0f);
    EXPECT_EQ(first.height, 1.0f);
    EXPECT_EQ(decoded->backgroundColour, juce::Colours::black);
    BackgroundAnimation a, b;
    EXPECT_EQ(a.frameCount, 289);
    EXPECT_EQ(a.lastPaintedFrame, -1);
    EXPECT_EQ(DecodedAnimation::embeddedDecodeCount(), decodes); // shared, not decoded again
    EXPECT_EQ(a.frames()[5].image, b.frames()[5].image);
}

#endif
namespace
{
#if NIMBRALE_HAS_BACKGROUND_GIF
// What an ordinary GIF player shows after frame k (disposal "leave in place"), composited by giflib.
juce::Image referenceFrame(int k)
{
    struct Source
    {
        const uint8_t* data;
        int size, pos = 0;
    } source{reinterpret_cast<const uint8_t*>(BinaryData::vivirovaveruBG_gif),
             BinaryData::vivirovaveruBG_gifSize};
    int error = 0;
    GifFileType* gif = DGifOpen(
        &source,
        [](GifFileType* f, GifByteType* out, int n)
        {
            auto* s = static_cast<Source*>(f->UserData);
            n = std::min(n, s->size - s->pos);
            std::memcpy(out, s->data + s->pos, (size_t)n);
            s->pos += n;
            return n;
        },
        &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK)
        return {};
    juce::Image canvas(juce::Image::RGB, gif->SWidth, gif->SHeight, true);
    for (int i = 0; i <= k; ++i)
    {
        const auto& img = gif->SavedImages[i];
        GraphicsControlBlock gcb;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        const auto* map = img.ImageDesc.ColorMap != nullptr ? img.ImageDesc.ColorMap : gif->SColorMap;
        for (int y = 0; y < img.ImageDesc.Height; ++y)
            for (int x = 0; x < img.ImageDesc.Width; ++x)
            {
                const int idx = img.RasterBits[y * img.ImageDesc.Width + x];
                if (idx == gcb.TransparentColor)
                    continue;
                const auto& c = map->Colors[idx];
                canvas.setPixelAt(img.ImageDesc.Left + x, img.ImageDesc.Top + y,
                                  juce::Colour(c.Red, c.Green, c.Blue));
            }
    }
    DGifCloseFile(gif, &error);
    return canvas;
}
#endif

int paint(BackgroundAnimation& a, juce::Image& target)
{
    juce::Graphics g(target);
    a.draw(g, 640, 420);
    return a.lastPaintedFrame;
}

void expectSame(const juce::Image& a, const juce::Image& b, const char* what)
{
    for (int y = 0; y < 420; y += 3)
        for (int x = 0; x < 640; x += 3)
            ASSERT_EQ(a.getPixelAt(x, y).getARGB(), b.getPixelAt(x, y).getARGB())
                << what << " " << x << "," << y;
}
} // namespace

#if NIMBRALE_HAS_BACKGROUND_GIF
TEST(BackgroundAnimation, PaintsBuildUpTheAnimationAsAGifPlayerShowsIt)
{
    BackgroundAnimation a;
    juce::Image screen(juce::Image::RGB, 640, 420, true);
    paint(a, screen);
    expectSame(screen, referenceFrame(0), "first paint");

    // Ticks without paints in between, then one paint: every due frame is composited.
    for (int tick = 0; tick < 40; ++tick)
        a.currentFrame += 1;
    paint(a, screen);
    expectSame(screen, referenceFrame(40), "after 40 ticks");
    juce::Image again(juce::Image::RGB, 640, 420, true);
    EXPECT_EQ(paint(a, again), 40); // a paint without a tick adds nothing
    expectSame(again, referenceFrame(40), "repaint");

    a.currentFrame = 288;
    paint(a, screen);
    expectSame(screen, referenceFrame(288), "last frame");
    a.currentFrame = a.loopStartFrame; // the timer wraps
    paint(a, screen);
    expectSame(screen, referenceFrame(0), "after the wrap");
}

#endif
TEST(BackgroundAnimation, WithoutFramesDrawsTheStillPicture)
{
    BackgroundAnimation a(std::make_shared<DecodedAnimation>());
    EXPECT_EQ(a.frameCount, 0);
    juce::Image screen(juce::Image::RGB, 640, 420, true);
    paint(a, screen);
    const auto still =
        juce::ImageCache::getFromMemory(BinaryData::timeBGstatic_png, BinaryData::timeBGstatic_pngSize);
    expectSame(screen, still, "still");
}

// Two small files from the GIF fuzzer whose frames are thousands of pixels on a side (within the
// 4096 limit) on a 4 x 4 screen: decoding them and drawing a few paints (the fuzzer's work) took 3
// to 4 s each under AddressSanitizer, most of it in scaling the large frames down, and timed out on
// a loaded machine. They must decode to the end, into frames within the limit, and draw.
TEST(GifFrameDecoder, FuzzerFilesWithLargeFramesDecodeAndDraw)
{
    for (const char* name : {"large-frames-1.gif", "large-frames-2.gif"})
    {
        juce::MemoryBlock block;
        ASSERT_TRUE(
            juce::File(NIMBRALE_FIXTURES_DIR).getChildFile("gif").getChildFile(name).loadFileAsData(block));
        const auto* data = static_cast<const uint8_t*>(block.getData());
        const auto frames = decodeAll({data, data + block.getSize()});
        EXPECT_FALSE(frames.empty()) << name;
        for (const auto& f : frames)
        {
            EXPECT_LE(f.image.getWidth(), GifFrameDecoder::maxFrameSide) << name;
            EXPECT_LE(f.image.getHeight(), GifFrameDecoder::maxFrameSide) << name;
        }
        auto decoded = DecodedAnimation::decode(data, block.getSize());
        ASSERT_EQ(decoded->frames.size(), frames.size()) << name;
        BackgroundAnimation animation(decoded);
        paintThreeTicks(animation);
    }
}

#if NIMBRALE_HAS_BACKGROUND_GIF // the macOS build embeds no GIF
namespace
{
// A picture magnified by the framework's drawing, as the editor showed the background on a dense
// screen until it kept a canvas at the screen's pixels.
juce::Image magnifiedBy(const juce::Image& picture, float scale)
{
    juce::Image out(juce::Image::RGB, juce::roundToInt((float)picture.getWidth() * scale),
                    juce::roundToInt((float)picture.getHeight() * scale), true);
    juce::Graphics g(out);
    g.drawImageTransformed(picture,
                           juce::AffineTransform::scale((float)out.getWidth() / (float)picture.getWidth(),
                                                        (float)out.getHeight() / (float)picture.getHeight()));
    return out;
}

// How far two pictures of one size differ: the mean of every channel's difference (in levels of
// 255), and the share of pixels where some channel differs by more than 32 levels.
std::pair<double, double> difference(const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    int far = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            const int d[3] = {std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                              std::abs(p.getBlue() - q.getBlue())};
            sum += d[0] + d[1] + d[2];
            far += std::max({d[0], d[1], d[2]}) > 32 ? 1 : 0;
        }
    const double pixels = (double)a.getWidth() * a.getHeight();
    return {sum / (3.0 * pixels), far / pixels};
}
} // namespace

// On a dense screen each paint copies a canvas kept at the screen's pixels, one to one (no
// resampling of the whole picture per paint), and the picture is the one the GIF player's canvas
// gives, magnified: within a mean of 0.5 levels, and under 0.1 % of pixels more than 32 levels apart
// (the frames are drawn straight at the density, not through the 1x canvas).
TEST(BackgroundAnimation, OnADenseScreenEachPaintCopiesACanvasAtTheScreensPixels)
{
    for (const float scale : {1.5f, 2.0f})
    {
        BackgroundAnimation a;
        const int w = juce::roundToInt(640.0f * scale), h = juce::roundToInt(420.0f * scale);
        juce::Image screen(juce::Image::RGB, w, h, true);
        const auto paintDense = [&]
        {
            juce::Graphics g(screen);
            g.addTransform(juce::AffineTransform::scale(scale));
            a.draw(g, 640, 420);
        };
        for (const int frame : {0, 1, 40, 288, 0, 100})
        {
            if (frame < a.currentFrame)
                a.currentFrame = a.loopStartFrame; // the timer wraps
            while (a.currentFrame < frame)
            {
                a.currentFrame += 1;
                if (frame - a.currentFrame < 3)
                    paintDense(); // some paints along the way, some ticks without one
            }
            paintDense();
            const auto& dense = a.denseCanvasImage();
            ASSERT_TRUE(dense.isValid());
            ASSERT_EQ(dense.getWidth(), w);
            ASSERT_EQ(dense.getHeight(), h);
            for (int y = 0; y < h; y += 5)
                for (int x = 0; x < w; x += 5)
                    ASSERT_EQ(screen.getPixelAt(x, y).getARGB(), dense.getPixelAt(x, y).getARGB())
                        << "not a copy at " << x << "," << y << ", scale " << scale << ", frame " << frame;
            const auto [mean, far] = difference(screen, magnifiedBy(referenceFrame(frame), scale));
            std::printf("scale %.1f, frame %d: mean difference %.2f levels, %.3f %% of pixels far apart\n",
                        (double)scale, frame, mean, 100.0 * far);
            EXPECT_LT(mean, 0.5) << "scale " << scale << ", frame " << frame;
            EXPECT_LT(far, 0.001) << "scale " << scale << ", frame " << frame;
        }
        // Each frame was resampled to this density once, the first time it was due; the second
        // loop (frames 0 to 100 again) copied what the first made.
        EXPECT_EQ(a.denseResamplings(), 289) << "scale " << scale;
        // Moved back to a screen of the editor's own density (the frames went into the dense
        // canvas alone meanwhile): the picture is the GIF player's, exactly.
        a.currentFrame += 5;
        juce::Image plain(juce::Image::RGB, 640, 420, true);
        EXPECT_EQ(paint(a, plain), 105);
        expectSame(plain, referenceFrame(105), "back at 1x");
    }
}
#endif // NIMBRALE_HAS_BACKGROUND_GIF
