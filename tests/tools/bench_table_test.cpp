// The benchmark table: the collector's rows for RESULT lines (targets on the value and on the ratio, a
// missing peer), and the RESULT lines made from a Google Benchmark program's JSON output.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tavro::test {
namespace {

// The build passes the source directory as a macro, so the scripts under test are run from the
// source tree whatever the working directory is.
const std::string kSource = TAVRO_SOURCE_DIR;

// The table's lines, each split into its cells (columns are two or more spaces apart).
std::vector<std::vector<std::string>> TableRows(const std::string& table) {
    // A single space stays inside a cell, which keeps "150000 lookups/s" and "peer value" whole;
    // only a run of two or more ends one. A blank line still adds a row, with no cells, so stray
    // output shows up in the row count.
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::size_t start = 0;
        while (start < line.size()) {
            std::size_t gap = line.find("  ", start);
            // The last cell has no gap after it and runs to the end of the line.
            if (gap == std::string::npos) gap = line.size();
            cells.push_back(line.substr(start, gap - start));
            start = line.find_first_not_of(' ', gap);
            // Trailing spaces end the row here instead of adding an empty cell.
            if (start == std::string::npos) break;
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

// Feeds the collector one input that holds the cases together and compares the printed table cell
// by cell, so column widths may change without breaking the test.
TEST(BenchTable, ResultLinesBecomeRows) {
    struct Case {
        std::string line;
        std::vector<std::string> row;  // figure, value, target, met, peer, peer value, ratio
    };
    // The pairs sit on both sides of a limit: 1.99 meets <2 but 2 does not, while 20 meets <=20.
    // With an x after the target the quotient is compared instead, so 120 against a peer of 200
    // gives 0.6 and meets >=0.5x, and 80 gives 0.4 and does not. A dash in the met column means
    // that nothing could be judged.
    const std::vector<Case> cases = {
        {"RESULT|archive lookup|150000|lookups/s|>=100000|-|-",
         {"archive lookup", "150000 lookups/s", ">=100000", "yes", "-", "-", "-"}},
        {"RESULT|archive lookup, slow|99999.5|lookups/s|>=100000|-|-",
         {"archive lookup, slow", "99999.5 lookups/s", ">=100000", "no", "-", "-", "-"}},
        {"RESULT|idle CPU|1.99|%|<2|-|-", {"idle CPU", "1.99 %", "<2", "yes", "-", "-", "-"}},
        {"RESULT|idle CPU, busy|2|%|<2|-|-", {"idle CPU, busy", "2 %", "<2", "no", "-", "-", "-"}},
        {"RESULT|config cost|20|ms|<=20|-|-", {"config cost", "20 ms", "<=20", "yes", "-", "-", "-"}},
        // A ratio target is judged on value/peer.
        {"RESULT|main-loop rate|120|Minstr/s|>=0.5x|lua 5.4|200",
         {"main-loop rate", "120 Minstr/s", ">=0.5x", "yes", "lua 5.4", "200 Minstr/s", "0.6"}},
        {"RESULT|main-loop rate, slow|80|Minstr/s|>=0.5x|lua 5.4|200",
         {"main-loop rate, slow", "80 Minstr/s", ">=0.5x", "no", "lua 5.4", "200 Minstr/s", "0.4"}},
        {"RESULT|copy|3000|ms|<2x|cp -r|1000", {"copy", "3000 ms", "<2x", "no", "cp -r", "1000 ms", "3"}},
        // Without a peer (or with one of 0) there is no ratio to judge.
        {"RESULT|no peer|5|ms|>=0.5x|-|-", {"no peer", "5 ms", ">=0.5x", "-", "-", "-", "-"}},
        {"RESULT|zero peer|5|ms|<2x|cp|0", {"zero peer", "5 ms", "<2x", "-", "cp", "0 ms", "-"}},
        // After a colour reset that a console table left at the start of the line.
        {"\x1b[mRESULT|decode|0.9|ms|<1.0|reference|1.5",
         {"decode", "0.9 ms", "<1.0", "yes", "reference", "1.5 ms", "0.6"}},
        // No target, and a value that is not a number.
        {"RESULT|copy, no target|900|ms|-|cp -r|1000",
         {"copy, no target", "900 ms", "-", "-", "cp -r", "1000 ms", "0.9"}},
        {"RESULT|pause|-|ms|<100|-|-", {"pause", "-", "<100", "-", "-", "-", "-"}},
    };
    TempDir dir;
    // This line has no RESULT mark and the one added after the cases has too few fields. Neither
    // may produce a row, which the row count below checks.
    std::string input = "a line of a benchmark's own output\n";
    for (const Case& c : cases) input += c.line + "\n";
    input += "RESULT|too few fields|1\n";
    WriteFile(dir / "results", input);

    const auto rows = TableRows(Capture(kSource + "/scripts/bench-table < " + (dir / "results").string()));
    // One row for each case, plus the header.
    ASSERT_EQ(rows.size(), cases.size() + 1);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"figure", "value", "target", "met", "peer", "peer value", "ratio"}));
    // Rows come out in input order, so case i is compared with row i + 1, after the header.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].line);
        EXPECT_EQ(rows[i + 1], cases[i].row);
    }
}

