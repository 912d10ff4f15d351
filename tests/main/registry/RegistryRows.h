#pragma once

#include <vector>

// The registry's rows as a controller file stores them: identifier, display
// name and the two flags. One list per family group; the tables are written
// by hand so a renamed identifier breaks old mapping files loudly here.
struct RegistryRow
{
    const char* id;
    const char* name;
    bool toggle;
    bool momentary;
};

const std::vector<RegistryRow>& deckRegistryRows();   // "d1_", "d2_" (and their "both_")
const std::vector<RegistryRow>& masterRegistryRows(); // "master_", "xover_"
const std::vector<RegistryRow>& sirenRegistryRows();  // "siren_"
const std::vector<RegistryRow>& effectRegistryRows(); // "delay_", "reverb_"
const std::vector<RegistryRow>& mixerRegistryRows();  // "eq_", "limiter_", "mic_", "sample_", "pl_", "view_"
