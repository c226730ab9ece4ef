/*
 * Shows the page in a GTK window with a WebKit view and carries calls both ways between the page
 * and the Api. A page call arrives as JSON text, runs on a detached thread and is answered back on
 * the window's thread, where GTK and WebKit objects must be used. Calls to the page take the same
 * route through sur_fil_fenetre. appels_ counts the threads still using the window, and executer
 * waits on it after the main loop ends. Closing the window clears the widget pointers, which later
 * tasks test before acting.
 */
#include "app/fenetre/fenetre_gtk.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <future>
#include <iostream>
#include <thread>

#include "app/api.h"
#include "app/dialogues_gtk.h"
#include "app/journal.h"
#include "app/limites_entrees.h"
#include "app/ressources.h"

namespace vireline::app::fenetre {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Runs `f` on the thread of the default main context (the window's thread).
void sur_fil_fenetre(std::function<void()> f) {
    // The function is moved to the heap because it may run after this call has returned; the
    // destroy callback deletes it afterwards. When the caller already owns the context, it runs at
    // once instead of being queued.
    auto* p = new std::function<void()>(std::move(f));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Makes the queued source run a single time.
            return G_SOURCE_REMOVE;
        },
        p, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs f on the window's thread and blocks until its result, or its exception, comes back through
// the future.
template <typename T>
T sur_fil_fenetre_et_attendre(std::function<T()> f) {
    // On the window's own thread, waiting would block the very loop that has to run f, so f is
    // called directly.
    if (g_main_context_is_owner(g_main_context_default())) return f();
    // A promise cannot be copied but std::function needs a copyable lambda, hence the shared
    // pointer.
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    sur_fil_fenetre([promise, f = std::move(f)] {
        try {
            promise->set_value(f());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future.get();
}

// The page script that gives the page its `window.vireline_pont` (see ui/pont.js).
const char* SCRIPT_PONT = R"JS(
window.vireline_pont = {
  mode: "fenetre",
  appeler: function (nom, args) {
    return window.webkit.messageHandlers.vireline
      .postMessage(JSON.stringify({ nom: nom, args: args || {} }))
      .then(function (texte) { return JSON.parse(texte); });
  }
};
)JS";

}  // namespace

// Fills raison only on failure, and accepts null when the caller does not want the text.
bool webview_disponible(std::string* raison) {
    if (gtk_disponible()) return true;
    if (raison) *raison = "aucun affichage graphique (GTK n'a pas pu s'initialiser)";
    return false;
}

// Static functions with the signatures GTK and WebKit expect; self is the window passed when the
// signal was connected. Nesting them in the class gives them access to its private members.
struct FenetreGtk::Rappels {
    static gboolean message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer self) {
        auto* f = static_cast<FenetreGtk*>(self);
        char* text = jsc_value_to_string(value);
        std::string message = text ? text : "";
        g_free(text);
        // The answer is sent after this handler has returned, so the reply and the script context
        // are each given an extra reference. repondre releases both once it has answered.
        webkit_script_message_reply_ref(reply);
        JSCContext* context = jsc_value_get_context(value);
        g_object_ref(context);
        f->repondre(message, reply, context);
        // Tells WebKit that the message is handled and that the reply will follow.
        return TRUE;
    }

    static void chargement(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        if (event == WEBKIT_LOAD_FINISHED) static_cast<FenetreGtk*>(self)->apres_chargement_de_page();
    }

    static gboolean politique(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer self) {
        // Other kinds of decision keep WebKit's default handling, which is what returning FALSE
        // means.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const std::string uri = webkit_uri_request_get_uri(request);
        const std::string& page = static_cast<FenetreGtk*>(self)->uri_page_;
        // The window shows its page and nothing else (a dropped file must not replace it).
        if (uri == page || uri.rfind(page + "#", 0) == 0 || uri.rfind(page + "?", 0) == 0) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // A drop offering URIs is taken from the web view: its data is asked for here, and
    // `depot` receives it. The web view also asks for the data while the pointer only moves
    // over it (for the page's drag events); those answers are left to it.
    static gboolean lacher(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer self) {
        const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
        for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
            if (GDK_POINTER_TO_ATOM(t->data) != uri_list) continue;
            // Set before the data is requested, so that depot can tell this answer from those the
            // web view asked for itself.
            static_cast<FenetreGtk*>(self)->depot_attendu_ = true;
            gtk_drag_get_data(widget, context, uri_list, time);
            // Keeps the web view's own handler from also treating the drop.
            g_signal_stop_emission_by_name(widget, "drag-drop");
            return TRUE;
        }
        return FALSE;  // text and other drops: the page's own handlers (default prevented)
    }

    static void depot(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                      gpointer self) {
        auto* f = static_cast<FenetreGtk*>(self);
        // Returning without stopping the signal leaves the data to the web view.
        if (!f->depot_attendu_) return;
        f->depot_attendu_ = false;
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        std::vector<std::string> list;
        if (gchar** uris = gtk_selection_data_get_uris(data)) {
            // The list ends with a null pointer; each URI is copied before the whole array is
            // freed.
            for (gchar** u = uris; *u; ++u) list.emplace_back(*u);
            g_strfreev(uris);
        }
        // A drop without a local path does nothing.
        gtk_drag_finish(context, f->deposer_uris(list), FALSE, time);
    }

    // Reached however the window goes away. The pointers are cleared first, so tasks still queued
    // find no view and do nothing, and the destructor does not destroy the window again.
    // gtk_main_quit then lets executer go on to its shutdown steps.
    static void detruite(GtkWidget*, gpointer self) {
        auto* f = static_cast<FenetreGtk*>(self);
        f->vue_ = nullptr;
        f->fenetre_ = nullptr;
        // Closing the window stops every analysis: workers and their ffmpeg die with it.
        f->api_.arreter();
        gtk_main_quit();
    }

    // GLib calls this from the main loop and not inside the signal handler itself, so GTK can be
    // used here. The source is kept because executer removes it by its id.
    static gboolean signal_arret(gpointer self) {
        static_cast<FenetreGtk*>(self)->fermer();
        return G_SOURCE_CONTINUE;
    }
};

FenetreGtk::FenetreGtk(Api& api, OptionsFenetreGtk options) : api_(api), options_(std::move(options)) {
    // Without a page in the options, the bundled ui/index.html is shown.
    if (options_.page.empty()) options_.page = _bundle_dir() / "ui" / "index.html";
}

FenetreGtk::~FenetreGtk() {
    // After a normal run the pointer is already null; this covers a window that still exists.
    if (fenetre_) gtk_widget_destroy(fenetre_);
}

// Answers one page call without holding up the window. The call runs on its own thread, and its
// result or its error text is then posted back as the single reply.
void FenetreGtk::repondre(const std::string& message, void* reply_ptr, void* context_ptr) {
    auto* reply = static_cast<WebKitScriptMessageReply*>(reply_ptr);
    auto* context = static_cast<JSCContext*>(context_ptr);
    // Counted before the thread starts, so executer cannot see zero while a call is about to
    // begin.
    ++appels_;
    std::thread([this, message, reply, context] {
        bool ok = true;
        std::string answer;
        try {
            // Unreadable JSON or a missing "nom" throws and becomes an error reply; a missing
            // "args" becomes an empty object.
            const json call = ostravel::fondation::lire_json(message, limites_message_page());
            const json result = api_.appeler(call.at("nom").get<std::string>(), call.value("args", json::object()));
            answer = result.dump(-1, ' ', true, json::error_handler_t::replace);
        } catch (const std::exception& e) {
            ok = false;
            answer = e.what();
        }
        // The script value has to be built on the window's thread. The task holds the reply and
        // the context but not the window, so it does not depend on the view still being there.
        sur_fil_fenetre([reply, context, ok, answer] {
            if (ok) {
                JSCValue* value = jsc_value_new_string(context, answer.c_str());
                webkit_script_message_reply_return_value(reply, value);
                g_object_unref(value);
            } else {
                webkit_script_message_reply_return_error_message(reply, answer.c_str());
            }
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
        // Lowered after the reply is posted, so once the count reaches zero the replies are at
        // least in the queue that executer drains.
        --appels_;
    }).detach();
}

// Acts on the first finished load; charge_ keeps a reload from opening the folder a second time.
void FenetreGtk::apres_chargement_de_page() {
    if (charge_) return;
    charge_ = true;
    if (options_.dossier) {
        // Scanning a large folder must not freeze the window.
        auto dossier = *options_.dossier;
        const bool analyser = options_.analyser;
        ++appels_;
        std::thread([this, dossier, analyser] {
            api_.ouvrir_au_chargement(dossier, analyser);
            --appels_;
        }).detach();
    }
    // Called on the window's thread without waiting for the folder to be opened.
    if (options_.apres_chargement) options_.apres_chargement(*this);
}

// The script text is built on the caller's thread and evaluated on the window's. The view is
// tested inside the task, since the window may close between the two.
void FenetreGtk::appeler_page(const std::string& fonction, const json& arguments) {
    std::string script = texte_appel_page(fonction, arguments);
    sur_fil_fenetre([this, script = std::move(script)] {
        if (!vue_) return;
        webkit_web_view_evaluate_javascript(vue_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    });
}

namespace {

// Runs the system's own chooser, modal to parent when there is one, and returns nothing unless the
// user accepts. It must be called on the window's thread.
std::optional<fs::path> choisir_natif(GtkWidget* parent, GtkFileChooserAction action, const std::string& titre,
                                      const std::string& filtre) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(titre.c_str(), parent ? GTK_WINDOW(parent) : nullptr, action, "Choisir", "Annuler");
    if (!filtre.empty()) {
        // "Label (*.a;*.b)"
        GtkFileFilter* filter = gtk_file_filter_new();
        // "Audio (*.mp3;*.wav)" is shown whole as the filter's name, and the text between the
        // first "(" and the last ")" gives the two patterns *.mp3 and *.wav.
        const auto open = filtre.find('(');
        const auto close = filtre.rfind(')');
        gtk_file_filter_set_name(filter, filtre.c_str());
        if (open != std::string::npos && close != std::string::npos && close > open) {
            std::string patterns = filtre.substr(open + 1, close - open - 1);
            size_t start = 0;
            while (start <= patterns.size()) {
                const size_t end = patterns.find(';', start);
                const std::string p =
                    patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
                // Empty pieces are skipped, so a trailing ";" adds no pattern.
                if (!p.empty()) gtk_file_filter_add_pattern(filter, p.c_str());
                if (end == std::string::npos) break;
                start = end + 1;
            }
        }
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    }
    std::optional<fs::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            chosen = fs::path(name);
            g_free(name);
        }
    }
    // No parent container owns a native chooser, so the reference from its creation is dropped
    // here.
    g_object_unref(chooser);
    return chosen;
}

}  // namespace

std::optional<fs::path> FenetreGtk::choisir_dossier() {
    return sur_fil_fenetre_et_attendre<std::optional<fs::path>>([this]() -> std::optional<fs::path> {
        // Tested on the window's thread, because the window may have closed while the request was
        // queued; the caller then gets the same answer as for a cancel.
        if (!fenetre_) return std::nullopt;
        return choisir_natif(fenetre_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Choisir un dossier", "");
    });
}

std::optional<fs::path> FenetreGtk::choisir_fichier(const std::string& filtre) {
    // The filter text is captured by copy for the trip to the other thread.
    return sur_fil_fenetre_et_attendre<std::optional<fs::path>>([this, filtre]() -> std::optional<fs::path> {
        if (!fenetre_) return std::nullopt;
        return choisir_natif(fenetre_, GTK_FILE_CHOOSER_ACTION_OPEN, "Choisir un fichier", filtre);
    });
}

// Returns at once, with true when at least one local path was found; depot passes that on to GTK
// as the outcome of the drop. The paths themselves are handled on a counted thread.
bool FenetreGtk::deposer_uris(const std::vector<std::string>& uris) {
    auto paths = chemins_depuis_uris(uris);
    if (paths.empty()) return false;
    ++appels_;
    std::thread([this, paths] {
        api_._deposer(paths);
        --appels_;
    }).detach();
    return true;
}

// Evaluates a script and passes its value to fin as JSON text, so a string arrives with its
// quotes. It uses the view directly, unlike appeler_page, and so must be called on the window's
// thread.
void FenetreGtk::evaluer(const std::string& script, std::function<void(std::optional<std::string>)> fin) {
    if (!vue_) {
        fin(std::nullopt);
        return;
    }
    // Evaluation ends after this function returns, so fin waits on the heap; the unique_ptr in the
    // callback frees it on both the success and the failure path.
    auto* holder = new std::function<void(std::optional<std::string>)>(std::move(fin));
    webkit_web_view_evaluate_javascript(
        vue_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(std::optional<std::string>)>> done(
                static_cast<std::function<void(std::optional<std::string>)>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                if (error) g_error_free(error);
                (*done)(std::nullopt);
                return;
            }
            char* text = jsc_value_to_json(value, 0);
            // A value with no JSON form, such as undefined, gives null here and is reported as
            // "null", which keeps it apart from a failed script.
            std::optional<std::string> out =
                text ? std::optional<std::string>(text) : std::optional<std::string>("null");
            g_free(text);
            g_object_unref(value);
            (*done)(out);
        },
        holder);
}

// Saves the visible part of the page as a PNG and reports through fin, with false when there is no
// view, no snapshot or no written file. Like evaluer, it belongs on the window's thread.
void FenetreGtk::capture(const fs::path& png, std::function<void(bool)> fin) {
    if (!vue_) {
        fin(false);
        return;
    }
    struct Etat {
        fs::path png;
        std::function<void(bool)> fin;
    };
    webkit_web_view_get_snapshot(
        vue_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Etat> etat(static_cast<Etat*>(data));
            GError* error = nullptr;
            cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!surface) {
                if (error) g_error_free(error);
                etat->fin(false);
                return;
            }
            const bool ok = cairo_surface_write_to_png(surface, etat->png.c_str()) == CAIRO_STATUS_SUCCESS;
            cairo_surface_destroy(surface);
            etat->fin(ok);
        },
        new Etat{png, std::move(fin)});
}

