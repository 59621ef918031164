// vornak-score spawned as a user would: bad input, missing values, status
// codes, ordering and times, JSON, the fit and its statistics, the
// penalised estimate and the path.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "vornak_model.h"

namespace {

// What one run of the program leaves behind, copied into memory because the next run in the same
// test overwrites both capture files. The exit field stays -1 unless the command ended by itself.
struct Result {
  int exit = -1;
  std::string out;
  std::string err;
};

// Wraps a string in single quotes so that the shell passes spaces, double quotes and commas
// through as they are. The string must hold no single quote of its own, since that would end the
// quoting.
std::string quote(const std::string& s) { return "'" + s + "'"; }

// Reads the whole file in binary mode, so that CRLF ends and exact output bytes survive the
// comparison. A file that cannot be opened gives an empty string, which the output test uses for a
// plot that is not drawn yet.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A path in the scratch directory, unique to the running test.
std::string scratch(const std::string& name) {
  // The running test's info exists just while a test body runs, so this helper must not be called
  // from static initialisers or the tables below.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Parameterised tests have a slash in both the suite name and the test name, as in
  // Table/BadInputTest. Replacing it keeps each test in one directory instead of a nest of them.
  std::string test = std::string(info->test_suite_name()) + "." + info->name();
  std::replace(test.begin(), test.end(), '/', '_');
  const std::filesystem::path dir = std::filesystem::path(SCRATCH_DIR) / test;
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

// Writes the content byte for byte and returns the unquoted path. A second call with the same name
// in one test replaces the file.
std::string write_file(const std::string& name, const std::string& content) {
  const std::string path = scratch(name);
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before a program is started on it.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// Cross builds start the program through the target's emulator.
#ifndef VORNAK_SCORE_EMULATOR
#define VORNAK_SCORE_EMULATOR ""
#endif

// Runs vornak-score with `args` (already quoted where needed).
Result run(const std::string& args, const std::string& stdin_path = "") {
  // Both names are the same for each run in a test, so a run overwrites the captures of the one
  // before. That is why the contents are read back before returning.
  const std::string out = scratch("stdout"), err = scratch("stderr");
  const std::string command =
      VORNAK_SCORE_EMULATOR + quote(VORNAK_SCORE) + " " + args + " >" +
      quote(out) + " 2>" + quote(err) + " <" +
      quote(stdin_path.empty() ? "/dev/null" : stdin_path);
  // The shell does the redirections. Standard input defaults to /dev/null, so a run that reads it
  // unexpectedly sees the end of the file at once instead of waiting on the terminal.
  const int status = std::system(command.c_str());
  Result r;
  // system() returns a wait status, not an exit code, so it has to be unpacked. A shell that did
  // not exit normally gives -1, which matches none of the codes 0, 1 and 2 the tests expect.
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// A JSON object: key -> the value's text; a nested object's members appear
// as "key.member", a string without its quotes.
using Object = std::map<std::string, std::string>;

// Parses one object or an array of them; fails the test on bad shape.
std::vector<Object> parse_json(const std::string& text, bool* is_array) {
  // One cursor, i, is shared by the lambdas below. Each of them starts at the cursor and on
  // success leaves it just past what it read, so their order of calls is the grammar.
  std::vector<Object> objects;
  std::size_t i = 0;
  // Consumes one expected character. On a mismatch or at the end of the text it records a test
  // failure and leaves the cursor in place, and the false result unwinds the whole parse.
  const auto expect = [&](char c) {
    if (i < text.size() && text[i] == c) return ++i, true;
    ADD_FAILURE() << "expected '" << c << "' at " << i << " in " << text;
    return false;
  };
  // Takes the raw text between two quotes without undoing escapes, so it suits strings that hold
  // no escaped quote. The test with quotes in column names searches the raw output instead.
  const auto string = [&](std::string* out) {
    if (!expect('"')) return false;
    const std::size_t end = text.find('"', i);
    // No quote is left from the cursor on, so this call cannot succeed. It is made for the failure
    // message it records.
    if (end == std::string::npos) return expect('"');
    *out = text.substr(i, end - i);
    i = end + 1;
    return true;
  };
  // A std::function rather than a plain lambda, because it calls itself for a nested object. The
  // prefix carries the outer keys down: a member "p" inside "score_test" is stored as
  // "score_test.p".
  std::function<bool(Object&, const std::string&)> members =
      [&](Object& o, const std::string& prefix) {
        if (!expect('{')) return false;
        // The body runs before the comma is tested, so an object needs at least one member and an
        // empty one fails at the missing key.
        do {
          std::string key;
          if (!string(&key) || !expect(':')) return false;
          key = prefix + key;
          if (i < text.size() && text[i] == '{') {
            if (!members(o, key + ".")) return false;
            // The nested object's own key is kept too, with a fixed marker as its value. Comparing
            // two maps therefore also shows whether the object was present at all.
            o[key] = "{}";
          } else if (i < text.size() && text[i] == '"') {
            if (!string(&o[key])) return false;
          } else if (i < text.size() && text[i] == '[') {  // of strings
            // The array is kept as raw text, brackets included, and is searched later for quoted
            // names. It ends at the first closing bracket, so its strings must hold none.
            const std::size_t stop = text.find(']', i);
            if (stop == std::string::npos) return expect(']');
            o[key] = text.substr(i, stop + 1 - i);
            i = stop + 1;
          } else {
            // Numbers, null and the like run to the next comma or closing brace. If neither
            // follows, the cursor becomes npos, which ends the loop and makes the check for the
            // closing brace fail.
            const std::size_t stop = text.find_first_of(",}", i);
            o[key] = text.substr(i, stop - i);
            i = stop;
          }
        } while (i < text.size() && text[i] == ',' && ++i);
        return expect('}');
      };
  const auto object = [&]() {
    Object o;
    if (!members(o, "")) return false;
    objects.push_back(o);
    return true;
  };
  *is_array = !text.empty() && text[0] == '[';
  // The array branch steps over the opening bracket and then reads objects separated by commas.
  // Any failure returns an empty list, so callers check the size before they index it.
  if (*is_array) {
    ++i;
    do {
      if (!object()) return {};
    } while (text[i] == ',' && ++i);
    if (!expect(']')) return {};
  } else if (!object()) {
    return {};
  }
  // The output has to end with exactly one newline after the JSON. A missing newline, a second one
  // or a second document all fail here.
  if (text.substr(i) != "\n") ADD_FAILURE() << "trailing text: " << text;
  return objects;
}

// For runs that must succeed and print a single object. After a failure it returns an empty map,
// so a later value() call reports the missing key.
Object json_object(const Result& r) {
  EXPECT_EQ(r.exit, 0) << r.err;
  bool is_array = true;
  const std::vector<Object> objects = parse_json(r.out, &is_array);
  EXPECT_FALSE(is_array) << r.out;
  return objects.empty() ? Object{} : objects[0];
}

// Reads a number as float32, the precision in which the estimates and scores are compared. The
// text null holds no digits and reads as 0, so tests that must tell null from 0 compare the text
// itself.
float value(const Object& o, const std::string& key) {
  const auto it = o.find(key);
  if (it == o.end()) {
    ADD_FAILURE() << "no key " << key;
    return NAN;
  }
  return std::strtof(it->second.c_str(), nullptr);
}

// Nine significant digits are enough to tell any two float32 values apart, so the text reads back
// to the same float. The tests that step to adjacent floats depend on this.
std::string number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// The heart data's lines, header first.
std::vector<std::string> heart_lines() {
  // The header sits at index 0, so data row k is at index k. The loops over the data therefore
  // start at 1, and the row numbers given to heart_with need no shift.
  std::istringstream in(slurp(HEART_CSV));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Puts the line end after every line, the last one included. A caller that wants an unfinished
// last line has to cut it off, as messy_export does.
std::string join(const std::vector<std::string>& lines, const char* end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// ---------------------------------------------------------------- bad input

struct BadInput {
  // One refused file: what it holds, the options it is run with, and the place and words the
  // message must contain. With empty args the program falls back on the column names time, status
  // and x.
  const char* name;
  const char* file;  // name of the input file; its extension may matter
  const char* content;
  const char* args;
  const char* where;  // "line:column"
  // A part of the message on standard error, not the whole of it, so the wording around it may
  // change without breaking the case.
  const char* says;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// reports rather than the bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

// Each bad file must give exit code 1, an empty standard output and a message that holds
// path:line:column. The empty output matters because a script reading it must not mistake a
// partial result for a score.
TEST_P(BadInputTest, NamesFileLineAndColumnAndPrintsNoNumber) {
  const BadInput& c = GetParam();
  const std::string path = write_file(c.file, c.content);
  const Result r = run(std::string(c.args) + " " + quote(path));
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.out, "");
  // The colon and space after the column close the number, so an expected 2:5 is not satisfied by
  // a message that says 2:57.
  EXPECT_NE(r.err.find(path + ":" + c.where + ": "), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
}

const BadInput kBadInputs[] = {
    {"missing_column", "a.csv", "time,status,age\n1,1,50\n", "", "1:1",
     "no column \"x\" (--x)"},
    {"missing_renamed_column", "a.csv", "time,status,x\n1,1,2\n", "--time days",
     "1:1", "no column \"days\" (--time)"},
    {"duplicate_column", "a.csv", "time,status,x,x\n1,1,2,3\n", "", "1:15",
     "\"x\" appears twice"},
    {"non_numeric", "a.csv", "time,status,x\n1,1,2\n2,1,abc\n", "", "3:5",
     "\"abc\" is not a number"},
    {"trailing_garbage", "a.csv", "time,status,x\n1,1,2kg\n", "", "2:5",
     "\"2kg\" is not a number"},
    {"empty_field_is_missing", "a.csv", "time,status,x\n1,,2\n", "", "2:3",
     "column \"status\": missing value; use --missing omit"},
    {"nan_time_is_missing", "a.csv", "time,status,x\nnan,1,2\n", "", "2:1",
     "missing value"},
    {"na_covariate_is_missing", "a.csv", "time,status,x\n1,1,NA\n", "", "2:5",
     "missing value"},
    {"infinite_time", "a.csv", "time,status,x\n1,1,2\ninf,1,2\n", "", "3:1",
     "row 2, column \"time\": value inf: times must be finite"},
    {"infinite_covariate", "a.csv", "time,status,x\n1,1,-inf\n", "", "2:5",
     "value -inf: the covariate must be finite"},
    {"covariate_beyond_float32", "a.csv", "time,status,x\n1,1,1e39\n", "",
     "2:5", "beyond the float32 range"},
    {"status_two", "a.csv", "time,status,x\n1,1,3\n1,2,3\n", "", "3:3",
     "row 2, column \"status\": value 2: it must be 1 (event) or 0 "
     "(censored)"},
    {"status_two_without_one", "a.csv", "time,status,x\n1,0,3\n1,2,3\n", "",
     "3:3",
     "row 2, column \"status\": value 2: no status is 1: the statuses "
     "look coded 1/2, with 2 for an event; make 2 the event code (--event 2)"},
    {"status_one_with_event_two", "a.csv", "time,status,x\n1,2,3\n2,3,1\n",
     "--event 2", "3:3", "value 3: it must be 2 (event) or 0 or 1 (censored)"},
    {"status_fraction", "a.csv", "time,status,x\n1,0.5,3\n", "", "2:3",
     "\"0.5\" is not an integer status code"},
    {"status_word", "a.csv", "time,status,x\n1,yes,3\n", "", "2:3",
     "\"yes\" is not a number"},
    {"no_events", "a.csv", "time,status,x\n1,0,3\n2,0,4\n", "", "1:6",
     "no events: no status equals the event code 1"},
    {"no_events_with_event_two", "a.csv", "time,status,x\n1,1,3\n2,0,4\n",
     "--event 2", "1:6", "the event code 2"},
    {"empty_file", "a.csv", "", "", "1:1", "empty file"},
    {"blank_file", "a.csv", "\n  \n", "", "1:1", "empty file"},
    {"header_only", "a.csv", "time,status,x\n", "", "2:1", "no observations"},
    {"short_line", "a.csv", "time,status,x\n1,1,2\n3,1\n", "", "3:4",
     "2 fields, but the header has 3"},
    {"long_line", "a.csv", "time,status,x\n1,1,2,9\n", "", "2:7",
     "4 fields, but the header has 3"},
    {"blank_lines_still_count", "a.csv", "time,status,x\n\n1,1,abc\n", "",
     "3:5", "not a number"},
    {"crlf_line_ends", "a.csv", "time,status,x\r\n1,1,abc\r\n", "", "2:5",
     "\"abc\" is not a number"},
    {"tsv_by_header", "a.txt", "time\tstatus\tx\n1\t1\t?\n", "", "2:5",
     "\"?\" is not a number"},
    {"tsv_by_extension", "a.tsv", "x\n1,2\n", "--time x --status x", "2:1",
     "\"1,2\" is not a number"},
    {"unterminated_quote", "a.csv", "time,status,x\n1,1,\"2\n", "", "2:5",
     "unterminated quote"},
    {"text_after_quote", "a.csv", "time,status,x\n1,1,\"2\"3\n", "", "2:8",
     "text after a closing quote"},
    {"screen_missing_column", "a.csv", "time,status,a\n1,1,2\n", "--x a,b",
     "1:1", "no column \"b\" (--x)"},
    {"screen_column_twice", "a.csv", "time,status,a\n1,1,2\n", "--x a,a",
     "1:13", "column \"a\" is named twice in --x"},
    {"screen_repeated_name", "a.csv", "time,status,a,a\n1,1,2,3\n", "--screen",
     "1:15", "column \"a\" appears twice in the header (--screen)"},
    {"screen_nothing_but_time_and_status", "a.csv", "time,status\n1,1\n",
     "--screen", "1:1", "no column besides time and status"},
    {"screen_missing_time", "a.csv", "time,status,a,b\n1,1,2,3\nNA,1,2,3\n",
     "--screen", "3:1", "column \"time\": missing value"},
    {"screen_bad_status", "a.csv", "time,status,a,b\n1,1,2,3\n2,5,2,3\n",
     "--screen", "3:3", "column \"status\": value 5"},
    {"strata_absent", "a.csv", "time,status,x\n1,1,2\n", "--strata g", "1:1",
     "no column \"g\" (--strata)"},
    {"strata_missing_value", "a.csv", "time,status,x,g\n1,1,2,a\n2,1,3,NA\n",
     "--strata g", "3:7", "column \"g\": missing value; use --missing omit"},
    {"strata_all_missing", "a.csv", "time,status,x,g\n1,1,2,\n2,1,3,\n",
     "--strata g --screen", "2:7", "column \"g\": missing value"},
    {"strata_not_finite", "a.csv", "time,status,x,g\n1,1,2,1\n2,1,3,inf\n",
     "--strata g", "3:7", "stratum \"inf\" is not a finite number"},
};

// The case name becomes part of the test name and, through scratch, of its directory. It must be
// unique in the table and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------- command line

struct Usage {
  // One command line with its exit code and a piece of the text it must print. The placeholder is
  // needed because the sample's path is quoted when the test runs.
  const char* name;
  const char* args;  // HEART stands for the sample file
  int exit;
  const char* says;  // on stderr, or on stdout when exit is 0
};
void PrintTo(const Usage& c, std::ostream* os) { *os << c.name; }

class UsageTest : public ::testing::TestWithParam<Usage> {};

// Checks the exit code and the message, and that a refused command line leaves standard output
// empty.
TEST_P(UsageTest, ExitsAndSays) {
  std::string args = GetParam().args;
  // Just the first HEART is replaced, and 5 is its length. In the two_files case the second one
  // stays as a bare word, which still counts as a second file name.
  const std::size_t at = args.find("HEART");
  if (at != std::string::npos) args.replace(at, 5, quote(HEART_CSV));
  const Result r = run(args);
  EXPECT_EQ(r.exit, GetParam().exit);
  // Help that was asked for goes to standard output, and complaints go to standard error. The exit
  // code of the case decides which of the two is searched.
  const std::string& text = GetParam().exit == 0 ? r.out : r.err;
  EXPECT_NE(text.find(GetParam().says), std::string::npos) << r.out << r.err;
  if (GetParam().exit != 0) {
    EXPECT_EQ(r.out, "");
  }
}

// Code 2 stands for a command line that makes no sense by itself, and 1 for one that is well
// formed but whose file cannot be opened or read. Options that exclude each other are refused
// rather than one of them being ignored. The --event cases include -2147483648, the lowest int32,
// which is refused although it fits the type.
const Usage kUsages[] = {
    {"help", "--help", 0, "usage: vornak-score"},
    {"help_lists_solve", "-h", 0, "--solve"},
    {"strata_without_a_name", "--strata= HEART", 2,
     "--strata needs a column name"},
    {"unknown_option", "--bogus HEART", 2, "unknown option --bogus"},
    {"negative_lam", "--x age --lam -1 HEART", 2, "--lam needs a finite"},
    {"bad_beta", "--x age --beta abc HEART", 2, "--beta needs a finite"},
    {"infinite_beta", "--x age --beta=inf HEART", 2, "--beta needs a finite"},
    {"empty_path_entry", "--x age --path 1,,2 HEART", 2, "--path needs"},
    {"value_missing", "HEART --x", 2, "--x needs a value"},
    {"flag_with_value", "--solve=1 HEART", 2, "--solve takes no value"},
    {"bad_event", "--x age --event yes HEART", 2, "--event needs an integer"},
    {"bad_missing", "--x age --missing drop HEART", 2,
     "--missing needs fail or omit"},
    {"event_beyond_int32", "--x age --event 3000000000 HEART", 2,
     "--event needs an integer"},
    {"event_is_the_missing_code", "--x age --event=-2147483648 HEART", 2,
     "--event needs an integer"},
    {"beta_with_solve", "--x age --beta 1 --solve HEART", 2,
     "does not go with --solve"},
    {"no_file", "--x age", 2, "no input file"},
    {"two_files", "HEART HEART", 2, "more than one input file"},
    {"missing_file", "/nonexistent/h.csv", 1, "cannot open /nonexistent/h.csv"},
    {"directory", "--x age /", 1, "cannot read /: it is a directory"},
    {"no_fit_without_screen", "--x age --no-fit HEART", 2,
     "--no-fit goes with a screen"},
    {"no_fit_with_plot", "--screen --no-fit --plot v.svg HEART", 2,
     "--plot needs the estimates"},
    {"no_fit_with_lam", "--screen --no-fit --lam 1 HEART", 2,
     "--lam needs the estimates"},
    {"empty_plot_name", "--x age --path 1 --plot '' HEART", 2,
     "--plot needs a file name"},
    {"solve_with_path", "--x age --solve --path 1,2 HEART", 2,
     "--solve fits at --lam and --path at each of its weights"},
    {"negative_threads", "--threads -1 HEART", 2, "--threads needs a count"},
    {"sort_by_other", "--screen --sort coef HEART", 2, "--sort needs p"},
    {"csv_without_screen", "--x age --csv HEART", 2,
     "--csv goes with a screen"},
    {"json_and_csv", "--screen --json --csv HEART", 2, "choose one"},
    {"screen_with_path", "--screen --path 1,2 HEART", 2,
     "--beta and --path go with one covariate"},
    {"screen_and_list", "--screen --x a,b HEART", 2, "does not go with a list"},
    {"empty_name_in_list", "--x age,,time HEART", 2, "an empty column name"},
    {"empty_quoted_name", "--x 'age,\"\"' HEART", 2, "an empty column name"},
    {"unclosed_quote", "--x '\"age,time' HEART", 2, "quote that is not closed"},
    {"text_after_quote", "--x '\"age\"s,time' HEART", 2,
     "text after the quoted name \"age\""},
};

INSTANTIATE_TEST_SUITE_P(Table, UsageTest, ::testing::ValuesIn(kUsages),
                         [](const auto& info) { return info.param.name; });

// When every event has the largest covariate of its risk set the likelihood
// keeps rising: there is no finite estimate. That is a result, not an
// error: a warning names the direction, and no number stands for the
// estimate.
TEST(Solve, MonotoneLikelihoodIsAResultWithAWarning) {
  // The second pass negates the covariate, which mirrors the problem. With x = 3, 2, 1 the events
  // at times 1 and 2 have the largest x of their risk sets {3, 2, 1} and {2, 1}, so the score is
  // positive at each beta. With the minus sign they have the smallest, and the direction flips.
  for (const char* sign : {"", "-"}) {
    const std::string path =
        write_file("m.csv", std::string("time,status,x\n1,1,") + sign +
                                "3\n2,1," + sign + "2\n3,0," + sign + "1\n");
    // An empty string's first character is the terminating zero, so this tests whether the sign is
    // a minus.
    const std::string towards = *sign ? "-infinity" : "+infinity";
    const Result text = run("--solve " + quote(path));
    EXPECT_EQ(text.exit, 0) << text.err;
    EXPECT_NE(text.err.find("warning: " + path + ": monotone likelihood"),
              std::string::npos)
        << text.err;
    EXPECT_NE(text.err.find("coef goes to " + towards), std::string::npos);
    EXPECT_NE(text.out.find("estimate  none (no finite estimate"),
              std::string::npos)
        << text.out;
    // Guards against a negative number being printed as the estimate in the mirrored case.
    EXPECT_EQ(text.out.find("estimate  -"), std::string::npos);

    const Object o = json_object(run("--solve --json " + quote(path)));
    // In JSON the status and the direction carry the result, while the quantities that would need
    // a finite estimate are null.
    EXPECT_EQ(o.at("status"), "monotone");
    EXPECT_EQ(o.at("direction"), *sign ? "-1" : "1");
    for (const char* key : {"coef", "se", "z", "p", "lower95", "upper95",
                            "loglik", "score", "lr_test.statistic"})
      EXPECT_EQ(o.at(key), "null") << key;
    // The score test is taken at beta 0 and needs no estimate, so it still has a value when the
    // fit has none.
    EXPECT_NE(o.at("score_test.statistic"), "null");
  }
}

// ------------------------------------------------------------ same input

// Heart data lines shuffled at random, except that lines with equal time
// and status keep their relative order: after the stable ordering every
// variant holds the same sequence, so the output must match bit for bit.
std::vector<std::string> shuffled_keeping_ties(unsigned seed) {
  // Works in two passes: shuffle all rows, then hand the rows of each time and status pair back in
  // file order to the places that pair landed on.
  const std::vector<std::string> lines = heart_lines();
  const auto key = [](const std::string& row) {
    return row.substr(0, row.rfind(','));  // "time,status"
  };
  std::map<std::string, std::vector<std::string>> in_file_order;
  // The loop starts at 1 to keep the header out of the groups. The map's vectors fill up in file
  // order, which is the order they are dealt out in below.
  for (std::size_t k = 1; k < lines.size(); ++k)
    in_file_order[key(lines[k])].push_back(lines[k]);
  std::vector<std::string> out(lines.begin() + 1, lines.end());
  // The seed is fixed, but std::shuffle may permute differently from one standard library to
  // another. The test does not depend on the permutation, because the refill below restores the
  // tie order after any of them.
  std::shuffle(out.begin(), out.end(), std::mt19937(seed));
  // Refill the places each key landed on with its rows in file order.
  std::map<std::string, std::size_t> taken;
  // If rows A and B share a key and the shuffle puts B third and A seventh, the third place gets A
  // and the seventh gets B. The counter starts at 0 for a new key, and a replaced row keeps its
  // key, so the counts stay right.
  for (std::string& row : out) {
    const std::string k = key(row);
    row = in_file_order[k][taken[k]++];
  }
  out.insert(out.begin(), lines[0]);
  return out;
}

// Another way of presenting the heart data that must not change a bit of the output. Its function
// writes a file if it needs one, which is why it runs inside the test and not in the table.
struct Variant {
  const char* name;
  // A plain function pointer, so the lambdas in the table must capture nothing. One that wants
  // standard input sets the path. The others leave it empty, and run then uses /dev/null.
  std::string (*make)(std::string* stdin_path);  // returns the file argument
};
void PrintTo(const Variant& c, std::ostream* os) { *os << c.name; }

const Variant kVariants[] = {
    {"stdin",
     [](std::string* in) {
       *in = HEART_CSV;
       // A lone dash tells the program to read standard input, to which run connects the sample
       // file.
       return std::string("-");
     }},
    {"tsv",
     [](std::string*) {
       std::string text = slurp(HEART_CSV);
       // Every comma is taken as a delimiter, which holds for the sample since its fields are
       // plain numbers.
       std::replace(text.begin(), text.end(), ',', '\t');
       return quote(write_file("h.tsv", text));
     }},
    {"crlf_and_quoted_header",
     [](std::string*) {
       std::vector<std::string> lines = heart_lines();
       // Blanks stand outside the quotes both before and after a delimiter, so the names match
       // just when the reader drops them.
       lines[0] = "\"time\", \"status\" ,\"age\"";
       return quote(write_file("h.csv", join(lines, "\r\n")));
     }},
    {"shuffled_1",
     [](std::string*) {
       return quote(write_file("h.csv", join(shuffled_keeping_ties(1), "\n")));
     }},
    {"shuffled_2",
     [](std::string*) {
       return quote(write_file("h.csv", join(shuffled_keeping_ties(2), "\n")));
     }},
};

class SameInputTest : public ::testing::TestWithParam<Variant> {};

// The path option makes the output an array of two fits, one unpenalised and one at lam 20, so the
// comparison covers the ordering, the score and the solver at once.
TEST_P(SameInputTest, GivesTheSameOutputBitForBit) {
  const std::string args = "--x age --lam 5 --path 0,20 --json ";
  const Result want = run(args + quote(HEART_CSV));
  std::string stdin_path;
  const std::string file = GetParam().make(&stdin_path);
  const Result got = run(args + file, stdin_path);
  // Without this check two runs that fail alike would both have empty output and pass the
  // comparison.
  ASSERT_EQ(want.exit, 0) << want.err;
  EXPECT_EQ(got.exit, 0) << got.err;
  EXPECT_EQ(got.out, want.out);
}

INSTANTIATE_TEST_SUITE_P(Table, SameInputTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return info.param.name; });

// The Breslow score from its definition, in double: every observation whose
// time is not earlier is at risk, so events and censored observations tied
// with them are both in. Misordering ties changes the score by ~0.3 here.
double breslow_score(const std::vector<std::string>& lines, double beta) {
  // The observations stay in file order and no sorting is done, so this reference cannot share an
  // ordering mistake with the program.
  std::vector<double> t, d, x;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    double a, b, c;
    std::sscanf(lines[k].c_str(), "%lf,%lf,%lf", &a, &b, &c);
    t.push_back(a), d.push_back(b), x.push_back(c);
  }
  double score = 0;
  // Each event adds its own x minus the weighted mean of x over its risk set. At beta 0 an event
  // with x = 3 among 3, 2 and 1 adds 3 - 2 = 1. The double loop is quadratic, which is no matter
  // for 69 rows.
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (d[i] != 1) continue;
    // s0 is the sum of the weights exp(beta * x) and s1 the sum of x times its weight, so s1 / s0
    // is the mean. The risk set contains the event itself, so s0 is not 0.
    double s0 = 0, s1 = 0;
    for (std::size_t j = 0; j < t.size(); ++j)
      if (t[j] >= t[i])
        s0 += std::exp(beta * x[j]), s1 += x[j] * std::exp(beta * x[j]);
    score += x[i] - s1 / s0;
  }
  return score;
}

TEST(Ordering, ScoreMatchesTheDefinitionInDouble) {
  // Float32 sums of 69 terms of size ~10: a bound of n * eps * sum|terms|.
  const double tolerance = 2e-3;
  // Zero gives all observations equal weight, and the two others weight towards high and towards
  // low ages.
  for (float beta : {0.0f, 0.03f, -0.02f}) {
    const Object o = json_object(
        run("--x age --json --beta " + number(beta) + " " + quote(HEART_CSV)));
    EXPECT_NEAR(value(o, "score"), breslow_score(heart_lines(), beta),
                tolerance)
        << "beta " << beta;
  }
}

// A covariate in units so tiny that its score at beta lies below float32's
// range: the library refuses that score, and so does the run, in text and
// JSON alike, rather than print 0.
TEST(Ordering, AScoreBeyondFloat32IsRefused) {
  const std::string path = write_file(
      "tiny.csv",
      "time,status,x\n5,1,1e-44\n8,1,2e-44\n9,0,3e-44\n12,1,5e-44\n");
  // The output format must not decide whether a number is refused, so both passes ask for the same
  // exit code, the same empty output and the same message.
  for (const char* json : {"", "--json "}) {
    const Result r = run(json + quote(path));
    EXPECT_EQ(r.exit, 1) << json;
    EXPECT_EQ(r.out, "") << json;
    EXPECT_NE(r.err.find(path + ": the score at beta 0 is about"),
              std::string::npos)
        << r.err;
  }
}

// ------------------------------------------------------------------- JSON

TEST(Json, ObjectKeysAndCounts) {
  // The object is parsed into a sorted map, so the expected list is alphabetical and is an exact
  // set: an extra key fails too. The order in which keys are printed is checked by the Layout
  // test.
  const Object plain = json_object(run("--x age --json " + quote(HEART_CSV)));
  std::vector<std::string> keys;
  for (const auto& [k, v] : plain) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"beta", "dropped", "events",
                                            "groups", "lam", "n", "score",
                                            "strata", "x_mean"}));
  EXPECT_EQ(plain.at("n"), "69");
  EXPECT_EQ(plain.at("events"), "45");
  // Groups are the distinct event times. 45 events at 41 times means that some events in the
  // sample are tied.
  EXPECT_EQ(plain.at("groups"), "41");

  // The fit carries the names every host shares.
  const Object fit =
      json_object(run("--x age --json --solve " + quote(HEART_CSV)));
  // Just the presence of these keys is asked for, so the fit may gain others. A dotted key also
  // shows that the outer member is an object.
  for (const char* key : {"status",
                          "coef",
                          "exp_coef",
                          "se",
                          "z",
                          "p",
                          "lower95",
                          "upper95",
                          "loglik0",
                          "loglik",
                          "score_test.statistic",
                          "score_test.df",
                          "score_test.p",
                          "lr_test.statistic",
                          "lr_test.df",
                          "lr_test.p",
                          "n",
                          "events",
                          "dropped",
                          "lam",
                          "score"})
    EXPECT_EQ(fit.count(key), 1u) << key;
  EXPECT_EQ(fit.at("status"), "ok");
  EXPECT_EQ(fit.at("lr_test.df"), "1");
  EXPECT_EQ(fit.at("dropped"), "0");
}

// A covariate in tiny units is scaled by a power of two before the float32
// routines see it, so its U(0) in x's units can lie below float32's normal
// range, where a float32's 9 digits no longer read back: it keeps all 17.
TEST(Json, AScoreBeyondFloat32ReadsBackExactly) {
  // Two files with the same rows, one with x as whole numbers and one with x multiplied by 2^-140.
  // A power of two changes just the exponent, so the second score must be exactly the first one
  // scaled.
  std::string plain = "time,status,x\n", tiny = plain;
  for (const auto& [t, d, x] : {std::tuple{5, 1, 61},
                                {8, 1, 48},
                                {9, 0, 55},
                                {12, 1, 52},
                                {15, 1, 40},
                                {20, 0, 45},
                                {22, 1, 38},
                                {30, 1, 35}}) {
    char scaled[40];
    // 17 significant digits let a double read back unchanged. With fewer, the scaled x would no
    // longer be exact multiples and the final equality could fail.
    std::snprintf(scaled, sizeof scaled, "%.17g", std::ldexp(double(x), -140));
    const std::string row = std::to_string(t) + "," + std::to_string(d) + ",";
    plain += row + std::to_string(x) + "\n";
    tiny += row + scaled + "\n";
  }
  // Reads score0 from a screen without fits as a double, since a float32 would lose the digits
  // under test. Anything but a single row gives NAN, which equals nothing and so fails the test.
  const auto score0 = [](const std::string& path) {
    bool is_array = false;
    const std::vector<Object> rows = parse_json(
        run("--screen --no-fit --json " + quote(path)).out, &is_array);
    return rows.size() == 1 ? std::strtod(rows[0].at("score0").c_str(), nullptr)
                            : NAN;
  };
  // The cast to float recovers the float32 that the printed digits stand for. The scaling is then
  // done in double, where 2^-140 is far from the bottom of the range and the result is exact.
  const double want =
      std::ldexp(double(float(score0(write_file("plain.csv", plain)))), -140);
  ASSERT_NE(double(float(want)), want);  // a subnormal float32 cannot hold it
  EXPECT_EQ(score0(write_file("tiny.csv", tiny)), want);
}

// Also checks that each weight is printed as it was given, with 7.5 not rounded and 300 without an
// exponent or decimals.
TEST(Json, PathIsAnArrayWithOneObjectPerLam) {
  const Result r = run("--x age --json --path 0,7.5,300 " + quote(HEART_CSV));
  ASSERT_EQ(r.exit, 0) << r.err;
  bool is_array = false;
  const std::vector<Object> objects = parse_json(r.out, &is_array);
  EXPECT_TRUE(is_array);
  // This has to stop the test on a wrong count, because the loop below indexes three entries.
  ASSERT_EQ(objects.size(), 3u);
  const char* lams[] = {"0", "7.5", "300"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(objects[i].at("lam"), lams[i]);
    EXPECT_EQ(objects[i].count("coef"), 1u);
  }
}

// --------------------------------------------------------------- estimate

struct SolveCase {
  // One fit of the heart data, either as it is or with the ages negated, at one penalty weight.
  const char* name;
  bool negate_x;  // the mirrored data set: the estimate changes sign
  float lam;
};
void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.name; }

