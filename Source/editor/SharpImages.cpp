/*
 * Picks between a button's normal picture and its double-size one when painting. sharpVersionOf
 * looks the larger picture up among the embedded resources, setSharpImage hands it to the button,
 * and paintButton decodes it through EmbeddedImage::get only if the context is dense enough.
 * Otherwise the standard button painting runs.
 */
#include "SharpImages.h"

#include <BinaryData.h>

namespace nimbrale
{
bool paintsDense(juce::Graphics& g)
{
    // The margin above 1 keeps rounding in the scale factor from counting as dense.
    return g.getInternalContext().getPhysicalPixelScaleFactor() > 1.01f;
}

const juce::Image& EmbeddedImage::get()
{
    // After a failed decode the image stays invalid, so the next call tries again.
    if (!image.isValid() && bytes != nullptr)
        image = juce::ImageCache::getFromMemory(bytes, length);
    return image;
}

EmbeddedImage sharpVersionOf(const char* data)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        int size = 0;
        const char* name = BinaryData::namedResourceList[i];
        // Compares addresses, not contents: the caller must pass the pointer BinaryData itself
        // supplies.
        if (BinaryData::getNamedResource(name, size) != data)
            continue;
        const juce::String file(BinaryData::getNamedResourceOriginalFilename(name));
        if (!file.endsWith(".png"))
            return {};
        const auto twice = file.dropLastCharacters(4) + "@2x.png";
        for (int j = 0; j < BinaryData::namedResourceListSize; ++j)
        {
            const char* other = BinaryData::namedResourceList[j];
            if (twice == BinaryData::getNamedResourceOriginalFilename(other))
            {
                const char* bytes = BinaryData::getNamedResource(other, size);
                return {bytes, size};
            }
        }
        return {};
    }
    return {};
}

void SharpImageButton::setSharpImage(EmbeddedImage twice)
{
    sharp = twice;
    repaint();
}

void SharpImageButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto standard = getNormalImage();
    if (!sharp.exists() || !standard.isValid() || !paintsDense(g))
    {
        juce::ImageButton::paintButton(g, highlighted, down);
        return;
    }
    // Where the standard picture goes, unscaled and centred, as the framework's image button puts it.
    const int w = standard.getWidth(), h = standard.getHeight();
    auto image = sharp.get(); // shares the pixels
    getLookAndFeel().drawImageButton(g, &image, (getWidth() - w) / 2, (getHeight() - h) / 2, w, h,
                                     juce::Colours::transparentBlack, 1.0f, *this);
}
} // namespace nimbrale
