// Small helpers for the plain-text tables the converter reads (sample lists, phenotypes,
// genetic maps, haplotype tables): whole-file reading, splitting into fields, numbers, and
// chromosome names compared with or without "chr".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace hapfine::prepare {

// Reads a whole file; the message names the file when it can't be read.
Status read_text_file(const std::string& path, std::string& text);

// The lines of a text, without their line ends (a carriage return before them is dropped too).
std::vector<std::string> text_lines(const std::string& text);

// Fields separated by runs of blanks and tabs.
std::vector<std::string> whitespace_fields(std::string_view line);
// Fields separated by single tabs (empty fields kept).
std::vector<std::string> tab_fields(std::string_view line);

bool parse_int64(std::string_view s, long long& out);
bool parse_number(std::string_view s, double& out);  // finite numbers only

// "chr7", "Chr7" and "7" name the same chromosome.
std::string chrom_key(std::string_view name);
bool same_chrom(std::string_view a, std::string_view b);

// "NAME line N: WHAT" as a failure with status 1.
Status line_error(const std::string& name, long long line, const std::string& what);

}  // namespace hapfine::prepare