// Returns an argument already quoted for the shell, either the sample itself or a copy with each
// age negated.
std::string heart_file(bool negate_x) {
  if (!negate_x) return quote(HEART_CSV);
  std::vector<std::string> lines = heart_lines();
  // The minus goes right after the last comma, so "5,1,54" becomes "5,1,-54". This needs ages
  // without a sign of their own.
  for (std::size_t k = 1; k < lines.size(); ++k)
    lines[k].insert(lines[k].rfind(',') + 1, "-");
  return quote(write_file("negated.csv", join(lines, "\n")));
}

class SolveTest : public ::testing::TestWithParam<SolveCase> {};

// At the estimate the penalised score is 0 or changes sign towards one of
// the adjacent floats; in the dead zone the estimate is 0.
TEST_P(SolveTest, RootToAdjacentFloatsOrZeroInTheDeadZone) {
  const SolveCase& c = GetParam();
  const std::string file = heart_file(c.negate_x);
  const std::string lam = " --lam " + number(c.lam);
  const Object o =
      json_object(run("--x age --json --solve" + lam + " " + file));
  const float estimate = value(o, "coef"), at_zero = value(o, "score0");
  // score0 is the unpenalised score at 0. When the penalty is at least as large as its absolute
  // value, 0 is the estimate and there is no root to bracket, so the test ends here.
  if (std::fabs(at_zero) <= c.lam) {
    EXPECT_EQ(estimate, 0.0f);
    return;
  }
  EXPECT_EQ(std::signbit(estimate), c.negate_x) << estimate;
  // Runs the program once more at a given beta with the same lam, so the value is the penalised
  // score, the one whose root the estimate should be.
  const auto score = [&](float beta) {
    return value(json_object(run("--x age --json --beta " + number(beta) + lam +
                                 " " + file)),
                 "score");
  };
  // An exact zero in float32 may not exist, so the two adjacent floats are evaluated as well. If
  // the score is positive just below the estimate and negative at it, the root lies between them
  // and no float is closer than these two.
  const float here = score(estimate);
  const float below = score(std::nextafter(estimate, -INFINITY));
  const float above = score(std::nextafter(estimate, INFINITY));
  EXPECT_TRUE(here == 0 || (here > 0) != (below > 0) ||
              (here > 0) != (above > 0))
      << below << " " << here << " " << above;
  if (c.lam == 0) {
    // Breslow fit of the sample in double precision by an established
    // Cox implementation: 0.05451915.
    EXPECT_NEAR(std::fabs(estimate), 0.05451915f, 1e-6f);
  }
}

