// Small HTML pieces shared by the report's sections, and the page around them with its
// style sheet.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hapfine::report {

std::string esc(std::string_view text);     // html_escape, short for the many uses
std::string num_cell(double v);             // a right-aligned table cell with a number
std::string note(const std::string& text);  // a one-line explanation
std::string section_open(const std::string& id, const std::string& title, bool left_out);
// A section whose content is missing: its title and why, one line per reason.
std::string left_out_section(const std::string& id, const std::string& title, const std::vector<std::string>& why);

// The whole document around `body`.
std::string page(const std::string& run_name, const std::string& body, std::string_view version);

}  // namespace hapfine::report
