#pragma once
// The window on Linux: a GTK 3 window holding a WebKitGTK 4.1 web view that shows
// ui/index.html. The page calls `window.webkit.messageHandlers.vireline.postMessage(
// JSON.stringify({nom, args}))`, which answers a promise: each call runs on a thread of its
// own and the JSON text of its result comes back (a failure rejects the promise).

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/fenetre/fenetre.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace vireline::app {
class Api;
}

namespace vireline::app::fenetre {

// True when GTK can open a display (WebKitGTK is linked in); `raison` says why not.
bool webview_disponible(std::string* raison = nullptr);

class FenetreGtk;

struct OptionsFenetreGtk {
    std::optional<std::filesystem::path> dossier;
    bool analyser = false;
    std::filesystem::path page;  // ui/index.html of the resources folder by default
    // Runs on the window's thread once the page has loaded (after the folder was opened).
    std::function<void(FenetreGtk&)> apres_chargement;
};

class FenetreGtk : public Fenetre {
public:
    FenetreGtk(Api& api, OptionsFenetreGtk options);
    ~FenetreGtk() override;

    // Creates the window and runs the event loop until it closes (stopping the analyses).
    // Returns 0. Call from the thread that initialised GTK.
    int executer();

    void appeler_page(const std::string& fonction, const nlohmann::json& arguments) override;
    std::optional<std::filesystem::path> choisir_dossier() override;
    std::optional<std::filesystem::path> choisir_fichier(const std::string& filtre) override;

    // Window-thread helpers (tests, tools): evaluates a script and hands its value as JSON
    // text (nothing on failure); writes the visible page to a PNG; closes the window.
    void evaluer(const std::string& script, std::function<void(std::optional<std::string>)> fin);
    void capture(const std::filesystem::path& png, std::function<void(bool)> fin);
    void fermer();

    // Drop of URIs: local paths go to the Api's drop handler. True when one had a path.
    bool deposer_uris(const std::vector<std::string>& uris);

    // The web view itself (tests that drive it with synthetic input).
    GtkWidget* vue_pour_essais() const { return reinterpret_cast<GtkWidget*>(vue_); }

    // Bridge calls still running.
    int appels_en_cours() const { return appels_.load(); }

private:
    struct Rappels;
    friend struct Rappels;
    void apres_chargement_de_page();
    void repondre(const std::string& message, void* reply, void* context);

    Api& api_;
    OptionsFenetreGtk options_;
    GtkWidget* fenetre_ = nullptr;
    WebKitWebView* vue_ = nullptr;
    bool charge_ = false;
    bool depot_attendu_ = false;  // a drop's URIs were asked for (window thread only)
    std::string uri_page_;
    std::atomic<int> appels_{0};
};

// Opens the window (optionally on a folder, starting the analysis); returns its exit status.
int run_fenetre(const std::optional<std::filesystem::path>& dossier, bool analyser);

}  // namespace vireline::app::fenetre
