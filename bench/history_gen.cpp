/*
 * Builds the synthetic clip history that the benchmarks open, and writes its texts to a plain file
 * for grep. EnsureHistoryFile reuses a file whose name matches the options, or has Fill insert the
 * rows into a new one under a temporary name and renames it when complete. Fill draws every choice
 * from one seeded generator, so adding, removing or reordering a single draw changes all the clips
 * after it. The creation times count from the current date and differ between runs.
 * WriteSearchTexts reads the finished rows back through an open provider.
 */
#include "history_gen.h"

#include "core/clips/ClipBlob.h"
#include "core/clips/ClipData.h"
#include "core/history/MyDataProvider.h"

#include <wx/datetime.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sqlite3.h>
#include <stdexcept>

namespace historygen {
namespace {

// "xylophone" is the one word in these lists that holds "xyl", the default search text of the
// search benchmark; without it that search would find nothing. Prose copies words unescaped into
// HTML and RTF, so a word with a brace, backslash, "<" or "&" would break the markup.
const char* const kEnglish[] = {
    "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on",
    "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had", "they",
    "you", "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if", "more",
    "when", "will", "would", "who", "so", "no", "meeting", "invoice", "password", "server", "deploy",
    "config", "release", "branch", "commit", "error", "warning", "function", "return", "value",
    "string", "number", "address", "street", "phone", "email", "project", "report", "budget",
    "schedule", "tomorrow", "yesterday", "customer", "order", "shipping", "tracking", "account",
    "database", "query", "select", "update", "window", "clipboard", "history", "keyboard", "layout",
    "search", "pattern", "example", "document", "paragraph", "section", "chapter", "figure", "table",
    "linux", "kernel", "module", "package", "install", "version", "network", "request", "response",
    "timeout", "retry", "cache", "memory", "thread", "mutex", "signal", "handler", "callback",
    "reference", "pointer", "integer", "boolean", "template", "compile", "linker", "library",
    "xylophone", "quartz", "jazz", "fizz", "buzz", "zephyr", "wizard", "oxygen", "galaxy", "puzzle",
};

// Capitals such as "Über" and "Öl" stand beside lower-case words, so a search that ignores case
// has letters outside ASCII to fold.
const char* const kAccented[] = {
    "café", "naïve", "résumé", "Straße", "Müller", "Ärger", "Über", "déjà", "façade", "señor",
    "niño", "crème", "brûlée", "garçon", "Öl", "fünf", "Zürich", "København", "Łódź", "Ångström",
};

const char* const kCyrillic[] = {
    "привет", "мир", "документ", "счёт", "встреча", "пароль", "сервер", "история", "поиск",
    "клавиатура", "раскладка", "буфер", "обмена", "завтра", "вчера", "адрес", "телефон", "заказ",
    "доставка", "проект", "отчёт", "бюджет", "Москва", "улица", "дом", "работа", "ошибка",
};

const char* const kApps[] = {"firefox", "code", "xterm", "libreoffice", "thunderbird", "chromium",
                             "gedit", "slack", "evince", "nautilus"};

// The array's length is deduced, so a list can grow without other edits. A new length changes what
// the same draw selects, and with it the texts of a given seed.
template <size_t N>
const char* Pick(std::mt19937& rng, const char* const (&words)[N])
{
    return words[rng() % N];
}

// Both ends are included: 0 and 99 give a draw modulo 100. hi must not be below lo, since hi = lo
// - 1 would make the divisor zero.
int Between(std::mt19937& rng, int lo, int hi)
{
    return lo + int(rng() % uint32_t(hi - lo + 1));
}

// Lengths spread evenly on a log scale: short clips are far more common.
int LogBetween(std::mt19937& rng, int lo, int hi)
{
    // With lo 20 and hi 2048, a draw of 0.5 gives 20 * sqrt(102.4), cut to 202, so half of the
    // lengths lie below about 202. lo must be above zero because it is a divisor.
    std::uniform_real_distribution<double> u(0.0, 1.0);
    return int(lo * std::pow(double(hi) / lo, u(rng)));
}

// UTF-8 text of about `bytes` bytes in one of three flavours.
std::string Prose(std::mt19937& rng, int bytes)
{
    // Drawn once per text, so a text keeps its flavour to the end. Even in the accented one, only
    // about a quarter of the words come from the accented list.
    const int flavour = Between(rng, 0, 99); // 85 ASCII, 10 accented, 5 Cyrillic
    std::string out;
    out.reserve(size_t(bytes) + 16);
    int sentence = 0;
    // The size is tested before a word is added and words go in whole. The result may therefore
    // run a little past `bytes`, but no UTF-8 character is cut.
    while (int(out.size()) < bytes) {
        const char* w;
        if (flavour < 85)
            w = Pick(rng, kEnglish);
        else if (flavour < 95)
            w = Between(rng, 0, 3) == 0 ? Pick(rng, kAccented) : Pick(rng, kEnglish);
        else
            w = Pick(rng, kCyrillic);
        // The counter counts gaps between words: every 14th gap ends a sentence, and about one in
        // four of those is a line break instead of a full stop.
        if (!out.empty())
            out += (++sentence % 14 == 0) ? (Between(rng, 0, 3) == 0 ? "\n" : ". ") : " ";
        out += w;
        // About one word in 31 gets a number attached directly, such as "server4821", which adds
        // many distinct words to a small vocabulary.
        if (Between(rng, 0, 30) == 0)
            out += std::to_string(Between(rng, 0, 99999));
    }
    return out;
}

// Takes the first 70 characters and adds three dots only if something was cut, so a title has at
// most 73. Tabs and line breaks become spaces to keep it on one line.
wxString TitleOf(const wxString& description)
{
    wxString title = description.Left(70);
    if (description.length() > 70)
        title += wxS("...");
    for (wxString::iterator it = title.begin(); it != title.end(); ++it)
        if (*it == wxS('\t') || *it == wxS('\n') || *it == wxS('\r'))
            *it = wxS(' ');
    return title;
}

// Fills the body with paragraphs of 20 to 200 bytes of the text, starting again at its beginning
// when it runs out. The header is put in front afterwards and is not counted in `bytes`.
std::string HtmlMarkup(std::mt19937& rng, const std::string& text, int bytes)
{
    std::string html = "<html><body><!--StartFragment--><div class=\"content\">";
    size_t pos = 0;
    while (int(html.size()) < bytes - 64) {
        const size_t take = std::min<size_t>(text.size() - pos, size_t(Between(rng, 20, 200)));
        html += "<p style=\"margin:0;font-family:Arial,sans-serif;color:#202124\"><span>";
        html.append(text, pos, take);
        html += "</span></p>\n";
        // A slice never passes the end of the text, so the position returns to exactly 0 there.
        // For an empty text the divisor 1 avoids a division by zero, and the loop still ends
        // because the tags alone add length.
        pos = (pos + take) % (text.empty() ? 1 : text.size());
    }
    html += "</div><!--EndFragment--></body></html>";
    // The longest header, with a four-digit page number, is 146 characters, so it fits with its
    // terminator.
    char header[200];
    std::snprintf(header, sizeof header,
                  "Version:0.9\r\nStartHTML:%010d\r\nEndHTML:%010d\r\nStartFragment:%010d\r\nEndFragment:%010d\r\n"
                  "SourceURL:https://example.org/page/%d\r\n",
                  0, 0, 0, 0, Between(rng, 1, 5000));
    return header + html;
}

// Walks the text in slices as HtmlMarkup does. Each byte outside ASCII grows to four characters,
// so a two-byte Cyrillic letter takes eight, and the last slice can carry the result up to about
// 800 bytes past the wanted size.
std::string RtfMarkup(std::mt19937& rng, const std::string& text, int bytes)
{
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Calibri;}}\\viewkind4\\uc1\\pard\\f0\\fs22 ";
    size_t pos = 0;
    while (int(rtf.size()) < bytes - 8) {
        const size_t take = std::min<size_t>(text.size() - pos, size_t(Between(rng, 20, 200)));
        for (size_t i = pos; i < pos + take; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c < 0x80)
                rtf += char(c);
            else
                rtf += "\\'e9"; // escapes as Word writes them; exact letters do not matter here
        }
        rtf += "\\par\n";
        pos = (pos + take) % (text.empty() ? 1 : text.size());
    }
    return rtf + "}";
}

