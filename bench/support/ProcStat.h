#pragma once

#include <sstream>
#include <string>

namespace vxm::bench
{
// A process's user plus system time in clock ticks, from one line of
// /proc/<pid>/stat; negative when the line cannot be read. utime and stime are
// the 14th and 15th fields, counted after the ")" that ends the command name
// (which may itself hold spaces and parentheses).
inline long long cpuTicksOfStatLine (const std::string& line)
{
    const auto close = line.rfind (')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields (line.substr (close + 1));
    std::string field;
    long long utime = -1, stime = -1;
    // The first field after the name is the 3rd of the line.
    for (int n = 3; n <= 15 && fields >> field; ++n)
    {
        if (n == 14 || n == 15)
        {
            try
            {
                size_t used = 0;
                const auto value = std::stoll (field, &used);
                if (used != field.size() || value < 0)
                    return -1;
                (n == 14 ? utime : stime) = value;
            }
            catch (...)
            {
                return -1;
            }
        }
    }
    return utime >= 0 && stime >= 0 ? utime + stime : -1;
}
} // namespace vxm::bench
