/*
 * Walks a GIF stream block by block and turns its images, one per call, into separate JUCE images.
 * readHeader has to run first, since it moves the stream past the screen data and loads the global
 * colours. nextFrame reads on from wherever the stream then stands, notes transparency from
 * control blocks and passes image data to decodePixels. There SubBlockReader supplies bytes, the
 * LZW loop turns them into palette indices and RowWriter places them as pixels. They all share one
 * input stream, so a step that succeeds must leave it at the start of the next block.
 */
#include "GifFrameDecoder.h"

#include <vector>

namespace
{
// Reads the data sub-blocks of one image as a stream of bytes.
class SubBlockReader
{
public:
    // The stream must stand on the size byte of the first sub-block: remaining starts at 0, so the
    // first next() reads a size.
    explicit SubBlockReader(juce::InputStream& source) : in(source) {}

    // Next byte of image data, or -1 at the block terminator or the end of the data.
    int next()
    {
        if (finished)
            return -1;
        if (remaining == 0)
        {
            // A size of 0 is the terminator and -1 a failed read. Both end the data, but only the
            // terminator sets the flag that skipRest() returns.
            const int size = readRaw();
            if (size <= 0)
            {
                finished = true;
                terminatorSeen = size == 0;
                return -1;
            }
            remaining = size;
        }
        const int b = readRaw();
        if (b < 0)
        {
            finished = true;
            return -1;
        }
        --remaining;
        return b;
    }

    // Skips the rest of the data so the stream stands after the terminator.
    bool skipRest()
    {
        // Works from any point, even the middle of a sub-block. If next() has already met the end,
        // nothing more is read and the recorded result is returned.
        while (!finished)
        {
            while (remaining > 0)
                if (readRaw() < 0)
                {
                    finished = true;
                    return false;
                }
                else
                    --remaining;
            const int size = readRaw();
            if (size <= 0)
            {
                finished = true;
                terminatorSeen = size == 0;
            }
            else
                remaining = size;
        }
        return terminatorSeen;
    }

private:
    int readRaw()
    {
        juce::uint8 b = 0;
        // A zero byte and a failed read must stay distinct, because a size of 0 means a proper
        // end.
        return in.read(&b, 1) == 1 ? (int)b : -1;
    }

    juce::InputStream& in;
    int remaining = 0;
    bool finished = false;
    bool terminatorSeen = false;
};

// Writes decoded palette indices row by row, honouring interlacing.
class RowWriter
{
public:
    // Keeps references to the bitmap and the palette, so both must outlive the writer. Width and
    // height must be at least 1, as row 0 is fetched at once.
    RowWriter(juce::Image::BitmapData& bitmap, int w, int h, bool interlaced, const juce::PixelARGB* colours)
        : data(bitmap), width(w), height(h), interlace(interlaced), palette(colours)
    {
        line = data.getLinePointer(0);
    }

    // False once the last row is complete.
    bool put(int index)
    {
        if (done)
            return false;
        const auto& c = palette[index];
        if (data.pixelFormat == juce::Image::ARGB)
            reinterpret_cast<juce::PixelARGB*>(line)[x] = c;
        else
            reinterpret_cast<juce::PixelRGB*>(line)[x].set(c);
        if (++x == width)
        {
            x = 0;
            nextRow();
        }
        return !done;
    }

    bool finished() const noexcept { return done; }

private:
    void nextRow()
    {
        if (!interlace)
            row += 1;
        else
        {
            static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            // With a height of 3, pass 0 writes row 0 and steps to 8; pass 1 would start at 4 and
            // is skipped; pass 2 writes row 2 and pass 3 row 1. The next step gives row 3, the
            // passes run out and the writer is done.
            row += step[pass];
            // A pass whose first row lies beyond a short image is skipped.
            while (row >= height && ++pass < 4)
                row = start[pass];
            if (pass >= 4)
            {
                done = true;
                return;
            }
        }
        if (row >= height)
        {
            done = true;
            return;
        }
        line = data.getLinePointer(row);
    }

    juce::Image::BitmapData& data;
    int width, height;
    bool interlace;
    const juce::PixelARGB* palette;
    juce::uint8* line = nullptr;
    int x = 0, row = 0, pass = 0;
    bool done = false;
};
} // namespace

bool GifFrameDecoder::readBytes(void* dest, int n)
{
    return in.read(dest, n) == n;
}