// The path test shows that the score at 0 lies between 130 and 150 in size. So 200 is well inside
// the dead zone, and 40 leaves a root to find. The mirrored cases repeat two of the fits with the
// sign of x changed.
const SolveCase kSolveCases[] = {
    {"unpenalised", false, 0},     {"penalised", false, 40},
    {"near_the_edge", false, 131}, {"dead_zone", false, 200},
    {"mirrored", true, 0},         {"mirrored_penalised", true, 40},
};

INSTANTIATE_TEST_SUITE_P(Table, SolveTest, ::testing::ValuesIn(kSolveCases),
                         [](const auto& info) { return info.param.name; });

// The weights rise along the path, so each coefficient must be strictly smaller than the one
// before. Just the last may be 0, because two zeros in a row would fail the strict comparison.
TEST(Path, ShrinksMonotonicallyToZeroAndMatchesSolve) {
  const Result r =
      run("--x age --json --path 0,5,20,50,100,130,150 " + quote(HEART_CSV));
  ASSERT_EQ(r.exit, 0) << r.err;
  bool is_array = false;
  const std::vector<Object> path = parse_json(r.out, &is_array);
  ASSERT_EQ(path.size(), 7u);
  for (std::size_t i = 1; i < path.size(); ++i) {
    const float before = value(path[i - 1], "coef");
    const float now = value(path[i], "coef");
    EXPECT_GE(now, 0.0f);
    EXPECT_LT(now, before) << "lam " << path[i].at("lam");
  }
  EXPECT_EQ(value(path.back(), "coef"), 0.0f);  // 150 > |score(0)|
  const Object single =
      json_object(run("--x age --json --solve --lam 20 " + quote(HEART_CSV)));
  // Index 2 is the entry for lam 20. The printed text is compared, so a fit on the path has to
  // agree with a fit made alone in every digit.
  EXPECT_EQ(single.at("coef"), path[2].at("coef"));
}

}  // namespace

