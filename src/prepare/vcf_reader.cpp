// VCF and BCF input through htslib. Every htslib object lives in a unique_ptr with its own
// deleter, so that every early return releases what was opened.
#include "prepare/vcf_reader.h"

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/kseq.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "prepare/text_table.h"

namespace hapfine::prepare {

namespace {

struct FileCloser {
  void operator()(htsFile* f) const { hts_close(f); }
};
struct HeaderFree {
  void operator()(bcf_hdr_t* h) const { bcf_hdr_destroy(h); }
};
struct RecordFree {
  void operator()(bcf1_t* r) const { bcf_destroy(r); }
};
struct IndexFree {
  void operator()(hts_idx_t* i) const { hts_idx_destroy(i); }
};
struct TabixFree {
  void operator()(tbx_t* t) const { tbx_destroy(t); }
};
struct IteratorFree {
  void operator()(hts_itr_t* i) const { hts_itr_destroy(i); }
};
struct MallocFree {
  void operator()(void* p) const { std::free(p); }
};

using FilePtr = std::unique_ptr<htsFile, FileCloser>;
using HeaderPtr = std::unique_ptr<bcf_hdr_t, HeaderFree>;
using RecordPtr = std::unique_ptr<bcf1_t, RecordFree>;
using IndexPtr = std::unique_ptr<hts_idx_t, IndexFree>;
using TabixPtr = std::unique_ptr<tbx_t, TabixFree>;
using IteratorPtr = std::unique_ptr<hts_itr_t, IteratorFree>;

// A kstring that frees its buffer.
struct OwnedKString {
  kstring_t s = KS_INITIALIZE;
  ~OwnedKString() { ks_free(&s); }
};

// The genotype buffer that bcf_get_genotypes grows.
struct GenotypeBuffer {
  int32_t* values = nullptr;
  int capacity = 0;
  ~GenotypeBuffer() { std::free(values); }
};

enum class Role { kNone, kCase, kControl };

struct SampleRoles {
  std::vector<Role> role;       // by sample index of the (subset) header
  std::vector<int> case_index;  // by sample index: position among the cases, or -1
  int cases = 0;
};

bool is_snp_allele(const char* a) {
  if (a == nullptr || a[0] == '\0' || a[1] != '\0') return false;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(a[0])));
  return c == 'A' || c == 'C' || c == 'G' || c == 'T';
}

// The spellings of a chromosome name to look for in a file's contigs: as given, then
// with and without "chr".
std::vector<std::string> contig_spellings(const std::string& name) {
  const std::string key = chrom_key(name);
  return {name, "chr" + key, key, "Chr" + key, "CHR" + key};
}

// The header name of a sample: its own name or its alternative; empty when neither is there.
std::string name_in_header(const bcf_hdr_t* hdr, const SampleName& s) {
  if (bcf_hdr_id2int(hdr, BCF_DT_SAMPLE, s.name.c_str()) >= 0) return s.name;
  if (!s.alternative.empty() && bcf_hdr_id2int(hdr, BCF_DT_SAMPLE, s.alternative.c_str()) >= 0) return s.alternative;
  return "";
}

// "nobody (controls.txt line 4), ghost (controls.txt line 5)": the first few of them, and how
// many more there are, so that one look at the message finds every name to mend.
std::string named_samples(const std::vector<const SampleName*>& missing) {
  constexpr std::size_t kNamed = 10;
  std::string text;
  for (std::size_t i = 0; i < missing.size() && i < kNamed; ++i) {
    text += (i > 0 ? ", " : "") + missing[i]->name + " (" + missing[i]->where + ")";
  }
  if (missing.size() > kNamed) text += ", and " + std::to_string(missing.size() - kNamed) + " more";
  return text;
}

