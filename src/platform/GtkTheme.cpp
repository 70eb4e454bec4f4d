#include "platform/GtkTheme.h"

#include "platform/Input.h"
#include "platform/KeyCodes.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace platform::gtk {

namespace {

std::uint8_t Channel(double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

GtkSettings* Settings() { return gdk_display_get_default() ? gtk_settings_get_default() : nullptr; }

struct HandlerBox
{
    std::function<MenuKeyAnswer(const MenuKey&)> decide;
};

gboolean OnMenuKeyPress(GtkWidget* widget, GdkEventKey* ev, gpointer data)
{
    auto* box = static_cast<HandlerBox*>(data);
    // Only plain and shifted keys are mnemonics; Ctrl/Alt combinations and
    // navigation keys stay GTK's.
    const guint other = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK;
    if (ev->state & other)
        return FALSE;
    const gunichar ch = gdk_keyval_to_unicode(ev->keyval);
    if (ch == 0 || !g_unichar_isgraph(ch))
        return FALSE;
    GtkMenuShell* shell = GTK_MENU_SHELL(widget);
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    MenuKey key;
    key.ch = char32_t(ch);
    key.keycode = std::uint8_t(ev->hardware_keycode);
    GtkWidget* selected = gtk_menu_shell_get_selected_item(shell);
    key.highlighted = selected ? g_list_index(children, selected) : -1;
    const MenuKeyAnswer answer = box->decide(key);
    GtkWidget* item = nullptr;
    if (answer.kind != MenuKeyAnswer::Ignore && answer.position >= 0)
        item = static_cast<GtkWidget*>(g_list_nth_data(children, guint(answer.position)));
    g_list_free(children);
    if (!item || !GTK_IS_MENU_ITEM(item))
        return FALSE;
    gtk_menu_shell_select_item(shell, item);
    if (answer.kind == MenuKeyAnswer::Execute) {
        if (gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)))
            g_signal_emit_by_name(shell, "move-current", GTK_MENU_DIR_CHILD);
        else
            gtk_menu_shell_activate_item(shell, item, TRUE);
    }
    return TRUE;
}

void DeleteHandlerBox(gpointer data, GClosure*) { delete static_cast<HandlerBox*>(data); }

struct ChordBox
{
    std::function<bool(int, unsigned)> decide;
};

gboolean OnMenuChordPress(GtkWidget*, GdkEventKey* ev, gpointer data)
{
    unsigned mods = 0;
    if (ev->state & GDK_CONTROL_MASK)
        mods |= keys::ModCtrl;
    if (ev->state & GDK_MOD1_MASK)
        mods |= keys::ModAlt;
    if (ev->state & (GDK_SUPER_MASK | GDK_MOD4_MASK))
        mods |= keys::ModWin;
    // Shift alone is the menu's: it picks items too.
    if (!mods)
        return FALSE;
    if (ev->state & GDK_SHIFT_MASK)
        mods |= keys::ModShift;
    const int key = input::VirtualKeyOfKeycode(ev->hardware_keycode);
    if (key == 0 || keys::IsSidedModifier(key))
        return FALSE;
    return static_cast<ChordBox*>(data)->decide(key, mods) ? TRUE : FALSE;
}

void DeleteChordBox(gpointer data, GClosure*) { delete static_cast<ChordBox*>(data); }

} // namespace

namespace {

// A named colour of the theme as a window of the program sees it, with
// `over` laid on top of the screen's style sheets when given. The program's
// own sheets define no named colours, so they cannot shadow the theme's.
std::optional<GdkRGBA> LookupThemeColour(const char* name, GtkCssProvider* over = nullptr)
{
    if (!gdk_screen_get_default())
        return std::nullopt;
    GtkStyleContext* context = gtk_style_context_new();
    GtkWidgetPath* path = gtk_widget_path_new();
    gtk_widget_path_append_type(path, GTK_TYPE_WINDOW);
    gtk_style_context_set_path(context, path);
    gtk_widget_path_unref(path);
    if (over)
        gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(over), GTK_STYLE_PROVIDER_PRIORITY_USER + 1);
    GdkRGBA c;
    const bool found = gtk_style_context_lookup_color(context, name, &c);
    g_object_unref(context);
    if (!found)
        return std::nullopt;
    return c;
}

