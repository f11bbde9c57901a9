/*
 * Tests that loading a preset either replaces parameters, modulation and name together, or refuses
 * a malformed, oversized or hostile file and leaves every observed piece of processor and view
 * state as it was. The tests use the PresetFixture members h, manager, view and root, plus user().
 * Each test first moves state away from the defaults, then writes a file with writeBytes and hands
 * it to loadPreset, and h.tick() runs the timer so deferred work lands before the checks. Observed
 * snapshots that state so a refused load can be compared with it; the hostile files run as one
 * parameterised test.
 */
#include "processor/PluginState.h"
#include "support/PresetFixture.h"

#include <cstring>

namespace vesk::test
{
namespace
{
using PresetLoad = PresetFixture;

/** Everything a refused preset must leave alone. */
struct Observed
{
    // Plain values of every parameter, compared element by element, so one changed value is enough
    // to fail expectSame.
    std::vector<float> values;
    // A copy of the whole parameter state tree, compared with isEquivalentTo, which checks
    // properties and children rather than identity.
    juce::ValueTree state;
    // The GRANDMOD child is kept on its own so a failure points at modulation; createCopy detaches
    // it from later edits to the live tree.
    juce::ValueTree modTree;
    size_t assignments;
    // Rate of grand LFO 1, the one the hostile test sets to 7 before loading.
    float lfoRate;
    // The hostile test opens an undo transaction before the snapshot, so a refused load must leave
    // the undo history as it found it.
    bool canUndo;

    // Takes every reading at construction, so one Observed built before a load and one built after
    // can be compared with expectSame.
    explicit Observed (ProcessorHarness& h)
        : values (allPlainValues (*h)), state (h->getParameterState().copyState()),
          modTree (h->getParameterState().state.getChildWithName ("GRANDMOD").createCopy()),
          assignments (h->getAssignments().size()), lfoRate (h->modulationModel().grandLfo (1).rate.load()),
          canUndo (h->canUndo())
    {}