bool GifFrameDecoder::readByte(int& value)
{
    juce::uint8 b = 0;
    if (in.read(&b, 1) != 1)
        return false;
    value = b;
    return true;
}

bool GifFrameDecoder::readColourTable(int entries)
{
    // Callers pass 2 << n with n from 0 to 7, so 2 to 256 entries, which the palette can hold.
    for (int i = 0; i < entries; ++i)
    {
        juce::uint8 rgb[3];
        if (!readBytes(rgb, 3))
            return false;
        palette[(size_t)i] = juce::PixelARGB(255, rgb[0], rgb[1], rgb[2]);
    }
    return true;
}

bool GifFrameDecoder::skipSubBlocks()
{
    SubBlockReader blocks(in);
    return blocks.skipRest();
}

bool GifFrameDecoder::readHeader()
{
    char signature[6];
    if (!readBytes(signature, 6))
        return false;
    if (std::memcmp(signature, "GIF87a", 6) != 0 && std::memcmp(signature, "GIF89a", 6) != 0)
        return false;
    juce::uint8 screen[7];
    if (!readBytes(screen, 7))
        return false;
    // Sizes are stored low byte first: 0x40 0x01 gives 64 + 256 = 320.
    screenWidth = screen[0] | (screen[1] << 8);
    screenHeight = screen[2] | (screen[3] << 8);
    const int flags = screen[4], backgroundIndex = screen[5];
    // A global colour table is required here, so a file that carries only per-image tables is
    // refused.
    if (screenWidth == 0 || screenHeight == 0 || (flags & 0x80) == 0)
        return false;
    if (!readColourTable(2 << (flags & 7)))
        return false;
    const auto& bg = palette[(size_t)backgroundIndex];
    backgroundColour = juce::Colour(bg.getRed(), bg.getGreen(), bg.getBlue());
    return true;
}

