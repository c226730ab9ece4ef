#pragma once
// Dialogs, notifications and pickers as AppleScript texts run by "osascript" (macOS). The
// texts and the reading of the answers are plain functions, so they are checked everywhere.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogues.h"
#include "ostravel/fondation/ffmpeg.h"

namespace vireline::app::applescript {

// "a \"b\" c\\d" → "\"a \\\"b\\\" c\\\\d\"": backslash before every backslash and quote.
std::string entre_guillemets(const std::string& text);

std::string script_ask(const std::string& message, const std::vector<std::string>& labels,
                       const std::string& default_label);
std::string script_alert(const std::string& message);
std::string script_notify(const std::string& message);
// kind is "folder" or "file"; an empty initial folder gives no default location.
std::string script_picker(const std::string& kind, const std::string& prompt, const std::string& initial);

// The text after the last "button returned:" of the output, trimmed; nothing without one.
std::optional<std::string> bouton_choisi(const std::string& output);

// The result of one osascript run as the dialogs and pickers read it.
struct Reponse {
    bool ok = false;      // exit status 0
    bool annule = false;  // the user cancelled
    std::string sortie;   // trimmed standard output
    std::string erreur;   // trimmed error output
};

// Cancel detection: the dialogs look for "-128" or "cancel", the pickers for "-128" or
// "canceled", in the lower-cased error output.
Reponse lire_resultat(const ostravel::fondation::RunResult& result, bool picker);

using Lanceur = std::function<ostravel::fondation::RunResult(const std::vector<std::string>&)>;

// The macOS back-end. `lanceur` runs an argument vector (ostravel::fondation::run by default); `journal`
// receives the failure lines and notifications (standard output by default).
class DialoguesAppleScript : public Dialogues {
public:
    explicit DialoguesAppleScript(Lanceur lanceur = {}, std::ostream* journal = nullptr);
    std::optional<std::string> ask(const std::string& message, const std::vector<std::string>& labels,
                                   const std::string& default_label) override;
    void alert(const std::string& message) override;
    void notify(const std::string& message) override;
    void reveal(const std::filesystem::path& path) override;
    std::optional<std::filesystem::path> choose_folder(const std::string& prompt,
                                                       const std::filesystem::path& initial) override;
    std::optional<std::filesystem::path> choose_file(const std::string& prompt,
                                                     const std::filesystem::path& initial) override;

private:
    std::optional<std::string> dialogue(const std::string& script);
    std::optional<std::filesystem::path> picker(const std::string& kind, const std::string& prompt,
                                                const std::filesystem::path& initial);
    Reponse osascript(const std::string& script, bool picker);
    Lanceur lanceur_;
    std::ostream* journal_;
};

}  // namespace vireline::app::applescript