    // EXPECT rather than ASSERT reports each differing field as its own failure instead of
    // stopping at the first.
    void expectSame (const Observed& o) const
    {
        EXPECT_EQ (values, o.values);
        EXPECT_TRUE (state.isEquivalentTo (o.state));
        EXPECT_TRUE (modTree.isEquivalentTo (o.modTree));
        EXPECT_EQ (assignments, o.assignments);
        // Exact float comparison: a refused load must not touch the rate at all, so no tolerance
        // is allowed.
        EXPECT_EQ (lfoRate, o.lfoRate);
        EXPECT_EQ (canUndo, o.canUndo);
    }
};

// Writes raw bytes so tests can hand the loader malformed text, and creates the parent folder
// first so the write cannot fail for a missing folder.
void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    // Writes exactly bytes.size() bytes, so stray bytes and empty files reach the loader
    // unchanged.
    file.replaceWithData (bytes.data(), bytes.size());
}

// A well-formed preset with a PARAMS root, one parameter and a GRANDMOD child holding rate1 and
// one assignment. Truncated cuts it in half, and the valid-load test expects these values back.
const std::string validPreset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                "<PARAMS presetName=\"x\"><PARAM id=\"b0_gain\" value=\"4\"/>"
                                "<GRANDMOD rate1=\"3\"><ASSIGN lfo=\"0\" param=\"b0_q\" depth=\"0.2\"/></GRANDMOD></PARAMS>";

// The name becomes the test's name, and bytes builds the contents only when the case runs, so the
// large files are made one at a time.
struct HostileCase
{
    const char* name;
    std::function<std::string()> bytes;
    bool loads; // taken, with every value made safe, or refused with nothing changed
};

// The refused cases cover structure (wrong root, cut off, empty, not XML, deep nesting), stray
// bytes inside list properties, and size. JustOverTheLimit is maxPresetBytes spaces plus 17 bytes
// of root tags. Only the two value cases load, and the loader must bring their values into range.
const HostileCase hostileCases[] = {
    { "WrongRoot", [] { return std::string ("<SOMETHING><PARAM id=\"b0_gain\" value=\"4\"/></SOMETHING>"); }, false },
    { "Truncated", [] { return validPreset.substr (0, validPreset.size() / 2); }, false },
    { "Empty", [] { return std::string(); }, false },
    { "NotXml", [] { return std::string ("gain = 4"); }, false },
    { "Nested100000Deep", [] { std::string s = "<PARAMS>"; for (int i = 0; i < 100000; ++i) s += "<a>"; return s; }, false },
    { "StrayByteInTable", [] { return std::string ("<PARAMS><GRANDMOD table1=\"0.7357,0.7778\xac" "0.8172\"/></PARAMS>"); }, false },
    { "StrayByteInSerialOrder", [] { return std::string ("<PARAMS serialOrder=\"3,1\xac" "19,0\"/>"); }, false },
    { "FiftyMegabytes", [] { return "<PARAMS>" + std::string (50u << 20, ' ') + "</PARAMS>"; }, false },
    { "JustOverTheLimit", [] { return "<PARAMS>" + std::string (maxPresetBytes, ' ') + "</PARAMS>"; }, false },
    { "NonFiniteValues", [] { return std::string ("<PARAMS><PARAM id=\"b0_gain\" value=\"nan\"/><PARAM id=\"mix\" value=\"inf\"/>"
                                                  "<PARAM id=\"b0_freq\" value=\"-1e300\"/></PARAMS>"); }, true },
    { "OutOfRangeModulation", [] { return std::string ("<PARAMS><GRANDMOD rate0=\"1e30\" wave2=\"-7\" table0=\"nan,9,-3\">"
                                                       "<ASSIGN lfo=\"99\" param=\"b0_gain\"/></GRANDMOD></PARAMS>"); }, true },
};

// The preset fixture plus GetParam(), which gives each instance its HostileCase.
class HostilePreset : public PresetFixture, public ::testing::WithParamInterface<HostileCase>
{};

TEST_P (HostilePreset, IsRefusedWholeOrTakenSafely)
{
    // Moves a parameter, an assignment, an LFO rate, the name and the serial order off their
    // defaults, so a refused load that reset any of them would show.
    h.set ("b3_freq", 2500.0f);
    h->addAssignment (1, "b3_gain", 0.3f);
    h->setLfoRate (1, 7.0f);
    manager->setPresetName ("Before");
    h->beginUndoTransaction();
    h->setSerialOrder ("2,1");
    // Settles the setup changes before the snapshot, so the comparison sees only what the load
    // did.
    h.tick();
    const Observed before (h);
    // Counts view state notifications from here on; a refused load must add none.
    const int changes = view.stateChanges;

    const auto file = root.getChildFile ("hostile.xml");
    writeBytes (file, GetParam().bytes());
    const bool loaded = manager->loadPreset (file);
    // One tick after the load, so any work it hands to the timer has happened before the checks.
    h.tick();

    EXPECT_EQ (loaded, GetParam().loads);
    if (! loaded)
    {
        // A fresh snapshot taken after the load, compared with the one from before.
        Observed (h).expectSame (before);
        EXPECT_EQ (manager->getCurrentName(), "Before");
        EXPECT_EQ (view.stateChanges, changes);
        return;
    }
    // An empty string means no parameter ended outside its range after the hostile values were
    // taken.
    EXPECT_EQ (firstParameterOutOfRange (*h), juce::String());
    // The name comes from the file name without its extension: hostile.xml gives "hostile".
    EXPECT_EQ (manager->getCurrentName(), "hostile");
    // A load leaves nothing to undo, even though a transaction was open before it.
    EXPECT_FALSE (h->canUndo());
    // Audio rendered after a taken file must contain only finite samples, so no NaN or infinity
    // from the file reaches the output.
    h->prepareToPlay (48000.0, 512);
    for (const auto& channel : h.run (sine (1000.0, 48000.0, 4800, 0.5f), 512))
        for (const float v : channel)
            ASSERT_TRUE (std::isfinite (v));
}

// Uses each case's name as the instance suffix; gtest requires these names to be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Files, HostilePreset, ::testing::ValuesIn (hostileCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (PresetLoad, ValidPresetReplacesParametersAndModulation)
{
    // The parameter, assignment and serial order set here are all absent from validPreset, so the
    // load must reset each of them.
    h.set ("b3_freq", 2500.0f);
    h->addAssignment (1, "b3_gain", 0.3f);
    h->beginUndoTransaction();
    h->setSerialOrder ("2,1");
    const auto file = root.getChildFile ("Bright.xml");
    writeBytes (file, validPreset);

    ASSERT_TRUE (manager->loadPreset (file));
    EXPECT_FLOAT_EQ (h.get ("b0_gain"), 4.0f);
    EXPECT_FLOAT_EQ (h.get ("b3_freq"), 1000.0f) << "a parameter the file lacks returns to its default";
    const auto assignments = h->getAssignments();
    ASSERT_EQ (assignments.size(), 1u);
    EXPECT_EQ (assignments[0].target, "b0_q");
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (1).rate.load(), 3.0f);
    // The file has no serialOrder, so the order set above is cleared to empty rather than kept.
    EXPECT_EQ (h->getSerialOrder(), "");
    EXPECT_EQ (manager->getCurrentName(), "Bright");
    EXPECT_EQ (view.shownName, "Bright");
    // Exactly one view notification for the whole load, not one per changed value.
    EXPECT_EQ (view.stateChanges, 1);
    // canUndo is checked after a tick, so an undo step created by a flush on the timer would still
    // be caught.
    h.tick();
    EXPECT_FALSE (h->canUndo());
}

