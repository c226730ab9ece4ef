/*
 * Builds the filler-word table once, on first use, and hands out copies of one language's set, or
 * of the sets merged when the code is not in the table.
 */
#include "ostravel/fondation/config.h"

namespace vireline::ostravel::fondation::config {

const std::map<std::string, std::set<std::string>>& FILLER_WORDS() {
    static const std::map<std::string, std::set<std::string>> words = {
        {"fr",
         {"voilà", "voila", "du coup", "en fait", "en gros", "tu vois", "enfin bref", "tu vois ce que je veux dire",
          "bah", "ben", "euh", "heu", "hmm", "hum", "quoi", "genre", "disons"}},
        {"en",
         {"i mean", "kind of", "so yeah", "sort of", "you know", "er", "uh", "um", "erm", "hmm", "uhh", "umm", "like",
          "basically"}},
    };
    return words;
}

std::set<std::string> get_filler_words(const std::string& language) {
    const auto& all = FILLER_WORDS();
    if (auto it = all.find(language); it != all.end()) return it->second;
    // An empty or unknown code such as "de" gets here. "hmm" stands in both lists but comes out
    // once: 17 and 14 entries merge into 30.
    std::set<std::string> merged;
    for (const auto& [lang, words] : all) merged.insert(words.begin(), words.end());
    return merged;
}

}  // namespace vireline::ostravel::fondation::config