// Usable from other threads, as the close is posted to the window's. It asks the window to close,
// and the "destroy" signal then does the actual shutdown.
void FenetreGtk::fermer() {
    sur_fil_fenetre([this] {
        if (fenetre_) gtk_window_close(GTK_WINDOW(fenetre_));
    });
}

// Builds the window, runs the main loop until the window is destroyed, then winds down. The
// handlers are connected before the page is loaded, so that none of its first events is missed.
int FenetreGtk::executer() {
    fenetre_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(fenetre_), APP_NAME);
    gtk_window_set_default_size(GTK_WINDOW(fenetre_), 800, 800);
    GdkGeometry hints{};
    hints.min_width = 680;
    hints.min_height = 640;
    gtk_window_set_geometry_hints(GTK_WINDOW(fenetre_), nullptr, &hints, GDK_HINT_MIN_SIZE);

    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window { background-color: #0E1210; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(fenetre_), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    // Connected before the handler is registered, so no message can arrive unheard. The name after
    // "::" must match both the registration and the handler used in SCRIPT_PONT.
    g_signal_connect(manager, "script-message-with-reply-received::vireline", G_CALLBACK(Rappels::message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "vireline", nullptr);
    // Injected at document start, so the bridge exists before the page's own scripts run.
    WebKitUserScript* script = webkit_user_script_new(SCRIPT_PONT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);

    vue_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    // The view keeps its own reference to the manager.
    g_object_unref(manager);
    // The same colour as the window's style, #0E1210, so the area does not flash another colour
    // before the page is painted.
    GdkRGBA background{0x0E / 255.0, 0x12 / 255.0, 0x10 / 255.0, 1.0};
    webkit_web_view_set_background_color(vue_, &background);
    g_signal_connect(vue_, "load-changed", G_CALLBACK(Rappels::chargement), this);
    g_signal_connect(vue_, "decide-policy", G_CALLBACK(Rappels::politique), this);
    g_signal_connect(vue_, "drag-drop", G_CALLBACK(Rappels::lacher), this);
    g_signal_connect(vue_, "drag-data-received", G_CALLBACK(Rappels::depot), this);
    gtk_container_add(GTK_CONTAINER(fenetre_), GTK_WIDGET(vue_));
    g_signal_connect(fenetre_, "destroy", G_CALLBACK(Rappels::detruite), this);

    api_.set_fenetre(this);
    // The conversion to a URI needs an absolute path. uri_page_ must be set before loading,
    // because politique compares each navigation with it.
    gchar* uri = g_filename_to_uri(fs::absolute(options_.page).c_str(), nullptr, nullptr);
    uri_page_ = uri ? uri : "";
    g_free(uri);
    webkit_web_view_load_uri(vue_, uri_page_.c_str());

    const guint sigint = g_unix_signal_add(SIGINT, Rappels::signal_arret, this);
    const guint sigterm = g_unix_signal_add(SIGTERM, Rappels::signal_arret, this);
    gtk_widget_show_all(fenetre_);
    gtk_main();
    g_source_remove(sigint);
    g_source_remove(sigterm);
    // The Api is detached from the window first, then stopped. When the window was destroyed,
    // detruite has already called arreter, so that method must bear a second call.
    api_.set_fenetre(nullptr);
    api_.arreter();
    // Let bridge calls that are finishing (a sort under way) hand back their answers; the
    // page is gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Threads still counted use this object, and some wait for work on this thread, so the context
    // is kept turning while they finish. The count is looked at about every 20 ms, for 30 seconds
    // at most.
    while (appels_.load() > 0 && std::chrono::steady_clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A last pass for replies queued just before the count reached zero.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return 0;
}

// The Api is declared before the window and so is destroyed after it, as the window holds a
// reference to it.
int run_fenetre(const std::optional<fs::path>& dossier, bool analyser) {
    Api api;
    OptionsFenetreGtk options;
    options.dossier = dossier;
    options.analyser = analyser;
    FenetreGtk fenetre(api, options);
    return fenetre.executer();
}

}  // namespace vireline::app::fenetre
