// The SVG icon set: recolouring, drawing at real sizes, the cache and its
// bound, the toolbar names, and the carried licence.

#include "core/theme/UiTheme.h"
#include "kit/FluentIcons.h"
#include "kit/ToolbarIcons.h"
#include "kit/UiThemeSetup.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include <vector>

namespace {

// Rasterises the bundle at size by size physical pixels and turns the result into a wxImage,
// because colour and alpha can be read there pixel by pixel.
wxImage Draw(const wxBitmapBundle& b, int size)
{
    return b.GetBitmap(wxSize(size, size)).ConvertToImage();
}

} // namespace

TEST(FluentIcons, EmbeddedSetIsComplete)
{
    // The ids run without gaps from 0 to FLUENT_ICON_COUNT - 1. The name is checked with ASSERT,
    // so a bad id stops the test before its name reaches LoadSVG.
    for (int id = 0; id < FLUENT_ICON_COUNT; ++id) {
        const wxString name = FluentIcons::ResourceName(id);
        ASSERT_TRUE(name.StartsWith("FLUENT_")) << id;
        const wxString svg = LoadSVG(name);
        EXPECT_TRUE(svg.StartsWith("<svg")) << name;
        // A NUL inside the string would mean that a terminator or padding was taken in as part of
        // the SVG text.
        EXPECT_EQ(svg.Freq('\0'), 0) << name;
        wxString probe = svg;
        // Replace returns the number of replacements and changes its string, so it works on a
        // copy. Exactly one match means that a single fill carries the icon's whole colour.
        EXPECT_EQ(probe.Replace("fill=\"#212121\"", ""), 1u) << name;
        // Recolouring by id takes the icon of that name.
        wxString recoloured = svg;
        // The expected text is built by hand: 0x10, 0x20, 0x30 gives #102030, and the default
        // alpha of 255 gives 255 / 255 = 1.000000.
        recoloured.Replace("fill=\"#212121\"", "fill=\"#102030\" fill-opacity=\"1.000000\"");
        EXPECT_EQ(FluentIcons::RecolouredSvg(id, wxColour(0x10, 0x20, 0x30)), recoloured) << name;
    }
    // The valid range is half open: the count itself is already one past the last id and gives an
    // empty string, as does -1.
    EXPECT_EQ(FluentIcons::RecolouredSvg(FLUENT_ICON_COUNT, *wxBLACK), "");
    EXPECT_EQ(FluentIcons::RecolouredSvg(-1, *wxBLACK), "");
    // Fixed pairs of id and name pin the order of the table. An icon inserted in the middle would
    // shift the later ids; 84 is the last one and 85 is already outside.
    EXPECT_EQ(FluentIcons::ResourceName(0), "FLUENT_SEARCH_16_REGULAR");
    EXPECT_EQ(FluentIcons::ResourceName(24), "FLUENT_STAR_16_FILLED");
    EXPECT_EQ(FluentIcons::ResourceName(84), "FLUENT_PLAY_16_REGULAR");
    EXPECT_EQ(FluentIcons::ResourceName(85), "");
    EXPECT_EQ(FluentIcons::ResourceName(-1), "");
    EXPECT_TRUE(FluentIconsLicence().StartsWith("MIT License"));
    EXPECT_TRUE(FluentIconsLicence().Contains("Permission is hereby granted, free of charge"));
    EXPECT_TRUE(FluentIconsNotice().Contains("@fluentui/svg-icons 1.1.343"));
}

TEST(FluentIcons, RecolouringText)
{
    const wxString text = FluentIcons::RecolouredSvg(0, ToWx(UiTheme(false).Text));
    EXPECT_TRUE(text.Contains("fill=\"#1B1B1B\" fill-opacity=\"1.000000\"")) << text;
    EXPECT_FALSE(text.Contains("#212121"));
    // Alpha is written as a fraction of 255 with six decimals: 128 / 255 = 0.501961. The hex
    // digits are upper case.
    const wxString half = FluentIcons::RecolouredSvg(0, wxColour(0x12, 0xAB, 0xCD, 128));
    EXPECT_TRUE(half.Contains("fill=\"#12ABCD\" fill-opacity=\"0.501961\"")) << half;
    // A fully transparent colour is still a valid request and gives an SVG with opacity 0, not an
    // empty string.
    EXPECT_TRUE(FluentIcons::RecolouredSvg(0, wxColour(1, 2, 3, 0)).Contains("fill-opacity=\"0.000000\""));
}

