#include "platform/SettingsDialogView.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/QuietStderr.h"

namespace quorvane::platform {

namespace {

// Compact controls in an 8-point font, so they fit the places the template gives them.
constexpr const char* dialogCss = R"(
.quorvane-settings, .quorvane-settings * { font-size: 8pt; }
.quorvane-settings button { min-height: 0; min-width: 0; padding: 0 4px; }
.quorvane-settings combobox button { padding: 0 2px 0 4px; }
.quorvane-settings combobox arrow { min-width: 10px; min-height: 10px; }
)";

struct View {
    SettingsDialogEvents* events = nullptr;
    GMainLoop* loop = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* run = nullptr;
    GtkWidget* close = nullptr;
    GtkWidget* mode = nullptr;
    DialogResult result = DialogResult::Close;

    void finish(DialogResult r) {
        result = r;
        if (g_main_loop_is_running(loop)) g_main_loop_quit(loop);
    }
};

int pixelsX(int units) { return static_cast<int>(std::lround(units * dialogUnitX)); }
int pixelsY(int units) { return static_cast<int>(std::lround(units * dialogUnitY)); }

void place(GtkWidget* fixed, GtkWidget* widget, const DialogRect& r) {
    gtk_widget_set_size_request(widget, pixelsX(r.width), pixelsY(r.height));
    gtk_fixed_put(GTK_FIXED(fixed), widget, pixelsX(r.x), pixelsY(r.y));
}

GtkWidget* makeList(const DialogList& list) {
    GtkWidget* combo = gtk_combo_box_text_new();
    for (const auto& entry : list.entries) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), entry.c_str());
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), list.selected);
    return combo;
}

void onRun(GtkButton*, gpointer data) { static_cast<View*>(data)->finish(DialogResult::Run); }

void onClose(GtkButton*, gpointer data) { static_cast<View*>(data)->finish(DialogResult::Close); }

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<View*>(data)->finish(DialogResult::Close);
    return TRUE;
}

void onResolution(GtkComboBox* combo, gpointer data) {
    static_cast<View*>(data)->events->resolutionSelected(gtk_combo_box_get_active(combo));
}

void onColorDepth(GtkComboBox* combo, gpointer data) {
    static_cast<View*>(data)->events->colorDepthSelected(gtk_combo_box_get_active(combo));
}

void onDisplay(GtkComboBox* combo, gpointer data) {
    static_cast<View*>(data)->events->displaySelected(gtk_combo_box_get_active(combo));
}

void onMode(GtkToggleButton* button, gpointer data) {
    auto* view = static_cast<View*>(data);
    view->events->modeToggled(gtk_toggle_button_get_active(button) != FALSE);
    gtk_button_set_label(GTK_BUTTON(button), view->events->modeCaption().c_str());
}

// Esc closes. Enter presses the focused push button, and Run wherever else the focus is.
gboolean onKey(GtkWidget*, GdkEventKey* key, gpointer data) {
    auto* view = static_cast<View*>(data);
    switch (key->keyval) {
        case GDK_KEY_Escape:
            view->finish(DialogResult::Close);
            return TRUE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter: {
            const bool onClose = gtk_window_get_focus(GTK_WINDOW(view->window)) == view->close;
            view->finish(onClose ? DialogResult::Close : DialogResult::Run);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

void onPixelsFreed(guchar*, gpointer) {}

// In the middle of the desktop's work area (the screen without its panels), kept inside it.
void centreInWorkArea(GtkWindow* window) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        return;
    }
    GdkRectangle work;
    gdk_monitor_get_workarea(monitor, &work);
    // The window's size counts only the controls that are shown.
    gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(window)));
    GtkRequisition size;
    gtk_widget_get_preferred_size(GTK_WIDGET(window), nullptr, &size);
    const int x = work.x + std::max(0, (work.width - size.width) / 2);
    const int y = work.y + std::max(0, (work.height - size.height) / 2);
    gtk_window_move(window, x, y);
}

}  // namespace

