#pragma once

namespace vxm::app
{
// The version the application reports and the chooser shows.
inline constexpr const char* version = "1.3.10";
} // namespace vxm::app