std::optional<Rgba> ThemeColour(const char* name)
{
    const auto c = LookupThemeColour(name);
    if (!c)
        return std::nullopt;
    return Rgba{Channel(c->red), Channel(c->green), Channel(c->blue), Channel(c->alpha)};
}

} // namespace

std::optional<Rgba> ThemeSelectedBackground() { return ThemeColour("theme_selected_bg_color"); }

std::optional<Rgba> ThemeWindowBackground() { return ThemeColour("theme_bg_color"); }

std::string ThemeName()
{
    GtkSettings* s = Settings();
    if (!s)
        return {};
    gchar* name = nullptr;
    g_object_get(s, "gtk-theme-name", &name, nullptr);
    std::string out = name ? name : "";
    g_free(name);
    return out;
}

bool PreferDarkTheme()
{
    GtkSettings* s = Settings();
    gboolean dark = FALSE;
    if (s)
        g_object_get(s, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}

void SetPreferDarkTheme(bool dark)
{
    GtkSettings* s = Settings();
    if (!s)
        return;
    // Every set reloads the toolkit's theme, also to the value it already
    // has, which cost the start as much as loading the theme at all.
    gboolean current = FALSE;
    g_object_get(s, "gtk-application-prefer-dark-theme", &current, nullptr);
    if (bool(current) != dark)
        g_object_set(s, "gtk-application-prefer-dark-theme", gboolean(dark), nullptr);
}

namespace {

// The variant the program asked for and what was decided for it: the
// desktop's theme (GTK_THEME, then the theme name) it was decided on, and
// the other variant laid over the desktop's theme, if any.
struct ProgramVariant
{
    bool dark = false;
    bool asked = false;
    std::string desktop;
    GtkCssProvider* over = nullptr;
};

ProgramVariant g_variant;

std::optional<bool> IsDarkBackground(GtkCssProvider* over)
{
    const auto c = LookupThemeColour("theme_bg_color", over);
    if (!c)
        return std::nullopt;
    return 0.2126 * c->red + 0.7152 * c->green + 0.0722 * c->blue < 0.5;
}

bool EndsWithNoCase(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() &&
           g_ascii_strcasecmp(s.c_str() + s.size() - tail.size(), tail.c_str()) == 0;
}

// Where a theme of the wanted side may come from: the desktop theme's own
// variant or sibling, then GTK's default theme. GTK falls back to its
// default for names it does not know, so each is checked by its colours.
std::vector<std::pair<std::string, const char*>> VariantCandidates(const std::string& desktop, bool dark)
{
    std::string family = desktop.substr(0, desktop.find(':'));
    if (EndsWithNoCase(family, "-dark"))
        family.resize(family.size() - 5);
    if (dark)
        return {{family, "dark"}, {family + "-dark", nullptr}, {family + "-Dark", nullptr}, {"Adwaita", "dark"}};
    return {{family, nullptr}, {"Adwaita", nullptr}};
}

// GTK's own themes draw the marks of check boxes, radio buttons and check
// menu items from an SVG picture when the SVG library can be loaded, and
// from the same picture as a bitmap beside it otherwise. The first checked
// box or menu item loaded that library (6.5 MB in memory) for those three
// small marks: the bitmaps are given first, just above the theme, so a
// desktop theme of its own (the name differs) keeps its marks.
void UseBuiltInMarkBitmaps(GdkScreen* screen, const std::string& theme)
{
    static GtkCssProvider* marks = nullptr;
    static std::string shownFor;
    std::string family = theme.substr(0, theme.find(':'));
    if (EndsWithNoCase(family, "-dark"))
        family.resize(family.size() - 5);
    const std::string assets = family == "Adwaita"                                         ? "Adwaita"
                               : family == "HighContrast" || family == "HighContrastInverse" ? "HighContrast"
                                                                                              : "";
    if (marks && assets == shownFor)
        return;
    if (marks) {
        gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(marks));
        g_object_unref(marks);
        marks = nullptr;
    }
    shownFor = assets;
    if (assets.empty())
        return;
    const std::string folder = "resource:///org/gtk/libgtk/theme/" + assets + "/assets/";
    const auto mark = [&](const char* name) {
        return "{ -gtk-icon-source: -gtk-recolor(url(\"" + folder + name + "-symbolic.symbolic.png\")); }\n";
    };
    const std::string css = "check:checked " + mark("check") + "check:indeterminate " + mark("dash") +
                            "treeview.view radio:checked:selected, radio:checked " + mark("bullet") +
                            "treeview.view radio:indeterminate:selected, radio:indeterminate " + mark("dash");
    marks = gtk_css_provider_new();
    GError* error = nullptr;
    gtk_css_provider_load_from_data(marks, css.data(), gssize(css.size()), &error);
    if (error) {
        g_warning("mark bitmaps rejected: %s", error->message);
        g_error_free(error);
        g_object_unref(marks);
        marks = nullptr;
        return;
    }
    // Above the desktop's theme and the variant laid over it.
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(marks),
                                              GTK_STYLE_PROVIDER_PRIORITY_SETTINGS + 2);
}

