/*
 * Checks the crossover settings pop-over against the two objects it edits: the panel, which holds
 * the link and solo rules, and the processor, which holds the split frequencies and the FIR flag.
 * The tests work its editors and buttons directly and read the outcome back from panel and
 * processor. The last two destroy the panel while the pop-over is open and expect later edits to
 * leave the processor as it was.
 */
#include "look/CallOutContent.h"
#include "panels/mixer/CrossoverPanel.h"
#include "panels/mixer/CrossoverSettings.h"
#include "panels/mixer/MixerTestSupport.h"

using namespace vxm::test;

namespace
{
class CrossoverSettingsTest : public LookTest
{
protected:
    // Declared before the panel so that it is destroyed after it: the panel is built on this
    // processor, and two tests still read it once the panel is gone.
    CrossoverProcessor processor;
    std::unique_ptr<CrossoverPanel> panel = std::make_unique<CrossoverPanel> (processor);
};
} // namespace

TEST_F (CrossoverSettingsTest, ControlsStartFromThePanelAndTheProcessor)
{
    panel->linkAdjacent = true;
    panel->exclusiveSolo = false;
    processor.firMode.store (false);
    CrossoverSettingsContent c (*panel);
    EXPECT_EQ (c.getWidth(), 420);
    EXPECT_EQ (c.getHeight(), 296);
    EXPECT_FALSE (c.exclusiveButton.getToggleState());
    EXPECT_TRUE (c.linkButton.getToggleState());
    EXPECT_FALSE (c.firButton.getToggleState());
    EXPECT_TRUE (c.iirButton.getToggleState());
    EXPECT_EQ (c.exclusiveButton.getComponentID(), "xover_dlg_solo");
    EXPECT_EQ (c.linkButton.getComponentID(), "xover_dlg_link");
    EXPECT_EQ (c.firButton.getComponentID(), "xover_dlg_fir");
    EXPECT_EQ (c.iirButton.getComponentID(), "xover_dlg_iir");
    EXPECT_EQ (c.firButton.getRadioGroupId(), 7654);
    const char* editors[] { "90", "200", "4500" };
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (c.splitEditors[(size_t) k].getText(), editors[k]);
        EXPECT_EQ (c.splitEditors[(size_t) k].getName(), "fe" + juce::String (k));
        EXPECT_TRUE (c.splitEditors[(size_t) k].isEditableOnSingleClick());
        // Three columns 132 wide at a pitch of 140 leave 8 between them; the third spans 280 to
        // 412.
        EXPECT_EQ (c.splitEditors[(size_t) k].getBounds(), juce::Rectangle<int> (140 * k, 40, 132, 40));
    }
    EXPECT_EQ (c.splitTitles[1].getText(), "BASS / MID");
    EXPECT_EQ (c.splitHints[2].getText(), "Hz  (e.g. 4500)");
}

TEST_F (CrossoverSettingsTest, EditsRulesAndQualityReachThePanelAndTheProcessor)
{
    CrossoverSettingsContent c (*panel);

    c.splitEditors[0].setText ("150.7", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.splitHz[0], 150.7f);
    // The processor keeps the fraction, while the panel's field cuts it off instead of rounding:
    // 150.7 reads 150, not 151.
    EXPECT_EQ (panel->splitFields[0].getText(), "150");
    EXPECT_EQ (c.splitEditors[0].getText(), "150.7") << "the editor keeps what was typed";
    CrossoverSettingsContent next (*panel);
    EXPECT_EQ (next.splitEditors[0].getText(), "150");

    click (c.linkButton);
    EXPECT_TRUE (panel->linkAdjacent);
    click (c.exclusiveButton);
    EXPECT_FALSE (panel->exclusiveSolo);

    ASSERT_TRUE (c.firButton.getToggleState());
    click (c.firButton);
    EXPECT_TRUE (c.firButton.getToggleState()) << "FIR clicked while on stays on";
    EXPECT_FALSE (c.iirButton.getToggleState());
    EXPECT_TRUE (processor.firMode.load());
    click (c.iirButton);
    EXPECT_FALSE (c.firButton.getToggleState());
    EXPECT_FALSE (processor.firMode.load());
}

TEST_F (CrossoverSettingsTest, APanelGoneWhileThePopOverIsOpenIsLeftAlone)
{
    CrossoverSettingsContent c (*panel);
    panel.reset();
    // The synchronous notification runs the listeners before setText returns, so a stray write
    // would already show in the checks below.
    c.splitEditors[1].setText ("300", juce::sendNotificationSync);
    click (c.linkButton);
    click (c.iirButton);
    click (c.exclusiveButton);
    EXPECT_FLOAT_EQ (processor.splitHz[1], 200.0f);
    EXPECT_TRUE (processor.firMode.load());
}

// The pop-over on the desktop outlives nothing: the panel going away closes it.
using CrossoverSettingsOnScreen = CrossoverSettingsTest;
TEST_F (CrossoverSettingsOnScreen, ClosingThePanelWithThePopOverOpenClosesIt)
{
    panel->setSize (760, 140);
    panel->expanded = true;
    panel->resized();
    panel->showSettingsDialog();
    auto* content = vxm::look::findOpenCallOutContent<CrossoverSettingsContent>();
    ASSERT_NE (content, nullptr);
    // The content may be deleted at once or by a later message, so the SafePointer tells whether
    // it can still be typed into.
    juce::Component::SafePointer<CrossoverSettingsContent> safe (content);
    panel.reset();
    if (safe != nullptr)
        safe->splitEditors[2].setText ("1234", juce::sendNotificationSync);
    pumpMessages (100);
    EXPECT_EQ (vxm::look::findOpenCallOutContent<CrossoverSettingsContent>(), nullptr);
    EXPECT_FLOAT_EQ (processor.splitHz[2], 4500.0f);
}
