#pragma once
// A dialog back-end that answers from a script and records what was shown: the tests' stand-in
// for the system's dialogs, driving the dialog sequence without a screen.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogues.h"

namespace vireline::test {

struct DialogueVu {
    std::string fonction;  // "ask", "alert", "notify", "reveal", "choose_folder", "choose_file"
    std::string texte;     // message, prompt or path
    std::vector<std::string> boutons;
};

class DialoguesScriptes : public app::Dialogues {
public:
    // Answers for ask (a label, or nothing for a cancel), in order; an ask beyond them is cancelled.
    std::deque<std::optional<std::string>> reponses;
    // Answers for the pickers, in order; beyond them the picker is cancelled.
    std::deque<std::optional<std::filesystem::path>> chemins;
    // When set, the next picker raises SelecteurImpossible with this text.
    std::optional<std::string> selecteur_en_panne;
    std::vector<DialogueVu> vus;

    std::vector<std::string> textes(const std::string& fonction) const;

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
    std::optional<std::filesystem::path> picker(const std::string& fonction, const std::string& prompt);
};

}  // namespace vireline::test