void DecideProgramVariant()
{
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen || !g_variant.asked)
        return;
    const char* forced = g_getenv("GTK_THEME");
    const std::string name = ThemeName();
    const std::string desktop = forced && *forced ? forced : name;
    const std::string key = std::string(forced ? forced : "") + '\n' + name;
    if (key == g_variant.desktop)
        return;
    g_variant.desktop = key;
    if (g_variant.over) {
        gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(g_variant.over));
        g_variant.over = nullptr;
    }
    UseBuiltInMarkBitmaps(screen, desktop);
    // High contrast is the user's need, above the program's look.
    if (desktop.rfind("HighContrast", 0) == 0)
        return;
    const auto shown = IsDarkBackground(nullptr);
    if (!shown || *shown == g_variant.dark)
        return;
    for (const auto& [theme, variant] : VariantCandidates(desktop, g_variant.dark)) {
        GtkCssProvider* candidate = gtk_css_provider_get_named(theme.c_str(), variant);
        if (candidate && IsDarkBackground(candidate) == g_variant.dark) {
            // GTK keeps the desktop's theme at the settings priority; one
            // above it, below the sheets of the program, the toolkit's
            // single widgets and the user's own.
            gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(candidate),
                                                      GTK_STYLE_PROVIDER_PRIORITY_SETTINGS + 1);
            g_variant.over = candidate;
            UseBuiltInMarkBitmaps(screen, theme);
            return;
        }
    }
}

void OnDesktopThemeChanged(GObject*, GParamSpec*, gpointer) { DecideProgramVariant(); }

} // namespace

void SetProgramThemeVariant(bool dark)
{
    GtkSettings* s = Settings();
    if (!s)
        return;
    const bool first = !g_variant.asked;
    if (first)
        g_signal_connect(s, "notify::gtk-theme-name", G_CALLBACK(OnDesktopThemeChanged), nullptr);
    const bool changed = first || g_variant.dark != dark;
    g_variant.asked = true;
    g_variant.dark = dark;
    SetPreferDarkTheme(dark);
    if (!changed)
        return DecideProgramVariant();
    g_variant.desktop.clear();
    DecideProgramVariant();
    // The toolkit keeps the colours it read from the theme until the theme
    // name changes; at the first choice, before any window, it has read none.
    if (!first)
        g_object_notify(G_OBJECT(s), "gtk-theme-name");
}

