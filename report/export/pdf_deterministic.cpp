/*
 * Copies a finished PDF in one forward pass, changing bytes only where the length can stay the
 * same. The cross-reference table is read first, from the end of the file; it gives the objects'
 * places, and each small object passes through a patcher that blanks dates and renames fonts. The
 * patcher remembers names as objects go by, so a font is renamed only when the object it refers to
 * came earlier in the file. All that is written before the trailer also feeds an MD5 digest, which
 * then goes into the trailer as the file's identifier.
 */
#include "report/export/pdf_deterministic.h"

// Has to be defined before the first qpdf header is included.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDFCryptoImpl.hh>
#include <qpdf/QPDFCryptoProvider.hh>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/exception.h"
#include "platform/stream.h"

namespace {

// Font and information dictionaries are far smaller; larger objects are
// copied without a look inside.
constexpr int64_t kSmallObject = 8192;
// "startxref" and its number are looked for only in this many last bytes.
constexpr int64_t kTail = 1024;
// 20 bytes an entry: a table this long would be over three million objects.
constexpr int64_t kLongestTable = 64 << 20;

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
// The test for 0 is needed because strchr also finds the string's own terminator.
bool IsDelimiter(char c) { return c != 0 && std::strchr("()<>[]{}/%", c) != nullptr; }
bool IsRegular(char c) { return !IsSpace(c) && !IsDelimiter(c); }

size_t SkipSpace(std::string_view s, size_t i) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    return i;
}

// A non-negative integer at i; i moves past it.
std::optional<int64_t> ReadInt(std::string_view s, size_t& i) {
    // A sign is not accepted, and an empty or non-digit start leaves i where it was.
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
    int64_t n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // Checked before each multiplication: n is at most 2^50 here, so ten times that plus a
        // digit still fits in 64 bits.
        if (n > (int64_t{1} << 50)) return std::nullopt;
        n = n * 10 + (s[i] - '0');
    }
    return n;
}

// The place of Key as a whole name token, or npos.
size_t FindKey(std::string_view s, std::string_view Key) {
    for (size_t at = s.find(Key); at != std::string_view::npos; at = s.find(Key, at + 1)) {
        const size_t end = at + Key.size();
        // A longer name that merely starts with Key is passed over: looking for "/Font", the
        // search goes on past "/FontName" because "N" is a regular character.
        if (end == s.size() || !IsRegular(s[end])) return at;
    }
    return std::string_view::npos;
}

// The name that follows Key ("/Key /Value"), without its slash; its place
// in Start and its end in End.
std::optional<std::string> NameAfter(std::string_view s, std::string_view Key, size_t* Start = nullptr,
                                     size_t* End = nullptr) {
    const size_t key = FindKey(s, Key);
    if (key == std::string_view::npos) return std::nullopt;
    size_t i = SkipSpace(s, key + Key.size());
    if (i >= s.size() || s[i] != '/') return std::nullopt;
    // In "/BaseFont /Arial" the slash is at 10, so Start becomes 11 and End 16, and the result is
    // "Arial".
    const size_t start = ++i;
    while (i < s.size() && IsRegular(s[i])) ++i;
    if (Start) *Start = start;
    if (End) *End = i;
    return std::string(s.substr(start, i - start));
}

// The object number of the reference that follows Key ("/Key N 0 R" or,
// for an array, its first item).
std::optional<int64_t> RefAfter(std::string_view s, std::string_view Key) {
    const size_t key = FindKey(s, Key);
    if (key == std::string_view::npos) return std::nullopt;
    size_t i = SkipSpace(s, key + Key.size());
    if (i < s.size() && s[i] == '[') i = SkipSpace(s, i + 1);
    // For "/FontDescriptor 12 0 R" this reads 12; the generation and the "R" must follow, or it is
    // a plain number and not a reference. "/DescendantFonts [7 0 R]" gives 7.
    const std::optional<int64_t> n = ReadInt(s, i);
    i = SkipSpace(s, i);
    if (!n || !ReadInt(s, i)) return std::nullopt;
    i = SkipSpace(s, i);
    if (i >= s.size() || s[i] != 'R') return std::nullopt;
    return n;
}

