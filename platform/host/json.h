#pragma once

#include <string>
#include <string_view>

namespace tavro::host {

// Appends `utf8` to `out` as a JSON string (with quotes); control characters are escaped.
void AppendJsonString(std::string& out, std::string_view utf8);

}  // namespace tavro::host
