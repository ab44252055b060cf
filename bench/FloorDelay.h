#pragma once

#include <cstddef>
#include <vector>

// The floor that Nimbrale's cost is measured against, shared by the engine and the peer
// benchmarks: a stereo delay line with one interpolated read per channel and nothing else.
class FloorDelay
{
public:
    FloorDelay() : left(1 << 16, 0.0f), right(1 << 16, 0.0f) {}
    void run(const float* inL, const float* inR, float* outL, float* outR, int n)
    {
        const float delay = 12345.25f;
        for (int i = 0; i < n; ++i)
        {
            left[(std::size_t)w] = inL[i];
            right[(std::size_t)w] = inR[i];
            float r = (float)w - delay;
            if (r < 0.0f)
                r += (float)left.size();
            const int k = (int)r, k1 = (k + 1) & (int)(left.size() - 1);
            const float f = r - (float)k;
            outL[i] = left[(std::size_t)k] + (left[(std::size_t)k1] - left[(std::size_t)k]) * f;
            outR[i] = right[(std::size_t)k] + (right[(std::size_t)k1] - right[(std::size_t)k]) * f;
            w = (w + 1) & (int)(left.size() - 1);
        }
    }

private:
    std::vector<float> left, right;
    int w = 0;
};
