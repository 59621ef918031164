/*
 * Builds two plots as SVG text and writes such text to a file. Each plot first gathers its finite
 * data into two Range objects, then hands them to a Canvas, which pads them, draws the title,
 * labels, frame and ticks, and fixes the mapping from data to pixels. Only then can lines, circles
 * and names be placed, because their coordinates depend on the final ranges. Every element is
 * appended to one string, so later ones are painted over earlier ones.
 */
#include "svg.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace vornak_cli {
namespace {

// The svg element and background that Canvas writes spell 640 and 480 out as text, so a change of
// size has to be made there as well.
constexpr double kWidth = 640, kHeight = 480;
// These margins leave a plot area of 550 by 390 pixels, from x 70 to 620 and y 40 to 430.
constexpr double kLeft = 70, kRight = 20, kTop = 40, kBottom = 50;
const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                "#ff7f0e", "#8c564b", "#e377c2", "#17becf"};
const char kGrey[] = "#7f8c8d", kRed[] = "#c0392b";

// The default 17 significant digits let a double be read back exactly; tick labels and titles ask
// for fewer.
std::string number(double v, int digits = 17) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, v);
  return text;
}

std::string pixel(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// Works through the text once, so the ampersand of an entity it has just written is not escaped
// again. The quote is covered too, which makes the result fit for a double-quoted attribute.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A closed interval, widened when empty so that the mapping is defined.
struct Range {
  // Starting at plus and minus infinity, the first finite value sets both ends; min above max
  // means that nothing was added.
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  void add(double v) {
    if (std::isfinite(v)) min = std::min(min, v), max = std::max(max, v);
  }
  Range padded() const {
    Range r = *this;
    // With no data the range becomes 0 to 1 before padding. Otherwise 0 to 10 gives -0.5 to 10.5,
    // and a single value 5 gives 4 to 6, so max ends up above min and the divisions in px and py
    // are defined.
    if (!(r.min <= r.max)) r.min = 0, r.max = 1;
    const double pad = r.max > r.min ? (r.max - r.min) * 0.05
                                     : std::max(std::fabs(r.min) * 0.1, 1.0);
    r.min -= pad, r.max += pad;
    return r;
  }
};

// Axis ticks at 1, 2 or 5 times a power of ten, about five of them.
std::vector<double> ticks(const Range& r) {
  // Needs max above min, as padded leaves it, for the logarithm. For -0.5 to 10.5, raw is 2.2 and
  // power 1, so the step is 2 and the ticks are 0, 2, 4, 6, 8 and 10.
  const double raw = (r.max - r.min) / 5;
  const double power = std::pow(10, std::floor(std::log10(raw)));
  const double step = raw / power < 1.5   ? power
                      : raw / power < 3.5 ? 2 * power
                      : raw / power < 7.5 ? 5 * power
                                          : 10 * power;
  std::vector<double> out;
  // Repeated addition can leave a tiny residue, or ceil a negative zero, where 0 is meant;
  // snapping it keeps the label a plain "0".
  for (double t = std::ceil(r.min / step) * step; t <= r.max; t += step)
    out.push_back(std::fabs(t) < step * 1e-9 ? 0 : t);
  return out;
}

// Holds the document while it is being drawn. The constructor leaves the plot group open, add,
// text and line append inside it, and finish returns a copy of the text with the group and the svg
// element closed.
class Canvas {
 public:
  Canvas(Range x, Range y, const std::string& title, const std::string& x_label,
         const std::string& y_label)
      : x_(x.padded()), y_(y.padded()) {
    out_ +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" "
        "height=\"480\" viewBox=\"0 0 640 480\" "
        "font-family=\"sans-serif\" font-size=\"12\">\n"
        "<rect width=\"640\" height=\"480\" fill=\"white\"/>\n";
    text(kWidth / 2, 24, title, "middle", "font-size=\"15\"");
    text(kLeft + (kWidth - kLeft - kRight) / 2, kHeight - 12, x_label,
         "middle");
    out_ += "<text transform=\"translate(18 " +
            pixel(kTop + (kHeight - kTop - kBottom) / 2) +
            ") rotate(-90)\" text-anchor=\"middle\">" + escaped(y_label) +
            "</text>\n";
    // The axes come before the group opens, so the group holds just what the caller draws. They
    // already use px and py, which works because both ranges were set in the initialiser list.
    axes();
    out_ += "<g class=\"plot\" data-x-min=\"" + number(x_.min) +
            "\" data-x-max=\"" + number(x_.max) + "\" data-y-min=\"" +
            number(y_.min) + "\" data-y-max=\"" + number(y_.max) + "\">\n";
  }

  double px(double x) const {
    return kLeft + (x - x_.min) / (x_.max - x_.min) * (kWidth - kLeft - kRight);
  }
  // SVG's y grows downwards, so the value is subtracted from the bottom edge: the range's min
  // lands at 430 and its max at 40.
  double py(double y) const {
    return kHeight - kBottom -
           (y - y_.min) / (y_.max - y_.min) * (kHeight - kTop - kBottom);
  }
  const Range& x() const { return x_; }
  const Range& y() const { return y_; }

  void add(const std::string& element) { out_ += element + "\n"; }

  // The string s is escaped here, so callers pass it raw; extra goes in as it is and must already
  // be valid attribute text.
  void text(double x, double y, const std::string& s, const char* anchor,
            const std::string& extra = "") {
    out_ += "<text x=\"" + pixel(x) + "\" y=\"" + pixel(y) +
            "\" text-anchor=\"" + anchor + "\"" +
            (extra.empty() ? "" : " " + extra) + ">" + escaped(s) + "</text>\n";
  }

  void line(double x1, double y1, double x2, double y2, const char* colour,
            const std::string& extra = "") {
    out_ += "<line x1=\"" + pixel(x1) + "\" y1=\"" + pixel(y1) + "\" x2=\"" +
            pixel(x2) + "\" y2=\"" + pixel(y2) + "\" stroke=\"" + colour +
            "\"" + (extra.empty() ? "" : " " + extra) + "/>\n";
  }

  std::string finish() { return out_ + "</g>\n</svg>\n"; }

 private:
  void axes() {
    const double bottom = kHeight - kBottom, right = kWidth - kRight;
    out_ += "<rect class=\"frame\" x=\"" + pixel(kLeft) + "\" y=\"" +
            pixel(kTop) + "\" width=\"" + pixel(right - kLeft) +
            "\" height=\"" + pixel(bottom - kTop) +
            "\" fill=\"none\" stroke=\"black\"/>\n";
    for (double t : ticks(x_)) {
      line(px(t), bottom, px(t), bottom + 5, "black");
      text(px(t), bottom + 18, number(t, 6), "middle");
    }
    for (double t : ticks(y_)) {
      line(kLeft - 5, py(t), kLeft, py(t), "black");
      // The 4 pixels move the baseline down so that the number sits about level with its tick.
      text(kLeft - 8, py(t) + 4, number(t, 6), "end");
    }
  }

  Range x_, y_;
  std::string out_;
};

std::string titled(const std::string& name, const std::string& detail) {
  return "<title>" + escaped(name + ": " + detail) + "</title>";
}

// Raising p to at least DBL_MIN keeps a p of 0 finite, at about 307.7. NaN would pass through, so
// callers filter it out first.
double minus_log10(double p) { return -std::log10(std::max(p, DBL_MIN)); }

}  // namespace