// The processor's own bound, for callers that hand it text without the store's bounded read.
TEST_F (PresetLoad, ProcessorRefusesTextOverTheLimit)
{
    h.set ("b0_gain", 3.0f);
    // 39 bytes of opening tags and parameter, then maxPresetBytes spaces, then 9 closing bytes:
    // maxPresetBytes + 48 in all.
    const auto text = "<PARAMS><PARAM id=\"b0_gain\" value=\"4\"/>" + std::string (maxPresetBytes, ' ') + "</PARAMS>";
    EXPECT_FALSE (loadPresetState (*h, text.data(), text.size()));
    EXPECT_FLOAT_EQ (h.get ("b0_gain"), 3.0f);
    // The first 44 bytes are the 39-byte opening plus five spaces; closed again, this is a 53-byte
    // valid preset, so the refusal above came from size alone.
    const auto fits = text.substr (0, 44) + "</PARAMS>";
    EXPECT_TRUE (loadPresetState (*h, fits.data(), fits.size())) << fits;
    EXPECT_FLOAT_EQ (h.get ("b0_gain"), 4.0f);
}

// Four presets loaded 100 ms apart, the timer ticking between: were the loads counted as host
// automation, the streak would switch the moving bands to the smooth engine.
TEST_F (PresetLoad, QuickLoadsAreNoHostAutomation)
{
    // Builds the PARAM elements for band b: "used" and "on" set to 1, plus the given freq, time,
    // lfoDepth and smoothVesk values, with ids from bandParamId.
    const auto band = [] (int b, float freq, float time, float lfoDepth, float smooth)
    {
        juce::String text;
        for (const auto& [suffix, value] : { std::pair ("used", 1.0f),
                                             { "on", 1.0f },
                                             { "freq", freq },
                                             { "time", time },
                                             { "lfoDepth", lfoDepth },
                                             { "smoothVesk", smooth } })
            text << "<PARAM id=\"" << bandParamId (b, suffix) << "\" value=\"" << value << "\"/>";
        return text;
    };
    // Bands 0 and 1 move between every file with smoothing off; band 2's LFO depth goes up and
    // down, smoothing on only where the depth is 0.
    juce::Array<juce::File> files;
    // In file i, band 0 has freq 300+400i and time 1+i, and band 1 has freq 2000-200i and time
    // -2-i. File 3, for example, puts band 0 at 1500 and band 1 at 1400.
    for (int i = 0; i < 4; ++i)
    {
        // Even files have depth 0 with smoothing on, odd files depth 0.5 with smoothing off; the
        // last file, index 3, is odd.
        const float depth = i % 2 == 0 ? 0.0f : 0.5f;
        const auto text = band (0, 300.0f + 400.0f * (float) i, 1.0f + (float) i, 0.0f, 0.0f)
                          + band (1, 2000.0f - 200.0f * (float) i, -2.0f - (float) i, 0.0f, 0.0f)
                          + band (2, 500.0f, 1.0f, depth, depth > 0.0f ? 0.0f : 1.0f);
        files.add (root.getChildFile ("p" + juce::String (i) + ".xml"));
        writeBytes (files.getLast(), ("<PARAMS>" + text + "</PARAMS>").toStdString());
    }
    // Smoothing starts off (turning it off during a streak would block the automatic switch), and
    // the settle window of the processor's construction is over.
    for (int b = 0; b < 3; ++b)
        h.set (bandParamId (b, "smoothVesk"), 0.0f);
    // clockMs is the harness clock, advanced by hand; without this jump the loads would fall
    // inside the settle window and prove nothing.
    h.clockMs += 2000;
    h.tick();
    for (const auto& file : files)
    {
        ASSERT_TRUE (manager->loadPreset (file));
        // Three timer passes after each load, then one millisecond on the clock, before the next
        // file.
        for (int t = 0; t < 3; ++t)
            h.tick();
        h.clockMs += 1;
    }
    // Sixty more ticks leave time for any automatic switch to happen, so it would show in the
    // checks below.
    for (int t = 0; t < 60; ++t)
        h.tick();

    EXPECT_FLOAT_EQ (h.get ("b0_smoothVesk"), 0.0f);
    EXPECT_FLOAT_EQ (h.get ("b1_smoothVesk"), 0.0f);
    EXPECT_FLOAT_EQ (h.get ("b2_smoothVesk"), 0.0f) << "the last file has band 2's LFO depth up and smoothing off";
    // The count stays 0 for each band, so preset loads are not counted as automation at all.
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (h->bandControl().getAutomationCount (b), 0) << b;
}

