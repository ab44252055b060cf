// nimbrale-images OUTDIR FONT.ttf: draws every picture of the editor and writes them into OUTDIR.
// Deterministic: the same files on every run. The PNGs are 8-bit RGBA; the animated background
// is a GIF89a whose later frames are small deltas over the previous one.

#include <juce_graphics/juce_graphics.h>

#include "GifWriter.h"
#include "editor/HelpText.h"

#include <cstdio>
#include <cstring>

namespace
{
using namespace juce;

const Colour red{0xffff0000}, pink{0xffff3399}, dotPink{0xffff00cc}, purple{0xff6600cc}, yellow{0xffffcc33};

// Set in main before the first picture is drawn. All lettering goes through boldFont(), which
// builds on this typeface, so it follows the font file given on the command line.
Typeface::Ptr typeface;

Font boldFont(float height)
{
#if JUCE_MAJOR_VERSION >= 8
    // No style is requested, so how bold the letters are depends on the font file alone.
    return Font(FontOptions(typeface).withHeight(height));
#else
    return Font(typeface).withHeight(height);
#endif
}

// The scale the pictures are drawn at: 1 for the editor's own pixels, 2 for screens at twice
// that density. The drawing code is in the editor's pixels throughout.
int drawScale = 1;

Image blank(int w, int h)
{
    // The image starts out fully transparent, and the software type keeps the drawing in JUCE's
    // own renderer rather than a platform one. At scale 2, blank(14, 14) is 28 x 28 pixels.
    return Image(Image::ARGB, w * drawScale, h * drawScale, true, SoftwareImageType());
}

// Makes a context on a blank() image draw in the editor's pixels.
void inEditorPixels(Graphics& g)
{
    // Has to come before any other transform or origin on the context, so that later offsets are
    // in editor units too. Without it a picture at scale 2 would fill only the top left quarter of
    // its image.
    if (drawScale != 1)
        g.addTransform(AffineTransform::scale((float)drawScale));
}

void save(const File& dir, const String& name, const Image& image)
{
    auto file = dir.getChildFile(name);
    // FileOutputStream opens an existing file at its end, so without the delete a second run would
    // add the new PNG after the old one.
    file.deleteFile();
    FileOutputStream out(file);
    PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(image, out))
    {
        std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        // One failed picture ends the whole run; those saved before it stay in the folder.
        std::exit(1);
    }
}

Image dot(Colour c)
{
    auto img = blank(14, 14);
    Graphics g(img);
    inEditorPixels(g);
    g.setColour(c); // a flat dot of exactly the link's colour; only its edge is antialiased
    g.fillEllipse(0.5f, 0.5f, 13.0f, 13.0f);
    return img;
}

Image word(const String& text, int w, int h, Colour c)
{
    auto img = blank(w, h);
    Graphics g(img);
    inEditorPixels(g);
    g.setColour(c);
    g.setFont(boldFont(15.0f).withExtraKerningFactor(0.06f));
    g.drawText(text, Rectangle<int>(0, 0, w, h), Justification::centred, false);
    return img;
}

// Radians clockwise from straight up: -135 to +135 degrees, a sweep of 270 degrees with the gap at
// the bottom.
const float knobStart = -MathConstants<float>::pi * 0.75f, knobEnd = MathConstants<float>::pi * 0.75f;

