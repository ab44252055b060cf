/*
 * Pins the byte layout of a saved state and what restoring one does to a processor, for
 * well-formed, refused and odd states. A typical case gets a block from save() or stateFromXml(),
 * may edit its bytes, hands it to restore() and reads the result with valueOf(). State lives in
 * two places: the parameters, which restore() changes at once, and the control members (colours,
 * bypassed, syncEnabled, presetIndex), which a new instance takes over only in prepareToPlay().
 * Round trips therefore run save, restore, prepareToPlay and then compare.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace nimbrale;
using namespace testutil;

namespace
{
// Builds the number from single bytes, lowest first, so the result does not depend on the
// machine's byte order or on alignment: 10 01 00 00 (hex) gives 272. There is no bounds check; the
// caller must know that offset + 4 bytes exist.
juce::uint32 readLE32(const juce::MemoryBlock& b, size_t offset)
{
    auto* bytes = static_cast<const juce::uint8*>(b.getData());
    // The casts come before the shifts because a plain byte is promoted to a signed int, where a
    // top byte of 0x80 or more would not fit after a shift by 24.
    return (juce::uint32)bytes[offset] | ((juce::uint32)bytes[offset + 1] << 8) |
           ((juce::uint32)bytes[offset + 2] << 16) | ((juce::uint32)bytes[offset + 3] << 24);
}
} // namespace

TEST(SavedState, ByteLayout)
{
    NimbraleAudioProcessor p;
    const auto block = save(p);
    // The fixed parts take 9 bytes: 4 of magic, 4 of length and a closing zero. This must stop the
    // test, since the reads below index into the block.
    ASSERT_GT(block.getSize(), 9u);
    auto* bytes = static_cast<const juce::uint8*>(block.getData());
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x43);
    EXPECT_EQ(bytes[2], 0x32);
    EXPECT_EQ(bytes[3], 0x21);
    EXPECT_EQ(readLE32(block, 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    // The String constructor counts characters, the length field bytes; the two agree here as long
    // as the text is plain ASCII.
    const juce::String text(juce::CharPointer_UTF8((const char*)bytes + 8), (size_t)readLE32(block, 4));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Nimbrale>")) << text;
    EXPECT_FALSE(text.containsChar('\n'));
    // One PARAM per parameter, in code-point order of the IDs.
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getNumAttributes(), 0);
    juce::StringArray ids;
    for (auto* e : xml->getChildIterator())
    {
        EXPECT_EQ(e->getTagName(), "PARAM");
        ids.add(e->getStringAttribute("id"));
    }
    // Comparing one joined string catches a missing, extra, repeated or misplaced ID in a single
    // check.
    EXPECT_EQ(
        ids.joinIntoString(","),
        "balance,balanceInner,bypass,delay,delayInner,depth,depthInner,feedbackDelay,feedbackDelayInner,"
        "feedbackMod,feedbackModInner,lfoAmount,lfoRate,mixDelay,mixDelayInner,mixMod,mixModInner,presets,"
        "rateMod,rateModInner,routing,sync,velocityAttack,velocityRelease");
}

TEST(SavedState, RefusalsLeaveEverythingAlone)
{
    const juce::String good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Nimbrale><PARAM id=\"depth\" "
                              "value=\"0.8\"/></Nimbrale>";
    auto badMagic = stateFromXml(good);
    // Only the first magic byte changes, from 0x56, so nothing else in the block can be the reason
    // for the refusal.
    static_cast<juce::uint8*>(badMagic.getData())[0] = 0x57;
    auto zeroLength = stateFromXml(good);
    // Cuts out the text alone: the 8 header bytes and the last byte remain. The length field still
    // holds the old length, so it needs its own edit.
    zeroLength.removeSection(8, zeroLength.getSize() - 9);
    // Clearing the low byte is enough because the text is shorter than 256 bytes, which leaves the
    // higher length bytes at 0 already.
    static_cast<juce::uint8*>(zeroLength.getData())[4] = 0; // 9 bytes, length 0
    auto eightBytes = stateFromXml(good);
    // Keeps the header, whose length field still promises text, but drops even the closing zero.
    eightBytes.setSize(8);

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases{
        {"bad magic", badMagic},
        {"zero length", zeroLength},
        {"eight bytes", eightBytes},
        {"wrong tag", stateFromXml("<Other><PARAM id=\"depth\" value=\"0.8\"/></Other>")},
        {"not xml", stateFromXml("<Nimbrale><PARAM id=")},
    };
    for (const auto& [name, block] : cases)
    {
        NimbraleAudioProcessor p;
        restore(p, block);
        // 0.25 is what an untouched instance holds. The blocks made from complete XML carry 0.8,
        // so accepting one by mistake would show here.
        EXPECT_FLOAT_EQ(valueOf(p, ParamID::depth), 0.25f) << name;
    }
    EXPECT_EQ(zeroLength.getSize(), 9u);
}

TEST(SavedState, UpperCaseRootAndLongLengthAreAccepted)
{
    NimbraleAudioProcessor p;
    restore(p, stateFromXml("<NIMBRALE><PARAM id=\"depth\" value=\"0.8\"/></NIMBRALE>"));
    EXPECT_FLOAT_EQ(valueOf(p, ParamID::depth), 0.8f);

    // A length field larger than the data: only the bytes present are read.
    auto block = stateFromXml("<Nimbrale><PARAM id=\"depth\" value=\"0.6\"/></Nimbrale>");
    // Byte 5 is the second byte of the length, so this adds 0x40 * 256 = 16384 to a length that
    // fitted in one byte.
    static_cast<juce::uint8*>(block.getData())[5] = 0x40;
    NimbraleAudioProcessor q;
    restore(q, block);
    EXPECT_FLOAT_EQ(valueOf(q, ParamID::depth), 0.6f);
}

TEST(SavedState, OddContentIsClampedOrIgnored)
{
    NimbraleAudioProcessor p;
    setValue(p, ParamID::mixMod, 0.9f);
    restore(p, stateFromXml("<Nimbrale><PARAM id=\"depth\" value=\"7\"/><PARAM id=\"routing\" value=\"-3\"/>"
                            "<PARAM id=\"unknownThing\" value=\"1\"/></Nimbrale>"));
    // The two expectations of 1.0 test opposite ends: depth comes down from 7 to its maximum,
    // routing comes up from -3 to its minimum.
    EXPECT_FLOAT_EQ(valueOf(p, ParamID::depth), 1.0f);
    EXPECT_FLOAT_EQ(valueOf(p, ParamID::routing), 1.0f);
    EXPECT_FLOAT_EQ(valueOf(p, ParamID::mixMod), 0.9f); // no element: keeps its value
    // An unknown ID is not an error: its element stays in the state tree beside the known
    // parameters.
    EXPECT_TRUE(p.parameters.state.getChildWithProperty("id", "unknownThing").isValid());
}

TEST(SavedState, ValuesThatAreNotFiniteNumbersRestoreAsDefaults)
{
    // Not finite, not a number at all, or a number followed by text that the framework would
    // read as its leading digits (a bypass of "abc" reads as 0, which switches the effect off).
    for (const char* text : {"nan", "NaN", "inf", "-inf", "1e999", "", " ", "abc", "1abc", "0x1p-2", "1,5"})
    {
        NimbraleAudioProcessor p;
        // The first, second and fourth of these values differ from the defaults expected below
        // (0.4, 8 and 1), so a parameter that was merely left alone would fail the test.
        setValue(p, ParamID::delay, 1.5f);
        setValue(p, ParamID::routing, 3.0f);
        setValue(p, ParamID::depth, 0.5f);
        setValue(p, ParamID::bypass, 0.0f);
        // The depth value is a good number with spaces around it. It must arrive as 0.7, which
        // also shows that bad neighbours do not get the whole state refused.
        restore(p, stateFromXml(juce::String("<Nimbrale><PARAM id=\"delay\" value=\"") + text +
                                "\"/><PARAM id=\"routing\" value=\"" + text +
                                "\"/><PARAM id=\"bypass\" value=\"" + text +
                                "\"/><PARAM id=\"depth\" value=\" 0.7 \"/></Nimbrale>"));
        EXPECT_FLOAT_EQ(valueOf(p, ParamID::delay), 0.4f) << text;
        EXPECT_FLOAT_EQ(valueOf(p, ParamID::routing), 8.0f) << text;
        EXPECT_FLOAT_EQ(valueOf(p, ParamID::bypass), 1.0f) << text; // the default: active
        EXPECT_FLOAT_EQ(valueOf(p, ParamID::depth), 0.7f) << text;
        // And the engine stays finite.
        p.prepareToPlay(48000.0, 64);
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        buffer.setSample(0, 0, 1.0f);
        process(p, buffer);
        EXPECT_TRUE(std::isfinite(buffer.getMagnitude(0, 64))) << text;
    }
}

// A value that is not a number restores the parameter's default; the next save writes the value
// the parameter holds, whether or not it held the default before (the framework writes a value
// only when it changes).
TEST(SavedState, AValueThatIsNotANumberIsSavedAsTheValueHeld)
{
    struct Case
    {
        const char* id;
        float before, expected;
    };
    // Three of the cases already hold the default when the bad text arrives, so the restore
    // changes no value; only the delay of 1.5 really moves, to 0.4.
    for (const Case c : {Case{ParamID::delay, 0.4f, 0.4f}, Case{ParamID::delay, 1.5f, 0.4f},
                         Case{ParamID::routing, 8.0f, 8.0f}, Case{ParamID::bypass, 1.0f, 1.0f}})
    {
        NimbraleAudioProcessor p;
        setValue(p, c.id, c.before);
        save(p); // what the framework has written so far
        restore(
            p, stateFromXml(juce::String("<Nimbrale><PARAM id=\"") + c.id + "\" value=\"abc\"/></Nimbrale>"));
        const auto block = save(p);
        const auto saved = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
        ASSERT_NE(saved, nullptr);
        const auto* param = saved->getChildByAttribute("id", c.id);
        ASSERT_NE(param, nullptr) << c.id;
        // Checked on its own because getDoubleAttribute() returns 0 for a missing attribute, which
        // would look like a wrong value rather than an absent one.
        ASSERT_TRUE(param->hasAttribute("value"))
            << c.id << " held " << c.before << ": " << param->toString();
        EXPECT_FLOAT_EQ((float)param->getDoubleAttribute("value"), c.expected)
            << c.id << " held " << c.before;
    }
}

TEST(SavedState, FreshInstanceIsActiveOnPresetOneWithItsTwoLinks)
{
    NimbraleAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    EXPECT_FALSE(p.bypassed.load());
    EXPECT_EQ(p.presetIndex.load(), 1);
    EXPECT_FALSE(p.syncEnabled.load());
    EXPECT_TRUE(p.feedbackModColour == "pink");
    EXPECT_TRUE(p.balanceColour == "yellow");
    EXPECT_TRUE(p.depthColour == "red");
}

TEST(SavedState, NeverPreparedInstanceRoundTrip)
{
    NimbraleAudioProcessor a;
    const auto block = save(a);
    NimbraleAudioProcessor b;
    // Both members start away from what the state carries, so the checks below pass only if the
    // restored values replace them.
    b.depthColour = "pink";
    b.presetIndex = 7;
    restore(b, block);
    b.prepareToPlay(44100.0, 512);
    EXPECT_TRUE(b.feedbackModColour == "pink");
    EXPECT_TRUE(b.balanceColour == "yellow");
    for (auto c : {Control::depth, Control::mixMod, Control::rateMod, Control::delay, Control::feedbackDelay,
                   Control::mixDelay})
        EXPECT_TRUE(b.colourOf(c) == "red") << (int)c;
    EXPECT_FALSE(b.bypassed.load());
    EXPECT_FALSE(b.syncEnabled.load());
    EXPECT_EQ(b.presetIndex.load(), 1);
}

TEST(SavedState, EachColourTravelsThroughItsOwnInnerParameter)
{
    for (int target = 0; target < numControls; ++target)
        for (const char* colour : {"red", "pink", "yellow"})
        {
            NimbraleAudioProcessor a;
            // The source is red except for the target and the receiver starts all yellow. With a
            // pink depth, the receiver must end with depth pink and the rest red, so a colour sent
            // through another control's parameter shows up in two places.
            for (int c = 0; c < numControls; ++c)
                a.colourOf((Control)c) = "red";
            a.colourOf((Control)target) = colour;
            const auto block = save(a);
            NimbraleAudioProcessor b;
            for (int c = 0; c < numControls; ++c)
                b.colourOf((Control)c) = "yellow";
            restore(b, block);
            b.prepareToPlay(48000.0, 256);
            for (int c = 0; c < numControls; ++c)
                EXPECT_TRUE(b.colourOf((Control)c) == (c == target ? colour : "red"))
                    << infoOf((Control)c).paramId << " target " << infoOf((Control)target).paramId << " "
                    << colour;
        }
}

TEST(SavedState, SwitchesAndPresetRoundTrip)
{
    for (int preset = 1; preset <= 10; ++preset)
        for (bool bypass : {false, true})
            for (bool sync : {false, true})
            {
                NimbraleAudioProcessor a;
                // These are written straight to the members, not through parameters, so save() has
                // to carry them into the state itself.
                a.presetIndex = preset;
                // The parameter runs the other way round from the member: a stored bypass of 0
                // means bypassed is true, and 1 means the effect is active.
                a.bypassed = bypass;
                a.syncEnabled = sync;
                const auto block = save(a);
                NimbraleAudioProcessor b;
                restore(b, block);
                b.prepareToPlay(48000.0, 256);
                // Preset 5 is the one index that does not survive the trip: it comes back as 6,
                // while 4 stays 4 and 6 stays 6.
                EXPECT_EQ(b.presetIndex.load(), preset == 5 ? 6 : preset);
                EXPECT_EQ(b.bypassed.load(), bypass);
                EXPECT_EQ(b.syncEnabled.load(), sync);
            }
}

TEST(SavedState, InnerValueSixLeavesTheColourAlone)
{
    NimbraleAudioProcessor p;
    // Preparing first gets the initial takeover out of the way, so the yellow set next is not
    // replaced by the colour of a fresh instance.
    p.prepareToPlay(48000.0, 256);
    p.mixDelayColour = "yellow";
    setValue(p, ParamID::mixDelayInner, 6.0f);
    p.prepareToPlay(48000.0, 256);
    EXPECT_TRUE(p.mixDelayColour == "yellow");
}

TEST(SavedState, RestoreWithoutPreparationLeavesControlStateAlone)
{
    NimbraleAudioProcessor a;
    a.depthColour = "yellow";
    a.bypassed = true;
    a.syncEnabled = true;
    a.presetIndex = 9;
    const auto block = save(a);

    NimbraleAudioProcessor b; // not prepared yet
    restore(b, block);
    // The parameters have changed by now, but the members still show a fresh instance: red,
    // active, no sync, preset 1.
    EXPECT_TRUE(b.depthColour == "red");
    EXPECT_FALSE(b.bypassed.load());
    EXPECT_FALSE(b.syncEnabled.load());
    EXPECT_EQ(b.presetIndex.load(), 1);
    b.prepareToPlay(48000.0, 256);
    EXPECT_TRUE(b.depthColour == "yellow");
    EXPECT_TRUE(b.bypassed.load());
    EXPECT_EQ(b.presetIndex.load(), 9);
}

TEST(SavedState, SecondSaveIsByteIdentical)
{
    NimbraleAudioProcessor a;
    // 1.23 has no exact binary form, so equal bytes also show that the text written for a float
    // reads back as the same float.
    setValue(a, ParamID::delay, 1.23f);
    a.rateModColour = "pink";
    const auto first = save(a);
    NimbraleAudioProcessor b;
    restore(b, first);
    // Needed before the second save: until here the receiver still holds its own rateModColour,
    // not the restored pink.
    b.prepareToPlay(48000.0, 128);
    EXPECT_EQ(save(b), first);
}

TEST(SavedState, BrokenUtf8IsRefusedNotParsed)
{
    // Found by the fuzzer: the framework's XML parser read past its buffer on this state.
    juce::MemoryBlock crash;
    // Without this stop, a fixture that failed to load would leave the block empty and the test
    // would no longer exercise the broken text.
    ASSERT_TRUE(
        juce::File(NIMBRALE_FIXTURES_DIR).getChildFile("invalid-utf8-crash.bin").loadFileAsData(crash));
    NimbraleAudioProcessor p;
    setValue(p, ParamID::delay, 0.7f);
    restore(p, crash);
    EXPECT_FLOAT_EQ(valueOf(p, ParamID::delay), 0.7f);

    // Valid multi-byte text still restores.
    NimbraleAudioProcessor q;
    // The note has 3 characters in 5 bytes, so a reader that mixed up the two counts would cut the
    // text short. The unknown root attribute does not get the state refused either.
    restore(q, stateFromXml(juce::String::fromUTF8(
                   "<Nimbrale note=\"\xc3\xa9t\xc3\xa9\"><PARAM id=\"delay\" value=\"1.1\"/></Nimbrale>")));
    EXPECT_FLOAT_EQ(valueOf(q, ParamID::delay), 1.1f);
}
