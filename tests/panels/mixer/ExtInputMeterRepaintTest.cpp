#include "panels/mixer/ExtInputPanelTestSupport.h"
#include "support/IncrementalScreen.h"

#include <cmath>

using namespace vxm::test;

namespace
{
using ExtInputMeterRepaint = InputPanelTest;
} // namespace

// The MIC meter moves 60 times a second: its ticks ask for the meter and its
// read-out alone, and what they leave on screen is what a full paint shows.
TEST_F (ExtInputMeterRepaint, MicMeterTicksRepaintTheMeterAloneAndLeaveNoStalePixels)
{
    auto& p = panel();
    p.setVisible (true);
    p.setMode (ExtInputPanel::micPage);
    h->inputs.micOn.store (true);
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_FALSE (p.micMeterArea.isEmpty());
    IncrementalScreen screen (p, juce::Colour (vxm::look::palette.bg));

    const auto meterColumn = p.micMeterArea.getUnion (p.micPeakArea).getSmallestIntegerContainer().expanded (2);
    double phase = 0.0;
    for (int step = 0; step < 120; ++step)
    {
        phase += 0.21;
        h->inputs.micLevel.store ((float) (0.4 + 0.3 * std::sin (phase)));
        tick();
        const auto asked = screen.update();
        EXPECT_TRUE (asked.isEmpty() || meterColumn.contains (asked.getBounds())) << asked.getBounds().toString() << " vs " << meterColumn.toString();
        juce::Point<int> at;
        ASSERT_EQ (screen.compareWithFresh (&at, 2), 0) << "stale at " << at.toString() << " after step " << step;
    }
}