// Samples asked for but not in the file: refused, every one named, unless `force` leaves them
// out with a note (as bcftools --force-samples does).
Status check_missing_samples(const std::string& path, const std::vector<const SampleName*>& missing, bool force,
                             std::vector<std::string>& notes) {
  if (missing.empty()) return Status::ok();
  if (force) {
    notes.push_back("warning: " + std::to_string(missing.size()) + " sample(s) asked for are not in " + path +
                    " and are left out (--force-samples): " + named_samples(missing));
    return Status::ok();
  }
  if (missing.size() == 1) {
    return Status::error(kExitFailure, missing[0]->where + ": sample " + missing[0]->name + " is not in " + path +
                                           " (--force-samples leaves it out)");
  }
  return Status::error(kExitFailure, std::to_string(missing.size()) + " samples are not in " + path +
                                         " (--force-samples leaves them out): " + named_samples(missing));
}

Status choose_samples(const std::string& path, bcf_hdr_t* hdr, bool text, const SampleLists& samples, bool force,
                      SampleRoles& roles, std::vector<std::string>& notes) {
  std::vector<std::string> case_names;
  std::vector<std::string> control_names;
  std::vector<const SampleName*> missing;
  for (const auto* group : {&samples.cases, &samples.controls}) {
    for (const SampleName& s : *group) {
      const std::string found = name_in_header(hdr, s);
      if (found.empty()) {
        missing.push_back(&s);
      } else {
        (group == &samples.cases ? case_names : control_names).push_back(found);
      }
    }
  }
  HAPFINE_TRY(check_missing_samples(path, missing, force, notes));
  for (const auto& [names, what] : {std::pair{&case_names, "case"}, std::pair{&control_names, "control"}}) {
    if (names->empty()) return Status::error(kExitFailure, std::string("no ") + what + " sample is in " + path);
  }
  // Parsing only the samples in use saves most of the work in a large cohort's VCF; a name
  // with a comma can't be passed that way, and then every sample is parsed. A BCF is decoded
  // whole: htslib's subset of its records would hide how many samples each record holds.
  std::string list;
  bool listable = text;
  for (const auto* names : {&case_names, &control_names}) {
    for (const std::string& n : *names) {
      if (n.find(',') != std::string::npos) listable = false;
      list += (list.empty() ? "" : ",") + n;
    }
  }
  if (listable && bcf_hdr_set_samples(hdr, list.c_str(), 0) != 0) {
    return Status::error(kExitFailure, path + ": cannot select the samples");
  }
  const int n = bcf_hdr_nsamples(hdr);
  roles.role.assign(n, Role::kNone);
  roles.case_index.assign(n, -1);
  roles.cases = static_cast<int>(case_names.size());
  for (std::size_t i = 0; i < case_names.size(); ++i) {
    const int id = bcf_hdr_id2int(hdr, BCF_DT_SAMPLE, case_names[i].c_str());
    if (id < 0 || id >= n) return Status::error(kExitFailure, path + ": cannot select sample " + case_names[i]);
    roles.role[id] = Role::kCase;
    roles.case_index[id] = static_cast<int>(i);
  }
  for (const std::string& name : control_names) {
    const int id = bcf_hdr_id2int(hdr, BCF_DT_SAMPLE, name.c_str());
    if (id < 0 || id >= n) return Status::error(kExitFailure, path + ": cannot select sample " + name);
    roles.role[id] = Role::kControl;
  }
  return Status::ok();
}

std::string record_name(const bcf_hdr_t* hdr, const bcf1_t* rec) {
  const char* chrom = bcf_seqname(hdr, rec);
  return std::string(chrom != nullptr ? chrom : "?") + ":" + std::to_string(static_cast<long long>(rec->pos) + 1);
}