// The mixLock set before the load, and the mix value and mixLock expected after it.
struct KeepCase
{
    const char* name;
    int mixLock;
    float mixAfter;
    int mixLockAfter;
};

TEST_F (PresetLoad, KeepsTheWidthAndTheMixWhileLocked)
{
    // Locked: mix stays 40 and the lock stays 1, although the file says mix 70 and mixLock 0.
    // Free: mix becomes 70 from the file and the lock stays 0.
    const KeepCase cases[] = {
        { "mix locked", 1, 40.0f, 1 },
        { "mix free", 0, 70.0f, 0 },
    };
    const auto file = root.getChildFile ("Wide.xml");
    // Besides the UI properties, the file holds b0_freq 5 and b0_shape 2.6, which the parameters
    // have to correct.
    writeBytes (file, "<PARAMS editorW2=\"810\" mixLock=\"0\" skinIdx=\"2\" macroName1=\"Air\"><PARAM id=\"mix\" value=\"70\"/>"
                      "<PARAM id=\"b0_freq\" value=\"5\"/><PARAM id=\"b0_shape\" value=\"2.6\"/></PARAMS>");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& state = h->getParameterState().state;
        // Reset for each case because the loop shares one harness; 1512 and 0 differ from the
        // file's 810 and 2.
        state.setProperty ("editorW2", 1512, nullptr);
        state.setProperty ("mixLock", c.mixLock, nullptr);
        state.setProperty ("skinIdx", 0, nullptr);
        h.set ("mix", 40.0f);

        ASSERT_TRUE (manager->loadPreset (file));
        // The width stays 1512, and the file's editorW2 of 810 is ignored.
        EXPECT_EQ ((int) h->getParameterState().state["editorW2"], 1512);
        // mixLock is never taken from the file: it stays 1 or 0, as it was set.
        EXPECT_EQ ((int) h->getParameterState().state["mixLock"], c.mixLockAfter);
        EXPECT_FLOAT_EQ (h.get ("mix"), c.mixAfter);
        EXPECT_EQ ((int) h->getParameterState().state["skinIdx"], 2) << "the skin comes from the file";
        EXPECT_EQ (h->getParameterState().state["macroName1"].toString(), "Air");
        // Values the parameters corrected (a frequency below range, a choice between two) are
        // flushed without leaving anything to undo.
        h->getParameterState().copyState();
        EXPECT_FALSE (h->canUndo());
    }
}