// -------------------------------------------- missing values, status codes

namespace {

// The heart data with the given lines' (1-based, after the header) field
// `column` (0 time, 1 status, 2 age) replaced.
std::string heart_with(const std::vector<std::pair<std::size_t, int>>& holes,
                       const std::string& token) {
  // The header is at index 0, so the 1-based row numbers in the holes index this list directly.
  std::vector<std::string> lines = heart_lines();
  for (const auto& [line, column] : holes) {
    std::vector<std::string> fields;
    std::stringstream in(lines[line]);
    // getline yields no item for an empty field at the end of a line. A row whose age has been
    // blanked would therefore split into two fields, so such a row must not be listed a second
    // time.
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    fields[column] = token;
    lines[line] = fields[0] + "," + fields[1] + "," + fields[2];
  }
  return join(lines, "\n");
}

// ------------------------------------------------------- messy and exact

// The sample as a spreadsheet in a semicolon locale may export it: a
// byte-order mark, semicolons, CRLF, a trailing delimiter on every line,
// blanks around fields (tabs too, below the header, whose tabs would make
// them the delimiter) and no line end after the last line.
std::string messy_export(std::vector<std::string> lines) {
  // The list is a copy, so the caller's lines stay as they are. A row "5,1,50" becomes blank, 5,
  // blank, semicolon, tab and so on, ending in a delimiter that opens an unnamed empty last
  // column.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string delimiter = k == 0 ? " ; " : " ;\t";
    std::string out = " ";
    for (char c : lines[k]) out += c == ',' ? delimiter : std::string(1, c);
    lines[k] = out + delimiter;
  }
  const std::string text = join(lines, "\r\n");
  // Cuts the final CR and LF, two characters, so that the last line ends without a line end. The
  // three bytes in front are the UTF-8 byte-order mark.
  return "\xEF\xBB\xBF" + text.substr(0, text.size() - 2);
}