// A PNG signature and header followed by incompressible bytes, as a real
// screenshot's compressed pixels are.
std::string PngLike(std::mt19937& rng, int bytes, int& width, int& height)
{
    width = Between(rng, 300, 2560);
    height = Between(rng, 200, 1440);
    // The length is given because the literal contains zero bytes, at the first of which a plain C
    // string would end.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores numbers with the high byte first: a width of 1920 is written as 00 00 07 80.
    for (int v : {width, height}) {
        png += char((v >> 24) & 0xFF);
        png += char((v >> 16) & 0xFF);
        png += char((v >> 8) & 0xFF);
        png += char(v & 0xFF);
    }
    png += std::string("\x08\x06\0\0\0", 5);
    png.resize(size_t(bytes));
    // Signature 8, chunk length 4, chunk type 4, header data 13 and checksum 4 make 33, the first
    // byte after the header chunk.
    for (size_t i = 33; i < png.size(); ++i)
        png[i] = char(rng() & 0xFF);
    return png;
}

// A page size is fixed once the file holds a page: the store's own choice
// then no longer applies.
bool PresetPageSize(const std::string& file, int pageSize)
{
    sqlite3* db = nullptr;
    const std::string sql =
        "PRAGMA page_size = " + std::to_string(pageSize) + "; CREATE TABLE preset(x); DROP TABLE preset;";
    const bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

// Needs an open provider, and inserts into the log table directly. An exception leaves before the
// commit, and EnsureHistoryFile then never gives the file its final name.
Stats Fill(MyDataProvider& provider, const Options& options)
{
    const auto start = std::chrono::steady_clock::now();
    wxSQLite3::Database& db = *provider.GetDatabase();
    std::mt19937 rng(options.seed);
    Stats stats;
    const uint32_t html = GetFormatIdFromName(kFormatHtml);
    const uint32_t rtf = GetFormatIdFromName(kFormatRtf);
    const uint32_t png = GetFormatIdFromName(kFormatPng);
    // Clips arrive over about two years, newest last.
    wxDateTime when = wxDateTime::Now() - wxTimeSpan::Days(730);
    // 100,000 clips give 630.72 seconds. The loop adds only whole seconds, 630 each, so the last
    // clip lands a little before the present and not after it.
    const double stepSeconds = 730.0 * 86400 / std::max(1, options.clips);

    // One transaction spans all the rows; otherwise SQLite would commit each insert by itself.
    wxSQLite3::Transaction tx(&db);
    wxSQLite3::Statement insert = db.PrepareStatement(
        "INSERT INTO log (created, title, type, description, data, datasize, appname, apptitle, url) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);");
    for (int i = 0; i < options.clips; ++i) {
        MCContentData clip;
        // One draw decides the kind, and images get what the two shares leave. With shares of 0.70
        // and 0.25, a draw of 0.80 makes a rich clip and 0.97 an image.
        const double kind = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        if (kind < options.textShare) {
            clip.description = wxString::FromUTF8(Prose(rng, LogBetween(rng, 20, 2048)));
            clip.AddTextFormat(clip.description);
            clip.type = ClipTypeText;
            ++stats.texts;
        } else if (kind < options.textShare + options.richShare) {
            // The size is that of the markup; the plain text is a third of it, so 30,720 bytes of
            // markup start from about 10,240 bytes of text. The clip carries both formats.
            const int markupBytes = LogBetween(rng, 5 * 1024, 50 * 1024);
            const std::string text = Prose(rng, markupBytes / 3);
            clip.description = wxString::FromUTF8(text);
            clip.AddTextFormat(clip.description);
            if (Between(rng, 0, 1) == 0) {
                const std::string markup = HtmlMarkup(rng, text, markupBytes);
                clip.AddFormat(std::make_shared<MCFormatData>(html, markup.data(), markup.size()));
                clip.type = ClipTypeHtml;
                clip.url = wxS("https://example.org/page");
            } else {
                const std::string markup = RtfMarkup(rng, text, markupBytes);
                clip.AddFormat(std::make_shared<MCFormatData>(rtf, markup.data(), markup.size()));
                clip.type = ClipTypeRtf;
            }
            ++stats.rich;
        } else {
            int w = 0, h = 0;
            const std::string bytes = PngLike(rng, LogBetween(rng, 100 * 1024, 2 * 1024 * 1024), w, h);
            clip.AddFormat(std::make_shared<MCFormatData>(png, bytes.data(), bytes.size()));
            clip.description = wxString::Format(wxS("Image: %i x %i"), w, h);
            clip.type = ClipTypeImage;
            ++stats.images;
        }
        clip.title = TitleOf(clip.description);
        clip.appname = wxString::FromUTF8(Pick(rng, kApps));
        clip.apptitle = clip.appname + wxS(" - window");

        const auto blob = SerializeCompressedClip(clip, int32_t(kClipBlobMaxLength));
        if (!blob)
            throw std::runtime_error("clip blob could not be written");
        when += wxTimeSpan::Seconds(wxLongLong(int64_t(stepSeconds)));
        // The statement is reused, so all nine values are bound on every pass; a skipped one could
        // keep the value of the clip before.
        insert.Bind(1, when.Format(wxS("%Y-%m-%d %H:%M:%S")));
        insert.Bind(2, clip.title);
        insert.Bind(3, int(clip.type));
        insert.Bind(4, clip.description);
        insert.BindBlob(5, blob->GetBytes(), int(blob->GetBytesLength()));
        insert.Bind(6, int(blob->GetBytesLength()));
        insert.Bind(7, clip.appname);
        insert.Bind(8, clip.apptitle);
        insert.Bind(9, clip.url);
        insert.ExecuteUpdate();
        stats.blobBytes += int64_t(blob->GetBytesLength());
        // Counts UTF-8 bytes, not characters: "привет" adds 12.
        stats.descriptionBytes += int64_t(clip.description.utf8_str().length());
    }
    tx.Commit();
    stats.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return stats;
}

// An existing file is returned unchecked, with `made` false and `stats` untouched. The name
// carries the options, so other options get another file, but of the key it shows only that there
// is one. When the generated content changes, the version in the name must change too, or old
// files stay in use. A path in KESTRIVON_BENCH_FILE replaces the name altogether.
std::string EnsureHistoryFile(const Options& options, bool* made, Stats* stats)
{
    const char* env = std::getenv("KESTRIVON_BENCH_DIR");
    const wxString dir = env && *env ? wxString::FromUTF8(env) : wxFileName::GetTempDir();
    const char* fixed = std::getenv("KESTRIVON_BENCH_FILE");
    // PresetPageSize opens the file without a key, so its first page would be written unencrypted.
    if (options.pageSize > 0 && !options.key.empty())
        throw std::runtime_error("a preset page size is for files without a key");
    // v1: 4 KiB pages without the list index; v2: 64 KiB pages with it;
    // "-p" and a size: pages set before the store made the file.
    const wxString pages = options.pageSize > 0 ? wxString::Format(wxS("-p%i"), options.pageSize) : wxString();
    const wxString path = fixed && *fixed
        ? wxString::FromUTF8(fixed)
        : wxString::Format(wxS("%s/kestrivon-history-%i-%u-%02i-%02i%s-v2%s.db"), dir, options.clips, options.seed,
                           int(options.textShare * 100), int(options.richShare * 100),
                           options.key.empty() ? wxS("") : wxS("-enc"), pages);
    if (made)
        *made = false;
    if (wxFileExists(path))
        return path.utf8_string();

    // An interrupted run leaves only this partial file, never one under the final name. It is
    // removed first, since the store would otherwise open it with the old rows inside.
    const wxString part = path + wxS(".part");
    if (wxFileExists(part))
        wxRemoveFile(part);
    if (options.pageSize > 0 && !PresetPageSize(part.utf8_string(), options.pageSize))
        throw std::runtime_error("cannot preset the page size of " + part.utf8_string());
    {
        // The block ends the provider's life before the rename below.
        MyDataProvider provider;
        if (!provider.Open(part, options.key))
            throw std::runtime_error("cannot create " + part.utf8_string());
        const Stats s = Fill(provider, options);
        if (stats)
            *stats = s;
    }
    if (!wxRenameFile(part, path))
        throw std::runtime_error("cannot rename " + part.utf8_string());
    if (made)
        *made = true;
    return path.utf8_string();
}

// Writes one line per clip, title and description together, so that grep's count of lines compares
// with the rows found by a search in either column. A clip matching in both counts once. The file
// is written anew on each call.
int64_t WriteSearchTexts(MyDataProvider& provider, const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    int64_t bytes = 0;
    wxSQLite3::ResultSet rs = provider.GetDatabase()->ExecuteQuery("SELECT title, description FROM log ORDER BY id;");
    while (rs.NextRow()) {
        std::string line = (rs.GetString(0) + wxS(" ") + rs.GetString(1)).utf8_string();
        // A line break inside a clip would split it into several lines and raise the count.
        // Replacing single bytes is sound in UTF-8, where multi-byte characters contain no ASCII
        // values.
        for (char& c : line)
            if (c == '\n' || c == '\r')
                c = ' ';
        line += '\n';
        out.write(line.data(), std::streamsize(line.size()));
        bytes += int64_t(line.size());
    }
    return bytes;
}

} // namespace historygen
