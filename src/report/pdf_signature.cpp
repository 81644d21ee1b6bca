/*
 * Adds a signature by appending a PDF incremental update; the bytes it is given are copied
 * unchanged ahead of the update. ReadIndex walks the cross-reference tables back from the last
 * startxref through each /Prev, and ObjectEntries then resolves the catalog, its /Pages, the last
 * /Kids entry and that page's resources. The update holds a stream "q" put first in the page's
 * contents, three standard fonts (only when the resources lack them), a content stream drawing the
 * block, the rewritten page and resources dictionaries, and a new xref and trailer. The trailer's
 * signature count decides the place: a count of n draws into place n and writes n + 1.
 */
#include "report/pdf_signature.h"

#include "report/signature_page.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace quillon {

namespace {

using archive::Failure;
using archive::Result;

// The update's own trailer key: how many signatures the file carries.
constexpr std::string_view kSignatureCountKey = "/QuillonSignatures";
// Caps ValueEnd's recursion so deeply nested input fails instead of exhausting the stack; the next
// constant caps how many xref sections ReadIndex follows.
constexpr int kMostNesting = 64;
constexpr int kMostUpdates = 1000;
// 72 points per inch over 25.4 mm per inch: 1 mm is about 2.835 pt, so the A4 height of 297 mm is
// about 841.89 pt.
constexpr double kPointsPerMm = 72.0 / 25.4;

const Failure kNotAReportLayout{"the file is not laid out as a report's PDF"};

// The PDF white-space set, which includes NUL and form feed.
bool IsPdfSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsPdfDelimiter(char c) {
  return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos;
}

// Accepts only when the whole text is the number: "12 " and "" both fail. A leading minus is
// accepted, so callers reject negatives themselves.
std::optional<long long> WholeNumber(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

using DictEntries = std::vector<std::pair<std::string, std::string>>;

// Reads values of the file's own syntax: enough to find objects, dictionaries, arrays and
// references; stream bytes are never read.
class PdfReader {
public:
  explicit PdfReader(std::string_view text) : text_(text) {}

  // A '%' comment is skipped to the end of its line. This is only called between tokens, never
  // inside strings.
  std::size_t SkipSpace(std::size_t at) const {
    while (at < text_.size()) {
      if (IsPdfSpace(text_[at])) {
        ++at;
      } else if (text_[at] == '%') {
        while (at < text_.size() && text_[at] != '\n' && text_[at] != '\r')
          ++at;
      } else {
        break;
      }
    }
    return at;
  }

  // The end of the plain token (number, keyword) at at.
  std::size_t TokenEnd(std::size_t at) const {
    while (at < text_.size() && !IsPdfSpace(text_[at]) && !IsPdfDelimiter(text_[at]))
      ++at;
    return at;
  }

  // The end of the value that starts after spaces at at; npos when there is none.
  std::size_t ValueEnd(std::size_t at, int depth = 0) const {
    at = SkipSpace(at);
    if (at >= text_.size() || depth > kMostNesting)
      return npos;
    const std::string_view rest = text_.substr(at);
    if (rest.starts_with("<<")) {
      at += 2;
      while (true) {
        at = SkipSpace(at);
        // The ">>" test runs before the bounds test; substr at the end gives an empty view, so
        // this is well defined.
        if (text_.substr(at).starts_with(">>"))
          return at + 2;
        if (at >= text_.size() || text_[at] != '/')
          return npos;
        at = ValueEnd(at, depth + 1); // the key
        if (at == npos || (at = ValueEnd(at, depth + 1)) == npos)
          return npos;
      }
    }
    if (rest.front() == '[') {
      ++at;
      while (true) {
        at = SkipSpace(at);
        if (at < text_.size() && text_[at] == ']')
          return at + 1;
        if ((at = ValueEnd(at, depth + 1)) == npos)
          return npos;
      }
    }
    if (rest.front() == '(')
      return LiteralEnd(at);
    if (rest.front() == '<') {
      const std::size_t close = text_.find('>', at);
      return close == npos ? npos : close + 1;
    }
    if (rest.front() == '/')
      return TokenEnd(at + 1);
    const std::size_t end = TokenEnd(at);
    if (end == at)
      return npos;
    // "12 0 R" is one value.
    if (WholeNumber(text_.substr(at, end - at))) {
      // For "12 0 R" the generation is "0" and r lands on 'R'. TokenEnd(r) == r + 1 makes "R"
      // stand alone, so "12 0 obj" yields only "12".
      const std::size_t generation = SkipSpace(end);
      const std::size_t generationEnd = TokenEnd(generation);
      const std::size_t r = SkipSpace(generationEnd);
      if (generationEnd > generation &&
          WholeNumber(text_.substr(generation, generationEnd - generation)) &&
          r < text_.size() && text_[r] == 'R' && TokenEnd(r) == r + 1)
        return r + 1;
    }
    return end;
  }

  // The value after spaces at at, as text.
  std::optional<std::string_view> Value(std::size_t at) const {
    const std::size_t start = SkipSpace(at);
    const std::size_t end = ValueEnd(start);
    if (end == npos)
      return std::nullopt;
    return text_.substr(start, end - start);
  }

  static constexpr std::size_t npos = std::string_view::npos;

private:
  // at starts on the '(' that opens the string, so open becomes 1 at once. A backslash skips the
  // byte after it, so escaped parentheses are not counted.
  std::size_t LiteralEnd(std::size_t at) const {
    int open = 0;
    for (; at < text_.size(); ++at) {
      if (text_[at] == '\\')
        ++at;
      else if (text_[at] == '(')
        ++open;
      else if (text_[at] == ')' && --open == 0)
        return at + 1;
    }
    return npos;
  }

  std::string_view text_;
};

// The entries of a dictionary's text ("<< /Key value ... >>"), values as text.
std::optional<DictEntries> Entries(std::string_view dictionary) {
  if (!dictionary.starts_with("<<"))
    return std::nullopt;
  const PdfReader reader(dictionary);
  DictEntries entries;
  std::size_t at = 2;
  while (true) {
    at = reader.SkipSpace(at);
    if (dictionary.substr(at).starts_with(">>"))
      return entries;
    const auto key = reader.Value(at);
    if (!key || !key->starts_with("/"))
      return std::nullopt;
    // The key's view ends inside dictionary, so its end offset is where the value starts.
    at = static_cast<std::size_t>(key->data() + key->size() - dictionary.data());
    const auto value = reader.Value(at);
    if (!value)
      return std::nullopt;
    at = static_cast<std::size_t>(value->data() + value->size() - dictionary.data());
    entries.emplace_back(std::string(*key), std::string(*value));
  }
}

// The items of an array's text ("[a b c]").
std::optional<std::vector<std::string>> Items(std::string_view array) {
  if (!array.starts_with("["))
    return std::nullopt;
  const PdfReader reader(array);
  std::vector<std::string> items;
  std::size_t at = 1;
  while (true) {
    at = reader.SkipSpace(at);
    if (at < array.size() && array[at] == ']')
      return items;
    const auto item = reader.Value(at);
    if (!item)
      return std::nullopt;
    at = static_cast<std::size_t>(item->data() + item->size() - array.data());
    items.emplace_back(*item);
  }
}

const std::string* Find(const DictEntries& entries, std::string_view key) {
  for (const auto& [name, value] : entries)
    if (name == key)
      return &value;
  return nullptr;
}

// The object number of a reference ("12 0 R").
std::optional<int> ObjectNumber(std::string_view reference) {
  if (!reference.ends_with("R"))
    return std::nullopt;
  const std::size_t space = reference.find(' ');
  const auto number = WholeNumber(reference.substr(0, space));
  if (space == std::string_view::npos || !number || *number <= 0 || *number > 10'000'000)
    return std::nullopt;
  return static_cast<int>(*number);
}

// Every object this update writes has generation 0, matching what ObjectValue demands when
// reading.
std::string Reference(int number) {
  return std::to_string(number) + " 0 R";
}

// The file's objects as its cross-reference sections place them, newest first, and its newest
// trailer.
struct PdfIndex {
  std::map<int, std::size_t> offsets;
  DictEntries trailer;
  std::size_t lastXref = 0;
};

// rfind takes the last startxref, the newest update's; 9 is the length of "startxref". Only
// classic "xref" tables are followed, and the seen set turns a /Prev loop into a failure.
Result<PdfIndex> ReadIndex(std::string_view pdf) {
  const PdfReader reader(pdf);
  const std::size_t startxref = pdf.rfind("startxref");
  if (startxref == std::string_view::npos)
    return kNotAReportLayout;
  const std::size_t numberAt = reader.SkipSpace(startxref + 9);
  const auto first = WholeNumber(pdf.substr(numberAt, reader.TokenEnd(numberAt) - numberAt));
  if (!first || *first < 0 || static_cast<std::size_t>(*first) >= pdf.size())
    return kNotAReportLayout;
  PdfIndex index;
  index.lastXref = static_cast<std::size_t>(*first);
  std::set<std::size_t> seen;
  std::optional<std::size_t> section = index.lastXref;
  while (section) {
    if (!seen.insert(*section).second || seen.size() > kMostUpdates ||
        !pdf.substr(*section).starts_with("xref"))
      return kNotAReportLayout;
    std::size_t at = *section + 4;
    while (true) {
      at = reader.SkipSpace(at);
      if (pdf.substr(at).starts_with("trailer"))
        break;
      // A subsection header gives its first object number and entry count; each entry is offset,
      // generation and type.
      std::array<long long, 2> head{};
      for (long long& n : head) {
        const std::size_t end = reader.TokenEnd(at);
        const auto number = WholeNumber(pdf.substr(at, end - at));
        if (!number || *number < 0)
          return kNotAReportLayout;
        n = *number;
        at = reader.SkipSpace(end);
      }
      for (long long i = 0; i < head[1]; ++i) {
        std::array<std::string_view, 3> fields;
        for (std::string_view& field : fields) {
          const std::size_t end = reader.TokenEnd(at);
          if (end == at)
            return kNotAReportLayout;
          field = pdf.substr(at, end - at);
          at = reader.SkipSpace(end);
        }
        const auto offset = WholeNumber(fields[0]);
        if (!offset || *offset < 0 || static_cast<std::size_t>(*offset) >= pdf.size())
          return kNotAReportLayout;
        // Only in-use entries ("n") are indexed. Free entries still have their offset
        // bounds-checked above.
        if (fields[2] == "n")
          index.offsets.emplace(static_cast<int>(head[0] + i), static_cast<std::size_t>(*offset));
      }
    }
    // 7 is the length of "trailer".
    const auto trailerText = reader.Value(at + 7);
    const auto trailer = trailerText ? Entries(*trailerText) : std::nullopt;
    if (!trailer)
      return kNotAReportLayout;
    // Only the newest trailer is kept. Older ones are read just for their /Prev.
    if (section == index.lastXref)
      index.trailer = *trailer;
    section.reset();
    if (const std::string* previous = Find(*trailer, "/Prev")) {
      const auto offset = WholeNumber(*previous);
      if (!offset || *offset < 0 || static_cast<std::size_t>(*offset) >= pdf.size())
        return kNotAReportLayout;
      section = static_cast<std::size_t>(*offset);
    }
  }
  return index;
}

// The value of object number ("N 0 obj value").
std::optional<std::string_view> ObjectValue(std::string_view pdf, const PdfIndex& index,
                                            int number) {
  const auto found = index.offsets.find(number);
  if (found == index.offsets.end())
    return std::nullopt;
  const PdfReader reader(pdf);
  std::size_t at = found->second;
  for (const std::string_view expected : {std::to_string(number), std::string("0"),
                                          std::string("obj")}) {
    at = reader.SkipSpace(at);
    const std::size_t end = reader.TokenEnd(at);
    if (pdf.substr(at, end - at) != expected)
      return std::nullopt;
    at = end;
  }
  return reader.Value(at);
}

// A null reference gives nothing, so the chained lookups in AddPdfSignature fall through to one
// failure check.
std::optional<DictEntries> ObjectEntries(std::string_view pdf, const PdfIndex& index,
                                         const std::string* reference) {
  if (reference == nullptr)
    return std::nullopt;
  const auto number = ObjectNumber(*reference);
  const auto value = number ? ObjectValue(pdf, index, *number) : std::nullopt;
  return value ? Entries(*value) : std::nullopt;
}

// Writes one entry per line, with each value's text copied as read so nested values survive
// unchanged.
std::string DictText(const DictEntries& entries) {
  std::string text = "<<\n";
  for (const auto& [key, value] : entries)
    text += key + " " + value + "\n";
  return text + ">>";
}

// A missing or unparseable count means no signatures yet, as in a report just written.
int SignatureCountOf(const PdfIndex& index) {
  const std::string* count = Find(index.trailer, kSignatureCountKey);
  const auto value = count ? WholeNumber(*count) : std::nullopt;
  return value ? static_cast<int>(*value) : 0;
}

// Two fixed decimals, so 19 mm at about 2.835 pt per mm prints "53.86". It falls back to "0" if
// formatting fails.
std::string PointText(double value) {
  char text[32];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  return error == std::errc() ? std::string(text, end) : std::string("0");
}

// The Latin-1 bytes of UTF-8 text, as a PDF literal string; nothing when a character cannot be
// printed with the standard fonts' Western encoding.
std::optional<std::string> PdfLiteral(std::string_view text) {
  std::string out = "(";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    unsigned code = byte;
    if (byte >= 0x80) {
      // Two-byte sequences reach U+07FF; only U+00A0..U+00FF print.
      if ((byte & 0xE0) != 0xC0 || i + 1 >= text.size())
        return std::nullopt;
      const auto next = static_cast<unsigned char>(text[++i]);
      if ((next & 0xC0) != 0x80)
        return std::nullopt;
      code = ((byte & 0x1Fu) << 6) | (next & 0x3Fu);
    }
    if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code > 0xFF)
      return std::nullopt;
    if (code == '(' || code == ')' || code == '\\')
      out += '\\';
    out += static_cast<char>(code);
  }
  return out + ")";
}