// "1 sample", "7 samples".
std::string counted(long long n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Counts of the records that were passed over, for one note at the end.
struct Skipped {
  long long not_snp = 0;
  long long multiallelic = 0;
  long long monomorphic = 0;
  long long no_genotypes = 0;
  long long duplicate = 0;
};

struct Reader {
  const VcfRequest& request;
  bcf_hdr_t* hdr;
  int header_samples;  // as the header names them, before any subset
  const SampleRoles& roles;
  VcfData& data;
  Skipped skipped;
  GenotypeBuffer gt;
  long long records = 0;
  long long line = 0;  // the line of the record in hand, when it is known
  std::string first_chrom;
  long long last_pos = -1;
};

Status record_error(const Reader& r, const bcf1_t* rec, const std::string& what) {
  Status error = Status::error(kExitFailure, r.request.path + " record " + std::to_string(r.records) + " (" +
                                                 record_name(r.hdr, rec) + "): " + what);
  if (r.line == 0) return error;
  return std::move(error).with_diagnostic(r.request.path + ":" + std::to_string(r.line) + ": " + what);
}

// Reads the calls of one record into a new site, or passes it over.
Status take_record(Reader& r, bcf1_t* rec) {
  ++r.records;
  if (rec->errcode != 0) return record_error(r, rec, "malformed record");
  // A record without FORMAT holds no calls; any other must hold one per sample of the
  // header (for a BCF, where no line shows the columns, the record says how many).
  const int nsamples = bcf_hdr_nsamples(r.hdr);
  if (rec->n_sample != 0 && static_cast<int>(rec->n_sample) != nsamples) {
    return record_error(r, rec,
                        "the record has calls for " + counted(rec->n_sample, "sample") + ", but the header names " +
                            std::to_string(nsamples));
  }
  if (bcf_unpack(rec, BCF_UN_STR | BCF_UN_FMT) != 0) return record_error(r, rec, "cannot decode the record");
  const char* seq = bcf_seqname(r.hdr, rec);
  if (seq == nullptr) return record_error(r, rec, "the chromosome is not declared in the header");
  const std::string chrom = seq;
  const long long pos = static_cast<long long>(rec->pos) + 1;
  if (r.request.has_region) {
    const Region& g = r.request.region;
    if (!same_chrom(chrom, g.chrom) || pos < g.start || (g.end > 0 && pos > g.end)) return Status::ok();
  }
  if (r.first_chrom.empty()) {
    r.first_chrom = chrom;
  } else if (chrom != r.first_chrom) {
    return record_error(
        r, rec,
        "the file holds more than one chromosome (" + r.first_chrom + " and " + chrom + "); choose one with --region");
  }
  if (pos < r.last_pos) return record_error(r, rec, "records are not sorted by position");
  r.last_pos = pos;

  const int n_allele = rec->n_allele;
  if (n_allele < 2) {
    ++r.skipped.monomorphic;
    return Status::ok();
  }
  for (int a = 0; a < n_allele; ++a) {
    if (!is_snp_allele(rec->d.allele[a])) {
      ++r.skipped.not_snp;
      return Status::ok();
    }
  }
  if (n_allele > 2 && !r.request.multiallelic) {
    ++r.skipped.multiallelic;
    return Status::ok();
  }
  // A SNP at the position of the one before (a split multi-allelic site, say): the first stays.
  if (!r.data.sites.empty() && r.data.sites.back().pos_bp == pos) {
    ++r.skipped.duplicate;
    return Status::ok();
  }
  const int total = bcf_get_genotypes(r.hdr, rec, &r.gt.values, &r.gt.capacity);
  if (total <= 0 || nsamples <= 0 || total % nsamples != 0) {
    ++r.skipped.no_genotypes;
    return Status::ok();
  }
  const int width = total / nsamples;

  Site site;
  site.chrom = chrom;
  site.pos_bp = pos;
  site.id = (rec->d.id != nullptr && std::string(rec->d.id) != ".") ? rec->d.id : record_name(r.hdr, rec);
  for (int a = 0; a < n_allele; ++a) site.alleles.emplace_back(rec->d.allele[a]);
  site.control_counts.assign(n_allele, 0);
  site.case_alleles.assign(static_cast<std::size_t>(r.roles.cases) * 2, kMissing);

  for (int s = 0; s < nsamples; ++s) {
    const Role role = r.roles.role[s];
    if (role == Role::kNone) continue;
    const int32_t* call = r.gt.values + static_cast<std::ptrdiff_t>(s) * width;
    int ploidy = 0;
    while (ploidy < width && call[ploidy] != bcf_int32_vector_end) ++ploidy;
    int allele[2] = {kMissing, kMissing};
    for (int k = 0; k < ploidy; ++k) {
      if (bcf_gt_is_missing(call[k])) {
        if (role == Role::kControl) ++site.control_missing;
        continue;
      }
      const int a = bcf_gt_allele(call[k]);
      if (a < 0 || a >= n_allele) {
        return record_error(r, rec,
                            "sample " + std::string(r.hdr->samples[s]) + " has allele " + std::to_string(a) +
                                ", but the record has " + std::to_string(n_allele) + " alleles");
      }
      if (role == Role::kControl) {
        ++site.control_counts[a];
      } else if (k < 2) {
        allele[k] = a;
      }
    }
    if (role != Role::kCase) continue;
    if (ploidy == 1 && !bcf_gt_is_missing(call[0])) {
      return record_error(
          r, rec,
          "case " + std::string(r.hdr->samples[s]) + " has a haploid call; the cases need two chromosomes each");
    }
    if (ploidy > 2) {
      return record_error(r, rec,
                          "case " + std::string(r.hdr->samples[s]) + " has " + std::to_string(ploidy) +
                              " alleles; the cases need two chromosomes each");
    }
    const int c = r.roles.case_index[s];
    site.case_alleles[2 * c] = allele[0];
    site.case_alleles[2 * c + 1] = allele[1];
    if (ploidy == 2 && allele[0] >= 0 && allele[1] >= 0 && allele[0] != allele[1] && !bcf_gt_is_phased(call[1])) {
      site.cases_phased = false;
    }
  }
  relabel_observed(site);
  r.data.sites.push_back(std::move(site));
  return Status::ok();
}

void add_skip_notes(const Reader& r) {
  const auto note = [&](long long n, const char* what) {
    if (n > 0) r.data.notes.push_back(std::to_string(n) + " record(s) " + what);
  };
  note(r.skipped.not_snp, "passed over: not SNPs");
  note(r.skipped.multiallelic, "passed over: more than two alleles (--multiallelic takes them)");
  note(r.skipped.monomorphic, "passed over: no alternative allele");
  note(r.skipped.no_genotypes, "passed over: no genotype calls");
  note(r.skipped.duplicate, "passed over: a second SNP at the same position");
}

// What is wrong with the columns of one VCF data line, counted before htslib parses it: a
// message for the status and a "found ..., expected ..." for the diagnostic; both empty when
// htslib may parse it. htslib 1.16, parsing only some of the samples, writes past a buffer
// of its own on a line with fewer sample columns than the header names, and quietly takes a
// line with more; neither reaches it. A line of 8 columns is a site without calls.
struct ColumnProblem {
  std::string message;
  std::string found;
};

ColumnProblem column_problem(const kstring_t& line, int header_samples) {
  long long columns = 1;
  for (std::size_t i = 0; i < line.l; ++i) columns += line.s[i] == '\t';
  if (line.l == 0) return {"an empty line among the records", "found an empty line, expected a record"};
  // htslib's parser reads the line partly as a C string and partly by its length; a NUL
  // byte would make the two counts of its columns differ.
  if (std::memchr(line.s, '\0', line.l) != nullptr) {
    return {"the record holds a NUL byte; a VCF is text", "found a NUL byte, expected text"};
  }
  if (columns < 8) {
    return {"the record has " + counted(columns, "column") + "; a record has at least 8 (CHROM to INFO)",
            "found " + counted(columns, "column") + ", expected at least 8 (CHROM to INFO)"};
  }
  const long long sample_columns = columns - 9;
  if (columns == 8 || sample_columns == header_samples) return {};
  return {"the record has " + counted(sample_columns, "sample column") + ", but the header names " +
              counted(header_samples, "sample"),
          "found " + counted(sample_columns, "sample column") + ", expected " + std::to_string(header_samples) +
              ", one per sample of the header"};
}

// "chr7:1000" from the first two columns of a data line that htslib has not parsed yet.
std::string line_site(const kstring_t& line) {
  const std::string text(line.s != nullptr ? line.s : "", line.l);
  const std::size_t a = text.find('\t');
  const std::size_t b = a == std::string::npos ? a : text.find('\t', a + 1);
  std::string site = text.substr(0, a) + ":" + (a == std::string::npos ? "?" : text.substr(a + 1, b - a - 1));
  return site.size() <= 80 ? site : site.substr(0, 77) + "...";
}

// Reads the region through the file's index; `used` is false when there is no index.
Status read_indexed(Reader& r, htsFile* fp, bool& used) {
  used = false;
  const Region& g = r.request.region;
  const std::string end = g.end > 0 ? std::to_string(g.end) : "";
  RecordPtr rec(bcf_init());
  if (!rec) return Status::error(kExitFailure, "out of memory");
  if (hts_get_format(fp)->format == bcf) {
    IndexPtr idx(bcf_index_load3(r.request.path.c_str(), nullptr, HTS_IDX_SILENT_FAIL));
    if (!idx) return Status::ok();
    used = true;
    std::string contig;
    for (const std::string& c : contig_spellings(g.chrom)) {
      if (contig.empty() && bcf_hdr_name2id(r.hdr, c.c_str()) >= 0) contig = c;
    }
    if (contig.empty()) return Status::ok();
    const std::string query = contig + ":" + std::to_string(g.start) + "-" + end;
    IteratorPtr itr(bcf_itr_querys(idx.get(), r.hdr, query.c_str()));
    if (!itr) return Status::ok();
    int ret = 0;
    while ((ret = bcf_itr_next(fp, itr.get(), rec.get())) >= 0) HAPFINE_TRY(take_record(r, rec.get()));
    if (ret < -1)
      return Status::error(kExitFailure,
                           r.request.path + ": cannot read the record after record " + std::to_string(r.records));
    return Status::ok();
  }
  TabixPtr tbx(tbx_index_load3(r.request.path.c_str(), nullptr, HTS_IDX_SILENT_FAIL));
  if (!tbx) return Status::ok();
  used = true;
  std::string contig;
  for (const std::string& c : contig_spellings(g.chrom)) {
    if (contig.empty() && tbx_name2id(tbx.get(), c.c_str()) >= 0) contig = c;
  }
  if (contig.empty()) return Status::ok();
  const std::string query = contig + ":" + std::to_string(g.start) + "-" + end;
  IteratorPtr itr(tbx_itr_querys(tbx.get(), query.c_str()));
  if (!itr) return Status::ok();
  OwnedKString line;
  int ret = 0;
  while ((ret = tbx_itr_next(fp, tbx.get(), itr.get(), &line.s)) >= 0) {
    const ColumnProblem problem = column_problem(line.s, r.header_samples);
    if (!problem.message.empty()) {
      return Status::error(kExitFailure, r.request.path + " record " + std::to_string(r.records + 1) + " (" +
                                             line_site(line.s) + "): " + problem.message);
    }
    if (vcf_parse(&line.s, r.hdr, rec.get()) != 0) {
      ++r.records;
      return Status::error(kExitFailure,
                           r.request.path + " record " + std::to_string(r.records) + ": malformed record");
    }
    HAPFINE_TRY(take_record(r, rec.get()));
  }
  if (ret < -1)
    return Status::error(kExitFailure,
                         r.request.path + ": cannot read the record after record " + std::to_string(r.records));
  return Status::ok();
}

// Reads a VCF's records line by line, as bcf_read would, but with each line's columns
// checked before htslib parses it, and numbered (htslib counted the header's lines).
Status read_text_records(Reader& r, htsFile* fp, bcf1_t* rec) {
  OwnedKString line;
  const std::string& path = r.request.path;
  r.line = fp->lineno;
  int ret = 0;
  while ((ret = hts_getline(fp, KS_SEP_LINE, &line.s)) >= 0) {
    ++r.line;
    const std::string where = std::to_string(r.line);
    const ColumnProblem problem = column_problem(line.s, r.header_samples);
    if (!problem.message.empty()) {
      return Status::error(kExitFailure, path + " line " + where + ": " + problem.message)
          .with_diagnostic(path + ":" + where + ": " + problem.found);
    }
    if (vcf_parse(&line.s, r.hdr, rec) != 0) {
      return Status::error(kExitFailure, path + " line " + where + ": malformed record")
          .with_diagnostic(path + ":" + where + ": found a line that htslib can't read as a VCF record");
    }
    HAPFINE_TRY(take_record(r, rec));
  }
  if (ret < -1) {
    return Status::error(kExitFailure, path + " line " + std::to_string(r.line + 1) +
                                           ": cannot read the file there (after " + std::to_string(r.records) +
                                           " records); it is damaged");
  }
  return Status::ok();
}

Status read_through(Reader& r, htsFile* fp) {
  RecordPtr rec(bcf_init());
  if (!rec) return Status::error(kExitFailure, "out of memory");
  if (hts_get_format(fp)->format == vcf) return read_text_records(r, fp, rec.get());
  int ret = 0;
  while ((ret = bcf_read(fp, r.hdr, rec.get())) >= 0) HAPFINE_TRY(take_record(r, rec.get()));
  if (ret < -1) {
    return Status::error(kExitFailure, r.request.path + " record " + std::to_string(r.records + 1) +
                                           ": malformed record (after " + std::to_string(r.records) + " good ones)");
  }
  return Status::ok();
}

}  // namespace

