/*
 * Shows the slider's value by drawing one frame of an image strip, stretched to the component's
 * bounds.
 */
#include "FilmStripKnob.h"

FilmStripKnob::FilmStripKnob(juce::Image image, int frames, bool horizontal)
    : frameCount(frames), horizontalStrip(horizontal)
{
    setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    setStrip(std::move(image));
}

void FilmStripKnob::setStrip(juce::Image image, nimbrale::EmbeddedImage sharp)
{
    stripImage = std::move(image);
    sharpStrip = sharp;
    // Zero sizes make paint() draw nothing, which covers a missing image.
    frameWidth = frameHeight = 0;
    if (stripImage.isValid() && frameCount > 0)
    {
        frameWidth = horizontalStrip ? stripImage.getWidth() / frameCount : stripImage.getWidth();
        frameHeight = horizontalStrip ? stripImage.getHeight() : stripImage.getHeight() / frameCount;
    }
    repaint();
}

int FilmStripKnob::frameIndex()
{
    const auto p = (float)valueToProportionOfLength(getValue());
    // Truncated, so the last frame shows only at the very end of the range: with 201 frames, a
    // proportion of 0.5 gives 100 and 0.999 gives 199.
    return (int)((float)(frameCount - 1) * p);
}

void FilmStripKnob::paint(juce::Graphics& g)
{
    if (frameWidth <= 0 || frameHeight <= 0)
        return;
    const int index = frameIndex();
    const bool sharp = sharpStrip.exists() && nimbrale::paintsDense(g);
    const auto& strip = sharp ? sharpStrip.get() : stripImage;
    // The sharp strip's density comes from its width: 80 pixels against a frame width of 40 gives
    // 2, so frame 3 of a vertical strip with frames 40 high starts at 240.
    const int scale = sharp ? strip.getWidth() / (horizontalStrip ? frameWidth * frameCount : frameWidth) : 1;
    const int w = frameWidth * scale, h = frameHeight * scale;
    const int sx = horizontalStrip ? index * w : 0;
    const int sy = horizontalStrip ? 0 : index * h;
    g.drawImage(strip, 0, 0, getWidth(), getHeight(), sx, sy, w, h);
}
