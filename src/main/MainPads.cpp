/*
 * Fills, clears and remembers the sample pads. A file picked or dropped on a deck's pad goes into
 * the bank in engine.samplePlayer, then the views are redrawn and the paths are saved. The save
 * reads the bank itself, so the bank has to change first. loadSavedSamplePads runs the other way,
 * from the file into the bank, and writes nothing back.
 */
#include "main/MainComponent.h"
#include "persistence/SamplePadFile.h"

namespace
{
// What the pad choosers offer; drops take ".m4a" and ".mp4" as well.
constexpr const char* padPatterns = "*.wav;*.aif;*.aiff;*.mp3;*.flac;*.ogg";
} // namespace

//==============================================================================
// The pad file

juce::File MainComponent::getSamplePadsFile()
{
    return vxm::samplepads::file();
}

void MainComponent::saveSamplePads()
{
    vxm::samplepads::PadPaths paths;
    for (int k = 0; k < SamplePlayer::numPads; ++k)
    {
        const auto& pad = engine.samplePlayer.pads[(size_t) k];
        // A pad that is not loaded keeps the default entry in paths, so a path it may still hold
        // is not written.
        if (pad.loaded.load())
            paths[(size_t) k] = pad.path;
    }
    try
    {
        // A failed write leaves the previous file as it was; one that could
        // not be read is set aside first, or left alone.
        const auto file = getSamplePadsFile();
        if (vxm::readyToReplace (file, vxm::samplepads::problem))
            vxm::samplepads::write (file, paths);
    }
    catch (...)
    {
    }
}

void MainComponent::loadSavedSamplePads()
{
    // The try spans the whole loop: an exception at the third entry keeps what the first two
    // loaded and skips the rest, and the views are still refreshed below.
    try
    {
        for (const auto& entry : vxm::samplepads::read (getSamplePadsFile()))
            engine.samplePlayer.loadFile (entry.index, entry.file);
    }
    catch (...)
    {
    }
    refreshPadViews();
}

//==============================================================================
// Pad views and the deck pad hooks

void MainComponent::refreshPadViews()
{
    for (auto* deck : { deck1Panel.get(), deck2Panel.get() })
        if (deck != nullptr)
            deck->refreshSamplePadButtons();
    if (samplePadPanel != nullptr)
        samplePadPanel->refreshSamplePadCaptions();
}

void MainComponent::choosePadSample (int pad)
{
    if (pad < 0 || pad >= SamplePlayer::numPads)
        return;
    vxm::platform::FileChooserService::Request request;
    request.kind = vxm::platform::FileChooserService::Kind::padSample;
    // Pad 0 is shown as A, pad 3 as D.
    request.title = "Load sample for pad " + juce::String::charToString ((juce::juce_wchar) ('A' + pad));
    request.patterns = padPatterns;
    // The window may be gone by the time a file is picked; the pointer is null then and the answer
    // is dropped.
    juce::Component::SafePointer<MainComponent> safe (this);
    padChooser = vxm::platform::FileChooserService::browseFor (request, [safe, pad] (const juce::Array<juce::File>& files)
    {
        if (safe != nullptr && ! files.isEmpty())
            safe->loadPadSample (pad, files.getFirst());
    });
}

void MainComponent::loadPadSample (int pad, const juce::File& file)
{
    // A folder, or a file that has gone since it was picked, leaves the pad and the saved paths as
    // they are.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;
    engine.samplePlayer.loadFile (pad, file);
    refreshPadViews();
    saveSamplePads();
}

void MainComponent::clearPadSample (int pad)
{
    // The bank's own clear lets a sounding pad fade out rather than click.
    if (pad >= 0 && pad < SamplePlayer::numPads)
        engine.samplePlayer.clearPad (pad);
    refreshPadViews();
    saveSamplePads();
}

// Both deck panels and the pad panel must exist by now, as none is checked for null here.
void MainComponent::wirePads()
{
    for (auto* deck : { deck1Panel.get(), deck2Panel.get() })
    {
        deck->onPadLoadRequest = [this] (int pad) { choosePadSample (pad); };
        deck->onPadFileDropped = [this] (int pad, juce::File file) { loadPadSample (pad, file); };
        deck->onPadClear = [this] (int pad) { clearPadSample (pad); };
    }

    // The panel loads and clears through the bank itself; the decks follow.
    samplePadPanel->onPadViewsChanged = [this]
    {
        deck1Panel->refreshSamplePadButtons();
        deck2Panel->refreshSamplePadButtons();
    };
    samplePadPanel->onPadLoadRequest = [this] (int pad)
    {
        vxm::platform::FileChooserService::Request request;
        request.kind = vxm::platform::FileChooserService::Kind::padSample;
        request.title = SamplePadPanel::chooserTitle;
        request.patterns = SamplePadPanel::chooserPatterns;
        juce::Component::SafePointer<MainComponent> safe (this);
        // The file goes to the panel and not to loadPadSample; saving rests on the panel's
        // onPadsChanged hook, which wirePanelHooks ties to saveSamplePads.
        padChooser = vxm::platform::FileChooserService::browseFor (request, [safe, pad] (const juce::Array<juce::File>& files)
        {
            if (safe != nullptr && ! files.isEmpty() && safe->samplePadPanel != nullptr)
                safe->samplePadPanel->loadPadFile (pad, files.getFirst());
        });
    };
}