// The text starts 19 mm from the left edge and 7 mm below the place's top. For place 0 that is 52
// + 7 = 59 mm, about 167.24 pt, so y is 841.89 − 167.24 = 674.65 on A4. Place 1 is 36 mm lower.
Result<std::string> StampContent(const SignatureBlock& block, int place, double pageHeight) {
  const double left = (signature_page::kMarginMm + 4.0) * kPointsPerMm;
  const double top = pageHeight - (signature_page::PlaceTopMm(place) + 7.0) * kPointsPerMm;
  // The report's drawing leaves its own scale in force: Q returns to the page's, saved by the q
  // that the update puts before it.
  std::string content = "Q\nq\nBT\n/QSigBold 10 Tf\n" + PointText(left) + " " + PointText(top) +
                        " Td\n";
  // Appends one text line to content: Td moves relative to the previous line by down points. The
  // first unprintable text ends the stamp with its message.
  const auto line = [&](const std::string& text, const char* font, double size,
                        double down) -> std::optional<std::string> {
    const auto literal = PdfLiteral(text);
    if (!literal)
      return "\"" + text + "\" cannot be printed in a signature block (" +
             UnprintableInSignature(text) + ")";
    content += std::string(font) + " " + PointText(size) + " Tf 0 " + PointText(-down) + " Td " +
               *literal + " Tj\n";
    return std::nullopt;
  };
  // Heading at the starting point; each line then 13 pt lower, and the footnote 12 pt below the
  // last.
  if (auto problem = line(block.heading, "/QSigBold", 10, 0))
    return Failure{*problem};
  for (const std::string& text : block.lines)
    if (auto problem = line(text, "/QSigRegular", 9, 13))
      return Failure{*problem};
  if (auto problem = line(block.footnote, "/QSigMono", 7, 12))
    return Failure{*problem};
  return content + "ET\nQ\n";
}

