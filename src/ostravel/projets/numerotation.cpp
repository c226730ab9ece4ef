/*
 * Turns sequence names into numbered folder names in two ways. One counts only the sequences
 * present and moves speech to the end; the other takes the position in the type's full list, so
 * the two can give the same sequence different numbers.
 */
#include "ostravel/projets/numerotation.h"

#include <fmt/format.h>

#include <vector>

namespace vireline::ostravel::projets {

namespace {

std::string nom_numerote(size_t number, const std::string& sequence) {
    return fmt::format("{:02d} - {}", number, sequence);
}

}  // namespace

std::map<std::string, std::string> numeroter(const TypeProjet& type, const std::set<std::string>& present) {
    std::vector<std::string> others;
    std::vector<std::string> speaking;
    for (const auto& s : type.sequences) {
        if (present.count(s)) (est_parole(s) ? speaking : others).push_back(s);
    }
    others.insert(others.end(), speaking.begin(), speaking.end());

    std::map<std::string, std::string> names;
    // Names outside the type keep this entry; the next loop overwrites the rest. With A, speech, B
    // all present, A gets 01, B 02 and speech 03.
    for (const auto& s : present) names[s] = s;
    for (size_t i = 0; i < others.size(); ++i) names[others[i]] = nom_numerote(i + 1, others[i]);
    return names;
}

std::string dossier(const TypeProjet& type, const std::string& sequence) {
    for (size_t i = 0; i < type.sequences.size(); ++i) {
        if (type.sequences[i] == sequence) return nom_numerote(i + 1, sequence);
    }
    return sequence;
}

}  // namespace vireline::ostravel::projets
