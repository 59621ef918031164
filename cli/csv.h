// Splits a CSV or TSV file into records of fields, each with the line and
// column where it starts, and rejects input that is not UTF-8 text.
#ifndef VORNAK_CLI_CSV_H
#define VORNAK_CLI_CSV_H

#include <cstddef>
#include <deque>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vornak_cli {

// what() reads "source:line:column: problem".
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// 1-based; a column counts characters (UTF-8 sequences), not bytes.
struct Position {
  std::size_t line = 1;
  std::size_t column = 1;
};

// A field of the record last read: its text lives in the reader and holds
// until the next call of next().
struct Field {
  std::string_view text;  // without its quotes and the blanks around it
  Position at;            // its first character, the opening quote if quoted
  bool quoted = false;
};

// Reads records one at a time, in one pass with no look-back, so that a line
// of any length costs time in proportion to it.
//   - A UTF-8 byte-order mark at the start is skipped.
//   - Lines end in LF, CRLF or a lone CR; the last may have no line end.
//   - The delimiter is chosen from the header (the first record): a tab when
//     it holds one outside quotes, else a comma, else a semicolon, else by
//     the extension of `source` (.tsv or .tab: a tab; otherwise a comma).
//   - A field may be double-quoted, with "" for a quote; inside quotes,
//     delimiters and line ends are text (a line end reads as LF). Spaces,
//     and tabs unless the tab delimits, around a field are dropped.
//   - Lines holding nothing but blanks are skipped, though counted.
//   - A NUL byte, another control character than tab, LF and CR, or a byte
//     sequence that is not UTF-8 fails, naming its line and column.
class CsvReader {
 public:
  // `chunk` is the size of each read from `in`.
  CsvReader(std::istream& in, std::string source,
            std::size_t chunk = std::size_t{1} << 16);

  // The next record that is not a blank line into `record`; false at the
  // end of the input. The fields' texts hold until the next call.
  bool next(std::vector<Field>& record);

  // A line the buffer holds whole, with its line end (LF or CRLF): its
  // text [begin, end) without the line end, where it starts, and how far
  // bytes may be read (limit > end: the line end and what follows it).
  struct Line {
    const char* begin;
    const char* end;
    const char* limit;
    Position at;
  };
  // The current line, gathered as next() gathers one before reading it as
  // a record: false at the end of the input and for a line without LF
  // within the gathering limit. The text holds until the next call.
  bool peek_line(Line& line);
  // Passes the line peek_line gave, as next() passes a record read from it.
  void skip_line(const Line& line);

  char delimiter() const { return delimiter_; }
  // Just past the last character of the last record read.
  Position end() const { return end_; }
  const std::string& source() const { return source_; }

  [[noreturn]] void fail(Position at, const std::string& what) const;

 private:
  static constexpr int kEnd = -1;
  // A line is gathered whole for next_plain_line up to this many chunks.
  static constexpr std::size_t kLineGathered = 256;

  int peek();
  void advance() { ++pos_; }
  bool append_chunk();
  bool refill();
  void start();
  bool at_line_end();
  void skip_line_end();
  void skip_blanks();
  void take_character(std::string& out);
  bool take_run(std::string& out, char stop);
  const char* gather_line();
  bool next_plain_line(std::vector<Field>& record);
  void read_quoted(Field& field, std::string& text);
  void read_plain(std::string& text);

  std::istream& in_;
  std::string source_;
  std::size_t chunk_;
  std::string buffer_;
  // The texts of a record's fields where they are not whole in buffer_
  // (quoted, or read character by character); a deque, so that they stay
  // where they are while the record grows.
  std::deque<std::string> texts_;
  std::size_t pos_ = 0;
  std::size_t no_lf_before_ = 0;  // buffer_ holds no LF before this index
  bool started_ = false;
  char delimiter_ = ',';
  Position here_;
  Position end_;
};

}  // namespace vornak_cli

#endif
