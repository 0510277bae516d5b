// The trace table: the .dat's fields copied as text, after burn-in, chain by chain.
#include "report/trace_table.h"

#include <gtest/gtest.h>

#include "report_fixtures.h"

namespace hapfine::report {
namespace {

TEST(ReportTraceTable, CopiesTheFieldsAfterBurnInChainByChain) {
  // Each chain takes five fields: iteration, location, log posterior, age, log-likelihood. Chain 2
  // therefore starts at field 6, and the eleventh field is not copied. The table puts the age
  // before the log posterior.
  const std::string dat =
      "0 0.1 -5 10 -4 0 0.3 -6 30 -5 1.5\n"
      "10 0.25 -5.5 1e+02 -4.25 10 0.35 -6.5 300 -5.25 1.25\n"
      "20 0.125000 -5.0 100 -4 20 3.5e-01 -inf 3e-05 -5 1.01\n";
  std::string table;
  // A burn-in of 10 drops iteration 0 but keeps iteration 10 itself.
  ASSERT_TRUE(trace_table(dat, "x.dat", SampleLayout{2, false}, 10, table).is_ok());
  EXPECT_EQ(table,
            "chain\titeration\tlocation\tage\tlog_posterior\tlog_likelihood\n"
            "1\t10\t0.25\t1e+02\t-5.5\t-4.25\n"
            "1\t20\t0.125000\t100\t-5.0\t-4\n"
            "2\t10\t0.35\t300\t-6.5\t-5.25\n"
            "2\t20\t3.5e-01\t3e-05\t-inf\t-5\n");
}

TEST(ReportTraceTable, LeavesOutAcceptanceAndAnUnfinishedLastLine) {
  // The last line has three fields and no newline. It is skipped without an error, while the five
  // fields after the chain's own are left out of each row.
  const std::string dat =
      "0 0.1 -5 10 -4 1 1 1 1 1\n"
      "10 0.2 -6 11 -5 0.5 0.5 0.5 0.5 0.5\n"
      "20 0.3 -7";
  std::string table;
  ASSERT_TRUE(trace_table(dat, "x.dat", SampleLayout{1, true}, 0, table).is_ok());
  EXPECT_EQ(table,
            "chain\titeration\tlocation\tage\tlog_posterior\tlog_likelihood\n"
            "1\t0\t0.1\t10\t-5\t-4\n"
            "1\t10\t0.2\t11\t-6\t-5\n");
}

TEST(ReportTraceTable, RefusesATraceThePageWouldRefuse) {
  std::string table;
  // Fields count from 1, so the age is field 4.
  const Status s = trace_table("0 0.1 -5 x -4\n", "x.dat", SampleLayout{1, false}, 0, table);
  EXPECT_FALSE(s.is_ok());
  EXPECT_EQ(s.text(), "x.dat line 1: field 4 should be a number, found \"x\"\n");
}

TEST(ReportTraceTable, NumbersTheChainsOfALaterRunOn) {
  std::string rows;
  // The 3 numbers the first chain of this trace, and the rows come without a header, ready to
  // follow earlier ones.
  ASSERT_TRUE(append_trace_rows("5 0.1 -5 10 -4\n", "x.dat", SampleLayout{1, false}, 0, 3, rows).is_ok());
  EXPECT_EQ(rows, "3\t5\t0.1\t10\t-5\t-4\n");
  EXPECT_EQ(trace_table_path("runs/a.txt"), "runs/a.txt.trace.tsv");
}

}  // namespace
}  // namespace hapfine::report
