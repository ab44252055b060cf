#include "FilmStripKnob.h"

FilmStripKnob::FilmStripKnob(juce::Image image, int frames, bool horizontal)
    : frameCount(frames), horizontalStrip(horizontal)
{
    setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    setStrip(std::move(image));
}

void FilmStripKnob::setStrip(juce::Image image)
{
    stripImage = std::move(image);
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
    return (int)((float)(frameCount - 1) * p);
}

void FilmStripKnob::paint(juce::Graphics& g)
{
    if (frameWidth <= 0 || frameHeight <= 0)
        return;
    const int index = frameIndex();
    const int sx = horizontalStrip ? index * frameWidth : 0;
    const int sy = horizontalStrip ? 0 : index * frameHeight;
    g.drawImage(stripImage, 0, 0, getWidth(), getHeight(), sx, sy, frameWidth, frameHeight);
}
