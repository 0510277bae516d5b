// The sequence annotation reader.
#include "input/annotation.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include "base/exact_sort.h"
#include "base/text_output.h"

namespace hapfine {

namespace {

// Sequence positions are bases; a map unit is 1e8 of them, as for the markers.
constexpr double kMapUnitsPerBase = 1e-8;
// Longer digit strings are refused by their length alone. One of 11 to 200 digits passes this
// limit but is still refused by emit as too large a value.
constexpr int kMaxDigits = 200;

Status annotation_error(const std::string& name, const std::string& why) {
  return Status::error(kExitFailure, "The sequence file " + name + " " + why);
}

// The same failure with the line of the annotation file that holds `offset`.
Status annotation_error(const std::string& name, const std::string& why, const std::string& text, std::size_t offset,
                        const std::string& found, const std::string& expected) {
  // A failure at the end of the file arrives with text.size(); the clamp keeps the counted range
  // inside the text for any offset.
  const std::size_t end = std::min(offset, text.size());
  const long long line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n');
  return annotation_error(name, why).with_diagnostic(name + ":" + std::to_string(line) + ": found " + found +
                                                     ", expected " + expected);
}

void replace_all(std::string& s, const std::string& what) {
  // The match becomes a single blank, so the search resumes at the character after it.
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) s.replace(at, what.size(), " ");
}

// A location token with its separators replaced by blanks and runs of blanks collapsed.
std::string clean_location(std::string token) {
  // "join(12..50,70..90)" ends as " 12 50 70 90 " once the blanks are collapsed. A lone "." or any
  // other letter stays in the token and makes scan fail.
  for (const char* what : {"complement", "join", ")", "(", "..", ",", ">", "<"}) replace_all(token, what);
  for (std::size_t at = token.find("  "); at != std::string::npos; at = token.find("  ")) token.erase(at, 1);
  return token;
}

// Parallel arrays: starts[k] and ends[k] form one range, with both positions included.
// merge_ranges takes its length from `starts`, so the two must be equally long.
struct Ranges {
  std::vector<std::int32_t> starts;
  std::vector<std::int32_t> ends;
};

// Collects the unmerged ranges of the mRNA features in file order. It refers to the caller's
// strings, which must outlive it, and parse_annotation initialises it by position, so the order of
// the leading fields matters.
struct FeatureReader {
  const std::string& name;
  const std::string& text;
  std::size_t token_at = 0;  // where the token being read began
  Ranges exons;
  Ranges genes;
  long long emitted = 0;  // numbers so far: even ones start an exon, odd ones end it
  // The latest position read; it closes the gene range when the feature ends.
  std::int32_t last = 0;

  Status emit(const std::string& digits, bool first_of_feature) {
    if (digits.size() > kMaxDigits) {
      return annotation_error(name, "holds a position of more than 200 digits.", text, token_at,
                              "a position of " + std::to_string(digits.size()) + " digits", "at most 200");
    }
    // More than 10 digits are not converted at all, so stoll cannot overflow; INT64_MAX stands in
    // and fails the next test.
    const long long value = digits.size() > 10 ? INT64_MAX : std::stoll(digits);
    if (value > INT32_MAX) {
      return annotation_error(name, "holds a position beyond 2147483647: " + digits.substr(0, 20) + ".", text, token_at,
                              '"' + digits.substr(0, 20) + '"', "a position up to 2147483647");
    }
    // A coarse bound on growth while reading, counted before merging. The table's own limit is
    // applied in parse_annotation, because repeated and overlapping exons may still collapse.
    if (exons.starts.size() + genes.starts.size() > 2 * static_cast<std::size_t>(kMaxSegmentEntries)) {
      return annotation_error(name, "holds more exons than the segment table takes (10000 entries).", text, token_at,
                              "more exons", "at most 10000 segment entries");
    }
    const auto v = static_cast<std::int32_t>(value);
    // Positions 12, 50, 70, 90 give starts {12, 70} and ends {50, 90}.
    if (emitted % 2 == 0) {
      exons.starts.push_back(v);
    } else {
      exons.ends.push_back(v);
    }
    if (first_of_feature) genes.starts.push_back(v);
    ++emitted;
    last = v;
    return Status::ok();
  }