TEST(FluentIcons, DrawnInTheColourOnATransparentCanvas)
{
    const ThemeColour accent = UiTheme(false).Accent;
    struct Case { int id, size; };
    for (Case c : std::initializer_list<Case>{{41, 16}, Case{42, 24}, Case{43, 32}, Case{0, 24}, Case{24, 32}}) {
        const wxBitmapBundle b = FluentIcons::Get(c.id, ToWx(accent), wxSize(c.size, c.size));
        ASSERT_TRUE(b.IsOk()) << c.id;
        EXPECT_EQ(b.GetDefaultSize(), wxSize(c.size, c.size));
        const wxImage img = Draw(b, c.size);
        ASSERT_EQ(img.GetSize(), wxSize(c.size, c.size));
        ASSERT_TRUE(img.HasAlpha());
        for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{0, 0}, {c.size - 1, 0}, {0, c.size - 1}, {c.size - 1, c.size - 1}})
            EXPECT_EQ(img.GetAlpha(x, y), 0) << "corner of icon " << c.id << " at " << c.size;
        int opaque = 0;
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                // Pixels on the edge of the shape are partly covered and their colour may be
                // rounded, so the exact comparison is kept to fully opaque ones.
                if (img.GetAlpha(x, y) != 255)
                    continue;
                ++opaque;
                EXPECT_EQ(ThemeColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)), accent)
                    << "icon " << c.id << " at " << x << "," << y;
            }
        // Without this floor an empty drawing would pass the colour loop, having no pixel to
        // compare. The floor grows with the size: more than 8 solid pixels at 16, more than 16 at
        // 32.
        EXPECT_GT(opaque, c.size / 2) << "icon " << c.id << " has almost no solid pixels";
    }
}

TEST(FluentIcons, HalfTransparentColour)
{
    // Where the shape covers a pixel completely, its alpha is the colour's own 128, so the highest
    // alpha in the image shows whether the opacity was applied once. One step of rounding is
    // allowed.
    const wxImage img = Draw(FluentIcons::Get(43, wxColour(200, 0, 0, 128), wxSize(32, 32)), 32);
    int maxAlpha = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            maxAlpha = std::max(maxAlpha, int(img.GetAlpha(x, y)));
    EXPECT_NEAR(maxAlpha, 128, 1);
}

TEST(FluentIcons, CacheKeysAndBound)
{
    // The cache is shared by the whole process, so it is emptied first; otherwise entries from
    // earlier tests would enter the counts.
    FluentIcons::ClearCache();
    const wxColour red(255, 0, 0), redHalf(255, 0, 0, 128);
    FluentIcons::Get(1, red, wxSize(16, 16));
    FluentIcons::Get(1, red, wxSize(16, 16));
    EXPECT_EQ(FluentIcons::CacheSize(), 1u);
    FluentIcons::Get(1, redHalf, wxSize(16, 16));
    EXPECT_EQ(FluentIcons::CacheSize(), 2u) << "alpha is part of the key";
    FluentIcons::Get(1, red, wxSize(16, 17));
    EXPECT_EQ(FluentIcons::CacheSize(), 3u) << "height is part of the key";

    FluentIcons::ClearCache();
    // Makes 256 different keys from id and width: i = 0 to 84 use width 16, 85 to 169 width 17,
    // 170 to 254 width 18, and i = 255 is id 0 at width 19. No pair repeats, so the cache is
    // exactly full.
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(FluentIcons::Get(i % FLUENT_ICON_COUNT, red, wxSize(16 + i / FLUENT_ICON_COUNT, 16)).IsOk());
    EXPECT_EQ(FluentIcons::CacheSize(), 256u);
    FluentIcons::Get(5, red, wxSize(16, 16)); // cached: nothing changes
    EXPECT_EQ(FluentIcons::CacheSize(), 256u);
    // A new key on a full cache empties it before the new entry goes in, so the size drops from
    // 256 to 1. The bundle handed out must be valid all the same.
    const wxBitmapBundle b = FluentIcons::Get(5, wxColour(0, 255, 0), wxSize(16, 16)); // the 257th
    EXPECT_TRUE(b.IsOk());
    EXPECT_EQ(FluentIcons::CacheSize(), 1u);
}

