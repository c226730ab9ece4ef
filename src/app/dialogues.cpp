/*
 * Picks the dialog back-end for the running system and hands paths to the desktop's own opener.
 */
#include "app/dialogues.h"

#include <chrono>
#include <iostream>

#include "app/applescript.h"
#include "app/dialogues_gtk.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/systeme.h"

namespace vireline::app {

namespace fs = std::filesystem;

std::unique_ptr<Dialogues> dialogues_systeme() {
    if (ostravel::fondation::is_macos(ostravel::fondation::systeme_courant()))
        return std::make_unique<applescript::DialoguesAppleScript>();
    return std::make_unique<DialoguesGtk>();
}

// For "/a/b.mov" this gives xdg-open "/a": given the file itself, xdg-open would open it instead
// of showing where it is.
std::vector<std::string> commande_reveal_linux(const fs::path& path) {
    return {"xdg-open", path.parent_path().string()};
}

void ouvrir_avec_systeme(const fs::path& path) {
    const bool mac = ostravel::fondation::is_macos(ostravel::fondation::systeme_courant());
    ostravel::fondation::RunOptions options;
    options.capture_output = false;  // the launched application may keep any pipe open
    options.timeout = std::chrono::seconds(20);
    // Opening is a convenience for the user, so a failure, such as a missing opener, is printed
    // and does not reach the caller.
    try {
        ostravel::fondation::run({mac ? "open" : "xdg-open", path.string()}, options);
    } catch (const std::exception& e) {
        std::cout << "Impossible d'ouvrir " << path.string() << " : " << e.what() << std::endl;
    }
}

}  // namespace vireline::app
