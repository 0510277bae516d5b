// Small VCF and BCF files made inside a test: VCF text written plain, bgzipped and
// tabix-indexed, or converted to an indexed BCF, all through htslib.
#pragma once

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hapfine::prepare::fixture {

inline std::string scratch(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("hapfine-prepare-test-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A VCF text: header with the contigs (comma-separated) and GT, the sample names, then the given body lines
// ("CHROM POS ID REF ALT GT..." with blanks; QUAL, FILTER, INFO and FORMAT are filled in).
inline std::string vcf_text(const std::string& contigs, const std::vector<std::string>& samples,
                            const std::vector<std::string>& rows) {
  std::string t = "##fileformat=VCFv4.2\n";
  std::size_t from = 0;
  while (from <= contigs.size()) {
    std::size_t comma = contigs.find(',', from);
    if (comma == std::string::npos) comma = contigs.size();
    t += "##contig=<ID=" + contigs.substr(from, comma - from) + ",length=248956422>\n";
    from = comma + 1;
  }
  t += "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n";
  t += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  for (const auto& s : samples) t += "\t" + s;
  t += "\n";
  for (const auto& row : rows) {
    std::vector<std::string> f;
    std::size_t start = 0;
    while (start <= row.size()) {
      std::size_t end = row.find(' ', start);
      if (end == std::string::npos) end = row.size();
      if (end > start) f.push_back(row.substr(start, end - start));
      start = end + 1;
    }
    t += f[0] + "\t" + f[1] + "\t" + f[2] + "\t" + f[3] + "\t" + f[4] + "\t.\tPASS\t.\tGT";
    for (std::size_t i = 5; i < f.size(); ++i) t += "\t" + f[i];
    t += "\n";
  }
  return t;
}

// Writes `text` bgzipped to `path` and builds its tabix index; false on any failure.
inline bool write_bgzipped_vcf(const std::string& path, const std::string& text, bool index = true) {
  BGZF* out = bgzf_open(path.c_str(), "w");
  if (out == nullptr) return false;
  const bool written = bgzf_write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (bgzf_close(out) != 0 || !written) return false;
  return !index || tbx_index_build(path.c_str(), 0, &tbx_conf_vcf) == 0;
}

// Converts VCF text (written to a plain file first) to a BCF at `path` with a CSI index.
inline bool write_indexed_bcf(const std::string& path, const std::string& text) {
  const std::string plain = path + ".source.vcf";
  write_text(plain, text);
  htsFile* in = hts_open(plain.c_str(), "r");
  if (in == nullptr) return false;
  bcf_hdr_t* hdr = bcf_hdr_read(in);
  htsFile* out = hts_open(path.c_str(), "wb");
  bool ok = hdr != nullptr && out != nullptr && bcf_hdr_write(out, hdr) == 0;
  bcf1_t* rec = bcf_init();
  while (ok && bcf_read(in, hdr, rec) == 0) ok = bcf_write(out, hdr, rec) == 0;
  bcf_destroy(rec);
  if (out != nullptr) ok = hts_close(out) == 0 && ok;
  if (hdr != nullptr) bcf_hdr_destroy(hdr);
  hts_close(in);
  return ok && bcf_index_build(path.c_str(), 14) == 0;
}

// The offsets at which the BGZF blocks of `path` end, the empty end-of-file block's last.
inline std::vector<std::uintmax_t> bgzf_block_ends(const std::string& path) {
  const std::string bytes = read_text(path);
  std::vector<std::uintmax_t> ends;
  std::size_t at = 0;
  // Each block's header gives its size less one in the two bytes at offset 16.
  while (at + 18 <= bytes.size()) {
    at += 1 + (static_cast<unsigned char>(bytes[at + 16]) | static_cast<unsigned char>(bytes[at + 17]) << 8);
    ends.push_back(at);
  }
  return ends;
}

// Gives the BCF at `path` the header of `vcf_header` (VCF text up to its #CHROM line) and
// keeps its records as they are, so that they can disagree with the header; false on any
// failure.
inline bool replace_bcf_header(const std::string& path, const std::string& vcf_header) {
  BGZF* in = bgzf_open(path.c_str(), "r");
  if (in == nullptr) return false;
  std::string bytes;
  char buf[4096];
  for (ssize_t n; (n = bgzf_read(in, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
  bgzf_close(in);
  if (bytes.size() < 9) return false;
  // "BCF\2\2", the length of the header text (little-endian, with its closing NUL), the text.
  const std::size_t old_length = static_cast<unsigned char>(bytes[5]) | static_cast<unsigned char>(bytes[6]) << 8 |
                                 static_cast<std::size_t>(static_cast<unsigned char>(bytes[7])) << 16 |
                                 static_cast<std::size_t>(static_cast<unsigned char>(bytes[8])) << 24;
  if (9 + old_length > bytes.size()) return false;
  const std::string text = vcf_header + std::string(1, '\0');
  std::string length(4, '\0');
  for (int k = 0; k < 4; ++k) length[k] = static_cast<char>((text.size() >> (8 * k)) & 0xff);
  const std::string rebuilt = bytes.substr(0, 5) + length + text + bytes.substr(9 + old_length);
  BGZF* out = bgzf_open(path.c_str(), "w");
  if (out == nullptr) return false;
  const bool written = bgzf_write(out, rebuilt.data(), rebuilt.size()) == static_cast<ssize_t>(rebuilt.size());
  return bgzf_close(out) == 0 && written;
}

}  // namespace hapfine::prepare::fixture