Status parse_region(const std::string& text, Region& region) {
  region = Region{};
  const std::size_t colon = text.rfind(':');
  region.chrom = text.substr(0, colon);
  if (region.chrom.empty()) return Status::error(kExitFailure, "--region " + text + ": no chromosome named");
  if (colon == std::string::npos) return Status::ok();
  std::string range;
  for (char c : text.substr(colon + 1)) {
    if (c != ',') range += c;  // 116,900,000 is allowed
  }
  const std::size_t dash = range.find('-');
  const std::string from = range.substr(0, dash);
  const std::string to = dash == std::string::npos ? from : range.substr(dash + 1);
  const auto bad = [&] {
    return Status::error(kExitFailure, "--region " + text + ": expected CHROM, CHROM:START-END or CHROM:START-");
  };
  if (!parse_int64(from, region.start) || region.start < 1) return bad();
  if (to.empty()) {
    region.end = 0;
  } else if (!parse_int64(to, region.end) || region.end < region.start) {
    return bad();
  }
  return Status::ok();
}

// A BCF file gives the length of its header text before the text, and htslib allocates that
// much at once: a damaged file can ask for gigabytes. No real header comes near this bound.
constexpr std::uint32_t kLargestBcfHeader = 256u << 20;

Status check_bcf_header_length(const std::string& path) {
  BGZF* f = bgzf_open(path.c_str(), "r");
  if (f == nullptr) return Status::ok();  // htslib's own reading reports the file
  unsigned char head[9];
  const ssize_t n = bgzf_read(f, head, sizeof head);
  bgzf_close(f);
  if (n < static_cast<ssize_t>(sizeof head) || std::memcmp(head, "BCF", 3) != 0) return Status::ok();
  const std::uint32_t length = static_cast<std::uint32_t>(head[5]) | static_cast<std::uint32_t>(head[6]) << 8 |
                               static_cast<std::uint32_t>(head[7]) << 16 | static_cast<std::uint32_t>(head[8]) << 24;
  if (length <= kLargestBcfHeader) return Status::ok();
  return Status::error(
      kExitFailure, path + ": the BCF header claims " + std::to_string(length) + " bytes of text; the file is damaged");
}