bool GifFrameDecoder::nextFrame(Frame& frame)
{
    for (;;)
    {
        int code = 0;
        if (!readByte(code))
            return false;

        if (code == 0x3B)
            return false;

        if (code == 0x21)
        {
            int label = 0;
            if (!readByte(label))
                return false;
            if (label == 0xF9)
            {
                int size = 0;
                if (!readByte(size))
                    return false;
                // The size came from one byte, so it cannot exceed 255.
                juce::uint8 block[255];
                if (!readBytes(block, size))
                    return false;
                // A control block too short to hold the transparent index carries none.
                if (size >= 4 && (block[0] & 1) != 0)
                    transparentIndex = block[3];
            }
            // For other labels no size has been read yet, so this steps over the whole extension;
            // after a control block it reads on from the end of its data.
            if (!skipSubBlocks())
                return false;
            continue;
        }

        if (code == 0x2C)
        {
            juce::uint8 d[9];
            if (!readBytes(d, 9))
                return false;
            const int left = d[0] | (d[1] << 8), top = d[2] | (d[3] << 8);
            const int width = d[4] | (d[5] << 8), height = d[6] | (d[7] << 8);
            const int packed = d[8];
            if ((packed & 0x80) != 0 && !readColourTable(2 << (packed & 7)))
                return false;
            // Checked before the image is created, because the stream can claim sides up to 65535.
            // A side of exactly 4096 passes.
            if (width > maxFrameSide || height > maxFrameSide)
                return false;
            if (width == 0 || height == 0)
            {
                // Nothing to show: step over its data and read on.
                int minCodeSize = 0;
                if (!readByte(minCodeSize) || !skipSubBlocks())
                    return false;
                continue;
            }

            const bool transparent = transparentIndex >= 0;
            // Cleared at creation, since image data that ends early but properly still yields a
            // frame without every pixel written.
            juce::Image image(transparent ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
            image.getProperties()->set("originalImageHadAlpha", transparent);
            if (!decodePixels(image, width, height, (packed & 0x40) != 0))
                return false;
            // Assigned only after decoding succeeds, so a false return leaves the caller's frame
            // as it was.
            frame.image = image;
            frame.left = left;
            frame.top = top;
            frame.width = width;
            frame.height = height;
            return true;
        }
        // Any other byte starts nothing we know: read on.
    }
}

// LZW decoding: a table entry is an earlier code (prefix) plus one more pixel (suffix), so a
// code's string is found by following prefixes back to a plain colour index below clearCode.
bool GifFrameDecoder::decodePixels(juce::Image& image, int width, int height, bool interlaced)
{
    int minCodeSize = 0;
    if (!readByte(minCodeSize))
        return false;
    if (minCodeSize < 2 || minCodeSize > 8)
        return false;
    // Done after nextFrame has read any local colour table, which would otherwise overwrite the
    // entry. RowWriter can then copy colours without testing for transparency.
    if (transparentIndex >= 0)
        palette[(size_t)transparentIndex] = juce::PixelARGB(0, 0, 0, 0);

    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    RowWriter rows(bitmap, width, height, interlaced, palette.data());
    SubBlockReader blocks(in);

    constexpr int maxCodes = 4096;
    std::vector<juce::uint16> prefix(maxCodes);
    // One slot more than the table has codes, for the root pixel pushed after the unwinding loop
    // has stopped at maxCodes.
    std::vector<juce::uint8> suffix(maxCodes), stack(maxCodes + 1);
    // With minCodeSize 2, codes 0 to 3 are colours, 4 clears, 5 ends, the first new entry is 6 and
    // codes start 3 bits wide.
    const int clearCode = 1 << minCodeSize, endCode = clearCode + 1;
    int codeSize = minCodeSize + 1, nextCode = endCode + 1, previous = -1;
    juce::uint8 firstOfPrevious = 0;
    for (int i = 0; i < clearCode; ++i)
        suffix[(size_t)i] = (juce::uint8)i;

    juce::uint32 bits = 0;
    int bitCount = 0;
    bool corrupt = false;
    while (!rows.finished())
    {
        while (bitCount < codeSize)
        {
            const int b = blocks.next();
            if (b < 0)
                break;
            bits |= (juce::uint32)b << bitCount;
            bitCount += 8;
        }
        if (bitCount < codeSize)
            break; // the data ran out
        // Codes are packed from the lowest bit up: at 3 bits, the byte 0x4C yields 4, then 1, and
        // leaves two bits for the next code.
        const int code = (int)(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;

        if (code == clearCode)
        {
            codeSize = minCodeSize + 1;
            nextCode = endCode + 1;
            previous = -1;
            continue;
        }
        if (code == endCode)
            break;
        // Only codes already in the table, or the one about to be added, can be resolved; right
        // after a clear, only plain colours can.
        if (code > nextCode || (previous < 0 && code >= clearCode))
        {
            corrupt = true;
            break;
        }

        // Unwind the code's string onto the stack, last pixel first.
        int sp = 0, c = code;
        // The code may name the entry this very step will add: the previous string plus its own
        // first pixel. With minCodeSize 2, code 1 followed by code 6 writes 1, then 1 1, and entry
        // 6 becomes prefix 1, suffix 1.
        if (code == nextCode)
        {
            if (previous < 0)
            {
                corrupt = true;
                break;
            }
            stack[(size_t)sp++] = firstOfPrevious;
            c = previous;
        }
        while (c >= clearCode && sp < maxCodes)
        {
            stack[(size_t)sp++] = suffix[(size_t)c];
            c = prefix[(size_t)c];
        }
        if (c >= clearCode)
        {
            corrupt = true;
            break;
        }
        stack[(size_t)sp++] = (juce::uint8)c;
        const juce::uint8 first = (juce::uint8)c;

        // Pops in reverse, so pixels come out first to last. Any beyond the last row are dropped.
        while (sp > 0)
            if (!rows.put(stack[(size_t)--sp]))
                break;

        // The first code after a clear has no predecessor and adds nothing. A full table stays as
        // it is until the next clear code.
        if (previous >= 0 && nextCode < maxCodes)
        {
            prefix[(size_t)nextCode] = (juce::uint16)previous;
            suffix[(size_t)nextCode] = first;
            ++nextCode;
            // The width grows once the next code no longer fits: when nextCode reaches 8, reading
            // goes from 3 to 4 bits. It stays at 12 bits, the most that 4096 codes need.
            if (nextCode == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        previous = code;
        firstOfPrevious = first;
    }
    // Leave the stream after this image's data. A frame whose data ended early but properly
    // still counts; one cut off by the end of the data, or with impossible codes, does not.
    const bool intact = blocks.skipRest();
    return !corrupt && intact;
}
