/*
 * Decodes a GIF into frames with relative positions and paints them as a picture that builds up
 * frame by frame. The owner moves currentFrame; draw() composites what lies between
 * lastPaintedFrame and currentFrame, then shows the canvas, or a dense copy where the screen's
 * pixels differ in number. dueArea() reads the same two indices without changing them, so it has
 * to be asked before draw(), which makes them equal. While a dense canvas exists the ordinary one
 * falls behind, and catchUpCanvas() replays the loop to restore it.
 */
#include "BackgroundAnimation.h"

#include "GifFrameDecoder.h"

#include <BinaryData.h>

#include <atomic>

std::shared_ptr<const DecodedAnimation> DecodedAnimation::decode(const void* data, size_t size)
{
    auto result = std::make_shared<DecodedAnimation>();
    // The stream reads the caller's memory without copying it, so the data must stay alive until
    // decode() returns.
    juce::MemoryInputStream stream(data, size, false);
    GifFrameDecoder decoder(stream);
    if (!decoder.readHeader())
        return result;
    result->backgroundColour = decoder.getBackgroundColour();
    GifFrameDecoder::Frame frame;
    while (!stream.isExhausted() && decoder.nextFrame(frame))
        result->frames.push_back(
            {frame.image, (float)frame.left, (float)frame.top, (float)frame.width, (float)frame.height});

    // Positions become fractions of the largest image, so one frame list serves a canvas of any
    // size. With a largest width of 400, a frame at left 100 and 200 wide gets x 0.25 and width
    // 0.5.
    float maxWidth = 0.0f, maxHeight = 0.0f;
    for (const auto& f : result->frames)
    {
        maxWidth = juce::jmax(maxWidth, (float)f.image.getWidth());
        maxHeight = juce::jmax(maxHeight, (float)f.image.getHeight());
    }
    // Guards the divisions when there are no frames or none has a valid image.
    if (maxWidth > 0.0f && maxHeight > 0.0f)
        for (auto& f : result->frames)
        {
            f.x /= maxWidth;
            f.width /= maxWidth;
            f.y /= maxHeight;
            f.height /= maxHeight;
        }
    result->canvasWidth = (int)maxWidth;
    result->canvasHeight = (int)maxHeight;
    return result;
}

namespace
{
std::atomic<int> decodeCount{0};
}

std::shared_ptr<const DecodedAnimation> DecodedAnimation::decodeEmbedded()
{
    // Counted before the build switch, so a call counts even where no GIF is embedded.
    ++decodeCount;
#if NIMBRALE_HAS_BACKGROUND_GIF
    return decode(BinaryData::vivirovaveruBG_gif, (size_t)BinaryData::vivirovaveruBG_gifSize);
#else
    return std::make_shared<DecodedAnimation>();
#endif
}

int DecodedAnimation::embeddedDecodeCount()
{
    return decodeCount.load();
}

BackgroundAnimation::BackgroundAnimation()
    : resources(std::make_unique<juce::SharedResourcePointer<nimbrale::EditorResources>>())
{
    start((*resources)->background);
}

BackgroundAnimation::BackgroundAnimation(std::shared_ptr<const DecodedAnimation> decoded)
{
    start(std::move(decoded));
}

void BackgroundAnimation::start(std::shared_ptr<const DecodedAnimation> decoded)
{
    // A null argument becomes an empty animation, so frames(), dueArea() and draw() can use the
    // pointer without a check. With no frames the canvas stays invalid and coversArea() is false.
    animation = decoded != nullptr ? std::move(decoded) : std::make_shared<DecodedAnimation>();
    if (!animation->frames.empty())
    {
        backgroundColour = animation->backgroundColour;
        // -1 makes the first draw begin with frame 0, and makes dueArea() report the whole area
        // until then.
        lastPaintedFrame = -1;
        loopStartFrame = 0;
        frameCount = (int)animation->frames.size();
        canvas = juce::Image(juce::Image::RGB, animation->canvasWidth, animation->canvasHeight, true);
    }
}

