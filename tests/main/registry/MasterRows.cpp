#include "main/registry/RegistryRows.h"

const std::vector<RegistryRow>& masterRegistryRows()
{
    static const std::vector<RegistryRow> rows {};
    return rows;
}
