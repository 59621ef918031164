#include "csv.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vornak_cli {
namespace {

bool ends_with(const std::string& s, const char* suffix) {
  const std::string tail(suffix);
  return s.size() >= tail.size() &&
         s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string hex_byte(unsigned char b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

}  // namespace

CsvReader::CsvReader(std::istream& in, std::string source, std::size_t chunk)
    : in_(in), source_(std::move(source)), chunk_(chunk < 1 ? 1 : chunk) {}

void CsvReader::fail(Position at, const std::string& what) const {
  throw InputError(source_ + ":" + std::to_string(at.line) + ":" +
                   std::to_string(at.column) + ": " + what);
}

// Appends the next chunk of the input to the buffer; false when none is left.
bool CsvReader::append_chunk() {
  if (!in_) return false;  // at the end already: no buffer to make room in
  const std::size_t had = buffer_.size();
  buffer_.resize(had + chunk_);
  in_.read(&buffer_[had], static_cast<std::streamsize>(chunk_));
  buffer_.resize(had + static_cast<std::size_t>(in_.gcount()));
  return buffer_.size() > had;
}

// Once the buffer is consumed, replaces it with the next chunk.
bool CsvReader::refill() {
  if (pos_ < buffer_.size()) return true;
  buffer_.clear();
  pos_ = no_lf_before_ = 0;
  return append_chunk();
}

int CsvReader::peek() {
  if (pos_ == buffer_.size() && !refill()) return kEnd;
  return static_cast<unsigned char>(buffer_[pos_]);
}

// Skips the byte-order mark, then buffers the input up to the end of the
// header (the first line with more than blanks) and picks the delimiter from
// the header's characters outside quotes. As in a record, a quote opens a
// quoted part only at the start of a field, after any candidate delimiter.
void CsvReader::start() {
  started_ = true;
  while (buffer_.size() < 3 && append_chunk()) {
  }
  if (buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
  bool quoted = false, closed = false, field_start = true, content = false;
  bool tab = false, comma = false, semicolon = false;
  for (std::size_t k = pos_;; ++k) {
    if (k == buffer_.size() && !append_chunk()) break;
    const char c = buffer_[k];
    if (closed && c == '"') {  // "" inside quotes
      quoted = true;
      closed = false;
      continue;
    }
    closed = false;
    if (quoted) {
      closed = c == '"';
      quoted = !closed;
      continue;
    }
    if (c == '\n' || c == '\r') {
      if (content) break;
      tab = comma = semicolon = false;
      field_start = true;
    } else if (c == '\t' || c == ',' || c == ';') {
      tab = tab || c == '\t';
      comma = comma || c == ',';
      semicolon = semicolon || c == ';';
      content = content || c != '\t';
      field_start = true;
    } else if (c != ' ') {
      content = true;
      quoted = c == '"' && field_start;
      field_start = false;
    }
  }
  delimiter_ = tab                                                        ? '\t'
               : comma                                                    ? ','
               : semicolon                                                ? ';'
               : ends_with(source_, ".tsv") || ends_with(source_, ".tab") ? '\t'
                                                                          : ',';
}

bool CsvReader::at_line_end() {
  const int c = peek();
  return c == '\n' || c == '\r';
}

void CsvReader::skip_line_end() {
  if (peek() == '\r') {
    advance();
    if (peek() == '\n') advance();
  } else if (peek() == '\n') {
    advance();
  } else {
    return;
  }
  ++here_.line;
  here_.column = 1;
}

void CsvReader::skip_blanks() {
  for (int c = peek(); c == ' ' || (c == '\t' && delimiter_ != '\t');
       c = peek()) {
    advance();
    ++here_.column;
  }
}

// One character of text, validated: printable ASCII or tab, or a well-formed
// UTF-8 sequence (shortest form, no surrogate, at most U+10FFFF).
void CsvReader::take_character(std::string& out) {
  const unsigned char lead = static_cast<unsigned char>(peek());
  if (lead < 0x80) {
    if (lead == 0) fail(here_, "a NUL byte: this is not a text file");
    if ((lead < 0x20 && lead != '\t') || lead == 0x7F)
      fail(here_,
           "control character " + hex_byte(lead) + ": this is not a text file");
    out += static_cast<char>(lead);
    advance();
    ++here_.column;
    return;
  }
  const auto not_utf8 = [&] {
    fail(here_, "byte " + hex_byte(lead) +
                    " is not UTF-8 text: save the file as UTF-8");
  };
  int length = 0;
  uint32_t code = 0, least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1Fu, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0Fu, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07u, least = 0x10000;
  } else {
    not_utf8();
  }
  char bytes[4] = {static_cast<char>(lead)};
  advance();
  for (int k = 1; k < length; ++k) {
    const int c = peek();
    if (c == kEnd || (c & 0xC0) != 0x80) not_utf8();
    bytes[k] = static_cast<char>(c);
    code = code << 6 | (static_cast<uint32_t>(c) & 0x3Fu);
    advance();
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    not_utf8();
  out.append(bytes, static_cast<std::size_t>(length));
  ++here_.column;
}

// The printable ASCII characters from here to `stop` or to the end of the
// buffer, in one append: most of a file is read here, and the checks of
// take_character are needed only for what is not in this range.
bool CsvReader::take_run(std::string& out, char stop) {
  const char* const begin = buffer_.data() + pos_;
  const char* const end = buffer_.data() + buffer_.size();
  const char* p = begin;
  while (p != end && *p >= 0x20 && *p < 0x7F && *p != stop) ++p;
  const std::size_t length = static_cast<std::size_t>(p - begin);
  out.append(begin, length);
  pos_ += length;
  here_.column += length;
  return length > 0;
}

void CsvReader::read_quoted(Field& field, std::string& text) {
  const Position open = here_;
  field.quoted = true;
  advance();
  ++here_.column;
  for (;;) {
    const int c = peek();
    if (c == kEnd)
      fail(open, "unterminated quote: the field opened here never closes");
    if (c == '"') {
      advance();
      ++here_.column;
      if (peek() != '"') return;
      advance();
      ++here_.column;
      text += '"';
    } else if (c == '\n' || c == '\r') {
      skip_line_end();
      text += '\n';
    } else if (!take_run(text, '"')) {
      take_character(text);
    }
  }
}

void CsvReader::read_plain(std::string& text) {
  for (int c = peek(); c != kEnd && c != '\n' && c != '\r' && c != delimiter_;
       c = peek())
    if (!take_run(text, delimiter_)) take_character(text);
  while (!text.empty() &&
         (text.back() == ' ' || (text.back() == '\t' && delimiter_ != '\t')))
    text.pop_back();
}

// Makes the buffer hold the rest of the current line and its LF, reading on
// while the line is short enough to be worth it; the LF, or nullptr if the
// line does not end within that, or the input ends first.
// Each byte is searched and moved at most once, however many records fail
// to be gathered (a file with lone CRs has no LF at all).
const char* CsvReader::gather_line() {
  std::size_t looked = std::max(pos_, no_lf_before_);
  for (;;) {
    const void* lf =
        std::memchr(buffer_.data() + looked, '\n', buffer_.size() - looked);
    if (lf != nullptr) return static_cast<const char*>(lf);
    no_lf_before_ = buffer_.size();
    if (buffer_.size() - pos_ >= kLineGathered * chunk_) return nullptr;
    if (pos_ >= buffer_.size() / 2) {  // moves no more than was read since
      buffer_.erase(0, pos_);
      no_lf_before_ -= pos_;
      pos_ = 0;
    }
    looked = buffer_.size();
    if (!append_chunk()) return nullptr;
  }
}

// The usual line, printable ASCII without blanks or quotes, ending in LF or
// CRLF, split at the delimiter in one pass; the same record as the reading
// character by character gives. False, with the input untouched, for any
// other line.
bool CsvReader::next_plain_line(std::vector<Field>& record) {
  const char* const lf = gather_line();
  if (lf == nullptr) return false;
  const char* const line = buffer_.data() + pos_;
  const char* const end = lf != line && lf[-1] == '\r' ? lf - 1 : lf;
  const unsigned char delimiter = static_cast<unsigned char>(delimiter_);
  bool content = false;
  std::size_t count = 0;
  for (const char* field = line;; ++field) {
    const char* p = field;
    for (; p != end; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == delimiter) break;
      if (c < 0x21 || c > 0x7E || c == '"') return false;
    }
    content = content || p != field;
    if (count == record.size()) record.emplace_back();
    Field& f = record[count++];
    f.text = std::string_view(field, static_cast<std::size_t>(p - field));
    f.at = Position{here_.line,
                    here_.column + static_cast<std::size_t>(field - line)};
    f.quoted = false;
    if (p == end) break;
    field = p;
  }
  if (!content) return false;  // only delimiters: as a blank line may be
  record.resize(count);
  end_ =
      Position{here_.line, here_.column + static_cast<std::size_t>(end - line)};
  pos_ += static_cast<std::size_t>(lf - line) + 1;
  ++here_.line;
  here_.column = 1;
  return true;
}

bool CsvReader::peek_line(Line& line) {
  if (!started_) start();
  if (peek() == kEnd) return false;
  const char* const lf = gather_line();
  if (lf == nullptr) return false;
  const char* const begin = buffer_.data() + pos_;
  const char* const limit = buffer_.data() + buffer_.size();
  line = Line{begin, lf != begin && lf[-1] == '\r' ? lf - 1 : lf, limit, here_};
  return true;
}

void CsvReader::skip_line(const Line& line) {
  end_ =
      Position{here_.line,
               here_.column + static_cast<std::size_t>(line.end - line.begin)};
  pos_ = static_cast<std::size_t>(line.end - buffer_.data()) + 1;
  if (buffer_[pos_ - 1] == '\r') ++pos_;
  ++here_.line;
  here_.column = 1;
}

bool CsvReader::next(std::vector<Field>& record) {
  if (!started_) start();
  while (peek() != kEnd) {
    if (next_plain_line(record)) return true;
    std::size_t count = 0;
    bool content = false;  // more than blanks and tabs
    for (;;) {
      skip_blanks();
      if (count == record.size()) record.emplace_back();
      if (count == texts_.size()) texts_.emplace_back();
      std::string& text = texts_[count];
      Field& field = record[count++];
      text.clear();
      field.at = here_;
      field.quoted = false;
      if (peek() == '"') {
        read_quoted(field, text);
        content = true;
        skip_blanks();
        if (peek() != kEnd && !at_line_end() && peek() != delimiter_)
          fail(here_, "text after a closing quote");
      } else {
        read_plain(text);
        content = content || !text.empty();
      }
      field.text = text;
      if (peek() != delimiter_) break;
      advance();
      ++here_.column;
      content = content || delimiter_ != '\t';
    }
    end_ = here_;
    skip_line_end();
    record.resize(count);
    if (content) return true;
  }
  return false;
}

}  // namespace vornak_cli