// /Length counts only data; the newline before endstream is not part of the stream.
std::string StreamObject(std::string_view data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + std::string(data) +
         "\nendstream";
}

} // namespace

// One fixed message covers every unprintable text, whether the character is outside Latin-1 or a
// control character.
std::string UnprintableInSignature(std::string_view text) {
  if (PdfLiteral(text))
    return {};
  return "only Latin letters, digits, punctuation and Western European accents can be printed";
}

Result<int> PdfSignatureCount(std::string_view pdf) {
  Result<PdfIndex> index = ReadIndex(pdf);
  if (!index)
    return Failure{index.error()};
  return SignatureCountOf(*index);
}

Result<std::string> AddPdfSignature(std::string_view pdf, const SignatureBlock& block) {
  Result<PdfIndex> index = ReadIndex(pdf);
  if (!index)
    return Failure{index.error()};
  const int place = SignatureCountOf(*index);
  // A count of 2 gives place 2, the third; a count of 6 or more fails.
  if (place < 0 || place >= signature_page::kPlaces)
    return Failure{"every one of the report's " + std::to_string(signature_page::kPlaces) +
                   " signature places is taken"};
  const std::string* size = Find(index->trailer, "/Size");
  const std::string* root = Find(index->trailer, "/Root");
  const auto next = size ? WholeNumber(*size) : std::nullopt;
  // /Size is one past the highest object number, so new objects are numbered from it.
  if (!next || *next <= 0 || root == nullptr)
    return kNotAReportLayout;

  // The signature page is the report's last.
  const auto catalog = ObjectEntries(pdf, *index, root);
  const auto pages = catalog ? ObjectEntries(pdf, *index, Find(*catalog, "/Pages")) : std::nullopt;
  const std::string* kidsText = pages ? Find(*pages, "/Kids") : nullptr;
  const auto kids = kidsText ? Items(*kidsText) : std::nullopt;
  if (!kids || kids->empty())
    return kNotAReportLayout;
  const auto pageNumber = ObjectNumber(kids->back());
  auto page = pageNumber ? ObjectEntries(pdf, *index, &kids->back()) : std::nullopt;
  if (!page)
    return kNotAReportLayout;
  std::string* contents = nullptr;
  std::string* resourcesReference = nullptr;
  // A4 height in points unless /MediaBox is present. Its fourth number, the upper y, replaces it,
  // and a failed parse leaves the default.
  double pageHeight = signature_page::kPageHeightMm * kPointsPerMm;
  // The pointers point into the page's copied entries, so editing *contents changes the dictionary
  // written out later.
  for (auto& [key, value] : *page) {
    if (key == "/Contents")
      contents = &value;
    else if (key == "/Resources")
      resourcesReference = &value;
    else if (key == "/MediaBox")
      if (const auto box = Items(value); box && box->size() == 4)
        std::from_chars(box->back().data(), box->back().data() + box->back().size(), pageHeight);
  }
  // /Resources must be a reference to its own object (an inline dictionary fails), and its /Font
  // must be an inline dictionary.
  const auto resourcesNumber = resourcesReference ? ObjectNumber(*resourcesReference) : std::nullopt;
  auto resources =
      resourcesNumber ? ObjectEntries(pdf, *index, resourcesReference) : std::nullopt;
  if (contents == nullptr || !resources)
    return kNotAReportLayout;
  std::string* fonts = nullptr;
  for (auto& [key, value] : *resources)
    if (key == "/Font")
      fonts = &value;
  if (fonts == nullptr || !fonts->starts_with("<<"))
    return kNotAReportLayout;

  Result<std::string> stamp = StampContent(block, place, pageHeight);
  if (!stamp)
    return Failure{stamp.error()};

  // With /Size 40 the first signature numbers the save stream 40, the fonts 41 to 43 and the stamp
  // 44, and writes /Size 45. A second signature skips the fonts: 45, 46, /Size 47.
  int number = static_cast<int>(*next);
  std::vector<std::pair<int, std::string>> objects;
  const int save = number++;
  objects.emplace_back(save, StreamObject("q"));
  // The fonts are added once; later signatures find /QSigRegular in the font dictionary and reuse
  // them.
  if (fonts->find("/QSigRegular") == std::string::npos) {
    std::string added;
    for (const auto& [name, base] : {std::pair{"/QSigRegular", "/Helvetica"},
                                     std::pair{"/QSigBold", "/Helvetica-Bold"},
                                     std::pair{"/QSigMono", "/Courier"}}) {
      objects.emplace_back(number, std::string("<< /Type /Font /Subtype /Type1 /BaseFont ") +
                                       base + " /Encoding /WinAnsiEncoding >>");
      added += std::string("\n") + name + " " + Reference(number++);
    }
    // Inserting at 2 puts the new entries just after the dictionary's "<<".
    fonts->insert(2, added);
  }
  const int stampNumber = number++;
  objects.emplace_back(stampNumber, StreamObject(*stamp));
  std::vector<std::string> parts;
  // /Contents may be one reference or an array of them. Either way the report's streams end up
  // between the "q" stream and the stamp, so the stamp's leading Q restores the saved state.
  if (contents->starts_with("[")) {
    const auto items = Items(*contents);
    if (!items)
      return kNotAReportLayout;
    parts = *items;
  } else {
    parts.push_back(*contents);
  }
  std::string drawn = "[" + Reference(save);
  for (const std::string& part : parts)
    drawn += " " + part;
  *contents = drawn + " " + Reference(stampNumber) + "]";
  // Page and resources are rewritten under their own numbers; the newer xref entries make them
  // supersede the old ones.
  objects.emplace_back(*pageNumber, DictText(*page));
  objects.emplace_back(*resourcesNumber, DictText(*resources));

  std::string out(pdf);
  // Ensures each appended "N 0 obj" starts on a line of its own.
  if (!out.ends_with("\n"))
    out += "\n";
  std::map<int, std::size_t> written;
  for (const auto& [objectNumber, body] : objects) {
    written[objectNumber] = out.size();
    out += std::to_string(objectNumber) + " 0 obj\n" + body + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n";
  // written is ordered by object number. Each object gets its own one-entry subsection, with the
  // 20-byte entry the format fixes: a 10-digit offset, a 5-digit generation, "n" and a line end.
  for (const auto& [objectNumber, offset] : written) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += std::to_string(objectNumber) + " 1\n" + entry;
  }
  // /Prev links back to the old xref so ReadIndex walks the whole chain, and the count written is
  // place + 1.
  DictEntries trailer = {{"/Size", std::to_string(number)}, {"/Root", *root}};
  if (const std::string* info = Find(index->trailer, "/Info"))
    trailer.emplace_back("/Info", *info);
  trailer.emplace_back("/Prev", std::to_string(index->lastXref));
  trailer.emplace_back(std::string(kSignatureCountKey), std::to_string(place + 1));
  out += "trailer\n" + DictText(trailer) + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

} // namespace quillon