namespace {

// Loads `css` into the provider of `slot`, added to the screen at `priority`
// on first use; a rejected text keeps the sheet in force.
bool LoadScreenCss(GtkCssProvider*& slot, const std::string& css, int priority)
{
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen)
        return false;
    // Check the text on a scratch provider first, so a rejected sheet keeps
    // the one in force.
    GtkCssProvider* check = gtk_css_provider_new();
    GError* error = nullptr;
    const bool ok = gtk_css_provider_load_from_data(check, css.data(), gssize(css.size()), &error);
    if (error) {
        g_warning("program style sheet rejected: %s\n%s", error->message, css.c_str());
        g_error_free(error);
    }
    if (!ok || error) {
        g_object_unref(check);
        return false;
    }
    if (!slot) {
        slot = check;
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(slot), guint(priority));
    } else {
        g_object_unref(check);
        gtk_css_provider_load_from_data(slot, css.data(), gssize(css.size()), nullptr);
    }
    return true;
}

// The holds alive, and whether the first turned the setting off (not when
// the desktop has it off).
int g_transitionHolds = 0;
bool g_transitionsTurnedOff = false;

} // namespace

StyleTransitionsHeld::StyleTransitionsHeld()
{
    if (g_transitionHolds++ > 0)
        return;
    GtkSettings* s = Settings();
    gboolean on = FALSE;
    if (s)
        g_object_get(s, "gtk-enable-animations", &on, nullptr);
    g_transitionsTurnedOff = on;
    if (on)
        g_object_set(s, "gtk-enable-animations", FALSE, nullptr);
}

StyleTransitionsHeld::~StyleTransitionsHeld()
{
    if (--g_transitionHolds > 0 || !g_transitionsTurnedOff)
        return;
    g_transitionsTurnedOff = false;
    // Back to the desktop's value, still followed when it changes.
    if (GtkSettings* s = Settings())
        gtk_settings_reset_property(s, "gtk-enable-animations");
}