// Joins a list of wanted figures with benchmark JSON. The expected text is compared whole, so the
// order of the figures, the rounding and the lines for figures without a result are fixed too.
TEST(BenchTable, GoogleBenchmarkOutputBecomesResultLines) {
    TempDir dir;
    // The fields are program, benchmark, JSON field, scale, unit, label, target, peer and peer
    // value. Two names joined by a minus ask for the difference of two benchmarks. The comment
    // line and the row of the other program must leave no trace in the output.
    WriteFile(dir / "figures",
              "# a comment|x|x|x|x|x|x|x|x\n"
              "prog|BM_Rate|items_per_second|1|lookups/s|lookups|>=100000|-|-\n"
              "prog|BM_Manual|real_time|1000|ms|manual time|<50|-|-\n"
              "prog|BM_Big-BM_Small|real_time|1000|ms|extra cost|<=20|-|-\n"
              "prog|BM_Counter|chars/s|0.000001|Mchars/s|typing|-|peer|3\n"
              "prog|BM_Failed|real_time|1000|ms|failed one|-|-|-\n"
              "prog|BM_Absent|real_time|1000|ms|absent one|-|-|-\n"
              "other|BM_Rate|items_per_second|1|x|another program's|-|-|-\n");
    // Times are brought to seconds before scaling: 7.5 ms is 0.0075 s, and times 1000 gives 7.50.
    // BM_Big is 25000 us and BM_Small 5000000 ns, so their difference is right only if each is
    // converted by its own unit: 25 ms - 5 ms = 20.0. BM_Manual is found although its JSON name
    // carries suffixes, and BM_Failed has a time of 0 that must not be reported as a measurement.
    WriteFile(dir / "out.json", R"({
  "context": {"date": "today"},
  "benchmarks": [
    {
      "name": "BM_Rate",
      "real_time": 9.5e+03,
      "time_unit": "ns",
      "items_per_second": 1.25e+05
    },
    {
      "name": "BM_Manual/iterations:3/manual_time",
      "real_time": 7.5e+00,
      "time_unit": "ms"
    },
    {
      "name": "BM_Big",
      "real_time": 2.5e+04,
      "time_unit": "us"
    },
    {
      "name": "BM_Small",
      "real_time": 5.0e+06,
      "time_unit": "ns"
    },
    {
      "name": "BM_Counter",
      "real_time": 1.0e+00,
      "time_unit": "us",
      "chars/s": 2.5e+06
    },
    {
      "name": "BM_Failed",
      "error_occurred": true,
      "error_message": "no MIDI",
      "real_time": 0.0e+00,
      "time_unit": "ms"
    }
  ]
}
)");
    // The program variable selects the figures that belong to this JSON. The figures file is given
    // before the JSON.
    const std::string out = Capture("awk -v program=prog -f " + kSource + "/bench/gbench_results.awk " +
                                    (dir / "figures").string() + " " + (dir / "out.json").string());
    EXPECT_EQ(out,
              "RESULT|lookups|125000|lookups/s|>=100000|-|-\n"
              "RESULT|manual time|7.50|ms|<50|-|-\n"
              "RESULT|extra cost|20.0|ms|<=20|-|-\n"
              "RESULT|typing|2.50|Mchars/s|-|peer|3\n"
              "not measured: failed one (prog BM_Failed)\n"
              "not measured: absent one (prog BM_Absent)\n");
}

}  // namespace
}  // namespace tavro::test