// One frame of a knob, 64 x 64 units, its pointer at `angle` (from knobStart to knobEnd).
void drawKnob(Graphics& g, Colour accent, float angle, bool atStart)
{
    const float cx = 32.0f, cy = 32.0f;
    const float start = knobStart, end = knobEnd;

    // Track and value arc.
    Path track;
    track.addCentredArc(cx, cy, 27.0f, 27.0f, 0.0f, start, end, true);
    g.setColour(Colour(0xff2a2a2e));
    g.strokePath(track, PathStrokeType(4.0f, PathStrokeType::curved, PathStrokeType::rounded));
    // In the first frame the start and the angle coincide, so there is no value to show and only
    // the track is drawn.
    if (!atStart)
    {
        Path arc;
        arc.addCentredArc(cx, cy, 27.0f, 27.0f, 0.0f, start, angle, true);
        // The same arc is stroked twice: a wide translucent pass for the glow, then the solid
        // line, which has to come second to lie on top.
        g.setColour(accent.withAlpha(0.35f));
        g.strokePath(arc, PathStrokeType(7.0f, PathStrokeType::curved, PathStrokeType::rounded));
        g.setColour(accent);
        g.strokePath(arc, PathStrokeType(3.5f, PathStrokeType::curved, PathStrokeType::rounded));
    }

    // Body: a dark knob with a soft bevel.
    g.setColour(Colours::black.withAlpha(0.6f));
    // A shadow one unit lower and wider than the body. It is painted first, so only its rim shows
    // at the lower right.
    g.fillEllipse(cx - 21.0f, cy - 20.0f, 43.0f, 43.0f);
    g.setGradientFill(ColourGradient(Colour(0xff4a4a50), cx - 10.0f, cy - 14.0f, Colour(0xff101012),
                                     cx + 10.0f, cy + 18.0f, false));
    g.fillEllipse(cx - 21.0f, cy - 21.0f, 42.0f, 42.0f);
    g.setGradientFill(
        ColourGradient(Colour(0xff26262a), cx, cy - 16.0f, Colour(0xff18181b), cx, cy + 16.0f, false));
    g.fillEllipse(cx - 17.0f, cy - 17.0f, 34.0f, 34.0f);
    g.setColour(accent.withAlpha(0.5f));
    g.drawEllipse(cx - 21.0f, cy - 21.0f, 42.0f, 42.0f, 1.0f);

    // Pointer from the cap's edge towards the rim (the centre holds the link dot).
    const float s = std::sin(angle), c = -std::cos(angle);
    // (s, c) is the unit vector for the angle, with y growing downwards: angle 0 gives (0, -1),
    // straight up, and knobStart gives about (-0.71, 0.71), down and to the left. The pointer runs
    // from 10 to 18 units out, inside the body's radius of 21.
    Line<float> pointer(cx + s * 10.0f, cy + c * 10.0f, cx + s * 18.0f, cy + c * 18.0f);
    g.setColour(accent.brighter(0.3f));
    g.drawLine(pointer, 3.0f);
    g.setColour(Colours::white.withAlpha(0.8f));
    g.fillEllipse(cx + s * 17.0f - 1.5f, cy + c * 17.0f - 1.5f, 3.0f, 3.0f);
}

Image knobStrip(Colour accent)
{
    // Frame f lies at y = 64 * f and its angle grows evenly, so frame 0 is the lowest setting, 200
    // the highest and 100 points straight up. An odd count is what gives the strip an exact middle
    // frame.
    const int frames = 201, size = 64;
    auto img = blank(size, size * frames);
    for (int f = 0; f < frames; ++f)
    {
        // A fresh context for each frame, because setOrigin() and the clip build on what the
        // context already has: in a shared one the offsets would add up and the clip would soon be
        // empty. The clip keeps a frame's strokes out of its neighbours.
        Graphics g(img);
        inEditorPixels(g);
        g.setOrigin(0, f * size);
        g.reduceClipRegion(0, 0, size, size);
        drawKnob(g, accent, knobStart + (knobEnd - knobStart) * (float)f / (float)(frames - 1), f == 0);
    }
    return img;
}

