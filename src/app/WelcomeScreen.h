#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The start-up mode chooser that fills the window while the main component is
// prepared behind it: logo, rotating quotes, the two mode cards, a news link
// and the version. Created transparent; the window fades it in.
// Opaque: what does not move (backdrop, logo, cards) is drawn once into
// images, and a tick repaints only the quote and heading where they change.
class WelcomeScreen : public juce::Component,
                      private juce::Timer
{
public:
    WelcomeScreen();
    ~WelcomeScreen() override;

    // true for the compact player, false for full control.
    std::function<void (bool)> onChoice;

    // Opens the news page; replaceable so tests need no browser.
    std::function<void (const juce::URL&)> openLink = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    static constexpr int tickMs = 33;
    static constexpr int ticksPerQuote = 150;
    static constexpr int numQuotes = 9;
    static const char* const newsPageAddress;

    // The quote (0..8) and its fade factor (0..1) at a tick count.
    static int quoteIndexAt (int ticks) noexcept;
    static float quoteFadeAt (int ticks) noexcept;
    // The heading's alpha at a tick count.
    static float headingAlphaAt (int ticks) noexcept;

    int getTicks() const noexcept { return ticks; }
    // One step of the animation, as the timer takes it every tickMs.
    void tick();
    juce::Rectangle<int> getLinkBounds() const noexcept { return linkBounds; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override;

    // One of the two mode cards; its button text is its label.
    class ChoiceBtn : public juce::Button
    {
    public:
        ChoiceBtn (const juce::String& label, juce::Colour accent, bool playIcon, bool secondary);

        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        void resized() override { faces = {}; }
        void lookAndFeelChanged() override { faces = {}; }

        const juce::Colour accent;
        const bool playIcon;
        const bool secondary;

    private:
        void paintFace (juce::Graphics&, bool highlighted, bool down);

        // The card as drawn in each state (plain, highlighted, down, both),
        // at the scale of the pixels it was drawn for.
        std::array<juce::Image, 4> faces;
        float facesScale = 0.0f;
    };

private:
    // Text drawn once at full strength, cut to where its pixels are; shown
    // at the fade of the moment.
    struct Fading
    {
        juce::Image image;
        juce::Point<float> at;
        juce::Rectangle<int> area;
        int key = -1;
    };

    void timerCallback() override;

    void dropImages();
    const juce::Image& backdropImage();
    const Fading& quoteImage (int index);
    const Fading& headingImage();
    Fading makeFading (juce::Rectangle<int> band, const std::function<void (juce::Graphics&)>& draw) const;
    static void drawImage (juce::Graphics&, const juce::Image&, juce::Point<float> at, float scale, float opacity);

    void paintBackdrop (juce::Graphics&, float w, float h);
    void paintQuote (juce::Graphics&, int index, float w, float h) const;
    void paintHeading (juce::Graphics&, float w, float h) const;
    void paintNewsLine (juce::Graphics&, float w, float h);

    juce::Rectangle<int> linkBounds;
    int ticks = 0;
    juce::Image logo;
    // The scale of the pixels the images are drawn for: the last paint's.
    float imageScale = 1.0f;
    juce::Image backdrop;
    Fading quote, heading;
    ChoiceBtn fullControlCard { "FULL CONTROL", juce::Colour (0xffe8930f), false, false };
    ChoiceBtn compactCard { "COMPACT PLAYER", juce::Colour (0xff5fb86a), true, true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WelcomeScreen)
};