bool SetApplicationCss(const std::string& css)
{
    static GtkCssProvider* provider = nullptr;
    return LoadScreenCss(provider, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

bool SetWidgetStateCss(const std::string& css)
{
    // One step above the colours the toolkit gives each widget (at the
    // application priority), still below the user's own style sheet.
    static GtkCssProvider* provider = nullptr;
    return LoadScreenCss(provider, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void SetMenuKeyHandler(void* gtkMenuShell, std::function<MenuKeyAnswer(const MenuKey&)> decide)
{
    auto* w = static_cast<GtkWidget*>(gtkMenuShell);
    if (!w || !GTK_IS_MENU_SHELL(w))
        return;
    g_signal_handlers_disconnect_matched(w, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, (gpointer)OnMenuKeyPress, nullptr);
    g_signal_connect_data(w, "key-press-event", G_CALLBACK(OnMenuKeyPress), new HandlerBox{std::move(decide)},
                          DeleteHandlerBox, GConnectFlags(0));
}

void SetMenuChordHandler(void* gtkMenuShell, std::function<bool(int key, unsigned modifiers)> decide)
{
    auto* w = static_cast<GtkWidget*>(gtkMenuShell);
    if (!w || !GTK_IS_MENU_SHELL(w))
        return;
    g_signal_handlers_disconnect_matched(w, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, (gpointer)OnMenuChordPress, nullptr);
    g_signal_connect_data(w, "key-press-event", G_CALLBACK(OnMenuChordPress), new ChordBox{std::move(decide)},
                          DeleteChordBox, GConnectFlags(0));
}

void ShowMenuImages(void* gtkMenuShell)
{
    auto* w = static_cast<GtkWidget*>(gtkMenuShell);
    if (!w || !GTK_IS_MENU_SHELL(w))
        return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* c = children; c; c = c->next)
        if (GTK_IS_IMAGE_MENU_ITEM(c->data))
            gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(c->data), TRUE);
    g_list_free(children);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void PopdownMenu(void* gtkMenu)
{
    auto* w = static_cast<GtkWidget*>(gtkMenu);
    if (w && GTK_IS_MENU(w))
        gtk_menu_popdown(GTK_MENU(w));
}

bool IsMenuShown(void* gtkMenu)
{
    auto* w = static_cast<GtkWidget*>(gtkMenu);
    if (!w || !GTK_IS_MENU(w))
        return false;
    GtkWidget* top = gtk_widget_get_toplevel(w);
    return gtk_widget_get_mapped(w) && top && gtk_widget_get_mapped(top);
}

namespace {

void ResetStyleTree(GtkWidget* w)
{
    gtk_widget_reset_style(w);
    // Reset alone, a hidden widget keeps its old font and metrics until
    // its window shows: a submenu took its width from them at its first
    // opening. Told now, each widget takes the new style at once.
    g_signal_emit_by_name(w, "style-updated");
    gtk_widget_queue_resize(w);
    if (GTK_IS_CONTAINER(w)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* c = children; c; c = c->next)
            ResetStyleTree(GTK_WIDGET(c->data));
        g_list_free(children);
    }
}

} // namespace

void RenewMenuStyle(void* gtkMenu)
{
    auto* w = static_cast<GtkWidget*>(gtkMenu);
    if (!w || !GTK_IS_MENU(w))
        return;
    // GTK restyles a hidden window only once it is shown again, after the
    // menu has taken its size from the sizes kept from its last opening:
    // it would open at the old scale, cut or half empty.
    GtkWidget* top = gtk_widget_get_toplevel(w);
    // A menu on the screen follows the sheet by itself.
    if (!gtk_widget_get_visible(top))
        ResetStyleTree(top);
}

bool SelectMenuItem(void* gtkMenuShell, int n)
{
    auto* w = static_cast<GtkWidget*>(gtkMenuShell);
    if (!w || !GTK_IS_MENU_SHELL(w) || n < 0)
        return false;
    GtkWidget* target = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    int seen = 0;
    for (GList* c = children; c && !target; c = c->next) {
        GtkWidget* item = GTK_WIDGET(c->data);
        if (GTK_IS_SEPARATOR_MENU_ITEM(item) || !gtk_widget_get_visible(item) || !gtk_widget_is_sensitive(item))
            continue;
        if (seen++ == n)
            target = item;
    }
    g_list_free(children);
    if (!target)
        return false;
    gtk_menu_shell_select_item(GTK_MENU_SHELL(w), target);
    return true;
}

MenuGeometry ShownMenuGeometry(void* gtkMenu)
{
    MenuGeometry g;
    if (!IsMenuShown(gtkMenu))
        return g;
    GtkWidget* top = gtk_widget_get_toplevel(static_cast<GtkWidget*>(gtkMenu));
    GdkWindow* window = gtk_widget_get_window(top);
    if (!window)
        return g;
    gdk_window_get_origin(window, &g.x, &g.y);
    g.width = gdk_window_get_width(window);
    g.height = gdk_window_get_height(window);
    return g;
}

bool IsImageMenuItem(void* gtkMenuItem)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return gtkMenuItem && GTK_IS_IMAGE_MENU_ITEM(gtkMenuItem);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void ForgetSubmenuOwner(void* gtkMenuItem)
{
    auto* item = static_cast<GtkWidget*>(gtkMenuItem);
    if (!item || !GTK_IS_MENU_ITEM(item))
        return;
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)))
        g_signal_handlers_disconnect_matched(submenu, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, item);
}

void PlaceAsBarMenu(void* gtkMenu)
{
    if (gtkMenu && GTK_IS_MENU(gtkMenu))
        g_object_set(G_OBJECT(gtkMenu), "rect-anchor-dx", 0, "rect-anchor-dy", 0, nullptr);
}

PictureSize MenuItemPictureSize(void* gtkMenuItem)
{
    PictureSize size;
    if (!IsImageMenuItem(gtkMenuItem))
        return size;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* image = gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(gtkMenuItem));
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!image || !gtk_widget_get_visible(image))
        return size;
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(image, nullptr, &natural);
    size.width = natural.width;
    size.height = natural.height;
    return size;
}

} // namespace platform::gtk