// A bgzipped file ends with an empty end-of-file block. One cut at a block boundary reads
// without an error, only shorter, so the block's absence is the only sign of it.
Status check_bgzf_end(const std::string& path, htsFile* fp) {
  BGZF* bgzf = hts_get_bgzfp(fp);
  if (bgzf == nullptr) return Status::ok();
  switch (bgzf_check_EOF(bgzf)) {
    case 0:
      return Status::error(kExitFailure, path +
                                             " is truncated: it ends without the end-of-file block that bgzip "
                                             "and bcftools write (was a copy cut short?)");
    case -1:
      return Status::error(kExitFailure, "cannot read " + path + ": " + std::strerror(errno));
    default:  // there, or a stream that can't be checked
      return Status::ok();
  }
}

// The sample names of the header and where they stand. For a VCF they come from its sample
// line (the #CHROM line), which htslib leaves in the file's line buffer, numbered, after
// reading the header, even when it refused the header; for a BCF they are the names htslib
// read, and no line can be named.
struct SampleColumns {
  std::vector<std::string> names;
  long long line = 0;  // 0: no line (a BCF)
};

SampleColumns sample_columns(const htsFile* fp, const bcf_hdr_t* hdr, bool text) {
  SampleColumns c;
  const std::string line = fp->line.s != nullptr ? std::string(fp->line.s, fp->line.l) : "";
  if (text && line.starts_with("#") && !line.starts_with("##")) {
    c.line = fp->lineno;
    std::size_t start = 0;
    for (int column = 1; start <= line.size(); ++column) {
      std::size_t end = line.find('\t', start);
      if (end == std::string::npos) end = line.size();
      if (column > 9) c.names.push_back(line.substr(start, end - start));
      start = end + 1;
    }
    if (!c.names.empty() && c.names.back().ends_with('\r')) c.names.back().pop_back();
    return c;
  }
  for (int i = 0; hdr != nullptr && i < bcf_hdr_nsamples(hdr); ++i) c.names.emplace_back(hdr->samples[i]);
  return c;
}