// A due frame goes into the canvas that is shown: the dense one where there is one (the canvas at
// the editor's own size then falls behind, and catches up only if it is needed again).
void BackgroundAnimation::composite(int index)
{
    if (dense.isValid())
    {
        composite(dense, index);
        canvasBehind = true;
    }
    else
        composite(canvas, index);
}

// Rebuilds the canvas by replaying frames 0 to lastPaintedFrame, so draw() has to update that
// index first.
void BackgroundAnimation::catchUpCanvas()
{
    if (!canvasBehind)
        return;
    canvasBehind = false;
    // The first loop was built on the black canvas from start(), later ones on the background
    // colour; the replay must begin from the same ground.
    canvas.clear(canvas.getBounds(), wrapped ? backgroundColour : juce::Colours::transparentBlack);
    for (int i = 0; i <= lastPaintedFrame; ++i)
        composite(canvas, i);
}

void BackgroundAnimation::composite(juce::Image& into, int index)
{
    const auto& f = animation->frames[(size_t)index];
    if (!f.image.isValid())
        return;
    const float w = (float)into.getWidth(), h = (float)into.getHeight();
    const juce::Rectangle<float> dest(f.x * w, f.y * h, f.width * w, f.height * h);
    const auto toFit = juce::RectanglePlacement(juce::RectanglePlacement::stretchToFit)
                           .getTransformToFit(f.image.getBounds().toFloat(), dest);
    juce::Graphics g(into);
    if (&into == &dense)
    {
        // The frame resampled once, into a picture of the pixels it touches, then copied.
        auto& cached = denseFrames[(size_t)index];
        if (!cached.image.isValid())
        {
            const auto area =
                dest.getSmallestIntegerContainer().expanded(1).getIntersection(into.getBounds());
            // Four bytes a pixel. A frame covering 1600 by 1000 takes 6,400,000 bytes, so five
            // such frames fit the budget of 33,554,432 and a sixth does not; a smaller one after
            // it still may.
            const auto bytes = (size_t)area.getWidth() * (size_t)area.getHeight() * 4;
            if (!area.isEmpty() && denseFrameBytes + bytes <= denseFrameBudget)
            {
                cached.image = juce::Image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
                // Shifted by the area's corner, because the cached picture starts at its own 0, 0;
                // the corner is kept for the copy.
                juce::Graphics(cached.image)
                    .drawImageTransformed(f.image,
                                          toFit.translated((float)-area.getX(), (float)-area.getY()));
                cached.at = area.getPosition();
                denseFrameBytes += bytes;
                ++resamplings;
            }
        }
        if (cached.image.isValid())
        {
            g.drawImageAt(cached.image, cached.at.x, cached.at.y);
            return;
        }
    }
    // Reached for the dense canvas when the frame was not cached, so it is resampled and counted
    // on every loop.
    if (&into == &dense)
        ++resamplings;
    g.drawImageTransformed(f.image, toFit);
}

// The frame cache goes together with the canvas, as its pictures fit only that size. canvasBehind
// is left alone, so a later catchUpCanvas() still knows there are frames to replay.
void BackgroundAnimation::dropDense()
{
    dense = {};
    denseFrames.clear();
    denseFrameBytes = 0;
}

// A dense canvas of the screen's size: made (from the canvas, resampled once) when the editor is
// first painted at this density; from then on each due frame is drawn into it instead of the canvas.
void BackgroundAnimation::prepareDense(int width, int height)
{
    if (width == canvas.getWidth() && height == canvas.getHeight())
    {
        dropDense();
        return;
    }
    if (dense.isValid() && dense.getWidth() == width && dense.getHeight() == height)
        return;
    // Needed before the copy below: after a change from one density to another, the canvas lacks
    // the frames that went only into the old dense one.
    catchUpCanvas();
    denseFrames.assign(animation->frames.size(), {}); // none resampled for this density yet
    denseFrameBytes = 0;
    dense = juce::Image(juce::Image::RGB, width, height, false);
    juce::Graphics g(dense);
    g.drawImageTransformed(canvas, juce::AffineTransform::scale((float)width / (float)canvas.getWidth(),
                                                                (float)height / (float)canvas.getHeight()));
}

