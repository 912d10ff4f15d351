#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vxm::effects
{
// An effect row's timer asks here for the smallest repaint that keeps the
// row true, instead of repainting the whole row on every tick: the whole row
// when its lit header or its size state changes; when collapsed, the level
// strip (whose lit segments pulse) and the summary line when its text changes.
class RowRepaint
{
public:
    // The strip and the summary as the collapsed row draws them.
    static juce::Rectangle<int> stripArea (int w, int h) noexcept { return { w - 170, h / 2 - 4, 116, 9 }; }
    static juce::Rectangle<int> summaryArea (int w, int h) noexcept { return { 110, 0, juce::jmax (0, w - 176 - 110), h }; }

    // The next tick repaints the whole row (after a theme change, say).
    void invalidate() noexcept { valid = false; }

    void update (juce::Component& row, bool activeNow, bool expandedNow, int litNow, const juce::String& summaryNow)
    {
        if (! valid || activeNow != active || expandedNow != expanded)
        {
            valid = true;
            active = activeNow;
            expanded = expandedNow;
            lit = litNow;
            summary = summaryNow;
            row.repaint();
            return;
        }
        if (expanded)
            return;
        const int w = row.getWidth(), h = row.getHeight();
        if (litNow > 0 || litNow != lit)
            row.repaint (stripArea (w, h));
        lit = litNow;
        if (summaryNow != summary)
        {
            summary = summaryNow;
            row.repaint (summaryArea (w, h));
        }
    }

private:
    bool valid = false, active = false, expanded = false;
    int lit = -1;
    juce::String summary;
};
} // namespace vxm::effects