// Every sample needs a name of its own: htslib 1.16 makes an empty name inside the sample
// line the rest of that line (and then writes past a buffer of its own on a short record when
// only some samples are parsed), and refuses a header with a name twice without saying where.
Status check_sample_names(const std::string& path, const SampleColumns& c) {
  const std::string where = c.line > 0 ? path + " line " + std::to_string(c.line) : path;
  const auto place = [&](std::size_t i) {
    return c.line > 0 ? "column " + std::to_string(i + 10) : "sample " + std::to_string(i + 1);
  };
  const auto fail = [&](const std::string& message, const std::string& found) {
    Status error = Status::error(kExitFailure, where + ": " + message);
    if (c.line == 0) return error;
    return std::move(error).with_diagnostic(path + ":" + std::to_string(c.line) + ": " + found);
  };
  std::unordered_map<std::string, std::size_t> first;
  for (std::size_t i = 0; i < c.names.size(); ++i) {
    const std::string& name = c.names[i];
    if (name.find_first_not_of(' ') == std::string::npos) {
      return fail(c.line > 0 ? "the sample name in " + place(i) + " of the header is empty"
                             : place(i) + " of the header has an empty name",
                  "found an empty sample name in " + place(i) + ", expected a name");
    }
    // htslib 1.16 reads an empty name inside a sample line as the rest of the line, and a
    // BCF written from it keeps that.
    if (name.find_first_of("\t\n\r") != std::string::npos) {
      return fail(place(i) + " of the header has a tab or line end in its name",
                  "found a tab or line end in the sample name of " + place(i) + ", expected a name");
    }
    const auto [at, fresh] = first.emplace(name, i);
    if (!fresh) {
      const std::string both = (c.line > 0 ? "columns " : "samples ") +
                               std::to_string(at->second + (c.line > 0 ? 10 : 1)) + " and " +
                               std::to_string(i + (c.line > 0 ? 10 : 1));
      return fail("sample " + name + " is named twice in the header (" + both + ")",
                  "found sample " + name + " again in " + place(i) + ", expected a name of its own (" +
                      place(at->second) + " has it)");
    }
  }
  return Status::ok();
}