// Uses the same options as the other same-input tests, so the messy text has to lead to the same
// numbers through the score, the penalty and the path.
TEST(MessyInput, ASpreadsheetExportGivesTheSameBits) {
  const std::string args = "--x age --lam 5 --path 0,20 --json ";
  const Result want = run(args + quote(HEART_CSV));
  const Result got =
      run(args + quote(write_file("h.csv", messy_export(heart_lines()))));
  ASSERT_EQ(want.exit, 0) << want.err;
  EXPECT_EQ(got.exit, 0) << got.err;
  EXPECT_EQ(got.out, want.out);
}

// A quoted name holds "" for each quote and may hold the delimiter; the
// options name it with the quotes. (--x splits at commas: a list.)
TEST(MessyInput, DoubledQuotesInsideAQuotedName) {
  std::vector<std::string> lines = heart_lines();
  // Read as CSV, the header names are time, then status with a comma and 0/1, then age "at"
  // surgery with plain quotes. A reader that split at the comma inside the quotes would find four
  // names.
  lines[0] = "time,\"status, 0/1\",\"age \"\"at\"\" surgery\"";
  const std::string file = quote(write_file("q.csv", join(lines, "\n")));
  const Result want = run("--x age --solve --json " + quote(HEART_CSV));
  // The --x name has quotes but no comma, so it is one covariate and not a list. The single quotes
  // belong to the shell and keep the inner ones for the program.
  const Result got =
      run("--status 'status, 0/1' --x 'age \"at\" surgery' "
          "--solve --json " +
          file);
  EXPECT_EQ(got.exit, 0) << got.err;
  EXPECT_EQ(got.out, want.out);
}

// Output that cannot be written, to a full disk or a closed standard
// output, fails with a message, in every mode; a plot drawn on the way
// stays whole (with standard output closed, the plot's file takes its
// descriptor while it is written).
TEST(Output, AWriteErrorFailsTheRun) {
  const std::string heart = quote(HEART_CSV);
  const std::string plot = scratch("p.svg");
  // Each pair is a command line and the file for its standard input, empty for none. The last mode
  // reads its data from standard input, so that descriptor is in use while the output fails.
  const std::pair<std::string, std::string> modes[] = {
      {"--help", ""},
      {"--x age " + heart, ""},
      {"--x age --solve " + heart, ""},
      {"--x age --solve --json " + heart, ""},
      {"--x age --path 0,1 --json " + heart, ""},
      {"--screen --csv " + heart, ""},
      {"--screen --json --plot " + quote(plot) + " " + heart, ""},
      {"--x age --path 0,1 --plot " + quote(plot) + " -", HEART_CSV},
  };
  for (const auto& [args, input] : modes) {
    // The same command must first succeed with a working output. That shows the later failure
    // comes from the output alone, and it draws the reference plot.
    const Result fine = run(args, input);
    ASSERT_EQ(fine.exit, 0) << args << ": " << fine.err;
    // For the modes that run before any plot has been drawn this is an empty string, so the
    // comparison below then says that no plot has appeared.
    const std::string drawn = slurp(plot);
    // Writes to /dev/full fail as if the disk were full, though opening it works. The other form
    // starts the program with descriptor 1 closed.
    for (const char* to : {">/dev/full", ">&-"}) {
      // An emulator may open files of its own into a closed descriptor.
      if (*VORNAK_SCORE_EMULATOR && to[1] == '&') continue;
      const std::string err = scratch("stderr");
      // The command is put together here instead of with run(), which always sends standard output
      // to a file.
      const std::string command = VORNAK_SCORE_EMULATOR + quote(VORNAK_SCORE) +
                                  " " + args + " 2>" + quote(err) + " <" +
                                  quote(input.empty() ? "/dev/null" : input) +
                                  " " + to;
      const int status = std::system(command.c_str());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
          << args << " " << to;
      EXPECT_NE(slurp(err).find("vornak-score: cannot write the output: "),
                std::string::npos)
          << args << " " << to << ": " << slurp(err);
      EXPECT_EQ(slurp(plot), drawn) << args << " " << to;
    }
  }
}

// The shell can open a directory for reading, so the redirection works and it is the program's own
// read that fails. The message names the stream, as there is no file name to give.
TEST(BadInput, ADirectoryOnStandardInputIsNamedAsOne) {
  const Result r = run("--x age -", "/");
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cannot read <stdin>: it is a directory"),
            std::string::npos)
      << r.err;
}

TEST(Options, NameEqualsValueIsTheSameAsTwoArguments) {
  const std::string file = " " + quote(HEART_CSV);
  // The first pair is spelled out with its type so that the rest of the braced list can be
  // deduced. Each pair holds the same options, once joined by an equals sign and once as separate
  // arguments.
  for (const auto& [joined, apart] :
       {std::pair<std::string, std::string>{
            "--time=time --status=status --x=age --lam=40 --solve --json",
            "--time time --status status --x age --lam 40 --solve --json"},
        {"--x=age --path=0,5,150 --missing=omit --event=1",
         "--x age --path 0,5,150 --missing omit --event 1"},
        {"--x=age --beta=0.03 --lam=5", "--x age --beta 0.03 --lam 5"}}) {
    const Result a = run(joined + file), b = run(apart + file);
    EXPECT_EQ(a.exit, 0) << joined << ": " << a.err;
    EXPECT_EQ(a.out, b.out) << joined;
  }
}

// Non-finite numbers print as null: the output parses as strict JSON
// (Python's json module, refusing its NaN and Infinity extensions).
TEST(Json, NonFiniteNumbersAreNullAndTheOutputIsValidJson) {
  // A trial run of an empty script tells whether python3 exists. Without it the test is reported
  // as skipped, not passed.
  if (std::system("python3 -c '' 2>/dev/null") != 0)
    GTEST_SKIP() << "no python3 to parse the JSON";
  const std::string monotone =
      quote(write_file("m.csv", "time,status,x\n1,1,3\n2,1,2\n3,0,1\n"));
  // Four ways to a null: a score that overflows at beta 100, a monotone fit, a path with a
  // monotone fit in it, and a penalised fit, whose Wald statistics do not exist.
  for (const std::string& args :
       {"--x age --beta 100 --json " + quote(HEART_CSV),  // score overflows
        "--solve --json " + monotone, "--path 0,1 --json " + monotone,
        "--x age --solve --lam 40 --json " + quote(HEART_CSV)}) {
    const Result r = run(args);
    EXPECT_NE(r.out.find("null"), std::string::npos) << args << r.out;
    const std::string json = write_file("out.json", r.out);
    // Python calls parse_constant for NaN and the infinities. Exiting there with a string makes
    // the status 1, so the check fails for them as it does for malformed text.
    const std::string check =
        "python3 -c 'import json,sys; json.load(open(sys.argv[1]), "
        "parse_constant=lambda c: sys.exit(\"not JSON: \" + c))' " +
        quote(json);
    EXPECT_EQ(std::system(check.c_str()), 0) << args << "\n" << r.out;
  }
}

// The dead zone is |U(0)| <= lam: at lam exactly |U(0)| the estimate is 0,
// at the float just below it is not, and lies on the side of U(0).
TEST(Solve, DeadZoneEndsAtLamExactlyTheScoreAtZero) {
  // The mirrored data have a score of the opposite sign at 0, so the edge is tested on both sides.
  for (const bool negate : {false, true}) {
    const std::string file = heart_file(negate);
    const float u0 = value(json_object(run("--x age --json " + file)), "score");
    // With a score of 0, or one that is not finite, there would be no float between it and 0 to
    // step to and the checks below would mean nothing.
    ASSERT_TRUE(std::isfinite(u0) && u0 != 0);
    const auto coef = [&](float lam) {
      return value(json_object(run("--x age --solve --json --lam " +
                                   number(lam) + " " + file)),
                   "coef");
    };
    EXPECT_EQ(coef(std::fabs(u0)), 0.0f);
    // The largest float32 below |U(0)|. number() prints enough digits for the program to receive
    // exactly this value and not the edge itself.
    const float inside = coef(std::nextafter(std::fabs(u0), 0.0f));
    EXPECT_NE(inside, 0.0f);
    EXPECT_EQ(std::signbit(inside), std::signbit(u0));
  }
}

