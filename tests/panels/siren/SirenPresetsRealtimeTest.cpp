/*
 * Applies presets, slots, files and bridge values between audio blocks and counts what the audio
 * side allocates, frees and locks meanwhile. Changes are collected as a list of moves; each one
 * runs unguarded, and then two blocks are rendered under a guard. The moves share one panel and
 * synth, so each starts from what the previous one left. The list is run twice, which lets toggles
 * go both ways and stored slots be recalled.
 */
#include "SirenPanelTestSupport.h"
#include "support/RealtimeGuard.h"

using namespace vxm::test;

// Rows, slots, files and bridge values applied on the message thread between
// blocks: the audio side allocates, frees and locks nothing.
TEST_F (SirenPanelTest, AudioThreadStaysRealtimeWhilePresetsSlotsFilesAndBridgeApply)
{
    expand();
    TempFolder folder;
    const auto file = folder.file ("Live.vxsiren");
    // Holds a value that is not a number and others far out of range, so bounding them is part of
    // what happens between blocks.
    folder.file ("Wild.vxsiren").replaceWithText ("<SirenPreset pitch=\"nan\" mode=\"40\" dly=\"50\" wave=\"-1\"/>");
    panel->writePresetFile (file);
    panel->initDefaultSlots();

    std::size_t allocations = 0, frees = 0, locks = 0;
    const auto renderGuarded = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // The guard lives for one block only and starts after the move has returned, so
            // allocations made while a file or row is applied are not counted.
            RealtimeGuard realtime;
            harness.renderBlock();
            allocations += realtime.allocations();
            frees += realtime.frees();
            locks += realtime.locks();
        }
    };

    std::vector<std::function<void()>> moves;
    // Every fifth row, 0 to 60, gives 13 moves; the next loop takes every fourth VX 1 row, 0 to
    // 24, for 7 more.
    for (int row = 0; row < 63; row += 5)
        moves.push_back ([this, row] { panel->applyFactoryPreset (row); });
    for (int row = 0; row < 27; row += 4)
        moves.push_back ([this, row] { panel->loadTransistorPreset (row); });
    moves.push_back ([this] { panel->stepPreset (1); });
    moves.push_back ([this] { panel->stepPreset (-1); });
    moves.push_back ([this] { panel->resetToInit(); });
    for (int k = 0; k < 4; ++k)
    {
        moves.push_back ([this, k] { panel->recallSlot (k, true); });
        moves.push_back ([this, k] { panel->storeSlot (k); });
    }
    // Puts bad values straight into the last slot, past the file readers. In the second round the
    // ordinary recall of slot 3 meets them again.
    moves.push_back ([this]
                     {
                         SirenSlot wild;
                         wild.assigned = true;
                         wild.mode = 40;
                         wild.pitch = std::numeric_limits<float>::quiet_NaN();
                         wild.zbRoute = -4;
                         panel->slots[3] = wild;
                         panel->recallSlot (3, true);
                     });
    moves.push_back ([this, file] { panel->readSavedPreset (file); });
    moves.push_back ([this, file] { panel->readPresetFile (file); });
    moves.push_back ([this, f = folder.file ("Wild.vxsiren")] { panel->readSavedPreset (f); });
    // Each id has its own counter, so it is sent 0.25 in the first round and 0.5 in the second.
    for (const char* id : { "siren_pitch", "siren_rate", "siren_mod_depth", "siren_tone", "siren_glide", "siren_decay",
                            "siren_wob_rate", "siren_wobble", "siren_volume", "siren_dly_send", "siren_rvb_send",
                            "siren_drive", "siren_shape", "siren_charge", "siren_fall", "siren_route" })
        moves.push_back ([this, id, i = 0] () mutable { panel->setMidiValue (id, (float) (++i % 5) / 4.0f); });
    // The flag is flipped before it is sent: a press in the first round, a release in the second.
    for (const char* id : { "siren_retrig", "siren_manual", "siren_mod_pitch", "siren_mod_amp", "siren_bend", "siren_sub",
                            "siren_spin", "siren_delaysend", "siren_reverbsend", "siren_wailf", "siren_rise" })
        moves.push_back ([this, id, on = false] () mutable { on = ! on; panel->handleMidiButton (id, on); });
    for (const char* id : { "siren_wave_saw", "siren_lfo_tri", "siren_engine", "siren_engine2" })
        moves.push_back ([this, id] { panel->handleMidiButton (id, true); });
    moves.push_back ([this] { panel->handleMidiButton ("siren_trigger", true); });
    moves.push_back ([this] { panel->syncControlsFromSynth(); });

    bool sounded = false;
    for (int round = 0; round < 2; ++round)
        for (auto& move : moves)
        {
            move();
            if (! synth().gate.load())
            {
                // A move may have closed the gate. The voice is started again so that the blocks
                // render sound, where a fault would show.
                synth().restartVoice();
                synth().trigger();
            }
            renderGuarded (2);
            sounded = sounded || synth().isSounding();
        }

    // Guards against an empty pass: silent blocks could also give three zero counts.
    EXPECT_TRUE (sounded);
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (frees, 0u);
    EXPECT_EQ (locks, 0u);
}
