// Reading cases and controls from small VCF and BCF files made in the test: the calls kept
// for each SNP, the records passed over, the region with and without an index, and errors.
#include "prepare/vcf_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "prepare/vcf_fixture.h"

namespace hapfine::prepare {
namespace {

using fixture::scratch;
using fixture::vcf_text;
using fixture::write_bgzipped_vcf;
using fixture::write_indexed_bcf;
using fixture::write_text;

const std::vector<std::string> kSamples = {"case1", "case2", "ctl1", "ctl2", "ctl3", "other"};

// rs1: a haploid control; 2000: no ID, missing calls; rs3: three alleles; rs4: an indel;
// rs5: an unphased heterozygous case; rs6: no alternative allele.
const std::vector<std::string> kRows = {
    "chr7 1000 rs1 A G 0|1 1|1 0/0 0/1 0 1/1",     "chr7 2000 . C T 0|0 .|. 1/1 ./. 0/1 1/1",
    "chr7 3000 rs3 A C,G 0|2 2|2 0/0 2/2 0/0 1/1", "chr7 4000 rs4 AT A 0|1 0|0 0/0 0/1 0/0 0/0",
    "chr7 5000 rs5 G A 0/1 0|0 0/0 0/0 0/1 1/1",   "chr7 6000 rs6 T . 0|0 0|0 0/0 0/0 0/0 0/0",
};

SampleLists lists() {
  SampleLists l;
  l.cases = {{"case1", "", "cases.txt line 1"}, {"case2", "", "cases.txt line 2"}};
  l.controls = {
      {"ctl1", "", "controls.txt line 1"}, {"ctl2", "", "controls.txt line 2"}, {"ctl3", "", "controls.txt line 3"}};
  return l;
}

VcfRequest request(const std::string& path, const std::string& region) {
  VcfRequest r;
  r.path = path;
  if (!region.empty()) {
    r.has_region = true;
    EXPECT_TRUE(parse_region(region, r.region).is_ok());
  }
  return r;
}

void expect_three_snps(const VcfData& d) {
  ASSERT_EQ(d.sites.size(), 3u);
  const Site& a = d.sites[0];
  EXPECT_EQ(a.id, "rs1");
  EXPECT_EQ(a.chrom, "chr7");
  EXPECT_EQ(a.pos_bp, 1000);
  EXPECT_EQ(a.alleles, (std::vector<std::string>{"A", "G"}));
  EXPECT_EQ(a.control_counts, (std::vector<long long>{4, 1}));  // 0/0, 0/1 and the haploid 0
  EXPECT_EQ(a.control_missing, 0);
  EXPECT_EQ(a.case_alleles, (std::vector<int>{1, 2, 2, 2}));
  EXPECT_TRUE(a.cases_phased);
  const Site& b = d.sites[1];
  EXPECT_EQ(b.id, "chr7:2000");
  EXPECT_EQ(b.control_counts, (std::vector<long long>{1, 3}));
  EXPECT_EQ(b.control_missing, 2);
  EXPECT_EQ(b.case_alleles, (std::vector<int>{1, 1, kMissing, kMissing}));
  EXPECT_TRUE(b.cases_phased);
  const Site& c = d.sites[2];
  EXPECT_EQ(c.id, "rs5");
  EXPECT_EQ(c.control_counts, (std::vector<long long>{5, 1}));
  EXPECT_EQ(c.case_alleles, (std::vector<int>{1, 2, 1, 1}));
  EXPECT_FALSE(c.cases_phased);
}

TEST(PrepareVcfReader, BgzippedAndIndexedRegion) {
  const std::string dir = scratch("vcf-indexed");
  const std::string path = dir + "/calls.vcf.gz";
  ASSERT_TRUE(write_bgzipped_vcf(path, vcf_text("chr7", kSamples, kRows)));
  for (const char* region : {"chr7:1-5500", "7:1-5,500", "Chr7:1000-5000"}) {
    VcfData d;
    const Status s = read_vcf(request(path, region), lists(), d);
    ASSERT_TRUE(s.is_ok()) << s.text();
    expect_three_snps(d);
    EXPECT_EQ(d.chrom, "chr7");
    EXPECT_EQ(d.notes, (std::vector<std::string>{"1 record(s) passed over: not SNPs",
                                                 "1 record(s) passed over: more than two alleles (--multiallelic "
                                                 "takes them)"}))
        << region;
  }
}

TEST(PrepareVcfReader, IndexedBcf) {
  const std::string dir = scratch("bcf");
  const std::string path = dir + "/calls.bcf";
  ASSERT_TRUE(write_indexed_bcf(path, vcf_text("chr7", kSamples, kRows)));
  VcfData d;
  const Status s = read_vcf(request(path, "7:1-5500"), lists(), d);
  ASSERT_TRUE(s.is_ok()) << s.text();
  expect_three_snps(d);
}

TEST(PrepareVcfReader, UnindexedFileIsReadThroughWithANote) {
  const std::string dir = scratch("vcf-plain");
  const std::string path = dir + "/calls.vcf";
  write_text(path, vcf_text("chr7", kSamples, kRows));
  VcfData d;
  ASSERT_TRUE(read_vcf(request(path, "chr7:1-5500"), lists(), d).is_ok());
  expect_three_snps(d);
  ASSERT_FALSE(d.notes.empty());
  EXPECT_EQ(d.notes[0], path +
                            " has no index; reading it through. Compress and index it for faster runs: bcftools "
                            "view -Oz -o " +
                            path + ".gz " + path + " && bcftools index " + path + ".gz");

  const std::string gz = dir + "/calls2.vcf.gz";
  ASSERT_TRUE(write_bgzipped_vcf(gz, vcf_text("chr7", kSamples, kRows), false));
  ASSERT_TRUE(read_vcf(request(gz, "7:1-5500"), lists(), d).is_ok());
  expect_three_snps(d);
  EXPECT_EQ(d.notes[0], gz + " has no index; reading it through. Index it for faster runs: bcftools index " + gz);

  // gzip, not bgzip: the note's copy gets a name of its own, not calls3.vcf.gz.gz.
  const std::string gzip = dir + "/calls3.vcf.gz";
  ASSERT_EQ(std::system(("gzip -n -c " + path + " > " + gzip).c_str()), 0);
  ASSERT_TRUE(read_vcf(request(gzip, "chr7:1-5500"), lists(), d).is_ok());
  expect_three_snps(d);
  const std::string copy = dir + "/calls3.bgz.vcf.gz";
  EXPECT_EQ(d.notes[0], gzip +
                            " has no index; reading it through. It is compressed with gzip, not bgzip, and can't be "
                            "indexed; recompress and index it for faster runs: bcftools view -Oz -o " +
                            copy + " " + gzip + " && bcftools index " + copy);
}

TEST(PrepareVcfReader, BgzippedNameIsNeverTheFilesOwn) {
  struct Case {
    const char* path;
    const char* copy;
  };
  for (const Case& c : {Case{"calls.vcf", "calls.vcf.gz"}, Case{"gz.vcf.gz", "gz.bgz.vcf.gz"},
                        Case{"dir/calls.gz", "dir/calls.bgz.vcf.gz"}, Case{"calls.vcf.bgz", "calls.bgz.vcf.gz"},
                        Case{"calls.txt", "calls.txt.bgz.vcf.gz"}, Case{".vcf", ".vcf.bgz.vcf.gz"}}) {
    EXPECT_EQ(bgzipped_name(c.path), c.copy) << c.path;
  }
}

TEST(PrepareVcfReader, MultiallelicSitesWhenAskedKeepObservedAlleles) {
  const std::string dir = scratch("vcf-multi");
  const std::string path = dir + "/calls.vcf.gz";
  ASSERT_TRUE(write_bgzipped_vcf(path, vcf_text("chr7", kSamples, kRows)));
  VcfRequest r = request(path, "chr7:3000-3000");
  r.multiallelic = true;
  VcfData d;
  ASSERT_TRUE(read_vcf(r, lists(), d).is_ok());
  ASSERT_EQ(d.sites.size(), 1u);
  // C is called only in the sample that is neither case nor control.
  EXPECT_EQ(d.sites[0].alleles, (std::vector<std::string>{"A", "G"}));
  EXPECT_EQ(d.sites[0].control_counts, (std::vector<long long>{4, 2}));
  EXPECT_EQ(d.sites[0].case_alleles, (std::vector<int>{1, 2, 2, 2}));
}

TEST(PrepareVcfReader, WholeFileWithoutRegion) {
  const std::string dir = scratch("vcf-whole");
  const std::string path = dir + "/calls.vcf";
  write_text(path, vcf_text("chr7", kSamples, kRows));
  VcfData d;
  ASSERT_TRUE(read_vcf(request(path, ""), lists(), d).is_ok());
  expect_three_snps(d);
  EXPECT_EQ(d.notes.back(), "1 record(s) passed over: no alternative allele");
}

TEST(PrepareVcfReader, SecondSnpAtAPositionIsPassedOver) {
  const std::string dir = fixture::scratch("vcf-duplicate");
  const std::string path = dir + "/calls.vcf";
  // An indel and then a SNP at 1000: the SNP is taken; a second SNP at 1000 is not.
  write_text(path, vcf_text("chr7", kSamples,
                            {"chr7 1000 in1 AT A 0|1 0|0 0/0 0/1 0/0 0/0", "chr7 1000 rs1 A G 0|1 1|1 0/0 0/1 0 1/1",
                             "chr7 1000 rs1b A T 0|1 1|1 0/0 0/1 0 1/1"}));
  VcfData d;
  ASSERT_TRUE(read_vcf(request(path, ""), lists(), d).is_ok());
  ASSERT_EQ(d.sites.size(), 1u);
  EXPECT_EQ(d.sites[0].id, "rs1");
  EXPECT_EQ(d.notes, (std::vector<std::string>{"1 record(s) passed over: not SNPs",
                                               "1 record(s) passed over: a second SNP at the same position"}));
}

TEST(PrepareVcfReader, PlinkFamilyAndIndividualNames) {
  const std::string dir = scratch("vcf-fid");
  const std::string path = dir + "/calls.vcf";
  write_text(path,
             vcf_text("chr7", {"f1_case1", "case2", "ctl1", "ctl2", "ctl3"}, {"chr7 1000 rs1 A G 0|1 1|1 0/0 0/1 0"}));
  SampleLists l = lists();
  l.cases[0].alternative = "f1_case1";
  VcfData d;
  ASSERT_TRUE(read_vcf(request(path, ""), l, d).is_ok());
  EXPECT_EQ(d.sites[0].case_alleles, (std::vector<int>{1, 2, 2, 2}));
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> rows;
  std::string contigs;
  std::string message;  // after the file's path
};

TEST(PrepareVcfReader, RecordErrorsNameTheRecord) {
  for (const ErrorCase& c : {
           ErrorCase{"unsorted",
                     {"chr7 2000 a A G 0|0 0|0 0/0 0/0 0/0 0/0", "chr7 1000 b A G 0|0 0|0 0/0 0/0 0/0 0/0"},
                     "chr7",
                     " record 2 (chr7:1000): records are not sorted by position\n"},
           ErrorCase{"haploid",
                     {"chr7 1000 a A G 1 0|0 0/0 0/0 0/0 0/0"},
                     "chr7",
                     " record 1 (chr7:1000): case case1 has a haploid call; the cases need two chromosomes each\n"},
           ErrorCase{"triploid",
                     {"chr7 1000 a A G 0|0 0|0|1 0/0 0/0 0/0 0/0"},
                     "chr7",
                     " record 1 (chr7:1000): case case2 has 3 alleles; the cases need two chromosomes each\n"},
           ErrorCase{"allele_index",
                     {"chr7 1000 a A G 0|3 0|0 0/0 0/0 0/0 0/0"},
                     "chr7",
                     " record 1 (chr7:1000): sample case1 has allele 3, but the record has 2 alleles\n"},
           ErrorCase{"two_chromosomes",
                     {"chr7 1000 a A G 0|0 0|0 0/0 0/0 0/0 0/0", "chr8 1000 b A G 0|0 0|0 0/0 0/0 0/0 0/0"},
                     "chr7,chr8",
                     " record 2 (chr8:1000): the file holds more than one chromosome (chr7 and chr8); choose one with "
                     "--region\n"},
       }) {
    const std::string dir = scratch(std::string("vcf-error-") + c.name);
    const std::string path = dir + "/calls.vcf";
    write_text(path, vcf_text(c.contigs, kSamples, c.rows));
    VcfData d;
    const Status s = read_vcf(request(path, ""), lists(), d);
    EXPECT_EQ(s.exit_status(), 1) << c.name;
    EXPECT_EQ(s.text(), path + c.message) << c.name;
  }
}

TEST(PrepareVcfReader, FileAndSampleErrors) {
  const std::string dir = scratch("vcf-file-errors");
  VcfData d;
  EXPECT_EQ(read_vcf(request(dir + "/none.vcf", ""), lists(), d).text(),
            "cannot open " + dir + "/none.vcf: No such file or directory\n");
  write_text(dir + "/notes.txt", "hello\nworld\n");
  EXPECT_EQ(read_vcf(request(dir + "/notes.txt", ""), lists(), d).text(),
            dir + "/notes.txt is not a VCF or BCF file\n");
  const std::string path = dir + "/calls.vcf";
  write_text(path, vcf_text("chr7", kSamples, kRows));
  // A damaged BCF whose header claims about 4 GB of text is refused before anything is allocated.
  const std::string damaged = dir + "/damaged.bcf";
  write_text(damaged, std::string("BCF\2\2\x28\xff\xff\xff", 9) + std::string(27, '\xff'));
  EXPECT_EQ(read_vcf(request(damaged, ""), lists(), d).text(),
            damaged + ": the BCF header claims 4294967080 bytes of text; the file is damaged\n");
}

// Samples asked for but not in the file: every one is named (the first ten, then a count),
// or, with --force-samples, left out with a warning that names them.
TEST(PrepareVcfReader, MissingSamplesAreAllNamedOrLeftOut) {
  const std::string dir = scratch("vcf-missing-samples");
  const std::string path = dir + "/calls.vcf";
  write_text(path, vcf_text("chr7", kSamples, kRows));
  const auto absent = [](int n, const char* file) {
    std::vector<SampleName> names;
    for (int i = 1; i <= n; ++i) {
      names.push_back({"nobody" + std::to_string(i), "", std::string(file) + " line " + std::to_string(i + 3)});
    }
    return names;
  };
  std::string twelve;
  for (int i = 1; i <= 10; ++i) {
    const std::string n = std::to_string(i);
    twelve += (i > 1 ? ", nobody" : "nobody") + n + " (controls.txt line " + std::to_string(i + 3) + ")";
  }
  struct Case {
    int missing_cases;
    int missing_controls;
    std::string refusal;  // without --force-samples
    std::string warning;  // with it
  };
  for (const Case& c : {
           Case{0, 1, "controls.txt line 4: sample nobody1 is not in " + path + " (--force-samples leaves it out)\n",
                "warning: 1 sample(s) asked for are not in " + path +
                    " and are left out (--force-samples): nobody1 (controls.txt line 4)"},
           Case{1, 2,
                "3 samples are not in " + path +
                    " (--force-samples leaves them out): nobody1 (cases.txt line 4), nobody1 (controls.txt line 4), "
                    "nobody2 (controls.txt line 5)\n",
                "warning: 3 sample(s) asked for are not in " + path +
                    " and are left out (--force-samples): nobody1 (cases.txt line 4), nobody1 (controls.txt line 4), "
                    "nobody2 (controls.txt line 5)"},
           Case{0, 12,
                "12 samples are not in " + path + " (--force-samples leaves them out): " + twelve + ", and 2 more\n",
                "warning: 12 sample(s) asked for are not in " + path +
                    " and are left out (--force-samples): " + twelve + ", and 2 more"},
       }) {
    SampleLists l = lists();
    for (SampleName& s : absent(c.missing_cases, "cases.txt")) l.cases.push_back(s);
    for (SampleName& s : absent(c.missing_controls, "controls.txt")) l.controls.push_back(s);
    VcfData d;
    const Status refused = read_vcf(request(path, ""), l, d);
    EXPECT_EQ(refused.exit_status(), 1);
    EXPECT_EQ(refused.text(), c.refusal);
    VcfRequest forced = request(path, "");
    forced.force_samples = true;
    ASSERT_TRUE(read_vcf(forced, l, d).is_ok()) << c.warning;
    ASSERT_FALSE(d.notes.empty());
    EXPECT_EQ(d.notes[0], c.warning);
    EXPECT_EQ(d.cases, 2);
    expect_three_snps(d);  // the calls of the samples that are there, as without the others
  }
  // Left out, every case or every control: nothing to map with.
  VcfRequest forced = request(path, "");
  forced.force_samples = true;
  SampleLists no_cases = lists();
  no_cases.cases = absent(2, "cases.txt");
  VcfData d;
  EXPECT_EQ(read_vcf(forced, no_cases, d).text(), "no case sample is in " + path + "\n");
  SampleLists no_controls = lists();
  no_controls.controls = absent(1, "controls.txt");
  EXPECT_EQ(read_vcf(forced, no_controls, d).text(), "no control sample is in " + path + "\n");
}

// "chr7 POS ID A G" with one phased call per sample.
std::string row_for(const std::string& site, std::size_t samples) {
  std::string row = site;
  for (std::size_t i = 0; i < samples; ++i) row += " 0|1";
  return row;
}

// Every sample needs a name of its own, refused before any record is read (htslib 1.16 writes
// past its buffer on a record after a header with an empty name). vcf_text's sample line is
// line 4, its first sample column 10.
TEST(PrepareVcfReader, EmptyOrRepeatedSampleNamesAreRefusedAtTheSampleLine) {
  struct Case {
    const char* name;
    std::vector<std::string> samples;
    std::string message;     // after the file's path
    std::string diagnostic;  // after the file's path
  };
  for (const Case& c : {
           Case{"empty",
                {"case1", "", "case2", "ctl1", "ctl2", "ctl3"},
                " line 4: the sample name in column 11 of the header is empty\n",
                ":4: found an empty sample name in column 11, expected a name"},
           Case{"blank",
                {"case1", "case2", "ctl1", "  ", "ctl2", "ctl3"},
                " line 4: the sample name in column 13 of the header is empty\n",
                ":4: found an empty sample name in column 13, expected a name"},
           // htslib refuses this header itself, without saying why.
           Case{"last",
                {"case1", "case2", "ctl1", "ctl2", "ctl3", ""},
                " line 4: the sample name in column 15 of the header is empty\n",
                ":4: found an empty sample name in column 15, expected a name"},
           Case{"repeated",
                {"case1", "case2", "ctl1", "case2", "ctl2", "ctl3"},
                " line 4: sample case2 is named twice in the header (columns 11 and 13)\n",
                ":4: found sample case2 again in column 13, expected a name of its own (column 11 has it)"},
       }) {
    const std::string dir = scratch(std::string("vcf-names-") + c.name);
    const std::string path = dir + "/calls.vcf";
    write_text(path, vcf_text("chr7", c.samples, {row_for("chr7 1000 rs1 A G", c.samples.size())}));
    VcfData d;
    const Status s = read_vcf(request(path, ""), lists(), d);
    EXPECT_EQ(s.exit_status(), 1) << c.name;
    EXPECT_EQ(s.text(), path + c.message) << c.name;
    EXPECT_EQ(s.diagnostic(), path + c.diagnostic) << c.name;
  }
  // A BCF has no lines to name: the sample's place in the header instead. htslib made the
  // empty name the rest of the sample line, and the BCF written from it keeps that.
  const std::string dir = scratch("vcf-names-bcf");
  const std::string bcf = dir + "/calls.bcf";
  const std::vector<std::string> samples = {"case1", "", "case2", "ctl1", "ctl2", "ctl3"};
  ASSERT_TRUE(write_indexed_bcf(bcf, vcf_text("chr7", samples, {row_for("chr7 1000 rs1 A G", samples.size())})));
  VcfData d;
  const Status s = read_vcf(request(bcf, ""), lists(), d);
  EXPECT_EQ(s.text(), bcf + ": sample 2 of the header has a tab or line end in its name\n");
  EXPECT_EQ(s.diagnostic(), "");
}

// A record holds FORMAT and one column per sample of the header, or no calls at all (8
// columns); anything else is refused at its line before htslib parses it. Line 5 is a good
// record, line 6 the one under test.
TEST(PrepareVcfReader, RecordsWithOtherColumnsThanTheHeaderAreRefusedAtTheirLine) {
  struct Case {
    const char* name;
    std::string line;
    std::string message;  // after "PATH line 6: "
    std::string found;    // after "PATH:6: "
  };
  const std::string good = row_for("chr7 1000 rs1 A G", kSamples.size());
  const std::string fixed = "chr7\t2000\trs2\tA\tG\t.\tPASS\t.";
  for (const Case& c : {
           Case{"one_more", fixed + "\tGT\t0|0\t0|0\t0/0\t0/0\t0/0\t0/0\t0/1",
                "the record has 7 sample columns, but the header names 6 samples",
                "found 7 sample columns, expected 6, one per sample of the header"},
           Case{"one_fewer", fixed + "\tGT\t0|0\t0|0\t0/0\t0/0\t0/0",
                "the record has 5 sample columns, but the header names 6 samples",
                "found 5 sample columns, expected 6, one per sample of the header"},
           Case{"format_only", fixed + "\tGT", "the record has 0 sample columns, but the header names 6 samples",
                "found 0 sample columns, expected 6, one per sample of the header"},
           Case{"short", "chr7\t2000\trs2", "the record has 3 columns; a record has at least 8 (CHROM to INFO)",
                "found 3 columns, expected at least 8 (CHROM to INFO)"},
           Case{"empty", "", "an empty line among the records", "found an empty line, expected a record"},
           // With the right number of tabs, but htslib would read it only up to the NUL.
           Case{"nul", fixed + "\tGT\t0|0" + std::string(1, '\0') + "\t0|0\t0/0\t0/0\t0/0\t0/0",
                "the record holds a NUL byte; a VCF is text", "found a NUL byte, expected text"},
       }) {
    const std::string dir = scratch(std::string("vcf-columns-") + c.name);
    const std::string path = dir + "/calls.vcf";
    write_text(path, vcf_text("chr7", kSamples, {good}) + c.line + "\n");
    VcfData d;
    const Status s = read_vcf(request(path, ""), lists(), d);
    EXPECT_EQ(s.text(), path + " line 6: " + c.message + "\n") << c.name;
    EXPECT_EQ(s.diagnostic(), path + ":6: " + c.found) << c.name;
  }
  // Without FORMAT a record has no calls, and is passed over.
  const std::string dir = scratch("vcf-columns-sites-only");
  const std::string path = dir + "/calls.vcf";
  write_text(path, vcf_text("chr7", kSamples, {good, row_for("chr7 3000 rs3 C T", kSamples.size())}) + fixed + "\n");
  VcfData d;
  const Status s = read_vcf(request(path, ""), lists(), d);
  EXPECT_EQ(s.text(), path + " record 3 (chr7:2000): records are not sorted by position\n");
  EXPECT_EQ(s.diagnostic(), path + ":7: records are not sorted by position");
  write_text(path, vcf_text("chr7", kSamples, {good, row_for("chr7 3000 rs3 C T", kSamples.size())}) +
                       "chr7\t4000\trs4\tA\tG\t.\tPASS\t.\n");
  ASSERT_TRUE(read_vcf(request(path, ""), lists(), d).is_ok());
  EXPECT_EQ(d.sites.size(), 2u);
  EXPECT_EQ(d.notes, (std::vector<std::string>{"1 record(s) passed over: no genotype calls"}));
}

// Through an index the line is not known; the record and its site are named instead. A
// BCF's record says itself for how many samples it holds calls.
TEST(PrepareVcfReader, RecordsWithOtherSamplesThanTheHeaderThroughAnIndexOrInABcf) {
  const std::string dir = scratch("vcf-samples-indexed");
  const std::string gz = dir + "/calls.vcf.gz";
  const std::vector<std::string> rows = {row_for("chr7 1000 rs1 A G", kSamples.size()),
                                         row_for("chr7 2000 rs2 A G", kSamples.size() + 1)};
  ASSERT_TRUE(write_bgzipped_vcf(gz, vcf_text("chr7", kSamples, rows)));
  VcfData d;
  EXPECT_EQ(read_vcf(request(gz, "chr7:1-5000"), lists(), d).text(),
            gz + " record 2 (chr7:2000): the record has 7 sample columns, but the header names 6 samples\n");
  // The shape on which htslib 1.16 writes past its buffer in vcf_parse: a sample left out
  // between chosen ones, and a record of one sample column after an empty FORMAT, NULs at its
  // end. Refused before htslib parses it (the sanitizer build would report the write).
  const std::string shaped = dir + "/shaped.vcf.gz";
  const std::vector<std::string> between = {"case1", "other", "case2", "ctl1", "ctl2", "ctl3"};
  ASSERT_TRUE(write_bgzipped_vcf(shaped, vcf_text("chr7", between, {rows[0]}) + "chr7\t2000\trs2\tA\tG\t.\t.\t.\t\tW" +
                                             std::string(3, '\0') + "\n"));
  EXPECT_EQ(read_vcf(request(shaped, "chr7:1-5000"), lists(), d).text(),
            shaped + " record 2 (chr7:2000): the record holds a NUL byte; a VCF is text\n");

  const std::string bcf = dir + "/calls.bcf";
  const std::vector<std::string> fewer(kSamples.begin(), kSamples.end() - 1);
  std::vector<std::string> more = kSamples;
  more.push_back("extra");
  for (const auto& [header, names] : {std::pair{fewer, "5"}, std::pair{more, "7"}}) {
    ASSERT_TRUE(write_indexed_bcf(bcf, vcf_text("chr7", kSamples, {rows[0]})));
    ASSERT_TRUE(fixture::replace_bcf_header(bcf, vcf_text("chr7", header, {})));
    EXPECT_EQ(read_vcf(request(bcf, ""), lists(), d).text(),
              bcf + " record 1 (chr7:1000): the record has calls for 6 samples, but the header names " + names + "\n");
  }
}

// A bgzipped file cut at a block boundary reads without an error, only shorter: the missing
// end-of-file block gives it away.
TEST(PrepareVcfReader, BgzippedFileWithoutItsEndOfFileBlockIsTruncated) {
  const std::string dir = scratch("vcf-truncated");
  const std::string gz = dir + "/calls.vcf.gz";
  std::vector<std::string> rows;
  for (int m = 1; m <= 3000; ++m)
    rows.push_back("chr7 " + std::to_string(1000 * m) + " rs" + std::to_string(m) + " A G 0|1 1|0 0/0 0/1 0/1 1/1");
  ASSERT_TRUE(write_bgzipped_vcf(gz, vcf_text("chr7", kSamples, rows), false));
  VcfData d;
  ASSERT_TRUE(read_vcf(request(gz, ""), lists(), d).is_ok());
  EXPECT_EQ(d.sites.size(), 3000u);
  const std::vector<std::uintmax_t> ends = fixture::bgzf_block_ends(gz);
  ASSERT_GE(ends.size(), 3u);  // two blocks of records at least, and the end-of-file block
  ASSERT_EQ(ends.back(), std::filesystem::file_size(gz));
  const std::string whole = fixture::read_text(gz);
  const std::string message =
      " is truncated: it ends without the end-of-file block that bgzip and bcftools write (was a "
      "copy cut short?)\n";
  for (const std::uintmax_t cut : {ends[0], ends[ends.size() - 2]}) {
    write_text(gz, whole.substr(0, cut));
    EXPECT_EQ(read_vcf(request(gz, ""), lists(), d).text(), gz + message) << "cut at " << cut;
  }
  const std::string bcf = dir + "/calls.bcf";
  ASSERT_TRUE(write_indexed_bcf(bcf, vcf_text("chr7", kSamples, kRows)));
  const std::vector<std::uintmax_t> bcf_ends = fixture::bgzf_block_ends(bcf);
  ASSERT_GE(bcf_ends.size(), 2u);
  std::filesystem::resize_file(bcf, bcf_ends[bcf_ends.size() - 2]);
  EXPECT_EQ(read_vcf(request(bcf, "chr7:1-5500"), lists(), d).text(), bcf + message);
}

TEST(PrepareVcfReader, RegionSyntax) {
  Region r;
  ASSERT_TRUE(parse_region("chr7:116,900,000-117,400,000", r).is_ok());
  EXPECT_EQ(r.chrom, "chr7");
  EXPECT_EQ(r.start, 116900000);
  EXPECT_EQ(r.end, 117400000);
  ASSERT_TRUE(parse_region("7:5-", r).is_ok());
  EXPECT_EQ(r.end, 0);
  ASSERT_TRUE(parse_region("X", r).is_ok());
  EXPECT_EQ(r.chrom, "X");
  EXPECT_EQ(r.start, 1);
  EXPECT_EQ(parse_region("chr7:9-5", r).text(), "--region chr7:9-5: expected CHROM, CHROM:START-END or CHROM:START-\n");
  EXPECT_EQ(parse_region(":1-5", r).text(), "--region :1-5: no chromosome named\n");
}

}  // namespace
}  // namespace hapfine::prepare