// Refusals of the whole file, which no one line causes: the message names
// the file alone.
TEST(BadInput, RefusalsOfTheWholeFileNameTheFile) {
  // The first case leaves no rows after the omission. The second has covariates near the top of
  // the float32 range, so the coefficient becomes too small for that type.
  const struct {
    const char* content;
    const char* args;
    const char* says;
  } cases[] = {
      {"time,status,x\n1,1,NA\n2,0,NA\n", "--missing omit",
       "all 2 rows have a missing value: nothing is left to fit"},
      // The estimate, about 1.6e-39, is no normal float32.
      {"time,status,x\n1,1,3e38\n2,1,-3e38\n3,1,3e38\n4,0,-3e38\n5,1,1e38\n",
       "--solve", "rescale x (divide it by a power of ten)"},
  };
  for (const auto& c : cases) {
    const std::string path = write_file("f.csv", c.content);
    const Result r = run(std::string(c.args) + " " + quote(path));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    // With a start position of 0, rfind can match just at the beginning. The path is followed
    // directly by a colon and a space, so the message carries no line or column.
    EXPECT_EQ(r.err.rfind("vornak-score: " + path + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// A monotone fit on a path is a row of its own, with no number for it.
TEST(Path, AMonotoneFitIsARowWithoutEstimate) {
  // At beta 0 these rows have the score (3 - 2) + (2 - 1.5) = 1.5. That exceeds lam 1, so the
  // penalised fit has a finite estimate, near 0.57 where the score has fallen to 1, while lam 0
  // has none.
  const std::string file =
      quote(write_file("m.csv", "time,status,x\n1,1,3\n2,1,2\n3,0,1\n"));
  const Result r = run("--path 0,1 " + file);
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("\n0                none             no finite "
                       "estimate: the likelihood keeps rising as coef goes "
                       "to +infinity\n1                0.57"),
            std::string::npos)
      << r.out;
}

// A covariate that does not vary is no error: coef 0, the statistics NA.
TEST(Solve, ACovariateWithoutVariationIsAResult) {
  // With x = 2 in all rows the mean of each risk set is 2 as well, so every event adds 0 to the
  // score whatever beta is.
  const std::string file =
      quote(write_file("c.csv", "time,status,x\n1,1,2\n2,0,2\n3,1,2\n"));
  const Result text = run("--solve " + file);
  EXPECT_EQ(text.exit, 0) << text.err;
  EXPECT_NE(text.out.find("estimate  0 at lam 0 (the covariate does not vary: "
                          "coef 0, no statistics)"),
            std::string::npos)
      << text.out;
  const Result json = run("--solve --json " + file);
  // Checks the start of the raw text, which fixes the order of these members as well as their
  // values.
  EXPECT_NE(json.out.find("{\"status\":\"no_variation\",\"lam\":0,\"coef\":0,"),
            std::string::npos)
      << json.out;
}

}  // namespace

TEST(Missing, FailNamesTheFirstAndOmitDropsAndReports) {
  // Pairs of data row and field: the age of row 3, the time of row 9 and the status of row 10.
  // Each kind of column is thus missing once, and no row is listed twice.
  const std::vector<std::pair<std::size_t, int>> holes = {
      {3, 2}, {9, 0}, {10, 1}};
  for (const char* token : {"", "NA", "NaN"}) {
    SCOPED_TRACE(std::string("token \"") + token + "\"");
    const std::string path = write_file("holes.csv", heart_with(holes, token));
    const Result failed = run("--x age --solve " + quote(path));
    EXPECT_EQ(failed.exit, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find(path + ":4:"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("use --missing omit"), std::string::npos);

    const Object o = json_object(
        run("--x age --solve --json --missing omit " + quote(path)));
    // 69 rows less the three with a hole.
    EXPECT_EQ(o.at("n"), "66");
    EXPECT_EQ(o.at("dropped"), "3");
    const Result text = run("--x age --solve --missing omit " + quote(path));
    EXPECT_NE(text.out.find("n 66, events"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("rows dropped 3"), std::string::npos);
  }
  // Omitting the rows is the fit without them.
  std::vector<std::string> lines = heart_lines();
  // Erases from the highest index down. Going upwards, removing row 3 first would shift rows 9 and
  // 10 and the wrong ones would go.
  for (std::size_t line : {10, 9, 3}) lines.erase(lines.begin() + line);
  const std::string without = write_file("without.csv", join(lines, "\n"));
  const std::string holes_file =
      write_file("holes.csv", heart_with(holes, "NA"));
  Object a = json_object(
      run("--x age --solve --json --missing omit " + quote(holes_file)));
  Object b = json_object(run("--x age --solve --json " + quote(without)));
  EXPECT_EQ(a.at("dropped"), "3");
  // The count of dropped rows is the one member that has to differ, 3 against 0. With it gone the
  // two fits must agree in all the others, digit for digit.
  a.erase("dropped"), b.erase("dropped");
  EXPECT_EQ(a, b);
}

TEST(StatusCodes, EventCodeAndTrueFalseGiveTheZeroOneFit) {
  const Result want = run("--x age --solve --json " + quote(HEART_CSV));
  std::vector<std::string> lines = heart_lines(), plus_one = lines,
                           words = lines;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    // The status is what stands between the first and the last comma. In "5,1,50" they are at 1
    // and 3, which leaves one character.
    const std::size_t a = lines[k].find(','), b = lines[k].rfind(',');
    const std::string status = lines[k].substr(a + 1, b - a - 1);
    // Events become 2 and censored rows 1, so 1 changes its meaning. The run with --event 2 has to
    // read it as censored.
    plus_one[k].replace(a + 1, b - a - 1, status == "1" ? "2" : "1");
    words[k].replace(a + 1, b - a - 1, status == "1" ? "TRUE" : "FALSE");
  }
  EXPECT_EQ(run("--x age --solve --json --event 2 " +
                quote(write_file("12.csv", join(plus_one, "\n"))))
                .out,
            want.out);
  EXPECT_EQ(run("--x age --solve --json " +
                quote(write_file("tf.csv", join(words, "\n"))))
                .out,
            want.out);
}

// Epoch seconds that float32 cannot tell apart keep their order: four
// event times, and the score of the same data at times 0, 1, 2, 3, 50.
TEST(Times, EpochSecondsAreNotFalseTies) {
  // The rows without their times. The third is censored, so the five rows have four event times,
  // and a false tie between any of these would lower the count of groups.
  const char* rows[] = {",1,0\n", ",1,0.5\n", ",0,3\n", ",1,2\n", ",1,0\n"};
  const long offsets[] = {0, 1, 2, 3, 50};
  std::string small = "time,status,x\n", epoch = small;
  for (int k = 0; k < 5; ++k) {
    small += std::to_string(offsets[k]) + rows[k];
    // Near 1.7e9 adjacent float32 values are 128 apart, so all five times would round to the same
    // one. Converting before ordering would merge them into a single group.
    epoch += std::to_string(1700000000 + offsets[k]) + rows[k];
  }
  const Object a =
      json_object(run("--json " + quote(write_file("s.csv", small))));
  const Object b =
      json_object(run("--json " + quote(write_file("e.csv", epoch))));
  EXPECT_EQ(b.at("groups"), "4");
  // Worked by hand, the events add 0 - 1.1, 0.5 - 1.375, 2 - 1 and 0 - 0, which makes -0.975. The
  // printed digits are the nearest float32.
  EXPECT_EQ(b.at("score"), "-0.975000024");
  EXPECT_EQ(a, b);
}

TEST(Solve, CoefficientTableAndTests) {
  const Result r = run("--x age --solve " + quote(HEART_CSV));
  ASSERT_EQ(r.exit, 0) << r.err;
  // The pieces fix the column widths and the number of digits as well as the values, so a change
  // of the table's layout fails here too.
  for (const char* text :
       {"coef    exp(coef)     se(coef)         z            p    lower .95"
        "    upper .95\n",
        "\nage     0.0545192      1.05603    0.0225646",
        "likelihood ratio test  6.64668 on 1 df, p = 0.00993409\n",
        "score test             5.77566 on 1 df, p = 0.0162496\n",
        "n 69, events 45, rows dropped 0", "estimate  0.0545191579 at lam 0"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  // Penalised: no Wald statistics, no likelihood-ratio test.
  const Result p = run("--x age --solve --lam 40 " + quote(HEART_CSV));
  // Two NA side by side are the statistics that a penalised estimate does not have. The score test
  // belongs to beta 0 and so remains.
  EXPECT_NE(p.out.find("NA           NA"), std::string::npos) << p.out;
  EXPECT_EQ(p.out.find("likelihood ratio"), std::string::npos);
  EXPECT_NE(p.out.find("score test"), std::string::npos);
}

// ---------------------------------------------------------------- screen

// A file with covariates of every kind: effects, a constant, a missing
// value, one beyond float32, a separated one.
std::string screen_file() {
  // The seed is fixed, so repeated calls in one program give the same file. The normal values may
  // differ between standard libraries, so the tests compare runs with each other and not with
  // stored numbers.
  std::mt19937 rng(17);
  std::normal_distribution<double> normal;
  std::string text = "time,status,a,b,const,gap,huge,sep\n";
  for (int i = 0; i < 120; ++i) {
    // Every fourth row is censored. The same number is written as the last column, sep, so each
    // event has the largest sep in its risk set and that fit is monotone.
    const int status = i % 4 != 0;
    const double a = normal(rng);
    char line[256];
    // Time is 1 + i / 3 in whole numbers, so three rows share each time and ties are common. b is
    // a plus fresh noise, so the two are related. The gaps are at i = 5 and i = 7, which are rows
    // 6 and 8 when counted from 1.
    std::snprintf(line, sizeof line, "%d,%d,%.17g,%.17g,3,%s,%s,%d\n",
                  1 + i / 3, status, a, normal(rng) + a, i == 5 ? "NA" : "0.25",
                  i == 7 ? "1e39" : "1", status);
    text += line;
  }
  // Varying values where the column is not meant to be constant.
  return text;
}

// The counterpart of json_object for output that must be an array, such as a screen's.
std::vector<Object> json_array(const Result& r) {
  EXPECT_EQ(r.exit, 0) << r.err;
  bool is_array = false;
  std::vector<Object> objects = parse_json(r.out, &is_array);
  EXPECT_TRUE(is_array) << r.out;
  return objects;
}

TEST(Screen, EveryRowIsTheJsonOfTheSingleFit) {
  const std::string path = write_file("s.csv", screen_file());
  // Under fail a column with a missing value is refused, and under omit it is fitted on the
  // remaining rows. The screen must agree with the single fit either way.
  for (const char* missing : {"fail", "omit"}) {
    const std::string opts = std::string("--missing ") + missing + " ";
    const std::vector<Object> rows =
        json_array(run(opts + "--screen --json " + quote(path)));
    ASSERT_EQ(rows.size(), 6u);
    for (const Object& row : rows) {
      SCOPED_TRACE(row.at("x") + ", " + missing);
      const Result single =
          run(opts + "--x " + row.at("x") + " --solve --json " + quote(path));
      if (single.exit != 0) {  // a column the library refuses alone
        EXPECT_TRUE(row.at("status") == "missing" ||
                    row.at("status") == "non_finite")
            << row.at("status");
        EXPECT_EQ(row.at("coef"), "null");
        continue;
      }
      Object fit = json_object(single);
      // The one status that may differ: a single fit that is ok after losing rows is called
      // dropped in the screen. Other outcomes keep their name even when rows were lost.
      EXPECT_EQ(row.at("status"),
                fit.at("dropped") != "0" && fit.at("status") == "ok"
                    ? "dropped"
                    : fit.at("status"));
      // Each member of the single fit, nested ones included, must appear in the row with the same
      // text. The row may have more, such as the covariate's name.
      for (const auto& [key, value] : fit) {
        if (key != "status") {
          EXPECT_EQ(row.at(key), value) << key;
        }
      }
    }
  }
}

TEST(Screen, StatusesRowsAndTheSameBitsOnAnyThreadCount) {
  const std::string path = write_file("s.csv", screen_file());
  const Result one = run("--threads 1 --screen --json " + quote(path));
  // Standard output is compared whole, so the order of the rows may not depend on which thread
  // finishes first.
  for (const char* threads : {"2", "3", "0"})
    EXPECT_EQ(run(std::string("--threads ") + threads + " --screen --json " +
                  quote(path))
                  .out,
              one.out);
  std::map<std::string, Object> by_name;
  for (const Object& row : json_array(one)) by_name[row.at("x")] = row;
  EXPECT_EQ(by_name["a"].at("status"), "ok");
  EXPECT_EQ(by_name["const"].at("status"), "no_variation");
  EXPECT_EQ(by_name["gap"].at("status"), "missing");
  // Counts observations from 1 without the header: the gap is at i = 5 in the generator, which
  // makes row 6.
  EXPECT_EQ(by_name["gap"].at("row"), "6");
  EXPECT_EQ(by_name["huge"].at("status"), "non_finite");
  EXPECT_EQ(by_name["huge"].at("row"), "8");
  EXPECT_EQ(by_name["sep"].at("status"), "monotone");
  EXPECT_EQ(one.err, "");  // no progress bar: standard error is a file
}

// The score-test screen: every value it gives has the full screen's bits,
// every field it leaves out is named in the row's "absent", and it ranks by
// the score test's p.
TEST(Screen, NoFitIsTheFullScreensScoreTestAndNamesWhatIsAbsent) {
  const std::string path = quote(write_file("s.csv", screen_file()));
  const std::vector<Object> full =
      json_array(run("--missing omit --screen --json " + path));
  const std::vector<Object> score =
      json_array(run("--missing omit --screen --no-fit --json " + path));
  ASSERT_EQ(score.size(), full.size());
  for (std::size_t k = 0; k < score.size(); ++k) {
    const Object& s = score[k];
    const std::string absent = s.at("absent");
    for (const auto& [key, value] : s) {
      // These fields may differ between the two screens or stand outside the null rule. The sep
      // column, for one, is monotone in the full screen but ok here, where no estimate is sought.
      if (key == "absent" || key == "calls" || key == "status" ||
          key == "row" || key == "p_bonferroni" || key == "p_bh" ||
          key == "direction")
        continue;
      // The name is searched with its quotes, so that p is not found inside exp_coef or
      // score_test.p.
      const bool named = absent.find("\"" + key + "\"") != std::string::npos;
      // Holds in both directions: a null has to be named as absent, and a field that is named must
      // be null.
      EXPECT_EQ(named, value == "null") << s.at("x") << " " << key;
      if (!named) {
        EXPECT_EQ(value, full[k].at(key)) << s.at("x") << " " << key;
      }
    }
  }
  std::map<std::string, Object> by_name;
  for (const Object& row : score) by_name[row.at("x")] = row;
  for (const char* x : {"a", "sep"}) {
    const std::string absent = by_name[x].at("absent");
    EXPECT_NE(absent.find("\"coef\""), std::string::npos) << absent;
    // Searched without quotes, so that any member of the score test would be caught and not just
    // the object's name.
    EXPECT_EQ(absent.find("score_test"), std::string::npos) << absent;
  }
  EXPECT_EQ(by_name["sep"].at("status"), "ok");  // no estimate sought

  const std::vector<Object> sorted = json_array(run(
      "--threads 3 --missing omit --screen --no-fit --sort p --json " + path));
  ASSERT_EQ(sorted.size(), score.size());
  for (std::size_t k = 1; k < sorted.size(); ++k) {
    // Rows without a p must come last. If one stood before a row with a p, std::stod would throw
    // on its null and the test would fail.
    if (sorted[k].at("score_test.p") != "null") {
      EXPECT_LE(std::stod(sorted[k - 1].at("score_test.p")),
                std::stod(sorted[k].at("score_test.p")));
    }
  }
  const Result csv = run("--missing omit --screen --no-fit --csv " + path);
  EXPECT_NE(csv.out.find(",absent\n"), std::string::npos) << csv.out;
  const Result text = run("--missing omit --screen --no-fit " + path);
  EXPECT_EQ(text.out.find("coef "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("score p"), std::string::npos) << text.out;
}

TEST(Screen, ListSortCsvAndText) {
  const std::string path = write_file("s.csv", screen_file());
  // A list of names makes a screen without --screen being given. The rows keep the order of the
  // list, b before a, and not that of the file.
  const std::vector<Object> listed =
      json_array(run("--x b,a --missing omit --json " + quote(path)));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].at("x"), "b");
  const std::vector<Object> sorted =
      json_array(run("--screen --sort p --json " + quote(path)));
  std::vector<double> p;
  // A null p becomes NAN, since std::stod cannot read the word.
  for (const Object& row : sorted)
    p.push_back(row.at("p") == "null" ? NAN : std::stod(row.at("p")));
  EXPECT_TRUE(std::is_sorted(p.begin(), p.begin() + 3));
  EXPECT_TRUE(std::isnan(p.back()));

  const Result csv = run("--screen --csv " + quote(path));
  ASSERT_EQ(csv.exit, 0) << csv.err;
  std::istringstream lines(csv.out);
  std::string header, first;
  std::getline(lines, header);
  std::getline(lines, first);
  EXPECT_EQ(header.rfind("x,status,row,lam,coef,exp_coef,se,z,p,", 0), 0u)
      << header;
  const std::vector<Object> json =
      json_array(run("--screen --json " + quote(path)));
  // CSV writes NA where JSON writes null, here for the row number of a column without a bad value.
  // The coefficient must have the same digits in both formats.
  EXPECT_EQ(first.rfind("a,ok,NA,0," + json[0].at("coef") + ",", 0), 0u)
      << first;

  const Result text = run("--screen " + quote(path));
  ASSERT_EQ(text.exit, 0) << text.err;
  EXPECT_NE(text.out.find("covariates 6"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("missing"), std::string::npos);
  EXPECT_NE(text.out.find("row 6"), std::string::npos);
}

// A covariate name longer than any fixed row buffer still gets its whole
// row, every column and the line end, in the fit's and the screen's tables.
TEST(Screen, ALongNameKeepsItsWholeRowInTheTables) {
  const std::string name(700, 'x');
  const std::string clean = screen_file();
  // The text from ",b," onwards is kept, so the long name takes the place of column a and the data
  // below still fit the header.
  const std::string path = quote(write_file(
      "long.csv", "time,status," + name + clean.substr(clean.find(",b,"))));
  const Result screen = run("--screen " + path);
  const Result fit = run("--x " + name + " --solve " + path);
  for (const Result* r : {&screen, &fit}) {
    ASSERT_EQ(r->exit, 0) << r->err;
    // The leading newline and trailing blank make sure that this is the start of a table row, not
    // a mention of the name elsewhere.
    const std::size_t at = r->out.find("\n" + name + " ");
    ASSERT_NE(at, std::string::npos) << r->out;
    const std::string row =
        r->out.substr(at + 1, r->out.find('\n', at + 1) - at - 1);
    // The name is cut off first, so that splitting at blanks leaves just the cells. Any cell lost
    // at the end of the row then shows in the count.
    std::istringstream cells(row.substr(name.size()));
    std::vector<std::string> fields{std::istream_iterator<std::string>(cells),
                                    std::istream_iterator<std::string>()};
    // The fit: coef to upper .95; the screen: status to events, n last but
    // one.
    ASSERT_GE(fields.size(), r == &fit ? 7u : 13u) << row;
    if (r == &screen) {
      EXPECT_EQ(fields[11], "120") << row;
    }
  }
}

// Names that hold a delimiter, quotes or a line end come out of a screen
// as valid CSV (quoted, "" for a quote) and JSON (escaped).
TEST(Screen, NamesWithDelimitersQuotesAndLineEndsAreQuotedInTheOutput) {
  const std::string clean = screen_file();  // a, b and const renamed
  // Columns a, b and const get names with a comma, with quotes and with a line break. The data
  // rows are unchanged, so the header alone takes up two lines of the file.
  const std::string named = "time,status,\"a,1\",\"b \"\"2\"\"\",\"c\n3\"" +
                            clean.substr(clean.find(",gap"));
  const std::string path = quote(write_file("n.csv", named));
  const Result csv = run("--screen --csv " + path);
  ASSERT_EQ(csv.exit, 0) << csv.err;
  for (const char* cell : {"\n\"a,1\",", "\n\"b \"\"2\"\"\",", "\n\"c\n3\","})
    EXPECT_NE(csv.out.find(cell), std::string::npos) << cell << csv.out;
  const Result json = run("--screen --json " + path);
  ASSERT_EQ(json.exit, 0) << json.err;
  for (const char* member :
       {"\"x\":\"a,1\"", "\"x\":\"b \\\"2\\\"\"", "\"x\":\"c\\u000a3\""})
    EXPECT_NE(json.out.find(member), std::string::npos) << member << json.out;
  // --x names them quoted as in the header: a screen of the two, and one
  // name alone is one fit, not a screen, with the screen's coefficient.
  const Result listed = run("--csv --x '\"a,1\",\"b \"\"2\"\"\"' " + path);
  ASSERT_EQ(listed.exit, 0) << listed.err;
  // One line for the header and one for each of the two covariates. Neither of these names holds a
  // line break, so counting line ends counts rows.
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 3);
  for (const char* cell : {"\n\"a,1\",", "\n\"b \"\"2\"\"\","})
    EXPECT_NE(listed.out.find(cell), std::string::npos) << cell << listed.out;
  const Result one = run("--solve --json --x '\"a,1\"' " + path);
  ASSERT_EQ(one.exit, 0) << one.err;
  const std::string coef = "\"coef\":" + json_object(one).at("coef") + ",";
  // The coefficient text of the single fit is placed into the expected start of the screen's row,
  // so both must have printed the same digits.
  EXPECT_NE(json.out.find("{\"x\":\"a,1\",\"status\":\"ok\",\"row\":null,"
                          "\"lam\":0," +
                          coef),
            std::string::npos)
      << coef;
}

// --screen skips the unnamed columns of a messy export: R's quoted row
// names and the trailing delimiter's.
TEST(Screen, AMessyExportWithRowNamesGivesTheSameRows) {
  const std::string clean = screen_file();
  std::vector<std::string> lines;
  std::istringstream in(clean);
  // The count of lines already stored serves as the row name, so the header gets an empty quoted
  // name and the first data row gets "1". messy_export then adds the second unnamed column at the
  // other end.
  for (std::string line; std::getline(in, line);)
    lines.push_back("\"" + (lines.empty() ? "" : std::to_string(lines.size())) +
                    "\"," + line);
  const Result want =
      run("--screen --json " + quote(write_file("s.csv", clean)));
  const Result got =
      run("--screen --json " + quote(write_file("m.csv", messy_export(lines))));
  ASSERT_EQ(want.exit, 0) << want.err;
  EXPECT_EQ(got.exit, 0) << got.err;
  EXPECT_EQ(got.out, want.out);
}

namespace {

// The keys of the first JSON object in `json` in their order, "a.b" for a
// member of a nested object (the values hold no quotes or braces but the
// names of statuses).
std::vector<std::string> ordered_keys(const std::string& json) {
  // Scans for quoted strings instead of using parse_json, whose map would lose the order of the
  // keys.
  std::vector<std::string> keys;
  std::string outer;
  int depth = 0;
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] == '{') ++depth;
    // The depth returns to 0 at the end of the first object, so later rows of an array are not
    // read. A closing brace that leaves it above 0 ended a nested object, so the prefix is
    // cleared.
    if (json[i] == '}' && --depth == 0) break;
    if (json[i] == '}') outer.clear();
    if (json[i] != '"') continue;
    const std::size_t end = json.find('"', i + 1);
    const std::string name = json.substr(i + 1, end - i - 1);
    i = end;
    // A string that is not followed by a colon is a value, such as a status, and not a key.
    if (json[end + 1] != ':') continue;
    // A key that opens an object becomes the prefix and is not listed itself: {"a":{"b":1},"c":2}
    // gives a.b and c. The prefix is replaced rather than extended, so this handles one level of
    // nesting.
    if (json[end + 2] == '{')
      outer = name + ".";
    else
      keys.push_back(outer + name);
  }
  return keys;
}

// Takes the names straight from the library's record, so a field added there changes the expected
// layout without an edit here.
std::vector<std::string> names_of(const vornak_record* r) {
  std::vector<std::string> out;
  for (int64_t k = 0; k < r->count; ++k) out.push_back(r->fields[k].name);
  return out;
}

// Every column and member is the library's field, in the library's order.
TEST(Layout, TheScreenAndTheFitShowTheLibrarysFields) {
  const std::string path = write_file("s.csv", screen_file());
  const Result csv = run("--screen --csv " + quote(path));
  ASSERT_EQ(csv.exit, 0) << csv.err;
  // The name of the covariate comes from the program and not from the record, so it is put in
  // front.
  std::string header = "x";
  for (const std::string& name : names_of(vornak_screen_row_record()))
    header += "," + name;
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')), header);

  const Result json = run("--screen --json " + quote(path));
  std::vector<std::string> want = names_of(vornak_screen_row_record());
  want.insert(want.begin(), "x");
  EXPECT_EQ(ordered_keys(json.out), want);

  const Result fit = run("--x a --solve --json " + quote(path));
  want = names_of(vornak_fit_record());
  // The single fit prints these two members after the library's own fields.
  want.insert(want.end(), {"groups", "x_mean"});
  EXPECT_EQ(ordered_keys(fit.out), want);
}

// ------------------------------------------------------------------ strata

// A file with a text stratum column whose byte order differs from its
// numeric reading ("10" < "9" < "a"), and a numeric one.
std::string strata_file() {
  std::string text = "time,status,x,g,k\n";
  const char* levels[] = {"a", "9", "10", "b"};
  // The fixed seed makes a second call give the same rows. The screen test relies on that when it
  // fits a fresh copy of the file as its reference.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 80; ++i) {
    const double x = 4 * unit(rng) - 2;
    // Times are whole numbers from 1 to 20 for 80 rows, so ties are frequent, both within a
    // stratum and across strata. x is written with digits that read back exactly, so the program
    // and the library see the same numbers.
    text += std::to_string(1 + static_cast<int>(unit(rng) * 20)) + "," +
            (unit(rng) < 0.7 ? "1" : "0") + "," +
            number(static_cast<float>(x)) + "," + levels[i % 4] + "," +
            std::to_string(i % 3 == 0 ? 10 : 9) + "\n";
  }
  return text;
}

// The library's stratified fit of the file, codes given in the order named.
vornak_fit library_fit(const std::string& text, int column,
                       const std::vector<std::string>& order) {
  std::istringstream in(text);
  std::string line;
  // Skips the header. The cells are then addressed by position: 0 is time, 1 status, 2 x, and the
  // column argument picks the stratum.
  std::getline(in, line);
  std::vector<double> time, x;
  std::vector<int32_t> status, codes;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, ',');)
      cells.push_back(cell);
    time.push_back(std::stod(cells[0]));
    status.push_back(std::stoi(cells[1]));
    x.push_back(std::stod(cells[2]));
    // A stratum's code is its position in the given order, so "9" is 1 in {"10", "9", "a", "b"}.
    // The order must list each value in the column, as one not found would get a code of its own
    // past the end.
    codes.push_back(static_cast<int32_t>(
        std::find(order.begin(), order.end(), cells[column]) - order.begin()));
  }
  vornak_data* d = nullptr;
  vornak_fit f{};
  // Builds the library's data object straight from the arrays, past the program's reader and
  // options. What this function returns is therefore the library's answer alone.
  EXPECT_EQ(vornak_data_new_strata(static_cast<int64_t>(time.size()),
                                   time.data(), status.data(), x.data(),
                                   VORNAK_FLOAT64, codes.data(), nullptr, &d),
            VORNAK_OK);
  EXPECT_EQ(vornak_fit_at(d, 0.0, &f), VORNAK_OK);
  // The fit is held by value, so the data can be released before returning.
  vornak_data_free(d);
  return f;
}

