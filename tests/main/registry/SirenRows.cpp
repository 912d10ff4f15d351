#include "main/registry/RegistryRows.h"

const std::vector<RegistryRow>& sirenRegistryRows()
{
    static const std::vector<RegistryRow> rows {};
    return rows;
}