Image rosette(bool starCentre)
{
    auto img = blank(60, 60);
    Graphics g(img);
    inEditorPixels(g);
    const float cx = 30.0f, cy = 30.0f;
    Path petals;
    for (int i = 0; i < 8; ++i)
    {
        Path petal;
        // The petal is built above the origin, from y = -26 to -4, so that rotating about the
        // origin swings it like a clock hand. Only then is it moved to the centre; in the other
        // order it would circle the image's corner.
        petal.addEllipse(-6.5f, -26.0f, 13.0f, 22.0f);
        petal.applyTransform(
            AffineTransform::rotation(MathConstants<float>::twoPi * (float)i / 8.0f).translated(cx, cy));
        petals.addPath(petal);
    }
    // All eight petals are one path, filled once, so the translucent red stays even where
    // neighbours overlap. Separate fills would build up there.
    g.setColour(red.withAlpha(0.25f));
    g.fillPath(petals);
    g.setColour(red);
    g.strokePath(petals, PathStrokeType(1.6f));
    // The black disc hides the inner ends of the petals, so it has to follow them and precede the
    // star or ring.
    g.setColour(Colours::black);
    g.fillEllipse(cx - 11.0f, cy - 11.0f, 22.0f, 22.0f);
    g.setColour(red);
    if (starCentre)
    {
        Path star;
        star.addStar({cx, cy}, 5, 4.0f, 10.0f, 0.0f);
        g.fillPath(star);
    }
    else
        g.drawEllipse(cx - 7.0f, cy - 7.0f, 14.0f, 14.0f, 2.5f);
    return img;
}

Image arrow(bool left)
{
    auto img = blank(20, 20);
    Graphics g(img);
    inEditorPixels(g);
    g.setColour(red);
    g.drawEllipse(1.0f, 1.0f, 18.0f, 18.0f, 1.6f);
    Path t;
    // The two triangles mirror each other about x = 10 (6 and 14, 13 and 7); change them together
    // to keep the pair of buttons alike.
    if (left)
        t.addTriangle(6.0f, 10.0f, 13.0f, 5.5f, 13.0f, 14.5f);
    else
        t.addTriangle(14.0f, 10.0f, 7.0f, 5.5f, 7.0f, 14.5f);
    g.fillPath(t);
    return img;
}

Image helpIcon()
{
    auto img = blank(20, 20);
    Graphics g(img);
    inEditorPixels(g);
    g.setColour(red);
    g.drawEllipse(1.0f, 1.0f, 18.0f, 18.0f, 1.6f);
    g.setFont(boldFont(14.0f));
    g.drawText("?", Rectangle<int>(0, 0, 20, 20), Justification::centred, false);
    return img;
}

Image videoIcon()
{
    auto img = blank(20, 14);
    Graphics g(img);
    inEditorPixels(g);
    Path body;
    body.addRoundedRectangle(0.5f, 0.5f, 19.0f, 13.0f, 3.5f);
    Path play;
    play.addTriangle(8.0f, 4.0f, 8.0f, 10.0f, 13.5f, 7.0f);
    body.addPath(play);
    body.setUsingNonZeroWinding(false); // the triangle is a hole
    g.setColour(red);
    g.fillPath(body);
    return img;
}

Image panel(int w, int h, bool disc, uint8 alpha)
{
    auto img = blank(w, h);
    Graphics g(img);
    inEditorPixels(g);
    // As a uint8, alpha selects the 0 to 255 form of withAlpha(): 153 is 60% black. A float would
    // be read on a scale of 0 to 1.
    g.setColour(Colours::black.withAlpha(alpha));
    if (disc)
        g.fillEllipse(0.0f, 0.0f, (float)w, (float)h);
    else
        g.fillRoundedRectangle(0.0f, 0.0f, (float)w, (float)h, 18.0f);
    return img;
}

Image lettering(const String& text, int w, int h, float height, float kerning)
{
    auto img = blank(w, h);
    Graphics g(img);
    inEditorPixels(g);
    const auto font = boldFont(height).withExtraKerningFactor(kerning);
    g.setFont(font);
    // The gradient spans the height of the picture, not of the letters, so a taller picture with
    // the same text shows less of the colour change.
    g.setGradientFill(
        ColourGradient(Colour(0xffff4040), 0.0f, 0.0f, Colour(0xffb00000), 0.0f, (float)h, false));
    g.drawText(text, Rectangle<int>(0, 0, w, h), Justification::centred, false);
    return img;
}

