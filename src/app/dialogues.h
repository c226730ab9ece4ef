#pragma once
// The small dialog functions of the application: a question with buttons, an alert, a
// notification, a reveal in the file manager and the two pickers. One interface, a back-end
// per platform (AppleScript on macOS, GTK elsewhere); the tests script their own.

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vireline::app {

// A picker that could not be shown at all (not a cancel). The message is meant for the user.
class SelecteurImpossible : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Dialogues {
public:
    virtual ~Dialogues() = default;
    // The label clicked, or nothing when the dialog was cancelled or closed.
    virtual std::optional<std::string> ask(const std::string& message, const std::vector<std::string>& labels,
                                           const std::string& default_label) = 0;
    virtual void alert(const std::string& message) = 0;
    // Prints the message to the journal, then shows it where the system can.
    virtual void notify(const std::string& message) = 0;
    // Shows the file in the file manager.
    virtual void reveal(const std::filesystem::path& path) = 0;
    // The chosen path, or nothing when cancelled. Raise SelecteurImpossible when no picker
    // can be shown.
    virtual std::optional<std::filesystem::path> choose_folder(const std::string& prompt = "Choisir un dossier",
                                                               const std::filesystem::path& initial = {}) = 0;
    virtual std::optional<std::filesystem::path> choose_file(const std::string& prompt = "Choisir un fichier",
                                                             const std::filesystem::path& initial = {}) = 0;
};

// The back-end of the running system.
std::unique_ptr<Dialogues> dialogues_systeme();

// The file manager's view of a path: "xdg-open" on the folder holding it (Linux).
std::vector<std::string> commande_reveal_linux(const std::filesystem::path& path);

// Opens a file or folder with the system's default application; the exit status is ignored.
void ouvrir_avec_systeme(const std::filesystem::path& path);

}  // namespace vireline::app
