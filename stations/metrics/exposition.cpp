/*
 * Turns metric families into the text Prometheus reads, building one string from top to bottom.
 * For each family with samples, the metadata lines come first and then one line per sample, each
 * sample passing through the label escaping and the number formatting. The two formats share this
 * path and differ in the counter's metadata name, the unit line, the timestamp's unit and the
 * closing marker. Nothing is kept between calls.
 */
#include "stations/metrics/exposition.h"

#include <charconv>
#include <cmath>

namespace rad::stations::metrics {

namespace {

constexpr std::string_view kTotal = "_total";

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// A backslash and a line break, and in a label value a quote too (HELP keeps its quotes).
std::string escaped(std::string_view text, bool quotes) {
  std::string out;
  for (const char c : text) {
    // The backslash is escaped as well as the line break, so a literal backslash followed by n
    // stays distinct from an escaped line break.
    if (c == '\\' || c == '\n' || (quotes && c == '"')) out += '\\';
    out += c == '\n' ? 'n' : c;
  }
  return out;
}

// The family's name in its metadata lines.
std::string familyName(const Family& f, Format format) {
  // Only the metadata name loses the suffix: radon_conflicts_total is announced as
  // radon_conflicts, while sampleLine writes f.name in full.
  if (format == Format::OpenMetrics && f.type == MetricType::Counter && endsWith(f.name, kTotal))
    return f.name.substr(0, f.name.size() - kTotal.size());
  return f.name;
}

}  // namespace

std::string escapeLabelValue(std::string_view value) { return escaped(value, true); }

std::string valueText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buf[32];
  // Without a precision to_chars gives the shortest form that reads back exactly, and it ignores
  // the locale, so the decimal sign is a point everywhere.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : "NaN";
}

std::string familyHeader(const Family& f, Format format) {
  const std::string name = familyName(f, format);
  std::string out = "# HELP " + name + " " + escaped(f.help, false) + "\n";
  out += "# TYPE " + name + " " + (f.type == MetricType::Counter ? "counter" : "gauge") + "\n";
  if (format == Format::OpenMetrics)
    for (const std::string_view unit : {"seconds", "bq_per_m3", "ratio"})
      if (endsWith(name, "_" + std::string(unit))) out += "# UNIT " + name + " " + std::string(unit) + "\n";
  return out;
}

std::string sampleLine(const Family& f, const Sample& s, Format format) {
  std::string out = f.name;
  if (!s.labels.empty()) {
    out += '{';
    for (std::size_t i = 0; i < s.labels.size(); ++i)
      out += (i ? "," : "") + s.labels[i].first + "=\"" + escapeLabelValue(s.labels[i].second) + "\"";
    out += '}';
  }
  out += ' ' + valueText(s.value);
  if (s.timestampMs) {
    // OpenMetrics takes seconds, the text format milliseconds.
    if (format == Format::OpenMetrics) {
      const int64_t ms = *s.timestampMs, whole = ms / 1000, part = ms % 1000;
      out += ' ' + std::to_string(whole);
      if (part) {
        // Adding 1000 keeps the leading zeros of the milliseconds: 1050 ms has part 50, which
        // gives "1050", then "050", then "05", so the line ends in 1.05. The trimming loop stops
        // at a nonzero digit because part is not 0 here.
        std::string frac = std::to_string(1000 + (part < 0 ? -part : part)).substr(1);
        while (frac.back() == '0') frac.pop_back();
        out += '.' + frac;
      }
    } else {
      out += ' ' + std::to_string(*s.timestampMs);
    }
  }
  return out + "\n";
}

std::string exposition(const std::vector<Family>& families, Format format) {
  std::string out;
  for (const Family& f : families) {
    // A family without samples gets no header either, so callers may register families they end up
    // not filling.
    if (f.samples.empty()) continue;
    out += familyHeader(f, format);
    for (const Sample& s : f.samples) out += sampleLine(f, s, format);
  }
  if (format == Format::OpenMetrics) out += "# EOF\n";
  return out;
}

}  // namespace rad::stations::metrics
