#include "platform/GtkTheme.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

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

} // namespace

std::optional<Rgba> ThemeSelectedBackground()
{
    if (!gdk_display_get_default())
        return std::nullopt;
    // A fresh widget's style context sees the theme's named colours; the
    // program's own style sheet defines none, so it cannot shadow them.
    GtkWidget* probe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GdkRGBA c;
    const bool found = gtk_style_context_lookup_color(gtk_widget_get_style_context(probe),
                                                      "theme_selected_bg_color", &c);
    gtk_widget_destroy(probe);
    if (!found)
        return std::nullopt;
    return Rgba{Channel(c.red), Channel(c.green), Channel(c.blue), Channel(c.alpha)};
}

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

} // namespace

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

} // namespace platform::gtk
