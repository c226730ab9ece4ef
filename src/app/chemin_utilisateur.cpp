/*
 * Makes typed text an absolute path with "." and ".." resolved by text alone, so the target need
 * not exist.
 */
#include "app/chemin_utilisateur.h"

#include "ostravel/fondation/systeme.h"

namespace vireline::app {

namespace fs = std::filesystem;

fs::path chemin_utilisateur(const std::string& text) {
    fs::path p = text;
    if (text == "~" || text.rfind("~/", 0) == 0) {
        // "~/Rushs" appends "Rushs": with its slash kept, the right side would be absolute and
        // replace the home folder.
        p = ostravel::fondation::Environnement::courant().home / (text.size() > 2 ? text.substr(2) : std::string());
    }
    std::error_code ec;
    fs::path absolute = fs::absolute(p, ec);
    return ec ? p : absolute.lexically_normal();
}

}  // namespace vireline::app
