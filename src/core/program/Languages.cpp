#include "core/program/Languages.h"

#include "core/program/ShellPaths.h"

#include <wx/config.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

#include <algorithm>
#include <clocale>
#include <set>

#include <locale.h>

namespace {

const wxLanguageInfo* Info(int id)
{
    return wxLocale::GetLanguageInfo(id);
}

} // namespace

wxString GetLanguagesFolder()
{
    return g_programFolder + "Languages/";
}

wxString GetBaseLanguageCode(const wxString& name)
{
    return name.BeforeFirst('_');
}

void GetAvailableLanguages(const wxString& folder, wxArrayString& names, std::vector<int>& ids)
{
    names.clear();
    ids.clear();
    if (!wxDir::Exists(folder))
        return;
    wxLogNull quiet;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return;
    wxString sub;
    for (bool more = dir.GetFirst(&sub, wxEmptyString, wxDIR_DIRS); more; more = dir.GetNext(&sub)) {
        const wxLanguageInfo* info = wxLocale::FindLanguageInfo(sub);
        if (!info)
            continue;
        names.push_back(info->Description);
        ids.push_back(info->Language);
    }
}

void GetLanguageChoices(const wxString& folder, wxArrayString& names, std::vector<int>& ids)
{
    GetAvailableLanguages(folder, names, ids);
    const auto english = std::find(ids.begin(), ids.end(), int(wxLANGUAGE_ENGLISH));
    if (english != ids.end()) {
        names.RemoveAt(size_t(english - ids.begin()));
        ids.erase(english);
    }
    ids.insert(ids.begin(), int(wxLANGUAGE_ENGLISH));
    names.Insert(Info(wxLANGUAGE_ENGLISH) ? Info(wxLANGUAGE_ENGLISH)->Description : wxString("English"), 0);
}

int MatchLanguage(int wanted, const std::vector<int>& ids, bool tryRegion)
{
    if (std::find(ids.begin(), ids.end(), wanted) != ids.end())
        return wanted;
    const wxLanguageInfo* info = Info(wanted);
    if (!info)
        return wxLANGUAGE_ENGLISH;
    if (tryRegion) {
        // "de" stored, "de_DE" installed.
        const wxString withRegion = info->GetCanonicalWithRegion();
        for (int id : ids) {
            if (Info(id) && Info(id)->CanonicalName == withRegion)
                return id;
        }
    }
    const wxString base = GetBaseLanguageCode(info->CanonicalName);
    int candidate = wxLANGUAGE_UNKNOWN;
    int candidates = 0;
    for (int id : ids) {
        const wxLanguageInfo* have = Info(id);
        if (!have)
            continue;
        if (have->CanonicalName == base)
            return id;
        if (GetBaseLanguageCode(have->CanonicalName) == base) {
            candidate = id;
            ++candidates;
        }
    }
    return candidates == 1 ? candidate : wxLANGUAGE_ENGLISH;
}

int GetUserUILanguage(const std::vector<int>& ids)
{
    // The desktop's wish, from the environment: it does not depend on that
    // locale being generated on this machine, as the system language does.
    for (wxString name : wxUILocale::GetPreferredUILanguages()) {
        name.Replace("-", "_");
        if (const wxLanguageInfo* info = wxLocale::FindLanguageInfo(name))
            return MatchLanguage(info->Language, ids);
    }
    return wxLANGUAGE_ENGLISH;
}

int FindLanguageIndex(const std::vector<int>& ids, int id)
{
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end())
        it = std::find(ids.begin(), ids.end(), int(wxLANGUAGE_ENGLISH));
    return it == ids.end() ? -1 : int(it - ids.begin());
}

int ChooseLanguage(bool ask, const wxString& folder, const LanguageQuestion& question)
{
    wxConfigBase* config = wxConfigBase::Get(false);
    const wxString stored = config ? config->Read(kLanguageKey, wxEmptyString) : wxString();
    if (!stored.empty()) {
        if (const wxLanguageInfo* info = wxLocale::FindLanguageInfo(stored)) {
            wxArrayString names;
            std::vector<int> ids;
            GetAvailableLanguages(folder, names, ids);
            return MatchLanguage(info->Language, ids, true);
        }
    }
    if (!ask)
        return wxLANGUAGE_ENGLISH;

    wxArrayString names;
    std::vector<int> ids;
    GetLanguageChoices(folder, names, ids);
    int language = wxLANGUAGE_ENGLISH;
    if (ids.size() > 1 && question) {
        // English is preselected unless the desktop's language has a
        // catalog: Enter must not switch an English user to another language.
        const int chosen = question(names, FindLanguageIndex(ids, GetUserUILanguage(ids)));
        if (chosen == kLanguageNotAnswered)
            return language;
        if (chosen >= 0 && size_t(chosen) < ids.size())
            language = ids[size_t(chosen)];
    }
    if (config) {
        config->Write(kLanguageKey, Info(language)->CanonicalName);
        config->Flush();
    }
    return language;
}