Image helpPage()
{
    auto img = blank(567, 283);
    Graphics g(img);
    inEditorPixels(g);
    g.setColour(Colours::black);
    g.fillRoundedRectangle(0.0f, 0.0f, 567.0f, 283.0f, 10.0f);
    g.setColour(red.withAlpha(0.7f));
    g.drawRoundedRectangle(1.0f, 1.0f, 565.0f, 281.0f, 10.0f, 1.5f);
    g.setColour(red);
    // y is the top of the next paragraph. Each one is wrapped to 527 units, the page less 20 on
    // either side, and moves y on by its height rounded up plus a gap of 16: a height of 33.2
    // takes y from 18 to 68. The text has to end above y = 255, where the site line starts, or the
    // two would overlap.
    int y = 18;
    g.setFont(boldFont(12.5f));
    for (auto* text : nimbrale::helpParagraphs)
    {
        AttributedString s;
        s.setJustification(Justification::centred);
        s.append(text, boldFont(14.0f), red);
        TextLayout layout;
        layout.createLayout(s, 527.0f);
        layout.draw(g, Rectangle<float>(20.0f, (float)y, 527.0f, layout.getHeight()));
        y += (int)std::ceil(layout.getHeight()) + 16;
    }
    g.setFont(boldFont(13.0f));
    g.drawText(nimbrale::helpSiteLine, Rectangle<int>(0, 283 - 28, 567, 20), Justification::centred, false);
    return img;
}
// The application icon at one size: the purple mode knob, turned two-thirds up, with a pink link
// dot at its centre, on the editor's dark panel.
Image appIcon(int size)
{
    auto img = blank(size, size);
    Graphics g(img);
    inEditorPixels(g);
    g.setImageResamplingQuality(Graphics::highResamplingQuality);
    const float s = (float)size, corner = s * 0.18f;
    g.setGradientFill(ColourGradient(Colour(0xff2c2634), 0.0f, 0.0f, Colour(0xff0e0c12), 0.0f, s, false));
    g.fillRoundedRectangle(0.0f, 0.0f, s, s, corner);
    g.setColour(Colour(0xff9a4dff).withAlpha(0.6f));
    // The outline is 4 pixels wide at size 256 and never thinner than 1, which small icons need to
    // keep a visible edge.
    g.drawRoundedRectangle(0.5f, 0.5f, s - 1.0f, s - 1.0f, corner, juce::jmax(1.0f, s / 64.0f));
    {
        // The knob is drawn in its own 64 units, scaled to leave a 6% margin: at size 256 the
        // inset is 15.36 and the scale 3.52. Restoring the state at the end of this block puts the
        // link dot below back into the icon's own units.
        const Graphics::ScopedSaveState state(g);
        const float inset = s * 0.06f;
        g.addTransform(AffineTransform::scale((s - 2.0f * inset) / 64.0f).translated(inset, inset));
        drawKnob(g, Colour(0xff9a4dff), knobStart + (knobEnd - knobStart) * 0.7f, false);
    }
    const float dotSize = s * 0.16f;
    g.setColour(dotPink);
    g.fillEllipse((s - dotSize) * 0.5f, (s - dotSize) * 0.5f, dotSize, dotSize);
    return img;
}
} // namespace

