/*
 * Supplies the registry's mixer rows as a shared, empty list.
 */
#include "main/registry/RegistryRows.h"

const std::vector<RegistryRow>& mixerRegistryRows()
{
    static const std::vector<RegistryRow> rows {};
    return rows;
}