// A dictionary's text with only the white space its tokens need; none when
// it holds a comment.
std::optional<std::string> Compact(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '%') return std::nullopt;
        // A literal string is copied unchanged, as white space inside it counts. A backslash hides
        // the next character, and inner parentheses are balanced, so the string in "(a\)(b))" ends
        // only at the last one. A string without an end gives none.
        if (c == '(') {
            const size_t start = i;
            int depth = 0;
            for (; i < s.size(); ++i) {
                if (s[i] == '\\') ++i;
                else if (s[i] == '(') ++depth;
                else if (s[i] == ')' && --depth == 0) break;
            }
            if (i >= s.size()) return std::nullopt;
            out.append(s.substr(start, ++i - start));
        } else if ((c == '<' || c == '>') && i + 1 < s.size() && s[i + 1] == c) {
            out.append(2, c);
            i += 2;
        } else if (c == '<') {
            const size_t end = s.find('>', i);
            if (end == std::string_view::npos) return std::nullopt;
            out.append(s.substr(i, end + 1 - i));
            i = end + 1;
        } else if (IsSpace(c)) {
            i = SkipSpace(s, i);
            // A space survives only between two regular characters: "/Type /Font" becomes
            // "/Type/Font", while "12 0 R" keeps both of its spaces.
            if (!out.empty() && i < s.size() && IsRegular(out.back()) && IsRegular(s[i])) out += ' ';
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// "ABCDEF+Name": a subset's name.
bool HasSubsetTag(std::string_view Name) {
    // Six letters, the plus and at least one character of the name itself make eight.
    if (Name.size() < 8 || Name[6] != '+') return false;
    return std::all_of(Name.begin(), Name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

void Blank(std::string& s, size_t From, size_t To) {
    std::fill(s.begin() + static_cast<std::ptrdiff_t>(From), s.begin() + static_cast<std::ptrdiff_t>(To), ' ');
}

class TPatcher {
public:
    explicit TPatcher(int64_t Info) : FInfo(Info) {}

    // One whole object, "N G obj ... endobj", changed in place.
    void Patch(int64_t Number, std::string& Object) {
        const size_t obj = Object.find("obj");
        const size_t end = Object.rfind("endobj");
        // The last test also covers text holding only "endobj": the first search then finds the
        // "obj" inside that word, which lies after its start.
        if (obj == std::string::npos || end == std::string::npos || end < obj + 3) return;
        const size_t from = obj + 3;
        std::string_view body(Object.data() + from, end - from);
        // An object with stream data is left alone, since its bytes are not dictionary text.
        if (body.find("stream") != std::string_view::npos) return;
        if (Number == FInfo) {
            for (const char* key : {"/CreationDate", "/ModDate"}) BlankDate(Object, from, end, key);
            return;
        }
        if (auto name = NameAfter(body, "/FontName"); name && FindKey(body, "/FontFile2") != std::string::npos) {
            // A descriptor whose name has no tag is not remembered, so fonts that refer to it keep
            // their names.
            if (HasSubsetTag(*name)) FSubsetNames[Number] = *name;
            return;
        }
        if (NameAfter(body, "/Type") != "Font") return;
        std::optional<int64_t> ref = RefAfter(body, "/FontDescriptor");
        const std::map<int64_t, std::string>* names = &FSubsetNames;
        // A font with a descriptor of its own takes its name from there; a composite font has none
        // and takes the name already given to its descendant.
        if (!ref) {
            ref = RefAfter(body, "/DescendantFonts");
            names = &FDescendantNames;
        }
        if (!ref) return;
        const auto named = names->find(*ref);
        size_t nameStart = 0, nameEnd = 0;
        const std::optional<std::string> base = NameAfter(body, "/BaseFont", &nameStart, &nameEnd);
        if (named == names->end() || !base || HasSubsetTag(*base)) return;
        // Only the tag is new: the font named is the one its descriptor names.
        if (std::string_view(named->second).substr(7) != *base) return;
        std::string renamed(body.substr(0, nameStart));
        renamed += named->second;
        renamed += body.substr(nameEnd);
        const std::optional<std::string> compact = Compact(renamed);
        // The tag adds seven characters, which must be won back from white space, and two more
        // bytes go to the line breaks around the text. When there is no room the object stays as
        // it was.
        if (!compact || compact->size() + 2 > body.size()) return;
        std::string replaced = "\n" + *compact;
        // Padded to the old length exactly: for a body of 60 bytes and a compact text of 50, the
        // line break makes 51, then 8 spaces and the last line break make 60.
        replaced.append(body.size() - replaced.size() - 1, ' ');
        replaced += '\n';
        Object.replace(from, body.size(), replaced);
        // Noted only after the renaming has been done, so a composite font never gets a tag its
        // descendant lacks.
        FDescendantNames[Number] = named->second;
    }

private:
    // "/Key (D:...)" becomes spaces.
    static void BlankDate(std::string& Object, size_t From, size_t To, std::string_view Key) {
        std::string_view body(Object.data() + From, To - From);
        const size_t key = FindKey(body, Key);
        if (key == std::string_view::npos) return;
        const size_t open = SkipSpace(body, key + Key.size());
        if (open >= body.size() || body[open] != '(') return;
        // The first closing parenthesis is taken as the end, which suits a date since it holds
        // none.
        const size_t close = body.find(')', open);
        if (close == std::string_view::npos) return;
        // Spaces instead of removal keep the object's length, and the dictionary still reads as
        // valid without the entry.
        Blank(Object, From + key, From + close + 1);
    }

    int64_t FInfo;
    std::map<int64_t, std::string> FSubsetNames;      // font descriptor: its tagged name
    std::map<int64_t, std::string> FDescendantNames;  // CID font: its name as now written
};

// What is written, and the digest of it that identifies the file.
class THashedOut {
public:
    explicit THashedOut(TStream& Out) : FOut(Out), FMD5(QPDFCryptoProvider::getImpl()) { FMD5->MD5_init(); }
    void Write(const char* Data, size_t Len) {
        FMD5->MD5_update(reinterpret_cast<const unsigned char*>(Data), Len);
        FOut.WriteBuffer(Data, static_cast<int64_t>(Len));
    }
    // Writes only Out: the digest is of what came before.
    void WritePlain(const std::string& s) { FOut.WriteString(s); }
    // To be called once, after the last Write, because it closes the digest. Each of the 16 bytes
    // gives two digits, 0x3F for example "3f", 32 in all.
    std::string HexDigest() {
        FMD5->MD5_finalize();
        QPDFCryptoImpl::MD5_Digest d;
        FMD5->MD5_digest(d);
        static const char hex[] = "0123456789abcdef";
        std::string s;
        for (unsigned char c : d) {
            s += hex[c >> 4];
            s += hex[c & 15];
        }
        return s;
    }

private:
    TStream& FOut;
    std::shared_ptr<QPDFCryptoImpl> FMD5;
};

struct TLayout {
    int64_t XRef = 0;     // the table's place
    int64_t Trailer = 0;  // "trailer"'s place
    std::string TrailerText;
    // Stays -1 when the trailer names no information dictionary, a number no object has, so no
    // dates are looked for.
    int64_t Info = -1;
    std::vector<std::pair<int64_t, int64_t>> Objects;  // place, number; by place
};

// Finds the table through the number after the last "startxref" and checks it entry by entry.
// Anything unexpected gives none, which lets the caller refuse the file before a byte is written.
std::optional<TLayout> ReadLayout(TStream& In, int64_t Size) {
    const int64_t tailSize = std::min(Size, kTail);
    std::string tail(static_cast<size_t>(tailSize), '\0');
    In.SetPosition(Size - tailSize);
    In.ReadBuffer(tail.data(), tailSize);
    const size_t start = tail.rfind("startxref");
    if (start == std::string::npos) return std::nullopt;
    size_t i = SkipSpace(tail, start + 9);
    const std::optional<int64_t> xref = ReadInt(tail, i);
    // These bounds keep the table inside the file and limit how much is read into memory next,
    // which is everything from the table to the end.
    if (!xref || *xref < 9 || *xref >= Size - 9 || Size - *xref > kLongestTable) return std::nullopt;

    TLayout layout;
    layout.XRef = *xref;
    std::string table(static_cast<size_t>(Size - *xref), '\0');
    In.SetPosition(*xref);
    In.ReadBuffer(table.data(), static_cast<int64_t>(table.size()));
    if (table.compare(0, 4, "xref") != 0) return std::nullopt;
    i = SkipSpace(table, 4);
    const std::optional<int64_t> first = ReadInt(table, i);
    i = SkipSpace(table, i);
    const std::optional<int64_t> count = ReadInt(table, i);
    // One section from object 0: what Qt writes.
    if (first != 0 || !count || *count < 1) return std::nullopt;
    for (int64_t n = 0; n < *count; ++n) {
        i = SkipSpace(table, i);
        // An entry such as "0000000017 00000 n" puts object n at byte 17. For an "f" entry, a free
        // number, the first field is not a place, so it is neither checked nor kept.
        const std::optional<int64_t> place = ReadInt(table, i);
        i = SkipSpace(table, i);
        const std::optional<int64_t> generation = ReadInt(table, i);
        i = SkipSpace(table, i);
        if (!place || !generation || i >= table.size()) return std::nullopt;
        const char kind = table[i++];
        if (kind == 'n') {
            if (*place < 9 || *place >= *xref) return std::nullopt;
            layout.Objects.emplace_back(*place, n);
        } else if (kind != 'f') {
            return std::nullopt;
        }
    }
    i = SkipSpace(table, i);
    if (table.compare(i, 7, "trailer") != 0) return std::nullopt;
    layout.Trailer = *xref + static_cast<int64_t>(i);
    layout.TrailerText = table.substr(i);
    const std::string_view trailer(layout.TrailerText);
    // Updates, encryption or an identifier of its own: not Qt's plain file.
    for (const char* key : {"/Prev", "/Encrypt", "/ID", "/XRefStm"})
        if (FindKey(trailer, key) != std::string_view::npos) return std::nullopt;
    const size_t startxref = trailer.rfind("startxref");
    // The identifier will be inserted before this ">>", so it has to exist.
    if (startxref == std::string_view::npos || trailer.rfind(">>", startxref) == std::string_view::npos)
        return std::nullopt;
    if (const std::optional<int64_t> info = RefAfter(trailer, "/Info")) layout.Info = *info;
    // The table is in order of numbers, but the copy goes by place and takes an object to end
    // where the next begins. Two objects at one place would leave the first with no length.
    std::sort(layout.Objects.begin(), layout.Objects.end());
    for (size_t k = 1; k < layout.Objects.size(); ++k)
        if (layout.Objects[k].first == layout.Objects[k - 1].first) return std::nullopt;
    return layout;
}

// True when Object begins "Number G obj".
bool Begins(std::string_view Object, int64_t Number) {
    size_t i = 0;
    const std::optional<int64_t> n = ReadInt(Object, i);
    // The number must match too: patching relies on it to tell the information dictionary and the
    // fonts apart.
    if (n != Number || i >= Object.size() || !IsSpace(Object[i])) return false;
    i = SkipSpace(Object, i);
    if (!ReadInt(Object, i)) return false;
    i = SkipSpace(Object, i);
    return Object.substr(i, 3) == "obj";
}

// Copies in pieces of the buffer's size; a Count of 0, as for an object already written whole,
// does nothing.
void CopyRaw(TStream& In, THashedOut& Out, int64_t Count, std::vector<char>& Buffer) {
    while (Count > 0) {
        const int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(Buffer.size()));
        In.ReadBuffer(Buffer.data(), n);
        Out.Write(Buffer.data(), static_cast<size_t>(n));
        Count -= n;
    }
}

}  // namespace

bool CopyPdfDeterministic(const std::string& PdfFile, TStream& Out) {
    TFileStream in(PdfFile, fmOpenRead);
    const int64_t size = in.Size();
    std::optional<TLayout> layout = ReadLayout(in, size);
    if (!layout) return false;

    THashedOut out(Out);
    TPatcher patcher(layout->Info);
    std::vector<char> buffer(1 << 16);
    // The only seek of the copy: from here the reads follow each other without gaps, up to the
    // trailer.
    in.SetPosition(0);
    const auto& objects = layout->Objects;
    CopyRaw(in, out, objects.empty() ? layout->XRef : objects.front().first, buffer);
    for (size_t k = 0; k < objects.size(); ++k) {
        const auto [place, number] = objects[k];
        // Counts up to the next object or the table, so bytes between objects are carried along.
        // With objects at 15 and 120 the first is 105 bytes long.
        const int64_t length = (k + 1 < objects.size() ? objects[k + 1].first : layout->XRef) - place;
        std::string head(static_cast<size_t>(std::min(length, kSmallObject)), '\0');
        in.ReadBuffer(head.data(), static_cast<int64_t>(head.size()));
        // By now the file's beginning has been written, so returning false is no longer possible
        // and a mismatch has to be an error.
        if (!Begins(head, number))
            throw EWriteError("Cannot write the PDF file: object " + std::to_string(number) +
                              " is not where the file's table places it");
        // Of a longer object only the beginning is in head, so it goes through unchanged.
        if (length <= kSmallObject) patcher.Patch(number, head);
        out.Write(head.data(), head.size());
        CopyRaw(in, out, length - static_cast<int64_t>(head.size()), buffer);
    }
    // The table can be copied as it is because each patched object kept its length.
    CopyRaw(in, out, layout->Trailer - layout->XRef, buffer);

    // After the table: adding to the trailer moves no object.
    std::string trailer = layout->TrailerText;
    const size_t close = trailer.rfind(">>", trailer.rfind("startxref"));
    // Taken after the table and before the trailer, so the identifier does not depend on itself.
    // Equal contents give equal identifiers from run to run.
    const std::string id = out.HexDigest();
    trailer.insert(close, "/ID [<" + id + "> <" + id + ">]\n");
    out.WritePlain(trailer);
    return true;
}
