/*
 * Supplies an empty, shared row table, so the deck registry contributes no entries.
 */
#include "main/registry/RegistryRows.h"

const std::vector<RegistryRow>& deckRegistryRows()
{
    static const std::vector<RegistryRow> rows {};
    return rows;
}