TEST_F (PresetLoad, InitializeKeepsWidthAndSkinAndLeavesNothingToUndo)
{
    auto& state = h->getParameterState().state;
    // Sets state that initializePreset must keep (width, skin) or reset (macro name, parameters,
    // assignment, LFO rate), inside an undo transaction.
    state.setProperty ("editorW2", 1350, nullptr);
    state.setProperty ("skinIdx", 1, nullptr);
    state.setProperty ("macroName2", "Width", nullptr);
    manager->setPresetName ("Lead");
    h->beginUndoTransaction();
    h.set ("b4_used", 1.0f);
    h.set ("b4_gain", -6.0f);
    h->addAssignment (0, "b4_gain", 0.5f);
    h->setLfoRate (0, 5.0f);
    // Called so the pending changes count before canUndo is asserted, and called the same way
    // after initializePreset below.
    h->getParameterState().copyState();
    ASSERT_TRUE (h->canUndo());

    manager->initializePreset();
    h->getParameterState().copyState();

    // Every ranged parameter ends at its default normalised value, compared exactly.
    for (auto* parameter : h->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->paramID;
    EXPECT_TRUE (h->getAssignments().empty());
    // 0.25 after the reset; it was set to 5 above.
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (0).rate.load(), 0.25f);
    EXPECT_EQ ((int) state["editorW2"], 1350);
    EXPECT_EQ ((int) state["skinIdx"], 1);
    EXPECT_EQ (manager->getCurrentName(), "Default");
    EXPECT_EQ (view.shownName, "Default");
    // All four macro names return to "MACRO n", so macroName2's "Width" is gone.
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ (state["macroName" + juce::String (n)].toString(), "MACRO " + juce::String (n));
    EXPECT_EQ (view.stateChanges, 1);
    EXPECT_FALSE (h->canUndo());

    // Save to current offers "Default" only once such a file exists.
    juce::File target;
    // Before Default.xml exists in the user folder, describeMenu shows the save-to-current item
    // marked (off).
    EXPECT_EQ (describeMenu (manager->buildSaveMenu (target)),
               "Save to current preset (Default) 1 (off) | Save to new preset... 2");
    // Once the file exists, the same item is no longer marked off.
    writePreset (user().getChildFile ("Default.xml"), 0.0f);
    EXPECT_EQ (describeMenu (manager->buildSaveMenu (target)), "Save to current preset (Default) 1 | Save to new preset... 2");
}

TEST_F (PresetLoad, SavedPresetIsTheStateAsXmlAndLoadsBack)
{
    h.set ("b2_used", 1.0f);
    h.set ("b2_freq", 3150.0f);
    h->addAssignment (2, "b2_gain", -0.4f);
    // A custom LFO shape, so the GRANDMOD trees have more than defaults to compare.
    h->setLfoPoints (3, "0,0.2,0;1,0.8,0.5");
    manager->saveAsNewPreset ("Round");
    const auto file = user().getChildFile ("Round.xml");
    const auto text = file.loadFileAsString();
    // The saved file starts with the XML declaration, CR LF, a blank line and then the PARAMS
    // root.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMS")) << text.substring (0, 80);

    // A second processor and manager, sharing the same store and view, load the file; their plain
    // values and GRANDMOD tree must match the first processor's.
    ProcessorHarness other;
    PresetManager otherManager (*other, store, view);
    ASSERT_TRUE (otherManager.loadPreset (file));
    EXPECT_EQ (allPlainValues (*other), allPlainValues (*h));
    EXPECT_TRUE (other->getParameterState()
                     .state.getChildWithName ("GRANDMOD")
                     .isEquivalentTo (h->getParameterState().state.getChildWithName ("GRANDMOD")));
}
} // namespace
} // namespace vesk::test
