/*
 * Supplies the rows for the master gain and the four crossover bands, each row an id, a label and
 * two flags. Every band has a gain, a kill, a solo and a trim; three split frequencies and one
 * kill for mids and tops together complete the list.
 */
#include "main/registry/RegistryRows.h"

const std::vector<RegistryRow>& masterRegistryRows()
{
    // Built on the first call and shared by later ones, so callers may keep the reference while
    // the program runs.
    static const std::vector<RegistryRow> rows {
        { "master_gain", "Master Gain", false, false },
        { "xover_gain_0", "Crossover Sub Gain", false, false },
        { "xover_gain_1", "Crossover Bass Gain", false, false },
        { "xover_gain_2", "Crossover Mids Gain", false, false },
        { "xover_gain_3", "Crossover Tops Gain", false, false },
        { "xover_kill_0", "Kill Sub", true, false },
        { "xover_kill_1", "Kill Bass", true, false },
        { "xover_kill_2", "Kill Mids", true, false },
        { "xover_kill_3", "Kill Tops", true, false },
        { "xover_solo_0", "Solo Sub", true, false },
        { "xover_solo_1", "Solo Bass", true, false },
        { "xover_solo_2", "Solo Mids", true, false },
        { "xover_solo_3", "Solo Tops", true, false },
        { "xover_trim_0", "EQ XOver Sub Trim", false, false },
        { "xover_trim_1", "EQ XOver Bass Trim", false, false },
        { "xover_trim_2", "EQ XOver Mid Trim", false, false },
        { "xover_trim_3", "EQ XOver High Trim", false, false },
        { "xover_freq_0", "Sub/Bass Freq", false, false },
        { "xover_freq_1", "Bass/Mid Freq", false, false },
        { "xover_freq_2", "Mid/Tops Freq", false, false },
        { "xover_kill_mh", "Kill Mid+High (deck KILL)", true, false },
    };
    return rows;
}