std::vector<wxString> SystemLocaleCandidates(int language, const wxString& desktopLocale)
{
    const wxLanguageInfo* info = Info(language);
    if (!info)
        return {};
    const wxString base = GetBaseLanguageCode(info->CanonicalName);
    std::vector<wxString> regions;
    const auto add = [&](const wxString& name) {
        // Names with a modifier or a composite locale are left to the
        // toolkit's own search.
        if (name.empty() || name.find_first_of("@=;") != wxString::npos)
            return;
        if (std::find(regions.begin(), regions.end(), name) == regions.end())
            regions.push_back(name);
    };
    const wxString desktop = desktopLocale.BeforeFirst('.');
    // A language chosen with its region keeps it; otherwise the desktop's
    // region of the same language comes first.
    if (info->CanonicalName.Contains('_'))
        add(info->CanonicalName);
    if (desktop.Contains('_') && GetBaseLanguageCode(desktop) == base)
        add(desktop);
    add(info->GetCanonicalWithRegion());
    if (base == "en")
        add("en_US");
    std::vector<wxString> names;
    for (const wxString& region : regions) {
        names.push_back(region + ".UTF-8");
        names.push_back(region);
    }
    // By its bare name: the toolkit reads "C.UTF-8" as a language "c" and
    // searches every region for it.
    if (base == "en" && (desktop == "C" || desktop == "POSIX") && desktopLocale.find_first_of("@=;") == wxString::npos)
        names.push_back("C");
    return names;
}

namespace {

// The first candidate the C library has, or empty. A missing locale is
// cheap to ask for by name, while the toolkit, given only a language, tries
// every region of it in every spelling (over a thousand lookups for English
// on a machine without an English locale).
wxString FindSystemLocale(int language)
{
    const char* current = std::setlocale(LC_ALL, nullptr);
    for (const wxString& name : SystemLocaleCandidates(language, current ? wxString::FromUTF8(current) : wxString()))
        if (locale_t found = newlocale(LC_ALL_MASK, name.utf8_str(), locale_t(0))) {
            freelocale(found);
            return name;
        }
    return {};
}

std::set<wxString>& LookupFolders()
{
    static std::set<wxString> folders;
    return folders;
}

// The languages with a "messages" catalog in the program's lookup folders,
// in the two layouts the toolkit reads. Only these hold our texts; the
// toolkit's own listing also walks every language of the system's locale
// folders.
std::vector<wxString> ProgramCatalogLanguages()
{
    std::vector<wxString> out;
    for (const wxString& folder : LookupFolders()) {
        wxDir dir(folder);
        if (!dir.IsOpened())
            continue;
        wxString name;
        for (bool more = dir.GetFirst(&name, wxString(), wxDIR_DIRS); more; more = dir.GetNext(&name)) {
            const wxString base = wxFileName(folder, wxString()).GetPath() + "/" + name + "/";
            if (wxFileName::FileExists(base + "messages.mo") || wxFileName::FileExists(base + "LC_MESSAGES/messages.mo"))
                out.push_back(name);
        }
    }
    return out;
}

} // namespace

bool InstallLanguage(std::unique_ptr<wxLocale>& locale, int language)
{
    wxLogNull quiet;
    locale.reset();
    locale = std::make_unique<wxLocale>();
    // The toolkit puts the locale in force back by its name when the
    // language goes (a switch, the exit), and searches every region of a
    // language "c" for "C.UTF-8"; the same locale under its bare name is
    // found at once.
    const wxString current = wxUILocale::GetCurrent().GetName();
    if (current.StartsWith("C.") || current == "POSIX")
        wxUILocale::UseLocaleName("C");
    // Without the system locale for the language (not generated on this
    // machine) the catalogs still load; only dates and numbers stay as
    // they were.
    const wxString systemLocale = FindSystemLocale(language);
    const wxLanguageInfo* chosen = Info(language);
    if (!systemLocale.empty() && chosen)
        locale->Init(chosen->Description, chosen->GetCanonicalWithRegion(), systemLocale, true);
    else
        locale->Init(language, wxLOCALE_LOAD_DEFAULT);

    if (wxTranslations* translations = wxTranslations::Get()) {
        // Use the folder of exactly this language, not a near one.
        for (const wxString& have : ProgramCatalogLanguages()) {
            const wxLanguageInfo* info = wxLocale::FindLanguageInfo(have);
            if (info && info->Language == language) {
                translations->SetLanguage(have);
                break;
            }
        }
    }
    if (language != wxLANGUAGE_ENGLISH && !locale->AddCatalog("lib"))
        wxLogInfo("Couldn't find or load the 'lib' catalog for locale '%s'.",
                  locale->GetCanonicalName());
    if (locale->AddCatalog("messages"))
        return true;
    wxLogInfo("Couldn't find or load the 'message' catalog for locale '%s'.",
              locale->GetCanonicalName());
    if (language == wxLANGUAGE_ENGLISH) {
        locale.reset();
        return false;
    }
    return InstallLanguage(locale, wxLANGUAGE_ENGLISH);
}

void AddLanguagesLookupFolder(const wxString& folder)
{
    if (LookupFolders().insert(folder).second)
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder);
}