PathLine path_line(const std::string& name,
                   const std::vector<vornak_fit>& fits) {
  // Both vectors grow together, which lets path_svg pair lam and coef by one index.
  PathLine line{name, {}, {}};
  for (const vornak_fit& f : fits) {
    line.lam.push_back(f.lam);
    line.coef.push_back(f.coef);
  }
  return line;
}

void write_svg(const std::string& file, const std::string& svg) {
  std::ofstream out(file, std::ios::binary);
  if (out) out << svg;
  // The flush forces buffered bytes out while an error can still be reported; the destructor would
  // drop it silently. A failed open also ends here, as the stream is then already in a failed
  // state.
  if (!out.flush())
    throw std::runtime_error("cannot write the plot to " + file + ": " +
                             std::strerror(errno));
}

std::string path_svg(const std::vector<PathLine>& lines,
                     const std::string& title) {
  Range x, y;
  // Zero is always in the y range so that the grey reference line falls inside the frame. The lam
  // range takes in just those points that will be drawn.
  y.add(0);
  for (const PathLine& l : lines)
    for (size_t k = 0; k < l.lam.size(); ++k)
      if (std::isfinite(l.coef[k])) x.add(l.lam[k]), y.add(l.coef[k]);
  Canvas c(x, y, title, "lam (L1 penalty)", "coefficient");
  c.line(c.px(c.x().min), c.py(0), c.px(c.x().max), c.py(0), kGrey);
  for (size_t i = 0; i < lines.size(); ++i) {
    const PathLine& l = lines[i];
    // The colours repeat after the eighth line, so the ninth has the first one's colour again.
    const char* colour = kColours[i % (sizeof kColours / sizeof *kColours)];
    std::vector<size_t> order(l.lam.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // A polyline joins its points in the order given, so they are sorted by lam through an index,
    // leaving the caller's data untouched. A point without a finite coefficient is skipped and its
    // neighbours are joined directly.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return l.lam[a] < l.lam[b]; });
    std::string points;
    for (size_t k : order)
      if (std::isfinite(l.coef[k]))
        points += (points.empty() ? "" : " ") + pixel(c.px(l.lam[k])) + "," +
                  pixel(c.py(l.coef[k]));
    c.add("<polyline fill=\"none\" stroke=\"" + std::string(colour) +
          "\" stroke-width=\"1.5\" points=\"" + points + "\"/>");
    for (size_t k : order)
      if (std::isfinite(l.coef[k]))
        c.add("<circle class=\"datum\" cx=\"" + pixel(c.px(l.lam[k])) +
              "\" cy=\"" + pixel(c.py(l.coef[k])) + "\" r=\"2.5\" fill=\"" +
              colour + "\">" +
              titled(l.name, "lam " + number(l.lam[k], 9) + ", coef " +
                                 number(l.coef[k], 9)) +
              "</circle>");
    // A lone line needs no legend. Otherwise names stack down from the top right corner, 16 pixels
    // apart, in their line's colour.
    if (lines.size() > 1)
      c.text(kWidth - kRight - 8, kTop + 18 + 16 * double(i), l.name, "end",
             "fill=\"" + std::string(colour) + "\"");
  }
  return c.finish();
}

std::string volcano_svg(const std::vector<VolcanoPoint>& points,
                        double threshold_p, int labelled,
                        const std::string& title) {
  Range x, y;
  x.add(0);
  y.add(0);
  // The same test is repeated in the drawing loop below; the two must agree, or a circle could lie
  // outside the ranges.
  for (const VolcanoPoint& v : points)
    if (std::isfinite(v.coef) && !std::isnan(v.p))
      x.add(v.coef), y.add(minus_log10(v.p));
  Canvas c(x, y, title, "coef (log hazard ratio)", "-log10 p");
  c.line(c.px(0), c.py(c.y().min), c.px(0), c.py(c.y().max), kGrey);
  if (!std::isnan(threshold_p)) {
    const double t = c.py(minus_log10(threshold_p));
    c.line(kLeft, t, kWidth - kRight, t, kRed,
           "stroke-dasharray=\"4 3\" class=\"threshold\"");
  }
  std::vector<size_t> hits;
  for (size_t i = 0; i < points.size(); ++i) {
    const VolcanoPoint& v = points[i];
    if (!std::isfinite(v.coef) || std::isnan(v.p)) continue;
    if (v.significant) hits.push_back(i);
    c.add(
        "<circle class=\"datum\" cx=\"" + pixel(c.px(v.coef)) + "\" cy=\"" +
        pixel(c.py(minus_log10(v.p))) + "\" r=\"3\" fill=\"" +
        (v.significant ? kRed : kGrey) + "\">" +
        titled(v.name, "coef " + number(v.coef, 9) + ", p " + number(v.p, 9)) +
        "</circle>");
  }
  // Sorted by p with ties in input order, so the cut below keeps the smallest. A negative labelled
  // counts as 0, and one above the number of hits keeps them all.
  std::stable_sort(hits.begin(), hits.end(), [&](size_t a, size_t b) {
    return points[a].p < points[b].p;
  });
  hits.resize(std::min(hits.size(), size_t(std::max(labelled, 0))));
  for (size_t i : hits) {
    // Names on the right half run leftwards, to stay inside the frame.
    const double x = c.px(points[i].coef);
    // The middle of the plot area is at pixel 345. A name right of it ends 5 pixels before its
    // point, any other starts 5 pixels after.
    const bool right = x > kLeft + (kWidth - kLeft - kRight) / 2;
    c.text(right ? x - 5 : x + 5, c.py(minus_log10(points[i].p)) - 5,
           points[i].name, right ? "end" : "start", "font-size=\"10\"");
  }
  return c.finish();
}

}  // namespace vornak_cli
