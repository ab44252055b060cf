#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// Writes small GIFs byte by byte, so tests can build exactly the (mal)formed files they need.
struct GifBuilder
{
    struct Rgb
    {
        uint8_t r, g, b;
    };
    std::vector<uint8_t> bytes;

    void u8(int v) { bytes.push_back((uint8_t)v); }
    void u16(int v)
    {
        u8(v & 0xff);
        u8((v >> 8) & 0xff);
    }

    // 'GIF89a', screen, and a global table (sizeBits: the table holds 2 << sizeBits colours).
    GifBuilder& header(int w, int h, const std::vector<Rgb>& global, int sizeBits = 1, int background = 0)
    {
        for (char c : {'G', 'I', 'F', '8', '9', 'a'})
            u8(c);
        u16(w);
        u16(h);
        u8(global.empty() ? 0 : (0x80 | sizeBits));
        u8(background);
        u8(0);
        if (!global.empty())
            table(global, sizeBits);
        return *this;
    }

    void table(const std::vector<Rgb>& colours, int sizeBits)
    {
        for (int i = 0; i < (2 << sizeBits); ++i)
        {
            const Rgb c = i < (int)colours.size() ? colours[(size_t)i] : Rgb{0, 0, 0};
            u8(c.r);
            u8(c.g);
            u8(c.b);
        }
    }

    GifBuilder& control(int transparentIndex, int blockSize = 4)
    {
        u8(0x21);
        u8(0xF9);
        u8(blockSize);
        const int packed = (1 << 2) | (transparentIndex >= 0 ? 1 : 0);
        const int content[4] = {packed, 4, 0, transparentIndex >= 0 ? transparentIndex : 0};
        for (int i = 0; i < blockSize; ++i)
            u8(i < 4 ? content[i] : 0);
        u8(0);
        return *this;
    }

    // Pixels in display order. Each code is preceded by a clear code, so the code width never
    // changes and the table never grows: valid for every decoder.
    GifBuilder& image(int left, int top, int w, int h, const std::vector<int>& pixels,
                      const std::vector<Rgb>& local = {}, int localBits = 1, bool interlaced = false,
                      int minCodeSize = 2)
    {
        u8(0x2C);
        u16(left);
        u16(top);
        u16(w);
        u16(h);
        u8((local.empty() ? 0 : (0x80 | localBits)) | (interlaced ? 0x40 : 0));
        if (!local.empty())
            table(local, localBits);
        std::vector<int> order;
        if (!interlaced)
            order = pixels;
        else
            for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int row = start; row < h; row += step)
                    for (int x = 0; x < w; ++x)
                        order.push_back(pixels[(size_t)(row * w + x)]);
        const int clear = 1 << minCodeSize, end = clear + 1;
        std::vector<int> codes;
        for (int p : order)
        {
            codes.push_back(clear);
            codes.push_back(p);
        }
        codes.push_back(end);
        lzwData(minCodeSize, codes, minCodeSize + 1);
        return *this;
    }

    // Raw codes at a fixed width, packed LSB first into sub-blocks.
    void lzwData(int minCodeSize, const std::vector<int>& codes, int width)
    {
        u8(minCodeSize);
        std::vector<uint8_t> packed;
        uint32_t bits = 0;
        int count = 0;
        for (int c : codes)
        {
            bits |= (uint32_t)c << count;
            count += width;
            while (count >= 8)
            {
                packed.push_back((uint8_t)(bits & 0xff));
                bits >>= 8;
                count -= 8;
            }
        }
        if (count > 0)
            packed.push_back((uint8_t)bits);
        for (size_t i = 0; i < packed.size(); i += 255)
        {
            const size_t n = std::min<size_t>(255, packed.size() - i);
            u8((int)n);
            bytes.insert(bytes.end(), packed.begin() + (long)i, packed.begin() + (long)(i + n));
        }
        u8(0);
    }

    // An image descriptor for a 2x2 frame followed by the given raw codes.
    void lzwDataAfterDescriptor(int minCodeSize, const std::vector<int>& codes, int width)
    {
        u8(0x2C);
        for (int v : {0, 0, 2, 2})
            u16(v);
        u8(0);
        lzwData(minCodeSize, codes, width);
    }

    GifBuilder& trailer()
    {
        u8(0x3B);
        return *this;
    }
};
