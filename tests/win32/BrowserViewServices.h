// What the browser view asked of the platform services around it (see
// BrowserViewServices.cpp), in order.
#pragma once

#include <string>
#include <vector>

namespace Tarnwick::Test {

std::vector<std::string>& ServiceCalls();

} // namespace Tarnwick::Test
