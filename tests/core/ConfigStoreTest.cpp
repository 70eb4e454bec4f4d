// The settings object the program installs answers every question of the
// toolkit's configuration interface as the toolkit's own file configuration
// does over the same file, through reads, writes, deletes and renames; and
// what either writes reads the same in the other.

#include "core/program/ConfigBytes.h"
#include "core/program/ConfigFile.h"

#include "support/TempDir.h"
#include "support/WxBaseEnvironment.h"

#include <gtest/gtest.h>

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <clocale>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Binary mode keeps carriage returns and control bytes as they are on disk. A file that cannot be
// opened gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& data)
{
    // The stream is a temporary that closes at the end of this statement, so the data is in the
    // file before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// A value as its bytes in the file's encoding, control characters shown.
std::string Shown(const wxString& value)
{
    const wxCharBuffer bytes = value.mb_str(ConfigBytesConv());
    std::string out;
    for (size_t i = 0; i < bytes.length(); ++i) {
        // Where char is signed, a byte such as 0xe9 would be negative and pass the test below for
        // a control character; the cast prevents that.
        const unsigned char c = static_cast<unsigned char>(bytes.data()[i]);
        if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Every group and entry in the order the interface lists them, with the
// values as read; the current path is kept.
std::string Dump(wxConfigBase& config)
{
    const wxString old = config.GetPath();
    std::string out;
    // The root is held as an empty string, not "/", so that joining a child gives "/Options" and
    // not "//Options". It is therefore shown as "[]".
    std::vector<wxString> stack{wxString()};
    while (!stack.empty()) {
        const wxString path = stack.back();
        stack.pop_back();
        config.SetPath(path.empty() ? wxString("/") : path);
        out += "[" + Shown(path) + "]\n";
        wxString name;
        // The toolkit keeps its place in the listing in this index. GetFirstEntry and
        // GetFirstGroup each set it anew, so one variable serves both loops.
        long index = 0;
        for (bool more = config.GetFirstEntry(name, index); more; more = config.GetNextEntry(name, index))
            out += Shown(name) + "=" + Shown(config.Read(name, "<none>")) + "\n";
        // The names are collected first and pushed in reverse, so the first group listed is the
        // next one popped. The result is depth first: a group, then its subgroups, then its next
        // sibling.
        std::vector<wxString> groups;
        for (bool more = config.GetFirstGroup(name, index); more; more = config.GetNextGroup(name, index))
            groups.push_back(path + "/" + name);
        stack.insert(stack.end(), groups.rbegin(), groups.rend());
    }
    // The steps below partly use relative names and build on the path the step before them left,
    // so a dump that ended elsewhere would change their answers.
    config.SetPath(old);
    return out;
}

// The reference object reads the text from memory while it is constructed, so the stream may end
// with this function. It has no file of its own, and nothing it does can touch the file of the
// installed object.
std::unique_ptr<wxFileConfig> ToolkitConfig(const std::string& text)
{
    wxMemoryInputStream in(text.data(), text.size());
    auto config = std::make_unique<wxFileConfig>(in, ConfigBytesConv());
    // One value holds %HOME% and $HOME. With expansion on, reads would return this machine's
    // environment instead of the stored text.
    config->SetExpandEnvVars(false);
    return config;
}

// Each line puts one reading rule to the test: quoted and escaped blanks, padding around a number,
// an unknown escape and a backslash at the end of a line, and a name and value with single high
// bytes that are not UTF-8. "Layout" exists only as the parent of "Main", and comments stand both
// at the top and between groups.
const char kFile[] = "; the user's own settings\n"
                     "Top=1\n"
                     "[Options]\n"
                     "ConfigOK=1\n"
                     "A=1\n"
                     "b =  \"  two \\\" \\\\ \"\n"
                     "Path=%HOME%/x $HOME\n"
                     "Num=  42  \n"
                     "Flag=1\n"
                     "Real=1.5\n"
                     "Odd=a\\qb\\\n"
                     "Gr\xfc\xdf=caf\xe9\n"
                     "[Options/Sub]\n"
                     "X=\\ttab\\\\end\n"
                     "; about the tabs\n"
                     "[Tab/1]\n"
                     "type=1\n"
                     "[Tab/2]\n"
                     "type=2\n"
                     "[Layout/Main]\n"
                     "W=100\n"
                     "[Zeta]\n"
                     "q=1\n";

// A step runs once on each of the two objects and returns everything it learned as one string, so
// a single comparison covers all its calls. It may change the settings, as long as it does so only
// through the interface.
struct Step
{
    const char* name;
    std::function<std::string(wxConfigBase&)> run; // its answers
};

std::string Yes(bool b)
{
    return b ? "y" : "n";
}

// The order matters, as every step sees what the earlier ones left. The deletes remove the
// /New/Deep group that the writes made, for example, and a new step that changes a setting affects
// all those after it.
const Step kSteps[] = {
    {"reads from the root",
     [](wxConfigBase& c) {
         std::string out;
         // Absolute and relative names, a name in another case and a missing one are mixed; the
         // default shows up in the answers where nothing was found.
         for (const char* key : {"/Options/A", "Options/b", "/Options/Path", "/Options/Sub/X", "/options/SUB/x",
                                 "/Options/Odd", "/Options/Gr\xc3\xbc\xc3\x9f", "/Top", "Top", "/Options/Missing"})
             out += Shown(c.Read(wxString::FromUTF8(key), "<default>")) + "|";
         out += std::to_string(c.ReadLong("/Options/Num", -1)) + "|" + Yes(c.ReadBool("/Options/Flag", false)) + "|" +
                std::to_string(c.ReadDouble("/Options/Real", 0)) + "|" + Shown(c.GetPath());
         return out;
     }},
    {"relative paths, '.' and '..'",
     [](wxConfigBase& c) {
         std::string out;
         for (const char* path : {"Options", "Sub/../Sub", "..", "/Options//Sub/", "./x", "/..", "/Tab/1/../2", "/"}) {
             // A path with more ".." than it has levels makes the toolkit log a warning. This
             // object silences the log until the end of the loop body, which also covers the
             // "../A" read at the root.
             wxLogNull quiet;
             // The paths build on each other: "Options", then "Sub/../Sub" leads to /Options/Sub,
             // and ".." goes back to /Options. Reordering the list changes what the relative ones
             // mean.
             c.SetPath(path);
             out += Shown(c.GetPath()) + ":" + Shown(c.Read("type", "-")) + Shown(c.Read("../A", "-")) + "|";
         }
         return out;
     }},
    {"what exists",
     [](wxConfigBase& c) {
         std::string out;
         for (const char* path : {"", "/", "Options", "/Options/", "/options/sub", "Options/Sub/X", "/Tab/1",
                                  "/Tab/3", "/Nope/Deeper", "Layout"})
             out += Yes(c.HasGroup(path)) + Yes(c.HasEntry(path)) + Yes(c.Exists(path));
         // From here the names without a leading slash are looked up below /Options, so "Sub/X"
         // and "../Top" need the path. The path is added to the answers afterwards, to show that
         // asking does not move it.
         c.SetPath("/Options");
         for (const char* path : {"A", "a", "Sub", "../Top", "Sub/X", "/Zeta/q", "/Zeta/Q/"})
             out += Yes(c.HasGroup(path)) + Yes(c.HasEntry(path));
         out += Shown(c.GetPath());
         c.SetPath("/");
         return out;
     }},
    {"counts",
     [](wxConfigBase& c) {
         std::string out;
         for (const char* path : {"/", "/Options", "/Tab"}) {
             c.SetPath(path);
             // The plain counts cover the group itself, those with true its subgroups as well.
             // /Tab gives "0,2,2,2": no entry of its own, two below it, and two groups either way.
             out += std::to_string(c.GetNumberOfEntries()) + "," + std::to_string(c.GetNumberOfEntries(true)) + "," +
                    std::to_string(c.GetNumberOfGroups()) + "," + std::to_string(c.GetNumberOfGroups(true)) + "|";
         }
         // The writes in the next step include the relative key "Rel", which lands at the root
         // only because the path is put back here.
         c.SetPath("/");
         return out;
     }},
    {"writes of every kind",
     [](wxConfigBase& c) {
         std::string out;
         out += Yes(c.Write("/New/Deep/Key", "  leading blanks"));
         out += Yes(c.Write("/Options/Quote", "\"q\" and \\"));
         // A line break inside a value has to be escaped in the file, or the rest of the value
         // would be read as a line of its own.
         out += Yes(c.Write("/Options/Multi", "a\nb\tc\r"));
         out += Yes(c.Write("/Options/Long", 123L));
         out += Yes(c.Write("/Options/On", true));
         out += Yes(c.Write("/Options/D", 2.25));
         out += Yes(c.Write("/Options/A", "changed"));
         // Names match without regard to case, so this replaces the value written to /Options/A
         // just above instead of adding a second entry.
         out += Yes(c.Write("/options/a", "in another case"));
         // The text joins ordinary letters with a character made for the single byte 0xe9, so the
         // value as a whole is not plain UTF-8 once it is turned into bytes.
         out += Yes(c.Write("/Options/Latin", wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f") + wxUniChar(ConfigStrayByteChar(0xe9))));
         out += Yes(c.Write("/Options/Empty", ""));
         out += Yes(c.Write("/Tab/3/type", 3L));
         out += Yes(c.Write("Rel", "at the root"));
         wxMemoryBuffer bytes;
         // The length is given by hand, three control bytes and six letters, because the data
         // begins with a zero byte and would count as an empty string.
         bytes.AppendData("\0\1\2binary", 9);
         out += Yes(c.Write("/Options/Bin", bytes));
         wxMemoryBuffer back;
         out += Yes(c.Read("/Options/Bin", &back)) + std::to_string(back.GetDataLen());
         return out;
     }},
    {"deletes",
     [](wxConfigBase& c) {
         std::string out;
         out += Yes(c.DeleteEntry("/Zeta/q"));
         // With false the group /Tab/2 stays although its last entry is gone. The call above
         // leaves the argument at its default, so /Zeta goes together with its only entry.
         out += Yes(c.DeleteEntry("/Tab/2/type", false));
         out += Yes(c.DeleteGroup("/Layout/"));
         out += Yes(c.DeleteGroup("Missing"));
         out += Yes(c.DeleteEntry("/Options/Missing"));
         // The entry is deleted from the very group the path stands in, so where the path ends up
         // is part of the answer.
         c.SetPath("/Options/Sub");
         out += Yes(c.DeleteEntry("X"));
         out += Shown(c.GetPath());
         c.SetPath("/New/Deep");
         // This removes the parent of the current group. Both objects must then move to the same
         // surviving path, which the next line records.
         out += Yes(c.DeleteGroup("/New"));
         out += Shown(c.GetPath());
         c.SetPath("/");
         return out;
     }},
    {"renames",
     [](wxConfigBase& c) {
         std::string out;
         c.SetPath("/Options");
         out += Yes(c.RenameEntry("b", "Bee"));
         out += Yes(c.RenameEntry("Missing", "x"));
         // The new name is already taken here, as it is in the rename of "Tabs" to "options",
         // which differs from an existing group only in case. The dump after the step shows
         // whether either object lost or merged anything.
         out += Yes(c.RenameEntry("A", "Num"));
         c.SetPath("/");
         out += Yes(c.RenameGroup("Tab", "Tabs"));
         out += Yes(c.RenameGroup("Tabs", "options"));
         out += Yes(c.RenameGroup("Missing", "Other"));
         out += Shown(c.Read("/Tabs/1/type", "-")) + Shown(c.Read("/Options/Bee", "-"));
         return out;
     }},
};

// Step by step, the same answers and the same settings as the toolkit.
TEST(ConfigStore, AnswersAsTheToolkitDoes)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("kestrivon.cfg");
    WriteFile(file, kFile);
    ConfigOutcome outcome;
    CreateConfig(file, &outcome);
    ASSERT_TRUE(outcome.wasHealthy);
    // With false the toolkit does not create a default object on demand, so a null pointer here
    // really means that CreateConfig installed nothing.
    wxConfigBase* installed = wxConfigBase::Get(false);
    ASSERT_NE(installed, nullptr);
    const auto reference = ToolkitConfig(kFile);
    // Both start from the same text. Without this check a difference in reading the file would
    // first appear as a failure of some later step.
    ASSERT_EQ(Dump(*installed), Dump(*reference));
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        // The answers alone would miss a call that reports success but stores something else, so
        // the path and the whole content are compared after each step too.
        EXPECT_EQ(step.run(*installed), step.run(*reference));
        EXPECT_EQ(installed->GetPath(), reference->GetPath());
        EXPECT_EQ(Dump(*installed), Dump(*reference));
    }

    // Written by each, read by the other: the same settings.
    ASSERT_TRUE(installed->Flush());
    const std::string ours = ReadFile(file);
    wxMemoryOutputStream out;
    // The reference was built from a stream and has no file to flush to, so its text is saved into
    // memory, in the same encoding as the file.
    ASSERT_TRUE(reference->Save(out, ConfigBytesConv()));
    std::string theirs(out.GetSize(), '\0');
    out.CopyTo(theirs.data(), theirs.size());
    // Set returns the object that was installed and hands it to the caller, who must delete it.
    // The file was read before this, so a write on deletion could not alter the text under test.
    delete wxConfigBase::Set(nullptr);
    // The list holds pointers rather than copies, so the comparison with &ours below can tell
    // which of the two texts is being read.
    for (const std::string* text : std::vector<const std::string*>{&ours, &theirs}) {
        SCOPED_TRACE(text == &ours ? "the file this program wrote" : "the file the toolkit wrote");
        const std::string copy = dir.File("copy.cfg");
        WriteFile(copy, *text);
        const std::unique_ptr<wxConfigBase> read = ReadConfigFile(copy);
        ASSERT_NE(read, nullptr);
        read->SetExpandEnvVars(false);
        // Each text is read by both readers. Together the two rounds cover all four pairs of
        // writer and reader, and a failure prints the text.
        EXPECT_EQ(Dump(*read), Dump(*ToolkitConfig(*text))) << *text;
    }
    // A missing file gives a null pointer, not an empty configuration, so a caller can tell the
    // two apart.
    EXPECT_EQ(ReadConfigFile(dir.File("missing.cfg")), nullptr);
}

// Only a space and a tab count as blanks before a group or a key, in any
// locale. A line that starts with another space (a vertical tab, a form
// feed, an input method's U+3000) opens no group and is kept as it stands:
// the toolkit took it for a header, so the keys below it went into a group
// of their own.
TEST(ConfigStore, OnlyASpaceOrATabLeadsALine)
{
    struct Case
    {
        const char* name;
        const char* lead;
    };
    const Case cases[] = {
        {"U+3000", "\xe3\x80\x80"},
        {"vertical tab", "\v"},
        {"form feed", "\f"},
    };
    // The C library may reuse the returned string at the next setlocale call, so it is copied
    // before the locale changes. The locale belongs to the whole process and is put back at the
    // end for the tests that follow.
    const char* const before = std::setlocale(LC_ALL, nullptr);
    const std::string saved = before ? before : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string file = dir.File("kestrivon.cfg");
        // This line stands between the group header and LanguageStr. Were it taken for a header,
        // LanguageStr would move to another group and the read below would return "-".
        const std::string junk = std::string(c.lead) + "[Junk]\n";
        const std::string spaced = std::string(c.lead) + "Spaced=1\n";
        WriteFile(file, "[Options]\nConfigOK=1\n[Options/Localization]\n" + junk + "LanguageStr=de\n" + spaced +
                            "\t Tabbed = \t2\n[Stat]\nWizard=1\n");
        ConfigOutcome outcome;
        CreateConfig(file, &outcome);
        EXPECT_TRUE(outcome.wasHealthy);
        wxConfigBase* config = wxConfigBase::Get();
        EXPECT_EQ(config->Read("/Options/Localization/LanguageStr", "-"), "de");
        // A space and a tab before the key are dropped, and so are the blanks around the equals
        // sign: "\t Tabbed = \t2" reads as "2".
        EXPECT_EQ(config->Read("/Options/Localization/Tabbed", "-"), "2");
        EXPECT_FALSE(config->HasEntry("/Options/Localization/Spaced"));
        EXPECT_FALSE(config->HasGroup("/Junk"));
        EXPECT_FALSE(config->HasGroup("/Options/Localization/Junk"));
        // The change gives the program something to save, so the text checked below is one that
        // went through its own writing. Deleting the object brings the file up to date.
        config->Write("/Options/Changed", 1);
        delete wxConfigBase::Set(nullptr);
        const std::string written = ReadFile(file);
        for (const std::string& line : {junk, spaced, std::string("\t Tabbed = \t2\n")})
            EXPECT_NE(written.find("\n" + line), std::string::npos) << c.name << " line lost:\n" << written;
        // The line must also keep its place above the key it stood before; added again at the end
        // of the file it would fail here.
        EXPECT_LT(written.find("[Junk]"), written.find("LanguageStr=de")) << written;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

// Names fold without regard to the locale. The program reads its settings
// in the desktop's locale and installs the interface language's after
// that; a Turkish locale lower-cases a capital I to a dotless i, so a name
// with one, folded as the file was read, was not found again, and a write
// of it added a second line.
TEST(ConfigStore, NamesFoldAlikeInEveryLocale)
{
    // The first locale is in force while the file is read, the second during the lookups, the
    // writes and the save.
    struct Case
    {
        const char* readIn;
        const char* askedIn;
    };
    const Case cases[] = {
        {"tr_TR.UTF-8", "C.UTF-8"},
        {"tr_TR.UTF-8", "de_DE.UTF-8"},
        {"C.UTF-8", "tr_TR.UTF-8"},
        {"tr_TR.UTF-8", "tr_TR.UTF-8"},
    };
    const char* const before = std::setlocale(LC_ALL, nullptr);
    const std::string saved = before ? before : "C";
    // The search is exact about case and resumes one character after each hit, so a second line
    // with the same key cannot be missed.
    const auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("read in ") + c.readIn + ", asked in " + c.askedIn);
        testsupport::TempDir dir;
        const std::string file = dir.File("kestrivon.cfg");
        WriteFile(file, "[Options]\nConfigOK=1\nInterfaceFontScale=1.5\nuseShiftReturnForTypeIn=1\n"
                        "[Layout/SelDlg]\nIsMaximized=1\n[UserThemes/Ink]\nName=Ink\n[Stat]\nWizard=1\n");
        ASSERT_NE(std::setlocale(LC_ALL, c.readIn), nullptr)
            << c.readIn << " is missing; scripts/bootstrap --test makes it";
        ConfigOutcome outcome;
        CreateConfig(file, &outcome);
        ASSERT_NE(std::setlocale(LC_ALL, c.askedIn), nullptr)
            << c.askedIn << " is missing; scripts/bootstrap --test makes it";
        wxConfigBase* config = wxConfigBase::Get();
        // The default of 1 differs from the stored 1.5, so a name that is not found cannot pass.
        // German and Turkish write a decimal comma, so this also shows that the number is read
        // with a point in any locale.
        EXPECT_EQ(config->ReadDouble("/Options/InterfaceFontScale", 1), 1.5);
        EXPECT_EQ(config->ReadDouble("/OPTIONS/interfacefontscale", 1), 1.5);
        EXPECT_TRUE(config->ReadBool("/Options/UseShiftReturnForTypeIn", false));
        EXPECT_TRUE(config->ReadBool("/Layout/SelDlg/IsMaximized", false));
        EXPECT_TRUE(config->HasGroup("/USERTHEMES/ink"));
        // The locale's own pairs of a capital I are other letters.
        EXPECT_FALSE(config->HasEntry(wxString::FromUTF8("/Options/\xc4\xb1nterfaceFontScale")));
        EXPECT_FALSE(config->HasEntry(wxString::FromUTF8("/Layout/SelDlg/\xc4\xb0sMaximized")));
        // The bool is stored as 0. The checks below want exactly one line for the key, in the
        // file's own spelling, so the write must have changed the existing line.
        config->Write("/Layout/SelDlg/IsMaximized", false);
        config->Write("/Options/InterfaceFontScale", "1.25");
        delete wxConfigBase::Set(nullptr);
        const std::string written = ReadFile(file);
        EXPECT_EQ(count(written, "IsMaximized="), 1u) << written;
        EXPECT_EQ(count(written, "InterfaceFontScale="), 1u) << written;
        EXPECT_NE(written.find("\nIsMaximized=0\n"), std::string::npos) << written;
        EXPECT_NE(written.find("\nInterfaceFontScale=1.25\n"), std::string::npos) << written;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
