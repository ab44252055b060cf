#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Decodes every image of an animated GIF, one frame at a time, each at its own position and size.
// Memory-safe on any input: malformed data ends the decoding cleanly, keeping what came before.
class GifFrameDecoder
{
public:
    struct Frame
    {
        juce::Image image;
        int left = 0, top = 0, width = 0, height = 0;
    };

    explicit GifFrameDecoder(juce::InputStream& source) : in(source) {}

    // Reads the signature, logical screen and global colour table. False: not a GIF we can show.
    bool readHeader();

    // The next frame; false at the trailer, at the end of the data or on malformed data.
    bool nextFrame(Frame& frame);

    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    int getScreenWidth() const noexcept { return screenWidth; }
    int getScreenHeight() const noexcept { return screenHeight; }

    // Frames larger than this in either dimension end the decoding (they cannot be meant).
    static constexpr int maxFrameSide = 4096;

private:
    bool readBytes(void* dest, int n);
    bool readByte(int& value);
    bool readColourTable(int entries);
    bool skipSubBlocks();
    bool decodePixels(juce::Image& image, int width, int height, bool interlaced);

    juce::InputStream& in;
    int screenWidth = 0, screenHeight = 0;
    juce::Colour backgroundColour;
    std::array<juce::PixelARGB, 256> palette{};
    int transparentIndex = -1;
};