TEST(FluentIcons, BadRequestsGiveNothingAndLeaveTheCache)
{
    FluentIcons::ClearCache();
    // One good entry is put in first, so that a bad request which adds an entry or clears the
    // cache would change the final count of 1.
    FluentIcons::Get(1, *wxBLACK, wxSize(16, 16));
    testsupport::AssertRecorder asserts;
    struct Case { int id; wxColour colour; wxSize size; const char* message; };
    const Case cases[] = {
        {1, wxColour(), wxSize(16, 16), "Invalid Fluent icon colour or size"},
        {1, *wxBLACK, wxSize(0, 16), "Invalid Fluent icon colour or size"},
        {1, *wxBLACK, wxSize(16, -1), "Invalid Fluent icon colour or size"},
        {85, *wxBLACK, wxSize(16, 16), "Unknown Fluent icon"},
        {-1, *wxBLACK, wxSize(16, 16), "Unknown Fluent icon"},
    };
    for (const Case& c : cases) {
        // The messages are a shared list, so they are cleared before each case; the size check
        // then proves one assertion per bad request.
        testsupport::AssertRecorder::Messages().clear();
        EXPECT_FALSE(FluentIcons::Get(c.id, c.colour, c.size).IsOk()) << c.message;
        ASSERT_EQ(testsupport::AssertRecorder::Messages().size(), 1u) << c.message;
        EXPECT_EQ(testsupport::AssertRecorder::Messages()[0], c.message);
    }
    EXPECT_EQ(FluentIcons::CacheSize(), 1u);
    testsupport::AssertRecorder::Messages().clear();
    // An unknown resource name gives an empty string and raises one assertion.
    EXPECT_EQ(LoadSVG("FLUENT_NOPE_16_REGULAR"), "");
    EXPECT_EQ(testsupport::AssertRecorder::Messages().size(), 1u);
}

TEST(ToolbarIcons, SizesPickTheRowsIcons)
{
    const UiTheme& theme = GetUiTheme();
    struct Case { const char* name; int size; bool disabled; int id; };
    // The delete rows show the choice by size: 16 takes id 41, 20 takes 42 and 25 takes 43.
    for (Case c : std::initializer_list<Case>{{"delete", 16, false, 41}, {"delete", 20, false, 42}, {"delete", 25, true, 43},
                   {"typein", 32, false, 48}, {"close", 24, true, 1}}) {
        // With the cache emptied, the toolbar request leaves one entry. The direct request further
        // down keeps the count at 1 if id, colour and size are the same; a wrong choice would make
        // it 2.
        FluentIcons::ClearCache();
        ASSERT_TRUE(ToolbarIcons::Get(c.name, c.size, c.disabled).IsOk()) << c.name;
        ASSERT_EQ(FluentIcons::CacheSize(), 1u);
        // A request for the expected id, colour and size hits the same entry.
        FluentIcons::Get(c.id, ToWx(c.disabled ? theme.DisabledText : theme.Text), wxSize(c.size, c.size));
        EXPECT_EQ(FluentIcons::CacheSize(), 1u) << c.name << " at " << c.size;
    }
    testsupport::AssertRecorder asserts;
    EXPECT_FALSE(ToolbarIcons::Get("no_such_icon", 16, false).IsOk());
    ASSERT_EQ(testsupport::AssertRecorder::Messages().size(), 1u);
    EXPECT_EQ(testsupport::AssertRecorder::Messages()[0], "Unknown toolbar icon");
    EXPECT_EQ(ToolbarIcons::Table().size(), 47u);

    struct StyleCase { int style, size; bool fluent, valid; };
    // Styles 3, 8 and -1 are not valid, yet still get a usable size of 32 and count as not Fluent.
    for (StyleCase c : std::initializer_list<StyleCase>{{0, 32, false, true}, {1, 16, false, true}, {2, 32, false, true},
                        {3, 32, false, false}, {5, 16, true, true}, {6, 24, true, true}, {7, 32, true, true},
                        {8, 32, false, false}, {-1, 32, false, false}}) {
        EXPECT_EQ(ToolbarIconSize(c.style), c.size) << c.style;
        EXPECT_EQ(IsFluentToolbarStyle(c.style), c.fluent) << c.style;
        EXPECT_EQ(IsValidToolbarStyle(c.style), c.valid) << c.style;
    }
}
