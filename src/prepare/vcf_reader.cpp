// VCF and BCF input through htslib. Every htslib object lives in a unique_ptr with its own
// deleter, so that every early return releases what was opened.
#include "prepare/vcf_reader.h"

#include <htslib/bgzf.h>
#include <htslib/hts.h>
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

Status choose_samples(const std::string& path, bcf_hdr_t* hdr, const SampleLists& samples, SampleRoles& roles) {
  std::vector<std::string> case_names;
  std::vector<std::string> control_names;
  for (const auto* group : {&samples.cases, &samples.controls}) {
    for (const SampleName& s : *group) {
      const std::string found = name_in_header(hdr, s);
      if (found.empty()) return Status::error(kExitFailure, s.where + ": sample " + s.name + " is not in " + path);
      (group == &samples.cases ? case_names : control_names).push_back(found);
    }
  }
  // Decoding only the samples in use saves most of the work in a large cohort's file; a
  // name with a comma can't be passed that way, and then every sample is decoded.
  std::string list;
  bool listable = true;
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
  const SampleRoles& roles;
  VcfData& data;
  Skipped skipped;
  GenotypeBuffer gt;
  long long records = 0;
  std::string first_chrom;
  long long last_pos = -1;
};

Status record_error(const Reader& r, const bcf1_t* rec, const std::string& what) {
  return Status::error(kExitFailure, r.request.path + " record " + std::to_string(r.records) + " (" +
                                         record_name(r.hdr, rec) + "): " + what);
}

// Reads the calls of one record into a new site, or passes it over.
Status take_record(Reader& r, bcf1_t* rec) {
  ++r.records;
  if (rec->errcode != 0) return record_error(r, rec, "malformed record");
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
  const int nsamples = bcf_hdr_nsamples(r.hdr);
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

Status read_through(Reader& r, htsFile* fp) {
  RecordPtr rec(bcf_init());
  if (!rec) return Status::error(kExitFailure, "out of memory");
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
  return Status::error(kExitFailure, path + ": the BCF header claims " + std::to_string(length) +
                                         " bytes of text; the file is damaged");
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
  if (format->format == bcf) HAPFINE_TRY(check_bcf_header_length(request.path));
  HeaderPtr hdr(bcf_hdr_read(fp.get()));
  if (!hdr) return Status::error(kExitFailure, request.path + ": cannot read the VCF header");
  SampleRoles roles;
  HAPFINE_TRY(choose_samples(request.path, hdr.get(), samples, roles));

  Reader r{request, hdr.get(), roles, data, {}, {}, 0, {}, -1};
  bool indexed = false;
  if (request.has_region) HAPFINE_TRY(read_indexed(r, fp.get(), indexed));
  if (request.has_region && !indexed) {
    const bool compressed = format->compression == bgzf;
    data.notes.push_back(request.path + " has no index; reading it through. " +
                         (compressed ? "Index it for faster runs: bcftools index " + request.path
                                     : std::string("Compress and index it for faster runs: bcftools view -Oz -o ") +
                                           request.path + ".gz " + request.path + " && bcftools index " + request.path +
                                           ".gz"));
  }
  if (!indexed) HAPFINE_TRY(read_through(r, fp.get()));
  add_skip_notes(r);
  data.chrom = r.first_chrom.empty() ? (request.has_region ? request.region.chrom : "") : r.first_chrom;
  return Status::ok();
}

}  // namespace hapfine::prepare