int main(int argc, char** argv)
{
    const char* usage =
        "usage: nimbrale-images OUTDIR FONT.ttf\n"
        "Draws every embedded image (knob strips, buttons, panels, the background GIF) into\n"
        "OUTDIR, with FONT.ttf for the lettering, and the application icon at the sizes of the\n"
        "desktop's icon theme into OUTDIR/icons. tools/images/generate runs it on Resources/.\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        std::fputs(usage, stdout);
        return 0;
    }
    // Options are looked for before the arguments are counted, so a lone mistyped option is named
    // in the message instead of getting only the usage text.
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-' && argv[i][1] != '\0')
        {
            std::fprintf(stderr, "nimbrale-images: unknown option '%s'\n%s", argv[i], usage);
            return 2;
        }
    if (argc != 3)
    {
        std::fputs(usage, stderr);
        return 2;
    }
    // JUCE's fonts and drawing need its GUI side set up, so this precedes the typeface and lives
    // until main returns.
    ScopedJuceInitialiser_GUI init;
    // Relative arguments count from the current folder; getChildFile() takes an absolute path as
    // it is.
    const File dir = File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    dir.createDirectory();
    MemoryBlock fontData;
    if (!File::getCurrentWorkingDirectory().getChildFile(argv[2]).loadFileAsData(fontData))
        return 1;
    typeface = Typeface::createSystemTypefaceFor(fontData.getData(), fontData.getSize());

    // Every picture the editor draws at its own size, once at 1x and once at 2x ("NAME@2x.png").
    // The background and its animation stay at 1x: soft by design, and four times the memory for
    // each of their frames.
    for (const int scale : {1, 2})
    {
        // Has to be set before the calls below, since each picture is drawn while its argument is
        // evaluated, at whatever scale this holds.
        drawScale = scale;
        const auto saveAtScale = [scale](const File& to, const char* name, const Image& image)
        { save(to, scale == 1 ? String(name) : String(name).replace(".png", "@2x.png"), image); };
        saveAtScale(dir, "arrow-left-30.png", arrow(true));
        saveAtScale(dir, "arrow-right-30.png", arrow(false));
        saveAtScale(dir, "bypass-pink.png", word("BYPASS", 60, 19, pink));
        saveAtScale(dir, "bypass-red.png", word("BYPASS", 60, 19, red));
        saveAtScale(dir, "C-Button.png", rosette(true));
        saveAtScale(dir, "circle-60.png", panel(265, 265, true, 153));
        saveAtScale(dir, "NimbraleHelp.png", helpPage());
        saveAtScale(dir, "NimbraleLogo.png", lettering("N I M B R A L E", 316, 28, 24.0f, 0.12f));
        saveAtScale(dir, "help-20.png", helpIcon());
        saveAtScale(dir, "pink-button-14.png", dot(dotPink));
        saveAtScale(dir, "Pink_BiPolar_Knob.png", knobStrip(Colour(0xffff3399)));
        saveAtScale(dir, "purple-button-14.png", dot(purple));
        saveAtScale(dir, "red-button-14.png", dot(red));
        saveAtScale(dir, "Red_BiPolar_Knob.png", knobStrip(red));
        saveAtScale(dir, "rounded-rect-60.png", panel(170, 170, false, 161));
        saveAtScale(dir, "Purple_BiPolar_Knob.png", knobStrip(Colour(0xff9a4dff)));
        saveAtScale(dir, "sync-pink.png", word("SYNC", 45, 19, pink));
        saveAtScale(dir, "sync-red.png", word("SYNC", 45, 19, red));
        saveAtScale(dir, "quillmoth-white.png", lettering("QUILLMOTH", 85, 20, 12.5f, 0.02f));
        saveAtScale(dir, "Y-Button.png", rosette(false));
        saveAtScale(dir, "yellow-button-14.png", dot(yellow));
        saveAtScale(dir, "Yellow_BiPolar_Knob.png", knobStrip(yellow));
        saveAtScale(dir, "youtube-logo-red.png", videoIcon());
    }
    // appIcon() also goes through blank(), so with the scale left at 2 the file named
    // nimbrale-16.png would be 32 pixels wide.
    drawScale = 1;

    // The still picture is the frame the animation returns, not a separate drawing, so the two
    // begin alike.
    const auto background = nimbraleimages::writeBackground(dir.getChildFile("vivi-rov-averu-BG.gif"));
    save(dir, "time-BG-static.png", background);

    const auto icons = dir.getChildFile("icons");
    icons.createDirectory();
    // Each icon is drawn afresh at its size rather than shrunk from a large one, which lets
    // appIcon() hold its minimum outline width.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        save(icons, "nimbrale-" + String(size) + ".png", appIcon(size));
    return 0;
}
