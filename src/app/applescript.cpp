/*
 * Builds AppleScript texts for dialogs, notifications and pickers, runs them with osascript and
 * reads the outcome as an answer, a cancel or a failure. The script builders and the readers keep
 * no state; the class adds the launcher and the journal stream. Each script passes through
 * osascript(), which turns a launch exception into a failed result, and then through
 * lire_resultat. From there a failed dialog is written to the journal and gives nothing, while a
 * failed picker throws.
 */
#include "app/applescript.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "app/journal.h"
#include "ostravel/texte_unicode.h"

namespace vireline::app::applescript {

namespace fs = std::filesystem;

std::string entre_guillemets(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Without the backslash, a quote in a message would close the AppleScript literal and the
        // rest of the text would be read as script.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string script_ask(const std::string& message, const std::vector<std::string>& labels,
                       const std::string& default_label) {
    std::string buttons;
    // The comma goes before each label except the first: Oui and Non give "Oui", "Non".
    for (size_t i = 0; i < labels.size(); ++i) buttons += (i ? ", " : "") + entre_guillemets(labels[i]);
    // The default button is named by its text, so default_label must be one of the labels or
    // AppleScript rejects the dialog.
    return "display dialog " + entre_guillemets(message) + " with title " + entre_guillemets(APP_NAME) + " buttons {" +
           buttons + "} default button " + entre_guillemets(default_label);
}

std::string script_alert(const std::string& message) { return script_ask(message, {"OK"}, "OK"); }

std::string script_notify(const std::string& message) {
    return "display notification " + entre_guillemets(message) + " with title " + entre_guillemets(APP_NAME);
}

// kind goes in unquoted because it is part of the command itself ("choose folder"), whereas the
// prompt and the folder are quoted text.
std::string script_picker(const std::string& kind, const std::string& prompt, const std::string& initial) {
    const std::string location =
        initial.empty() ? "" : " default location (POSIX file " + entre_guillemets(initial) + ")";
    // activate brings the picker to the front. The last line converts the chosen alias to a
    // slash-separated path, which fs::path can hold.
    return "tell application \"System Events\"\n"
           "    activate\n"
           "    set chosen to choose " +
           kind + " with prompt " + entre_guillemets(prompt) + location +
           "\n"
           "end tell\n"
           "return POSIX path of chosen";
}

std::optional<std::string> bouton_choisi(const std::string& output) {
    static const std::string marker = "button returned:";
    const auto at = output.rfind(marker);
    if (at == std::string::npos) return std::nullopt;
    return ostravel::sans_blancs(output.substr(at + marker.size()));
}

Reponse lire_resultat(const ostravel::fondation::RunResult& result, bool picker) {
    Reponse r;
    r.sortie = ostravel::sans_blancs(result.stdout_text);
    r.erreur = ostravel::sans_blancs(result.stderr_text);
    r.ok = result.returncode == 0;
    // A cancel also ends osascript with a non-zero status, so it is looked for only in failed
    // runs; a successful answer is never marked as cancelled.
    if (!r.ok) {
        const std::string lower = ostravel::minuscules_ascii(r.erreur);
        r.annule =
            lower.find("-128") != std::string::npos || lower.find(picker ? "canceled" : "cancel") != std::string::npos;
    }
    return r;
}

// An empty lanceur or a null journal selects the default. The stream is kept as a plain pointer
// and not owned, so it must outlive this object.
DialoguesAppleScript::DialoguesAppleScript(Lanceur lanceur, std::ostream* journal)
    : lanceur_(lanceur ? std::move(lanceur)
                       : Lanceur([](const std::vector<std::string>& argv) { return ostravel::fondation::run(argv); })),
      journal_(journal ? journal : &std::cout) {}

Reponse DialoguesAppleScript::osascript(const std::string& script, bool picker) {
    ostravel::fondation::RunResult result;
    try {
        result = lanceur_({"osascript", "-e", script});
    } catch (const std::exception& e) {
        // 127 is the shell's status for a command not found. Being non-zero, it makes
        // lire_resultat report a failure, with the exception's text as the error.
        result.returncode = 127;
        result.stderr_text = e.what();
    }
    return lire_resultat(result, picker);
}

// Returns nothing for both a cancel and a failure; the journal line is what tells them apart,
// since a cancel is an ordinary answer.
std::optional<std::string> DialoguesAppleScript::dialogue(const std::string& script) {
    const Reponse r = osascript(script, false);
    if (r.ok) return r.sortie;
    if (!r.annule) *journal_ << "osascript a échoué : " << r.erreur << std::endl;
    return std::nullopt;
}

std::optional<std::string> DialoguesAppleScript::ask(const std::string& message, const std::vector<std::string>& labels,
                                                     const std::string& default_label) {
    const auto output = dialogue(script_ask(message, labels, default_label));
    if (!output) return std::nullopt;
    return bouton_choisi(*output);
}

void DialoguesAppleScript::alert(const std::string& message) { dialogue(script_alert(message)); }

// The message reaches the journal before the script runs, so it is kept even when the notification
// cannot be shown.
void DialoguesAppleScript::notify(const std::string& message) {
    *journal_ << message << std::endl;
    dialogue(script_notify(message));
}

void DialoguesAppleScript::reveal(const fs::path& path) {
    try {
        lanceur_({"open", "-R", path.string()});
    } catch (const std::exception& e) {
        *journal_ << "Impossible de montrer " << path.string() << " : " << e.what() << std::endl;
    }
}

// Three outcomes: a path, nothing when the user cancels or the output is empty, and
// SelecteurImpossible when osascript itself fails. The caller can therefore tell "no choice" from
// "no picker". A cancel is not followed by the second attempt.
std::optional<fs::path> DialoguesAppleScript::picker(const std::string& kind, const std::string& prompt,
                                                     const fs::path& initial) {
    Reponse r = osascript(script_picker(kind, prompt, initial.string()), true);
    // The initial folder may no longer exist: once more without a default location.
    if (!r.ok && !r.annule && !initial.empty()) r = osascript(script_picker(kind, prompt, ""), true);
    if (r.ok) {
        if (r.sortie.empty()) return std::nullopt;
        return fs::path(r.sortie);
    }
    if (r.annule) return std::nullopt;
    throw SelecteurImpossible(r.erreur.empty() ? "osascript a échoué." : r.erreur);
}

std::optional<fs::path> DialoguesAppleScript::choose_folder(const std::string& prompt, const fs::path& initial) {
    return picker("folder", prompt, initial);
}

std::optional<fs::path> DialoguesAppleScript::choose_file(const std::string& prompt, const fs::path& initial) {
    return picker("file", prompt, initial);
}

}  // namespace vireline::app::applescript