  // Scans a cleaned token: digits make a number, a blank ends it. A number at the very end
  // of a token is only ended by the blank appended to the first token of a feature.
  Status scan(const std::string& token, bool& first_of_feature) {
    std::string digits;
    bool had_digit = false;
    for (char ch : token) {
      if (ch >= '0' && ch <= '9') {
        digits += ch;
        had_digit = true;
      } else if (ch == ' ') {
        // Blanks with no digits before them, such as those left by "join(", emit nothing.
        if (had_digit && !digits.empty()) {
          HAPFINE_TRY(emit(digits, first_of_feature));
          // Passed by reference, the flag stays cleared for the feature's later tokens, so a
          // feature opens one gene range at most.
          first_of_feature = false;
        }
        digits.clear();
      } else {
        return annotation_error(name, "holds a location that is not made of positions: \"" + token + "\".", text,
                                token_at, '"' + token + '"', "a location made of positions");
      }
    }
    return Status::ok();
  }

  // Reads the next token and notes where it began.
  bool next(std::istringstream& in, std::string& token) {
    if (!(in >> token)) return false;
    const auto end = in.tellg();
    // tellg gives -1 once the last token has run into the end of the text; that token then ends at
    // text.size().
    const std::size_t stop = end < 0 ? text.size() : static_cast<std::size_t>(end);
    token_at = stop >= token.size() ? stop - token.size() : 0;
    return true;
  }

  Status read() {
    std::istringstream in(text);
    std::string token;
    std::size_t feature_at = 0;
    while (next(in, token)) {
      if (token != "mRNA") continue;
      feature_at = token_at;
      bool first_of_feature = true;
      bool first_token = true;
      for (;;) {
        if (!next(in, token)) {
          return annotation_error(name, "ends inside an mRNA feature without a /gene qualifier.", text, text.size(),
                                  "the end of the file", "a /gene qualifier");
        }
        // Tokens up to here are all taken as location text, so a different qualifier standing
        // before /gene fails in scan on its slash.
        if (token.compare(0, 5, "/gene") == 0) break;
        // Without this blank a plain "12..50" would lose its 50, since scan emits a number only
        // when a blank follows it.
        if (first_token) token += ' ';
        first_token = false;
        HAPFINE_TRY(scan(clean_location(token), first_of_feature));
      }
      // A feature without positions opened no gene range, so none is closed; genes.starts and
      // genes.ends stay equally long.
      if (!first_of_feature) genes.ends.push_back(last);
    }
    // An even count means that exons.starts and exons.ends have the same length, as merge_ranges
    // requires.
    if (emitted % 2 != 0) {
      return annotation_error(name, "holds an exon start without an end.", text, feature_at,
                              "an mRNA feature with an odd number of positions", "a start and an end for every exon");
    }
    return Status::ok();
  }
};

// Sorts the ranges by start, removes exact repeats, and merges each range that starts at or
// before the end of the one before it.
void merge_ranges(Ranges& r) {
  const int n = static_cast<int>(r.starts.size());
  // Both passes below compare a range only with the one before it, so they need ascending starts,
  // with each end still at the index of its start.
  exact_sort_by_keys(r.ends.data(), r.starts.data(), n);
  Ranges distinct;
  for (int k = 0; k < n; ++k) {
    if (k > 0 && r.starts[k] == distinct.starts.back() && r.ends[k] == distinct.ends.back()) continue;
    distinct.starts.push_back(r.starts[k]);
    distinct.ends.push_back(r.ends[k]);
  }
  Ranges merged;
  for (std::size_t k = 0; k < distinct.starts.size(); ++k) {
    // 10-20, 15-30 and 40-50 become 10-30 and 40-50. A range starting at 20 would join 10-20, one
    // starting at 21 would not. The maximum keeps a nested range from shortening the one around
    // it.
    if (k > 0 && distinct.starts[k] <= merged.ends.back()) {
      merged.ends.back() = std::max(merged.ends.back(), distinct.ends[k]);
      continue;
    }
    merged.starts.push_back(distinct.starts[k]);
    merged.ends.push_back(distinct.ends[k]);
  }
  r = std::move(merged);
}

}  // namespace

