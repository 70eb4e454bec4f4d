// The shipped German catalog against the program's texts as xgettext finds
// them in the sources at build time: a text added without a German form
// fails here. Also the toolkit's own German catalog beside it ("lib").

#include "support/WxBaseEnvironment.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/regex.h>
#include <wx/translation.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Text
{
    std::string context, id, plural;
};

// A quoted .po string's contents with its escapes read.
std::string Unquote(const std::string& line)
{
    const size_t open = line.find('"'), close = line.rfind('"');
    std::string out;
    for (size_t i = open + 1; i < close; ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < close) {
            c = line[++i];
            c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
        out += c;
    }
    return out;
}

std::vector<Text> ReadTemplate(const std::string& path)
{
    std::vector<Text> texts;
    std::ifstream in(path);
    Text cur;
    std::string* field = nullptr;
    const auto flush = [&] {
        if (!cur.id.empty())
            texts.push_back(cur);
        cur = {};
    };
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("msgctxt ", 0) == 0) {
            flush();
            field = &cur.context;
        } else if (line.rfind("msgid_plural ", 0) == 0) {
            field = &cur.plural;
        } else if (line.rfind("msgid ", 0) == 0) {
            if (!cur.id.empty())
                flush();
            field = &cur.id;
        } else if (line.rfind("msgstr", 0) == 0) {
            field = nullptr;
            continue;
        } else if (line.empty() || line[0] != '"') {
            if (line.empty() && !cur.id.empty())
                flush();
            continue;
        }
        if (field)
            *field += Unquote(line);
    }
    flush();
    return texts;
}

// German from the catalogs beside the program only.
class German
{
public:
    explicit German(const char* domain) : m_domain(domain)
    {
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(KESTRIVON_PROGRAM_LANGUAGES);
        m_translations.SetLanguage("de");
        loaded = wxFileExists(wxString(KESTRIVON_PROGRAM_LANGUAGES) + "de/" + domain + ".mo") &&
                 m_translations.AddCatalog(domain);
    }
    const wxString* Get(const wxString& id, unsigned n = UINT_MAX, const wxString& context = wxString()) const
    {
        return m_translations.GetTranslatedString(id, n, m_domain, context);
    }
    bool loaded = false;

private:
    wxTranslations m_translations;
    wxString m_domain;
};

TEST(GermanCatalog, EveryTextTheProgramShowsHasAGermanForm)
{
    const std::vector<Text> texts = ReadTemplate(KESTRIVON_TEXTS_POT);
    // The sources hold hundreds of texts: an empty list is a broken extraction.
    ASSERT_GT(texts.size(), 100u) << KESTRIVON_TEXTS_POT;
    const German catalog("messages");
    ASSERT_TRUE(catalog.loaded);

    std::string missing, mnemonics;
    for (const Text& t : texts) {
        const wxString id = wxString::FromUTF8(t.id), context = wxString::FromUTF8(t.context);
        std::vector<const wxString*> forms;
        if (t.plural.empty())
            forms.push_back(catalog.Get(id, UINT_MAX, context));
        else
            for (unsigned n : {1u, 2u})
                forms.push_back(catalog.Get(id, n, context));
        for (const wxString* form : forms) {
            if (!form || form->empty()) {
                missing += "\n  " + t.id;
                break;
            }
            // A menu or button text keeps a key for Alt.
            if (id.Contains("&") && !id.Contains("&&") && id.find('|') == wxString::npos && !form->Contains("&"))
                mnemonics += "\n  " + t.id + " -> " + form->utf8_string();
        }
    }
    EXPECT_TRUE(missing.empty()) << "texts with no German form in resources/languages/de.po:" << missing;
    EXPECT_TRUE(mnemonics.empty()) << "German forms that lost their access key:" << mnemonics;
}

TEST(GermanCatalog, TheToolkitsOwnTextsComeWithIt)
{
    const German lib("lib");
    ASSERT_TRUE(lib.loaded) << "the toolkit's German catalog is not beside the program";
    // The buttons of the toolkit's message boxes and dialogs.
    const struct
    {
        const char* english;
        const char* german;
    } buttons[] = {{"&Cancel", "Ab&brechen"}, {"&Yes", "&Ja"}, {"&No", "&Nein"}};
    for (const auto& b : buttons) {
        const wxString* form = lib.Get(b.english);
        ASSERT_NE(form, nullptr) << b.english;
        EXPECT_EQ(form->utf8_string(), b.german);
    }
}

// The German texts address the user formally and call snippets
// Textbausteine throughout.
TEST(GermanCatalog, FormalAddressAndTheProgramsTerms)
{
    const German catalog("messages");
    ASSERT_TRUE(catalog.loaded);
    const struct
    {
        const char* english;
        const char* part;
    } texts[] = {
        {"The database is locked. Type its password, then press Enter or click Unlock.", "Geben Sie Ihr Passwort ein"},
        {"Keep the same window size when switching between text clips or templates. Disable this option to size the "
         "window to its contents.",
         "Text-Clips oder Textbausteinen"},
    };
    for (const auto& t : texts) {
        const wxString* form = catalog.Get(t.english);
        ASSERT_NE(form, nullptr) << t.english;
        EXPECT_NE(form->utf8_string().find(t.part), std::string::npos) << form->utf8_string();
    }
}

