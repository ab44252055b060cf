#pragma once

#include "EditorResources.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

struct AnimationFrame
{
    juce::Image image;
    float x = 0, y = 0, width = 0, height = 0; // normalised by the largest frame
};

// The decoded frames of an animated GIF, decoded once and shared by every editor.
struct DecodedAnimation
{
    std::vector<AnimationFrame> frames;
    juce::Colour backgroundColour;
    int canvasWidth = 0, canvasHeight = 0; // the largest frame width and height

    // Decodes every frame of a GIF; no frames when the header is rejected.
    static std::shared_ptr<const DecodedAnimation> decode(const void* data, size_t size);

    // Decodes the embedded background (no frames when none is embedded). Editors share one
    // decode through EditorResources; this counts every decode in the process.
    static std::shared_ptr<const DecodedAnimation> decodeEmbedded();
    static int embeddedDecodeCount();
};

// The editor's animated background. It composites the frames that became due into its own
// canvas, so the picture builds up as an ordinary GIF player shows it, and draws the canvas.
// Where the screen has more pixels than the editor (a dense screen, a host's scale), it keeps a
// second canvas at the screen's pixels: each due frame is drawn into it at that density, and every
// paint copies it to the screen without resampling. A frame is resampled to that density once, the
// first time it is due; on every later loop its resampled picture is copied (within a memory budget).
class BackgroundAnimation
{
public:
    BackgroundAnimation(); // the embedded background, shared with every other open editor
    explicit BackgroundAnimation(std::shared_ptr<const DecodedAnimation> decoded);

    void draw(juce::Graphics& g, int areaWidth, int areaHeight);

    // The part of an area of this size that the next draw changes: the frames that are due (the
    // whole area after a wrap, or before the first draw); empty when none is due.
    juce::Rectangle<int> dueArea(int areaWidth, int areaHeight) const;

    const std::vector<AnimationFrame>& frames() const noexcept { return animation->frames; }

    juce::Colour backgroundColour;
    int currentFrame = 0;
    int lastPaintedFrame = 0;
    int loopStartFrame = 0;
    int frameCount = 0;

    const juce::Image& canvasImage() const noexcept { return canvas; }
    // The canvas at the screen's pixels (invalid until the editor is painted densely).
    const juce::Image& denseCanvasImage() const noexcept { return dense; }

    // How many times a frame has been resampled to the dense canvas's density (for tests: once per
    // frame and density, however often the animation loops).
    int denseResamplings() const noexcept { return resamplings; }

    // Whether draw() paints every pixel of the area (an opaque canvas), so nothing drawn before
    // it can show.
    bool coversArea() const noexcept { return canvas.isValid(); }

private:
    void start(std::shared_ptr<const DecodedAnimation> decoded);
    void composite(int index);
    void composite(juce::Image& into, int index);
    void prepareDense(int width, int height);
    void dropDense(); // the dense canvas and the frames resampled for it
    void catchUpCanvas();

    // For the embedded background: keeps the shared frames (and the framework's images in
    // them) alive exactly as long as some animation or editor uses them.
    std::unique_ptr<juce::SharedResourcePointer<nimbrale::EditorResources>> resources;
    std::shared_ptr<const DecodedAnimation> animation;
    juce::Image canvas;
    juce::Image dense; // the canvas at the screen's pixels, where they differ from the editor's
    // Each frame as drawn into the dense canvas, and where (empty until first drawn, or past the
    // budget): a frame is resampled once per density, not on every loop.
    struct DenseFrame
    {
        juce::Image image;
        juce::Point<int> at;
    };
    std::vector<DenseFrame> denseFrames;
    size_t denseFrameBytes = 0;
    int resamplings = 0;
    static constexpr size_t denseFrameBudget = (size_t)32 << 20;
    bool canvasBehind = false; // frames went into the dense canvas only
    bool wrapped = false;      // the animation has wrapped at least once
};
