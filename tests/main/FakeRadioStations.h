#pragma once

#include "engine/RadioStreamer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Stations the test controls, in place of the network: "fake://<value>"
// streams frames of that constant value at 48 kHz with the icy-name and title
// "Name <value>" and "Title <value>". A station can be made to hang in its
// opening or in a read, ignoring every request to stop, until released.
namespace vxm::test
{
class FakeRadioStations
{
public:
    std::atomic<int> opens { 0 };
    std::atomic<bool> hangInOpen { false }, hangInRead { false }, release { false };
    std::atomic<bool> hanging { false };

    RadioStreamer::Opener opener()
    {
        return [this] (const std::string& url, const vxm::radio::Settings&, std::function<bool()>,
                       vxm::radio::Error& error) -> std::unique_ptr<RadioStreamer::Source>
        {
            ++opens;
            const juce::String address (url);
            if (! address.startsWith ("fake://"))
            {
                error = vxm::radio::Error::connect;
                return nullptr;
            }
            if (hangInOpen.exchange (false))
                hangUntilReleased();
            return std::make_unique<Constant> (*this, address.fromFirstOccurrenceOf ("fake://", false, false));
        };
    }

    void hangUntilReleased()
    {
        hanging = true;
        while (! release.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        hanging = false;
    }

private:
    class Constant : public RadioStreamer::Source
    {
    public:
        Constant (FakeRadioStations& o, const juce::String& v) : owner (o), text (v), value (v.getFloatValue()) {}

        int getSampleRate() const override { return 48000; }
        int getNumChannels() const override { return 2; }
        std::vector<std::string> getTags (vxm::radio::TagKind kind) const override
        {
            using vxm::radio::TagKind;
            if (kind == TagKind::icyHeaders)
                return { ("icy-name: Name " + text).toStdString() };
            if (kind == TagKind::icyMetadata)
                return { ("StreamTitle='Title " + text + "';").toStdString() };
            return {};
        }
        int read (float* dest, int maxFrames, vxm::radio::Error&) override
        {
            if (owner.hangInRead.exchange (false))
                owner.hangUntilReleased();
            const int n = juce::jmin (maxFrames, 1024);
            std::fill (dest, dest + 2 * n, value);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            return n;
        }

    private:
        FakeRadioStations& owner;
        const juce::String text;
        const float value;
    };
};
} // namespace vxm::test