juce::Rectangle<int> BackgroundAnimation::dueArea(int areaWidth, int areaHeight) const
{
    const juce::Rectangle<int> whole(0, 0, areaWidth, areaHeight);
    if (animation->frames.empty() || currentFrame == lastPaintedFrame)
        return {};
    if (currentFrame < lastPaintedFrame || lastPaintedFrame < 0)
        return whole;
    juce::Rectangle<float> due;
    const float w = (float)areaWidth, h = (float)areaHeight;
    // Covers the frames draw() will composite: with 3 painted and 5 current, frames 4 and 5.
    for (int i = lastPaintedFrame + 1; i <= currentFrame; ++i)
    {
        const auto& f = animation->frames[(size_t)i];
        if (!f.image.isValid())
            continue;
        const juce::Rectangle<float> r(f.x * w, f.y * h, f.width * w, f.height * h);
        due = due.isEmpty() ? r : due.getUnion(r);
    }
    // A pixel more on every side: resampling spreads a frame's edge into its neighbours.
    return due.isEmpty() ? juce::Rectangle<int>()
                         : due.getSmallestIntegerContainer().expanded(1).getIntersection(whole);
}

void BackgroundAnimation::draw(juce::Graphics& g, int areaWidth, int areaHeight)
{
    if (animation->frames.empty())
    {
        g.drawImageAt(
            juce::ImageCache::getFromMemory(BinaryData::timeBGstatic_png, BinaryData::timeBGstatic_pngSize),
            0, 0);
        return;
    }
    // The screen's pixels under the area.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // An area 800 wide at scale 1.5 covers 1200 pixels. The minimum of 1 keeps a dense canvas from
    // being asked for with no size.
    const int pixelsWide = juce::jmax(1, juce::roundToInt((float)areaWidth * scale)),
              pixelsHigh = juce::jmax(1, juce::roundToInt((float)areaHeight * scale));
    const bool screenIsCanvas = pixelsWide == canvas.getWidth() && pixelsHigh == canvas.getHeight();
    if (lastPaintedFrame < currentFrame)
    {
        // Frames passed over between two paints are drawn too, since a GIF frame may hold only
        // what changed since the one before.
        for (int i = lastPaintedFrame + 1; i <= currentFrame; ++i)
            composite(i);
    }
    else if (currentFrame < lastPaintedFrame)
    {
        // A smaller index means a new loop: clear to the background colour and build up again from
        // frame 0.
        wrapped = true;
        if (dense.isValid())
        {
            juce::Graphics(dense).fillAll(backgroundColour);
            canvasBehind = true;
        }
        else
            juce::Graphics(canvas).fillAll(backgroundColour);
        for (int i = 0; i <= currentFrame; ++i)
            composite(i);
    }
    // Set before the early return because the frames are already composited, and before
    // catchUpCanvas(), which replays up to this index.
    lastPaintedFrame = currentFrame;
    if (g.isClipEmpty())
        return;
    if (areaWidth == canvas.getWidth() && areaHeight == canvas.getHeight() && screenIsCanvas)
    {
        dropDense(); // back at the editor's own density: the canvas is shown, and kept, again
        catchUpCanvas();
        g.drawImageAt(canvas, 0, 0); // the same pixels as the unit transform, without resampling
        return;
    }
    // On the first dense paint the due frames have gone into the canvas, and the new dense canvas
    // takes them over from there.
    prepareDense(pixelsWide, pixelsHigh);
    const auto& shown = dense.isValid() ? dense : canvas;
    // Under the context's own scale this maps the canvas's pixels one to one onto the screen's.
    g.drawImageTransformed(shown, juce::AffineTransform::scale((float)areaWidth / (float)shown.getWidth(),
                                                               (float)areaHeight / (float)shown.getHeight()));
}