// `entries` and `count` are written only after every check has passed, so a failure leaves them as
// they were.
Status parse_annotation(const std::string& text, const std::string& name, double p1, std::vector<SegmentEntry>& entries,
                        int& count) {
  FeatureReader reader{name, text, 0, {}, {}};
  HAPFINE_TRY(reader.read());
  merge_ranges(reader.exons);
  merge_ranges(reader.genes);
  const Ranges& exons = reader.exons;
  const Ranges& genes = reader.genes;
  // One leading entry plus two per exon: 4999 exons make 9999 entries and fit, 5000 would make
  // 10001.
  if (2 * exons.starts.size() + 1 > static_cast<std::size_t>(kMaxSegmentEntries)) {
    return annotation_error(name, "holds more exons than the segment table takes (10000 entries).")
        .with_diagnostic(name + ": found " + std::to_string(exons.starts.size()) +
                         " merged exons, expected at most 4999 (10000 segment entries)");
  }
  entries.clear();
  // The list opens as non-gene at sequence position 1, which lies at or left of marker 1 when p1
  // is at least 1.
  entries.push_back({(1 - p1) * kMapUnitsPerBase, 'n'});
  std::size_t g = 0;
  for (std::size_t k = 0; k < exons.starts.size(); ++k) {
    entries.push_back({(exons.starts[k] - p1) * kMapUnitsPerBase, 'e'});
    // Both lists ascend, so one index into the genes is enough; it advances only when an exon ends
    // exactly where the current gene does. Exons 12-50 and 70-90 in gene 12-90 give the letters n,
    // e, i, e, n.
    const bool gene_ends = g < genes.ends.size() && exons.ends[k] == genes.ends[g];
    if (gene_ends) ++g;
    // Ends are inclusive, so the next segment begins one base later: after 12-50 it starts at 51.
    // Adding 1.0 rather than 1 keeps an end of 2147483647 from overflowing.
    entries.push_back({(exons.ends[k] + 1.0 - p1) * kMapUnitsPerBase, gene_ends ? 'n' : 'i'});
  }
  count = static_cast<int>(exons.starts.size()) + 1;
  return Status::ok();
}

std::string exons_text(const std::vector<SegmentEntry>& entries) {
  TextOut out;
  for (const SegmentEntry& e : entries) out << e.position << ' ' << e.letter << '\n';
  return out.text();
}

namespace {

Status cannot_write_exons() {
  return Status::error(kExitMinusOne, "exons.txt is currently open")
      .with_diagnostic("exons.txt: cannot be written in the working directory, where the segment list goes");
}

bool read_whole_file(const std::string& path, std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

}  // namespace

Status readseq(std::vector<SegmentEntry>& entries, int& count, const std::string& filename, double p1) {
  // Check that "exons.txt" can be written before reading, but replace it only once the
  // whole list is known, so that it is never left half written.
  const int probe = ::open("exons.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0664);
  // The probe opens without O_TRUNC, so an existing list keeps its contents if reading or parsing
  // fails afterwards.
  if (probe < 0) return cannot_write_exons();
  ::close(probe);
  std::string text;
  if (!read_whole_file(filename, text)) {
    return Status::error(kExitFailure, "Couldn't open sequence file " + filename + "\nCheck spelling");
  }
  HAPFINE_TRY(parse_annotation(text, filename, p1, entries, count));
  // Mode "w" empties the file, which is why this waits until parsing has succeeded.
  std::FILE* out = std::fopen("exons.txt", "w");
  if (out == nullptr) return cannot_write_exons();
  TextOut exons(out, "exons.txt", 6);
  exons << exons_text(entries);
  // Write failures are noticed only here. `entries` and `count` are already filled by then, so
  // callers must go by the status.
  if (!exons.close()) {
    return Status::error(kExitFailure, "exons.txt could not be written completely.")
        .with_diagnostic("exons.txt: could not be written completely");
  }
  return Status::ok();
}

}  // namespace hapfine
