// The command line's reader on messy files, as spreadsheets, R and databases
// write them: each file gives the expected rows, or fails naming line and
// column.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cells.h"
#include "csv.h"
#include "same_reading.h"
#include "table.h"

namespace vornak_cli {
namespace {

using namespace std::string_literals;

// Header names that read() looks up. The defaults match kHead, so a test sets names only when its
// header spells them otherwise.
struct Names {
  std::string time = "time", status = "status", x = "x";
};

// Seventeen significant digits tell any two different doubles apart, so a wrongly rounded value
// shows up in the text: 0.1 gives 0.10000000000000001, while 2.5 stays 2.5. The longest finite
// result, such as -1.7976931348623157e+308, has 24 characters and fits the buffer with its
// terminator.
std::string show(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Reads `content` as the command line does and shows its rows as
// "time status x;..." with NA for a missing status, or "!" and the error.
std::string read(const std::string& content, const std::string& source,
                 const Names& names = {}, std::size_t chunk = 1 << 16) {
  std::istringstream in(content);
  try {
    CsvReader reader(in, source, chunk);
    std::vector<Field> record;
    // A file without any record has no place to name, so this result carries no line and column.
    // MessyFileTest compares such a text whole.
    if (!reader.next(record)) return "!no header";
    const Header header(reader, record);
    // The columns are looked up before a data row is read, so a bad name is reported ahead of any
    // bad cell. The second argument is the option that the message quotes, as in "appears twice in
    // the header (--x)".
    const std::size_t t = header.find(names.time, "--time");
    const std::size_t s = header.find(names.status, "--status");
    const std::size_t c = header.find(names.x, "--x");
    std::string rows;
    while (reader.next(record)) {
      // Must come before the record is indexed: a line "1,1" under a header of three has no
      // record[2]. It is reported here as "2 fields, but the header has 3", while one trailing
      // delimiter, as in "1,1,2,", is let through.
      header.fit(record);
      // The last argument is the value standing for a missing status, which the row below turns
      // into NA. Status is read first, so on a line with several bad cells it is the one reported.
      // The two read_number calls in the sum have no fixed order, so a case should not spoil both
      // time and x.
      const int32_t status = read_status(reader, record[s], names.status, -1);
      // The separator goes before each row but the first, so two rows give "1 1 2;3 0 4" with
      // nothing at the end.
      rows += (rows.empty() ? "" : ";") +
              show(read_number(reader, record[t], names.time)) + " " +
              (status == -1 ? "NA" : std::to_string(status)) + " " +
              show(read_number(reader, record[c], names.x));
    }
    // A file with a header and no rows gives an empty string, which can't be mistaken for a
    // failure, as those start with "!".
    return rows;
  } catch (const InputError& e) {
    // Only InputError becomes text. Another exception leaves read() and fails the test that called
    // it.
    return std::string("!") + e.what();
  }
}

// One case of the table: the bytes of a file and what read() must make of them. The name becomes
// part of the test's name, so GoogleTest needs it to be unique and made of letters, digits and
// underscores.
struct Messy {
  const char* name;
  // A std::string rather than a char pointer, as the nul_byte case holds a zero byte that would
  // end a C string. That case needs the s suffix for the same reason, and writes \000 in full so
  // that the digit 2 after it is not taken into the octal escape.
  std::string content;
  // Rows as read() shows them, or "!line:column: " and part of the message.
  std::string want;
  // No file of this name is opened: the content comes from memory, and the name goes to the reader
  // and into the expected place of an error. It stands last so that cases can leave it out.
  const char* source = "f.csv";
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// output, where it would otherwise dump the bytes of the struct.
void PrintTo(const Messy& c, std::ostream* os) { *os << c.name; }

class MessyFileTest : public ::testing::TestWithParam<Messy> {};

// Runs once for each entry of kMessy. Rows are compared whole; an error is compared by its exact
// place and a part of its message, so that a case needn't repeat the full wording.
TEST_P(MessyFileTest, ReadsTheRowsOrNamesLineAndColumn) {
  const Messy& c = GetParam();
  const std::string got = read(c.content, c.source);
  // Reads of one byte at a time split every line end and UTF-8 sequence.
  EXPECT_EQ(read(c.content, c.source, {}, 1), got);
  // The first colon followed by a blank ends the place, since the colon between line and column
  // has a digit after it. For "!3:5: \"y\"" it is found at index 4.
  const std::size_t colon = c.want.find(": ");
  // An empty want, as in header_only, is allowed here: indexing a std::string at its size gives a
  // null character, which is not "!". The text "!no header" has no ": " and is compared whole,
  // too.
  if (c.want[0] != '!' || colon == std::string::npos) {
    EXPECT_EQ(got, c.want);
    return;
  }
  // Puts the file's name into the place: "!3:5: " becomes "!f.csv:3:5: ". The count colon - 1
  // leaves out the leading "!", so substr(1, 3) is "3:5".
  const std::string where =
      std::string("!") + c.source + ":" + c.want.substr(1, colon - 1) + ": ";
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // The rest of want may then stand anywhere in the message, which lets status_huge leave out the
  // quoted cell.
  EXPECT_EQ(got.rfind(where, 0), 0u) << got;
  EXPECT_NE(got.find(c.want.substr(colon + 2)), std::string::npos) << got;
}

const std::string kHead = "time,status,x\n";

// Lines and columns count from 1, and blank lines count as lines. A quoted cell is placed at its
// opening quote, and a surplus field at its start: in 1,1,2,"" the fourth field is at column 7. A
// line that is too short is placed just past its end, so "1,1" gives column 4. New cases are also
// run by the FastLines test below, which compares two ways of reading them.
const Messy kMessy[] = {
    // Encodings and line ends.
    {"bom", "\xEF\xBB\xBFtime,status,x\n1,1,2\n", "1 1 2"},
    {"bom_then_error", "\xEF\xBB\xBFtime,status,x\n1,1,y\n",
     "!2:5: \"y\" is not a number"},
    {"crlf", "time,status,x\r\n1,1,2\r\n3,0,4\r\n", "1 1 2;3 0 4"},
    {"lone_cr", "time,status,x\r1,1,2\r3,0,y\r", "!3:5: \"y\""},
    {"no_final_newline", kHead + "1,1,2\n3,0,4", "1 1 2;3 0 4"},
    {"blank_lines_anywhere", "\n \t\ntime,status,x\n\n1,1,2\n  \n\n3,0,y\n",
     "!8:5: \"y\""},
    {"nul_byte", kHead + "1,1,2\n1,1,\0002\n"s, "!3:5: NUL byte"},
    {"latin1", kHead + "1,1,2\n3,0,\xE9t\xE9\n",
     "!3:5: byte 0xE9 is not UTF-8"},
    {"overlong_utf8", "\xC0\xAFtime", "!1:1: not UTF-8"},
    {"stray_continuation_byte", kHead + "1,1,\x80",
     "!2:5: byte 0x80 is not UTF-8"},
    {"beyond_unicode", kHead + "1,1,\xF4\x90\x80\x80", "!2:5: byte 0xF4"},
    {"surrogate", "time,status,x\n\xED\xA0\x80", "!2:1: not UTF-8"},
    {"truncated_utf8", "time,status,x\n1,1,\xE2\x82", "!2:5: not UTF-8"},
    {"delete_character", kHead + "1,1,2\x7F\n", "!2:6: control character 0x7F"},
    {"gzip_magic", "\x1F\x8B\x08\x00", "!1:1: control character 0x1F"},
    // Columns count characters, not bytes: "é" is one.
    {"emoji_is_one_column",
     "\xF0\x9F\x98\x80,time,status,x\n\xF0\x9F\x98\x80,1,1,abc\n",
     "!2:7: \"abc\" is not a number"},
    {"utf8_columns", "\xC3\xA9,time,status,x\n\xC3\xA9,1,1,abc\n",
     "!2:7: \"abc\" is not a number"},

    // Quotes.
    {"quoted_numbers", "\"time\",\"status\",\"x\"\n\"1\",\"1\",\" 2.5 \"\n",
     "1 1 2.5"},
    {"quotes_in_tsv", "\"time\"\t\"status\"\t\"x\"\n1\t1\t2\n", "1 1 2",
     "f.txt"},
    {"unterminated_quote_spans_lines", kHead + "1,1,\"2\n3,1,4\n",
     "!2:5: unterminated quote"},
    {"text_after_quote", kHead + "1,1,\"2\"3\n",
     "!2:8: text after a closing quote"},
    {"quote_inside_a_name", "height 5'11\",time,status,x\n1,1,1,2\n", "1 1 2",
     "f.tsv"},
    {"blanks_after_quote", kHead + "1,1,\"2\"  \n", "1 1 2"},

    // Delimiters and blanks.
    {"blanks_around_fields", "time , status , x \n 1 , 1 ,\t2 \t\n", "1 1 2"},
    {"semicolon", "time;status;x\n1;1;2.5\n", "1 1 2.5"},
    {"tab_wins_over_comma", "time\tstatus\tx,y\n1\t1\t2\n",
     "!1:1: no column \"x\""},
    {"trailing_delimiter_everywhere", "time,status,x,\n1,1,2,\n", "1 1 2"},
    {"trailing_delimiter_in_rows", kHead + "1,1,2,\n3,0,4\n", "1 1 2;3 0 4"},
    {"trailing_delimiter_after_missing", kHead + "1,1,\n", "1 1 nan"},
    {"quoted_empty_is_a_field", kHead + "1,1,2,\"\"\n",
     "!2:7: 4 fields, but the header has 3"},
    {"two_trailing_delimiters", kHead + "1,1,2,,\n",
     "!2:7: 5 fields, but the header has 3"},
    {"short_line", kHead + "1,1\n", "!2:4: 2 fields, but the header has 3"},

    // Names: only the chosen ones must be distinct and non-empty.
    {"r_row_names", "\"\",\"time\",\"status\",\"x\"\n\"1\",1,1,2\n", "1 1 2"},
    {"duplicate_unused_names", "time,status,x,y,y,\n1,1,2,3,4,5\n", "1 1 2"},
    {"duplicate_chosen_name", "time,status,x,x\n1,1,2,3\n",
     "!1:15: column \"x\" appears twice in the header (--x)"},

    // Values.
    {"inf_and_nan_spellings",
     kHead + "Inf,1,-inf\n2,1,NaN\n3,0,Infinity\n4,1,-INF\n5,1,nan\n",
     "inf 1 -inf;2 1 nan;3 0 inf;4 1 -inf;5 1 nan"},
    {"missing_values", kHead + "NA,NA,\n,,NA\n\"NA\",\"\",\"\"\n1,NaN,1\n",
     "nan NA nan;nan NA nan;nan NA nan;1 NA 1"},
    {"status_spellings",
     kHead + "1,TRUE,0\n2,False,0\n3,true,0\n4,2,0\n5,1.0,0\n6,FALSE,0\n"
             "7,True,0\n8,false,0\n",
     "1 1 0;2 0 0;3 1 0;4 2 0;5 1 0;6 0 0;7 1 0;8 0 0"},
    {"status_fraction", kHead + "1,0.5,2\n",
     "!2:3: \"0.5\" is not an integer status code"},
    {"status_na_code", kHead + "1,-2147483648,2\n",
     "!2:3: is not an integer status code"},
    {"status_huge", kHead + "1,1e10,2\n",
     "!2:3: is not an integer status code"},
    {"status_word", kHead + "1,yes,2\n", "!2:3: \"yes\" is not a number"},
    {"stray_text", kHead + "1,1,2\n2,1,abc\n3,0,4\n",
     "!3:5: column \"x\": \"abc\" is not a number"},
    {"number_with_unit", kHead + "1,1,2kg\n", "!2:5: \"2kg\" is not a number"},
    {"other_missing_spellings_are_text", kHead + "1,1,N/A\n",
     "!2:5: \"N/A\" is not a number"},
    {"decimal_comma_semicolon", "time;status;x\n1;1;2,5\n",
     "!2:5: \"2,5\" is not a number: it has a decimal comma; write it "
     "with a point: 2.5"},
    {"decimal_comma_quoted", kHead + "1,1,\"-0,25\"\n",
     "!2:5: \"-0,25\" is not a number: it has a decimal comma"},
    {"decimal_comma_tsv", "time\tstatus\tx\n1,5\t1\t2\n",
     "!2:1: column \"time\": \"1,5\" is not a number: it has a decimal comma"},
    {"quoted_decimal_comma_beyond_range", kHead + "1,1,\"1,5e999\"\n",
     "!2:5: \"1,5e999\" is not a number"},
    {"line_end_before_a_quoted_number", kHead + "1,1,\"\n5\"\n",
     "!2:5: \"\n5\" is not a number"},
    {"quoted_blanks_are_missing", kHead + "1,1,\"  \"\n", "1 1 nan"},
    {"two_commas_are_text", "time;status;x\n1;1;1,000,000\n",
     "!2:5: \"1,000,000\" is not a number"},
    {"header_only", kHead, ""},
    {"empty_file", "", "!no header"},
};

// The last argument names each test after its case instead of its index, so a failing case can be
// found and filtered by name.
INSTANTIATE_TEST_SUITE_P(Table, MessyFileTest, ::testing::ValuesIn(kMessy),
                         [](const auto& info) { return info.param.name; });

// Quoted text keeps its delimiters, a doubled quote stands for one, and a line end inside quotes
// belongs to the cell yet still counts as a line in the places of later errors.
TEST(MessyFile, QuotedNamesHoldDelimitersQuotesAndLineEnds) {
  // The header spans lines 1 and 2; the third row's quoted cell lines 4-5.
  const std::string head = "\"ti,me\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n";
  // The third name has a plain \n although the header's bytes are \r\n: a line end inside quotes
  // is read as \n.
  const Names names{"ti,me", "say \"hi\"", "two\nlines"};
  EXPECT_EQ(read(head + "1,1,2\n", "q.csv", names), "1 1 2");
  EXPECT_EQ(
      read(head + "1,1,2\n5,1,z\n", "q.csv", names).rfind("!q.csv:4:5: ", 0),
      0u);
  const std::string got =
      read(head + "1,1,2\n\"3\",\"0\",\"4\n\"\n5,1,z\n", "q.csv", names);
  EXPECT_EQ(
      got.rfind("!q.csv:4:9: column \"two\nlines\": \"4\n\" is not a number",
                0),
      0u)
      << got;
}

TEST(MessyFile, ChosenNamesMustBeNonEmptyAndMissingOnesListTheHeader) {
  // The header here has no empty name at all: the empty choice is refused for itself, not as a
  // column that can't be found.
  EXPECT_EQ(read(kHead + "1,1,2\n", "f.csv", Names{"time", "status", ""}),
            "!f.csv:1:1: --x is empty: an empty name chooses no column");
  // Counting starts at 3 after the two named columns, so ck is the k-th column and the header has
  // 30 of them.
  std::string wide = "time,status";
  for (int k = 3; k <= 30; ++k) wide += ",c" + std::to_string(k);
  const std::string got = read(wide + "\n", "f.csv");
  EXPECT_EQ(got.rfind("!f.csv:1:1: no column \"x\" (--x) in the header; it "
                      "has: time, status, c3, ",
                      0),
            0u)
      << got;
  // The message lists the first 20 names and then the total, so an error on a wide table stays
  // readable. c20 must be there and c21 must not.
  EXPECT_NE(got.find(", c20, ... (30 columns)"), std::string::npos) << got;
  EXPECT_EQ(got.find("c21"), std::string::npos) << got;
}

// A million characters in one field, and a line of a million fields: the
// reader's cost is linear in the line, so these run in milliseconds.
TEST(MessyFile, LinesOfAMillionCharacters) {
  // The huge name and the huge cell share a column that isn't chosen, so they must be passed over
  // without harm to the x after them.
  const std::string wide_name(1000000, 'n');
  const std::string wide_cell = "\"" + std::string(1000000, 'c') + "\"";
  EXPECT_EQ(read("time,status," + wide_name + ",x\n1,1," + wide_cell + ",2\n",
                 "f.csv"),
            "1 1 2");
  // Half a million columns share the name y, which is allowed as none of them is chosen. Comparing
  // names pair by pair would make this header very slow.
  std::string many_names = "time,status,x", many_cells = "1,1,2";
  for (int k = 0; k < 500000; ++k) many_names += ",y", many_cells += ",0";
  EXPECT_EQ(read(many_names + "\n" + many_cells + "\n", "f.csv"), "1 1 2");
  // One field too many: the first five characters and 500000 pairs of ",0" make 1000005, the next
  // comma is one more, and the surplus 0 stands at column 1000007.
  EXPECT_EQ(read(many_names + "\n" + many_cells + ",0\n", "f.csv"),
            "!f.csv:2:1000007: 500004 fields, but the header has 500003");
  // The number of a million digits is read whole.
  EXPECT_EQ(read(kHead + "1,1,2." + std::string(1000000, '0') + "\n", "f.csv"),
            "1 1 2");
}

// Every number reads as strtod reads it in the C locale, bit for bit: the
// spellings a file may hold, values at the edges of the double range and
// near halfway points, and random decimal text of every length.
TEST(Numbers, ReadAsStrtodReadsThem) {
  // Mixes spellings that strtod takes whole with some it doesn't, such as "1e" and "1.2.3", which
  // must be refused. 9007199254740993 is 2^53 + 1, halfway between two doubles, and rounds to the
  // even 9007199254740992; 2e-324 is under half the smallest subnormal and gives 0.
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "+1",
                                    ".5",
                                    "-.5",
                                    "1.",
                                    "5e-1",
                                    "5E+1",
                                    "1e22",
                                    "1e23",
                                    "9007199254740993",
                                    "9007199254740992e-22",
                                    "123456789012345678901",
                                    "0.1",
                                    "2.2250738585072011e-308",
                                    "2.2250738585072014e-308",
                                    "4.9e-324",
                                    "2e-324",
                                    "1e-400",
                                    "1.7976931348623157e308",
                                    "1.7976931348623159e308",
                                    "1e999",
                                    "-1e999",
                                    "0x1p3",
                                    "0X1.8P1",
                                    "inf",
                                    "-Infinity",
                                    "nan",
                                    "-nan",
                                    "nan(123)",
                                    "1e",
                                    "1e+",
                                    "--1",
                                    "1.2.3",
                                    "0.30000000000000004",
                                    "00000000000000000000001",
                                    "1" + std::string(30, '0') + "e-30",
                                    "1." + std::string(400, '9')};
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int k = 0; k < 20000; ++k) {
    std::string t = rng() % 2 ? "-" : "";
    const int digits = 1 + static_cast<int>(rng() % 24);
    // The point may fall before any digit or after the last. With 3 digits, point 0 gives ".407",
    // point 1 gives "4.07", and point 3 is never reached by the loop, giving "407".
    const int point = static_cast<int>(rng() % (digits + 1));
    for (int d = 0; d < digits; ++d)
      t += (d == point ? "." : "") + std::to_string(rng() % 10);
    // One text in three gets an exponent from -350 to 349, enough to pass both ends of the double
    // range.
    if (rng() % 3 == 0)
      t += "e" + std::to_string(static_cast<int>(rng() % 700) - 350);
    texts.push_back(t);
  }
  // Passed to read_number along with cells made by hand; no record is taken from it.
  std::istringstream in("x\n");
  const CsvReader reader(in, "f.csv");
  // The same texts as the cells of a file, which the table's fast reading
  // takes from its buffer, with other lines' bytes after each cell.
  std::string file = "time,status,x\n";
  std::vector<double> wanted;
  for (const std::string& t : texts) {
    char* end = nullptr;
    const double want = std::strtod(t.c_str(), &end);
    // A text that strtod doesn't use up is no number and is left out of the file. The loop at the
    // end checks that it throws. Skipping both the row and its value keeps wanted in step with the
    // rows.
    if (end != t.c_str() + t.size()) continue;
    file += "1,1," + t + "\n";
    wanted.push_back(want);
  }
  std::istringstream table(file);
  const Observations obs = read_table(table, "f.csv", ColumnNames{});
  // Stops the test on a mismatch, since the loop below indexes obs.x by the positions of wanted.
  ASSERT_EQ(obs.x.size(), wanted.size());
  // Comparing bytes tells -0 from 0, which == would not. NaNs have many bit patterns, so for them
  // being NaN is enough. Row k is on line k + 2, after the header.
  for (std::size_t k = 0; k < wanted.size(); ++k)
    EXPECT_TRUE(std::isnan(wanted[k])
                    ? std::isnan(obs.x[k])
                    : std::memcmp(&obs.x[k], &wanted[k], sizeof wanted[k]) == 0)
        << "line " << k + 2 << ": " << show(obs.x[k]) << " against "
        << show(wanted[k]);
  // The second way in: the same texts go one by one to read_number, with blanks around them that
  // must not change the value. Here the texts that strtod refuses are tried as well.
  for (const std::string& t : texts) {
    char* end = nullptr;
    const double want = std::strtod(t.c_str(), &end);
    const std::string padded = " " + t + "\t";
    Field cell;
    cell.text = padded;
    if (end != t.c_str() + t.size()) {
      EXPECT_THROW(read_number(reader, cell, "x"), InputError) << t;
      continue;
    }
    const double got = read_number(reader, cell, "x");
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << t;
    } else {
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
          << t << ": " << show(got) << " against " << show(want);
    }
  }
}

// The usual lines are read in one pass each, everything else as a record of
// fields (csv.h) and then its cells (cells.h): both must give the same bits,
// places and messages. Each line below, between two plain ones, read with
// each use of its columns: a screen of every column, one in another order,
// one covariate, a stratum column, and time and status from one column
// (which only the record reading takes).
TEST(FastLines, ReadAsTheRecordsOfFieldsRead) {
  // Four columns are expected, so lines with more or fewer test the errors. Others hold what a
  // quick scan of digits could get wrong: signs and points without digits, broken exponents,
  // quotes, blanks, and more digits than a double can hold exactly.
  const std::vector<std::string> lines = {"1,1,2,3",
                                          "-1.5,0,-0.25,7.",
                                          ".5,1,-.5,5.",
                                          "1e5,1,1E-3,+4",
                                          "1,1,,3",
                                          "1,1,NA,nan",
                                          "NaN,NA,NA,",
                                          "1,TRUE,2,3",
                                          "1,1,2,3,",
                                          "1,1,2,3,,",
                                          "1,1,2",
                                          "1,1,2,3,4",
                                          "1,1,2,x",
                                          "1,1, 2,3",
                                          "1,1,2 ,3",
                                          "1,1,\"2\",3",
                                          "1,1,2,3\r",
                                          ",,,",
                                          ",,,,",
                                          "1,1,-,3",
                                          "1,1,.,3",
                                          "1,1,--1,3",
                                          "1,1,1.5e,3",
                                          "1,1,1-2,3",
                                          "1,1,2..3,3",
                                          "1,1,0x10,3",
                                          "1,1,-inf,3",
                                          "1,1,-0,-0.0",
                                          "1,1,\xC3\xA9,3",
                                          "1,1.0,2,3",
                                          "1,-1,2,3",
                                          "1,1e10,2,3",
                                          "1,0.5,2,3",
                                          "1,1,0.123456789,3",
                                          "1,1,12345678.12345678,3",
                                          "1,1,123456789.5,3",
                                          "1,1,9007199254740993,3",
                                          "1,1,9007199254740992,3",
                                          "1,1,1234567.123456789,3",
                                          "1,1,123456789012345678901,3",
                                          "1,1,00000000000000000001.5,3",
                                          "1,1,2,3\x7F",
                                          "1,1,2,3\t",
                                          "\t1,1,2,3",
                                          "1,1,2,3;4",
                                          "1;1;2;3",
                                          "1\t1\t2\t3",
                                          "1,1,2,3 ",
                                          "1,1,2,3\"",
                                          ""};
  // Five choices of columns over the same header. With same, the status comes from the time
  // column, so a line starting with -1.5 has a status that isn't an integer, and both readings
  // must refuse it with one message.
  ColumnNames screen, reordered, one, strata, same;
  screen.every_x = true;
  reordered.xs = {"b", "a"};
  one.x = "a";
  strata.every_x = true;
  strata.strata = "b";
  same.status = "time";
  same.x = "a";
  // Under each delimiter, the lines with theirs for the commas.
  for (const char d : {',', ';', '\t'}) {
    // Works on its own copy of the text and replaces each comma, quoted or not: under ';' the line
    // "1,1,,3" becomes "1;1;;3". Semicolons and tabs already in a line stay, so "1,1,2,3;4" has
    // five fields there.
    const auto with = [d](std::string text) {
      for (char& c : text) c = c == ',' ? d : c;
      return text;
    };
    for (const std::string& line : lines)
      for (const char* end : {"\n", "\r\n", ""})
        for (const char* after : {"2,0,6,7\n", ""}) {
          // With an empty end, the line runs into the one after it: "1,1,2,3" becomes
          // "1,1,2,32,0,6,7" with seven fields. If both are empty, the file stops without a line
          // end.
          const std::string content =
              with("time,status,a,b\n0,1,4,5\n" + line + end + after);
          // reading_difference must give an empty text, meaning the two readings agree. On a
          // failure the delimiter is printed as its character code, so that a tab can be seen.
          for (const ColumnNames* names :
               {&screen, &reordered, &one, &strata, &same})
            EXPECT_EQ(reading_difference(content, "f.csv", *names), "")
                << int{d} << " / " << line;
        }
  }
  // The messy files above, too.
  for (const Messy& m : kMessy)
    for (const ColumnNames* names : {&screen, &one})
      EXPECT_EQ(reading_difference(m.content, m.source, *names), "") << m.name;
}

// Lines of random spellings across the reader's 64 KiB chunks, so that
// lines and cells straddle the end of what it holds.
TEST(FastLines, ReadAsTheRecordsOfFieldsReadAcrossChunks) {
  // Each spelling is a number or a missing value, so no cell ends the reading early and the whole
  // file is compared.
  const std::vector<std::string> cells = {"0",
                                          "1",
                                          "-0.123456",
                                          "1.23456",
                                          "12.5",
                                          "-3",
                                          "",
                                          "NA",
                                          "1e-05",
                                          "-2.5E+3",
                                          ".5",
                                          "7.",
                                          "nan",
                                          "Inf",
                                          "\"3\"",
                                          " 4",
                                          "1.25 ",
                                          "0.1234567890123456789",
                                          "1234567890.5",
                                          "-98765432.12345678"};
  std::mt19937_64 rng(11);
  ColumnNames screen;
  screen.every_x = true;
  for (int file = 0; file < 4; ++file) {
    std::string content = "time,status,a,b,c,d\n";
    // 300000 bytes are more than four chunks of 65536, so each file crosses at least four ends of
    // a chunk. The cells differ in length, which moves the place where a line is cut.
    while (content.size() < 300000) {
      content += std::to_string(rng() % 100) + "," + std::to_string(rng() % 2);
      for (int k = 0; k < 4; ++k) content += "," + cells[rng() % cells.size()];
      // About one line in fifty ends in \r\n, so the line end changes within a file.
      content += rng() % 50 == 0 ? "\r\n" : "\n";
    }
    EXPECT_EQ(reading_difference(content, "f.csv", screen), "");
  }
}

// A cell of megabytes is shown cut to a readable length, whole UTF-8
// characters, with its length.
TEST(Numbers, AHugeCellIsCutInTheMessage) {
  // The first character takes two bytes, so the cell has 5000001 characters in 5000002 bytes, and
  // a count of bytes would show in the message.
  const std::string huge = "\xC3\xA9" + std::string(5000000, 'z');
  const std::string got = read(kHead + "1,1," + huge + "\n", "f.csv");
  // The 40 characters kept are the two-byte one and 39 of the z's. The message is compared whole,
  // so both the cut and the count are fixed here.
  EXPECT_EQ(got, "!f.csv:2:5: column \"x\": \"\xC3\xA9" + std::string(39, 'z') +
                     "...\" (5000001 characters) is not a number");
}

}  // namespace
}  // namespace vornak_cli
