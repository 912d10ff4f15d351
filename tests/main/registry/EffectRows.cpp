#include "main/registry/RegistryRows.h"

const std::vector<RegistryRow>& effectRegistryRows()
{
    static const std::vector<RegistryRow> rows {};
    return rows;
}