namespace {

// How to get an index: a bgzipped file takes one as it is; a plain or gzip one must be
// (re)compressed first, to a file of another name than its own.
std::string no_index_note(const std::string& path, htsCompression compression) {
  const std::string head = path + " has no index; reading it through. ";
  if (compression == bgzf) return head + "Index it for faster runs: bcftools index " + path;
  const std::string out = bgzipped_name(path);
  const std::string command = "bcftools view -Oz -o " + out + " " + path + " && bcftools index " + out;
  if (compression == gzip) {
    return head + "It is compressed with gzip, not bgzip, and can't be indexed; " +
           "recompress and index it for faster runs: " + command;
  }
  return head + "Compress and index it for faster runs: " + command;
}

}  // namespace

std::string bgzipped_name(const std::string& path) {
  const auto ends_with = [](const std::string& s, const std::string& end) {
    return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
  };
  if (ends_with(path, ".vcf")) return path + ".gz";
  std::string stem = path;
  for (const char* end : {".gz", ".bgz", ".vcf"}) {
    if (ends_with(stem, end)) stem.resize(stem.size() - std::strlen(end));
  }
  return stem + ".bgz.vcf.gz";
}

Status read_vcf(const VcfRequest& request, const SampleLists& samples, VcfData& data) {
  data = VcfData{};
  // Told apart here so that the message names the system's reason, and htslib prints none.
  if (std::FILE* probe = std::fopen(request.path.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    return Status::error(kExitFailure, "cannot open " + request.path + ": " + std::strerror(errno));
  }
  FilePtr fp(hts_open(request.path.c_str(), "r"));
  if (!fp) return Status::error(kExitFailure, "cannot open " + request.path);
  const htsFormat* format = hts_get_format(fp.get());
  if (format->category != variant_data) return Status::error(kExitFailure, request.path + " is not a VCF or BCF file");
  if (format->compression == bgzf) HAPFINE_TRY(check_bgzf_end(request.path, fp.get()));
  if (format->format == bcf) HAPFINE_TRY(check_bcf_header_length(request.path));
  HeaderPtr hdr(bcf_hdr_read(fp.get()));
  const bool text = format->format == vcf;
  HAPFINE_TRY(check_sample_names(request.path, sample_columns(fp.get(), hdr.get(), text)));
  if (!hdr) return Status::error(kExitFailure, request.path + ": cannot read the VCF header");
  const int header_samples = bcf_hdr_nsamples(hdr.get());
  SampleRoles roles;
  HAPFINE_TRY(choose_samples(request.path, hdr.get(), text, samples, request.force_samples, roles, data.notes));
  data.cases = roles.cases;

  Reader r{request, hdr.get(), header_samples, roles, data, {}, {}, 0, 0, {}, -1};
  bool indexed = false;
  if (request.has_region) HAPFINE_TRY(read_indexed(r, fp.get(), indexed));
  if (request.has_region && !indexed) data.notes.push_back(no_index_note(request.path, format->compression));
  if (!indexed) HAPFINE_TRY(read_through(r, fp.get()));
  add_skip_notes(r);
  data.chrom = r.first_chrom.empty() ? (request.has_region ? request.region.chrom : "") : r.first_chrom;
  return Status::ok();
}

}  // namespace hapfine::prepare
