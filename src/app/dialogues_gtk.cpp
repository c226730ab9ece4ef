/*
 * Shows questions, alerts and pickers as modal GTK dialogs, after a one-time check that a display
 * can be reached. Without a display a question goes unanswered and an alert goes to the error
 * stream, while a picker throws so that it is not mistaken for a cancel. Each dialog runs its own
 * nested loop, is destroyed, and then has its pending events drained.
 */
#include "app/dialogues_gtk.h"

#include <gtk/gtk.h>

#include <iostream>
#include <mutex>

#include "app/journal.h"

namespace vireline::app {

namespace fs = std::filesystem;

// The first call initialises GTK and the answer is kept for the life of the process; call_once
// makes concurrent callers wait for that first result.
bool gtk_disponible() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = gtk_init_check(nullptr, nullptr); });
    return ok;
}

// The journal is borrowed, not owned, so a stream given here must outlive this object; null means
// standard output.
DialoguesGtk::DialoguesGtk(std::ostream* journal) : journal_(journal ? journal : &std::cout) {}

std::optional<std::string> DialoguesGtk::ask(const std::string& message, const std::vector<std::string>& labels,
                                             const std::string& default_label) {
    if (!gtk_disponible()) {
        *journal_ << message << std::endl << "(aucun affichage : la question reste sans réponse)" << std::endl;
        return std::nullopt;
    }
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), APP_NAME);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);

    GtkWidget* label = gtk_label_new(message.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_LEFT);
    // The label wraps, so it is given a width of 420 pixels to wrap in; -1 leaves the height to
    // the text.
    gtk_widget_set_size_request(label, 420, -1);
    gtk_widget_set_margin_start(label, 18);
    gtk_widget_set_margin_end(label, 18);
    gtk_widget_set_margin_top(label, 16);
    gtk_widget_set_margin_bottom(label, 16);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), label, TRUE, TRUE, 0);

    int default_index = -1;
    GtkWidget* bar = nullptr;
    for (size_t i = 0; i < labels.size(); ++i) {
        // The response id of a button is its index in labels. GTK's own responses, such as closing
        // the dialog, are negative and so cannot collide with it.
        GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), labels[i].c_str(), static_cast<int>(i));
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(button)); child && GTK_IS_LABEL(child)) {
            gtk_label_set_width_chars(GTK_LABEL(child), 16);
        }
        // The buttons share one parent, so whichever was added last gives the bar; it stays null
        // when labels is empty.
        bar = gtk_widget_get_parent(button);
        // With duplicate labels the last match becomes the default; with no match the index stays
        // -1 and no default is set.
        if (labels[i] == default_label) default_index = static_cast<int>(i);
    }
    if (bar) {
        gtk_container_set_border_width(GTK_CONTAINER(bar), 0);
        gtk_widget_set_margin_start(bar, 14);
        gtk_widget_set_margin_end(bar, 14);
        gtk_widget_set_margin_top(bar, 12);
        gtk_widget_set_margin_bottom(bar, 12);
        if (GTK_IS_BOX(bar)) gtk_box_set_spacing(GTK_BOX(bar), 4);
    }
    if (default_index >= 0) {
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), default_index);
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), default_index);
        gtk_widget_grab_focus(button);
    }
    gtk_widget_show_all(dialog);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    // Destroying the dialog only queues part of the work; draining the events lets it leave the
    // screen before the caller goes on, perhaps to something slow.
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    // With {"Oui", "Non"}, a click on the second button gives 1 and returns "Non", while closing
    // the dialog gives a negative value and returns nothing.
    if (response < 0 || response >= static_cast<int>(labels.size())) return std::nullopt;
    return labels[static_cast<size_t>(response)];
}

// Reuses ask with a single button and ignores the answer, since closing the dialog is as good as
// pressing it.
void DialoguesGtk::alert(const std::string& message) {
    if (!gtk_disponible()) {
        std::cerr << message << std::endl;
        return;
    }
    ask(message, {"OK"}, "OK");
}

void DialoguesGtk::notify(const std::string& message) { *journal_ << message << std::endl; }

// Takes the folder, the second element of the command, because ouvrir_avec_systeme supplies the
// opener itself.
void DialoguesGtk::reveal(const fs::path& path) { ouvrir_avec_systeme(commande_reveal_linux(path)[1]); }

namespace {

// Shared by both pickers: the action decides between a folder and a file, and audio_filter adds
// the file type choices.
std::optional<fs::path> choisir(GtkFileChooserAction action, const std::string& prompt, const fs::path& initial,
                                bool audio_filter) {
    if (!gtk_disponible()) throw SelecteurImpossible("Aucun affichage graphique n'est disponible.");
    GtkWidget* dialog = gtk_file_chooser_dialog_new(prompt.c_str(), nullptr, action, "Annuler", GTK_RESPONSE_CANCEL,
                                                    "Choisir", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // The error_code overload keeps an unreadable initial path from throwing; the chooser then
    // starts in a folder of its own choice.
    std::error_code ec;
    if (!initial.empty() && fs::is_directory(initial, ec)) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), initial.c_str());
    }
    if (audio_filter) {
        GtkFileFilter* audio = gtk_file_filter_new();
        gtk_file_filter_set_name(audio, "Fichiers audio");
        for (const char* pattern :
             {"*.mp3", "*.wav", "*.aac", "*.m4a", "*.flac", "*.ogg", "*.aif", "*.aiff", "*.caf"}) {
            gtk_file_filter_add_pattern(audio, pattern);
        }
        // The dialog takes ownership of the filter, so it is not released here.
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), audio);
        GtkFileFilter* all = gtk_file_filter_new();
        gtk_file_filter_set_name(all, "Tous les fichiers");
        gtk_file_filter_add_pattern(all, "*");
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), all);
    }
    std::optional<fs::path> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // The name can be null when the selection has no local path, which then counts as nothing
        // chosen; otherwise it belongs to the caller and must be freed.
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = fs::path(name);
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    return chosen;
}

}  // namespace

std::optional<fs::path> DialoguesGtk::choose_folder(const std::string& prompt, const fs::path& initial) {
    return choisir(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, prompt, initial, false);
}

std::optional<fs::path> DialoguesGtk::choose_file(const std::string& prompt, const fs::path& initial) {
    return choisir(GTK_FILE_CHOOSER_ACTION_OPEN, prompt, initial, true);
}

}  // namespace vireline::app
