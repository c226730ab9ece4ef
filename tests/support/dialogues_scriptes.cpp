/*
 * Stands in for the user's dialogs in tests: each call is logged in vus, then answered from queues
 * the test fills beforehand. Questions take from reponses and both path choosers take from
 * chemins, in call order, so the script must follow the order in which the tested code asks.
 */
#include "support/dialogues_scriptes.h"

namespace vireline::test {

namespace fs = std::filesystem;

std::vector<std::string> DialoguesScriptes::textes(const std::string& fonction) const {
    std::vector<std::string> out;
    for (const auto& v : vus) {
        if (v.fonction == fonction) out.push_back(v.texte);
    }
    return out;
}

std::optional<std::string> DialoguesScriptes::ask(const std::string& message, const std::vector<std::string>& labels,
                                                  const std::string&) {
    vus.push_back({"ask", message, labels});
    // With no scripted answer left, the question returns no choice instead of blocking. The call
    // is logged by then, so a test can still check it.
    if (reponses.empty()) return std::nullopt;
    auto answer = reponses.front();
    reponses.pop_front();
    return answer;
}

void DialoguesScriptes::alert(const std::string& message) { vus.push_back({"alert", message, {"OK"}}); }
void DialoguesScriptes::notify(const std::string& message) { vus.push_back({"notify", message, {}}); }
void DialoguesScriptes::reveal(const fs::path& path) { vus.push_back({"reveal", path.string(), {}}); }

std::optional<fs::path> DialoguesScriptes::picker(const std::string& fonction, const std::string& prompt) {
    vus.push_back({fonction, prompt, {}});
    if (selecteur_en_panne) {
        auto message = *selecteur_en_panne;
        // The failure serves once: it is cleared before the throw, and no path is consumed, so the
        // next call gets the first queued path.
        selecteur_en_panne.reset();
        throw app::SelecteurImpossible(message);
    }
    if (chemins.empty()) return std::nullopt;
    auto answer = chemins.front();
    chemins.pop_front();
    return answer;
}

// The second path argument is ignored and not logged.
std::optional<fs::path> DialoguesScriptes::choose_folder(const std::string& prompt, const fs::path&) {
    return picker("choose_folder", prompt);
}

std::optional<fs::path> DialoguesScriptes::choose_file(const std::string& prompt, const fs::path&) {
    return picker("choose_file", prompt);
}

}  // namespace vireline::test