// Checks that the program passes strata to the library in the order of their values.
// Floating-point sums can round differently in another order, so the exact comparisons below are
// sensitive to it.
TEST(Strata, FitsAreTheLibrarysWithStrataInTheValuesOrder) {
  const std::string text = strata_file();
  const std::string path = write_file("s.csv", text);
  // Text in byte order; numbers in numeric order.
  const struct {
    const char* column;
    // The position of the same column in the file, counted from 0, for library_fit, which does not
    // look at names.
    int index;
    std::vector<std::string> order;
  } cases[] = {{"g", 3, {"10", "9", "a", "b"}}, {"k", 4, {"9", "10"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    const Object o =
        json_object(run("--solve --json --strata " + std::string(c.column) +
                        " " + quote(path)));
    const vornak_fit want = library_fit(text, c.index, c.order);
    // The coefficient is compared as float32 and the log-likelihood below as double, both for
    // equality and not within a tolerance.
    EXPECT_EQ(value(o, "coef"), static_cast<float>(want.coef));
    EXPECT_EQ(o.at("strata"), std::to_string(c.order.size()));
    EXPECT_EQ(std::strtod(o.at("loglik").c_str(), nullptr), want.loglik);
  }
  const Result text_report = run("--solve --strata g " + quote(path));
  EXPECT_NE(text_report.out.find("strata    4 in column \"g\""),
            std::string::npos)
      << text_report.out;
  // A path and a score report the strata too.
  const Result paths = run("--path 0,1 --json --strata g " + quote(path));
  EXPECT_NE(paths.out.find("\"strata\":4"), std::string::npos) << paths.out;
  const Object score = json_object(run("--json --strata k " + quote(path)));
  EXPECT_EQ(score.at("strata"), "2");
}

TEST(Strata, AScreenLeavesTheStratumColumnOutAndOmitsItsMissingRows) {
  std::string text = strata_file();
  // Complete except for its stratum, so it is dropped for that reason alone. The reference fit is
  // made on the file without this row.
  text += "3,1,0.5,,9\n";  // a row without a stratum
  const std::string path = write_file("s.csv", text);
  const Result r =
      run("--screen --json --missing omit --strata g " + quote(path));
  ASSERT_EQ(r.exit, 0) << r.err;
  bool is_array = false;
  const std::vector<Object> rows = parse_json(r.out, &is_array);
  ASSERT_EQ(rows.size(), 2u);  // x and k; g is the stratum
  EXPECT_EQ(rows[0].at("x"), "x");
  EXPECT_EQ(rows[0].at("strata"), "4");
  EXPECT_EQ(rows[0].at("dropped"), "1");
  EXPECT_EQ(value(rows[0], "coef"),
            static_cast<float>(
                library_fit(strata_file(), 3, {"10", "9", "a", "b"}).coef));
  // An empty field and NA both count as a missing stratum. With every row dropped there is nothing
  // to fit, which is an error and not an empty result.
  const Result all_missing =
      run("--strata g --missing omit " +
          quote(write_file("m.csv", "time,status,x,g\n1,1,2,\n2,1,3,NA\n")));
  EXPECT_EQ(all_missing.exit, 1);
  EXPECT_NE(all_missing.err.find("nothing is left"), std::string::npos)
      << all_missing.err;
}

}  // namespace