// The German a user reads every day, checked over the whole catalog: a
// count of things takes its plural forms; alternatives and paths to a
// setting are written one way; a number keeps its sign or unit on its line;
// an item that opens a dialog says so; and no English word is left where
// German has one.
TEST(GermanCatalog, CountsPathsSignsAndWordsAreWrittenOneWay)
{
    const std::vector<Text> texts = ReadTemplate(KESTRIVON_TEXTS_POT);
    ASSERT_GT(texts.size(), 100u) << KESTRIVON_TEXTS_POT;
    const German catalog("messages");
    ASSERT_TRUE(catalog.loaded);

    // A count in front of a noun (also "%i of %i clips").
    const wxRegEx counted("%(l|ll|z)?[diu] (of %(l|ll|z)?[diu] )?(selected )?"
                          "(clips|files|days|images|problems|snippets|items|bytes|remain)([^a-z]|$)",
                          wxRE_ADVANCED);
    ASSERT_TRUE(counted.IsValid());
    const struct
    {
        const char* fault;
        const char* pattern; // in a German form
    } wrong[] = {
        {"a backslash between alternatives (German writes \" / \")", "\\\\"},
        {"a path to a setting not written with \" › \"", "->| > "},
        {"a plain space between a number and its sign or unit", "([0-9]|%(l|ll|z)?[diu]) (%|ms|MiB|KB|MB|GB)([^a-zA-Z]|$)"},
        {"English left where its German is used", "Smart Capture|Community|CVIF"},
        {"\"...\" where German writes \"…\"", "\\.\\.\\."},
    };
    std::string faults;
    for (const Text& t : texts) {
        const wxString id = wxString::FromUTF8(t.id), context = wxString::FromUTF8(t.context);
        if (t.plural.empty() && counted.Matches(id))
            faults += "\n  a count without plural forms: " + t.id;
        std::vector<const wxString*> forms;
        if (t.plural.empty())
            forms.push_back(catalog.Get(id, UINT_MAX, context));
        else
            for (unsigned n : {1u, 2u})
                forms.push_back(catalog.Get(id, n, context));
        for (const wxString* form : forms) {
            if (!form)
                continue;
            for (const auto& w : wrong) {
                const wxRegEx re(wxString::FromUTF8(w.pattern), wxRE_ADVANCED);
                if (re.Matches(*form))
                    faults += "\n  " + std::string(w.fault) + ": " + form->utf8_string();
            }
            // A menu item or button that opens a dialog ends in "…".
            const wxString shown = id.BeforeFirst('\t');
            if (shown.EndsWith("...") && !form->BeforeFirst('\t').EndsWith(wxString::FromUTF8("\xe2\x80\xa6")))
                faults += "\n  no \"…\" for " + t.id + ": " + form->utf8_string();
        }
    }
    EXPECT_TRUE(faults.empty()) << faults;

    // Each form says what its count says, in German ("1 Clip", "2 Clips").
    const struct
    {
        const char* english;
        const char* plural;
        unsigned n;
        const char* german;
    } counts[] = {
        {"%i clip selected. The results are shown in the main window.",
         "%i clips selected. The results are shown in the main window.", 1,
         "%i Clip ausgewählt. Die Ergebnisse werden im Hauptfenster angezeigt."},
        {"%i clip selected. The results are shown in the main window.",
         "%i clips selected. The results are shown in the main window.", 2,
         "%i Clips ausgewählt. Die Ergebnisse werden im Hauptfenster angezeigt."},
        {"Delete %i selected clip? This cannot be undone. Starred clips will be kept.",
         "Delete %i selected clips? This cannot be undone. Starred clips will be kept.", 1,
         "%i ausgewählten Clip löschen? Das kann nicht rückgängig gemacht werden. Clips mit Stern bleiben erhalten."},
        {"%i clip deleted;", "%i clips deleted;", 1, "%i Clip gelöscht;"},
        {"%i remains in the database.", "%i remain in the database.", 1, "%i bleibt in der Datenbank."},
        {"%i remains in the database.", "%i remain in the database.", 3, "%i bleiben in der Datenbank."},
    };
    for (const auto& c : counts) {
        const wxString* form = catalog.Get(wxString::FromUTF8(c.english), c.n);
        ASSERT_NE(form, nullptr) << c.english;
        EXPECT_EQ(form->utf8_string(), c.german) << c.n;
    }

    // What the parts of a text say: the menu items that open dialogs, the
    // two ways alternatives are joined, the step of a path, a percentage.
    const struct
    {
        const char* context;
        const char* english;
        const char* german;
    } parts[] = {
        {"", "&Set Password", "Passwort &festlegen …"},
        {"menu", "Manage labels", "Labels verwalten …"},
        {"key", " \\ ", " / "},
        {"alternatives", "\\", " / "},
        {"menu path", " -> ", " › "},
        {"", "%d%%", "%d\xc2\xa0%%"},
    };
    for (const auto& p : parts) {
        const wxString* form = catalog.Get(wxString::FromUTF8(p.english), UINT_MAX, wxString::FromUTF8(p.context));
        ASSERT_NE(form, nullptr) << p.english;
        EXPECT_EQ(form->utf8_string(), p.german) << p.english;
    }
    const wxString* caption = catalog.Get("Manage labels");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(*caption, "Labels verwalten") << "the dialog's caption has no dots";
}

} // namespace
