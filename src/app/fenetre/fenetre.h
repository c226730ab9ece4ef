#pragma once
// The window seam: what the application needs from whatever shows its page (the WebKitGTK
// window, the browser mode, a test double, later a macOS web view).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vireline::app::fenetre {

class Fenetre {
public:
    virtual ~Fenetre() = default;
    // Calls the page's global function `fonction` with these arguments. Safe from any
    // thread; returns without waiting for the page; a page lacking the function is ignored.
    virtual void appeler_page(const std::string& fonction, const nlohmann::json& arguments) = 0;
    // The native folder chooser; nothing when cancelled. Safe from any thread (blocks).
    virtual std::optional<std::filesystem::path> choisir_dossier() = 0;
    // The native file chooser; `filtre` is "Label (*.ext;*.ext)" or empty. Nothing when cancelled.
    virtual std::optional<std::filesystem::path> choisir_fichier(const std::string& filtre) = 0;
};

// The script text "fonction(arg1,arg2)" with every argument as JSON, non-ASCII escaped.
std::string texte_appel_page(const std::string& fonction, const nlohmann::json& arguments);

// Local paths of the "file://" URIs of a drop (percent-decoded); other URIs are left out.
std::vector<std::filesystem::path> chemins_depuis_uris(const std::vector<std::string>& uris);

}  // namespace vireline::app::fenetre