DialogResult runSettingsDialog(const SettingsDialogContent& content, SettingsDialogEvents& events) {
    // Number formats stay those of the C locale for the rest of the program.
    gtk_disable_setlocale();
    {
        // GTK's start complains on stderr about a compositor without a seat; the outcome is
        // told by the caller.
        const QuietStderr quiet;
        if (!gtk_init_check(nullptr, nullptr)) return DialogResult::Unavailable;
    }
    // Without input devices nobody could answer the dialog: it would wait for ever.
    if (!gdk_display_get_default_seat(gdk_display_get_default())) return DialogResult::NoSeat;

    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, dialogCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    View view;
    view.events = &events;
    view.loop = g_main_loop_new(nullptr, FALSE);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view.window = window;
    gtk_window_set_title(GTK_WINDOW(window), content.title.c_str());
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "quorvane-settings");

    // A thin border all round, as the dialog has no frame of the window manager's.
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_OUT);
    gtk_container_add(GTK_CONTAINER(window), frame);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, pixelsX(content.size.width), pixelsY(content.size.height));
    gtk_container_add(GTK_CONTAINER(frame), fixed);

    // Controls go in in the template's order, which is also the focus order.
    view.run = gtk_button_new_with_mnemonic(content.runCaption.c_str());
    place(fixed, view.run, content.runRect);
    view.close = gtk_button_new_with_mnemonic(content.closeCaption.c_str());
    place(fixed, view.close, content.closeRect);
    GtkWidget* resolutions = makeList(content.resolutions);
    place(fixed, resolutions, content.resolutions.rect);

    if (content.banner.rgb && content.banner.width > 0 && content.banner.height > 0) {
        GdkPixbuf* pixels = gdk_pixbuf_new_from_data(
            content.banner.rgb, GDK_COLORSPACE_RGB, FALSE, 8, content.banner.width,
            content.banner.height, content.banner.width * 3, &onPixelsFreed, nullptr);
        GtkWidget* banner = gtk_image_new_from_pixbuf(pixels);
        g_object_unref(pixels);
        // The picture keeps its own size, whatever the template says.
        gtk_fixed_put(GTK_FIXED(fixed), banner, pixelsX(content.bannerRect.x),
                      pixelsY(content.bannerRect.y));
    }

    GtkWidget* depths = makeList(content.colorDepths);
    place(fixed, depths, content.colorDepths.rect);

    // A push-like toggle: drawn as a button, pressed in while windowed.
    view.mode = gtk_toggle_button_new_with_mnemonic(content.modeCaption.c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(view.mode), content.modeChecked);
    place(fixed, view.mode, content.modeRect);

    GtkWidget* displays = nullptr;
    if (content.displays.entries.size() > 1) {
        displays = makeList(content.displays);
        place(fixed, displays, content.displays.rect);
    }

    GtkWidget* version = gtk_label_new(content.versionText.c_str());
    gtk_label_set_justify(GTK_LABEL(version), GTK_JUSTIFY_CENTER);
    {
        // Centred on its place, even where the font is wider than the template's.
        int minimum = 0, natural = 0;
        gtk_widget_get_preferred_width(version, &minimum, &natural);
        const DialogRect& r = content.versionRect;
        const int width = std::max(natural, pixelsX(r.width));
        gtk_widget_set_size_request(version, width, pixelsY(r.height));
        gtk_fixed_put(GTK_FIXED(fixed), version, pixelsX(r.x) + (pixelsX(r.width) - width) / 2,
                      pixelsY(r.y));
    }

    gtk_widget_set_can_default(view.run, TRUE);
    gtk_window_set_default(GTK_WINDOW(window), view.run);

    // Tab goes Run, Close, resolution, colour depth, mode (then the monitor); GTK alone would
    // follow the places.
    {
        GList* chain = nullptr;
        for (GtkWidget* w : {view.run, view.close, resolutions, depths, view.mode, displays}) {
            if (w) chain = g_list_append(chain, w);
        }
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_container_set_focus_chain(GTK_CONTAINER(fixed), chain);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_list_free(chain);
    }

    g_signal_connect(view.run, "clicked", G_CALLBACK(onRun), &view);
    g_signal_connect(view.close, "clicked", G_CALLBACK(onClose), &view);
    g_signal_connect(resolutions, "changed", G_CALLBACK(onResolution), &view);
    g_signal_connect(depths, "changed", G_CALLBACK(onColorDepth), &view);
    g_signal_connect(view.mode, "toggled", G_CALLBACK(onMode), &view);
    if (displays) g_signal_connect(displays, "changed", G_CALLBACK(onDisplay), &view);
    g_signal_connect(window, "key-press-event", G_CALLBACK(onKey), &view);
    g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), &view);

    centreInWorkArea(GTK_WINDOW(window));
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view.run);
    gtk_window_present(GTK_WINDOW(window));
    g_main_loop_run(view.loop);

    gtk_widget_destroy(window);
    while (gtk_events_pending()) gtk_main_iteration();
    // The dialog is off the screen before anything else opens.
    gdk_display_sync(gdk_display_get_default());
    gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css));
    g_object_unref(css);
    g_main_loop_unref(view.loop);
    return view.result;
}

}  // namespace quorvane::platform
