/*
 * Prints the closing summary of a sort: totals by category, thresholds, the spread of the scores,
 * reasons for rejection and the first ten clips. summarize draws on the helpers above it and
 * changes no row. It prints the top clips in the order received, so the rows must already be
 * sorted by composite, highest first. Rows in the error category count in the totals but are kept
 * out of the scores and the top list.
 */
#include "derush/resume.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "ostravel/beat/shot_quality.h"
#include "ostravel/fondation/config.h"
#include "ostravel/texte_unicode.h"

namespace vireline::derush {

namespace beat = ostravel::beat;

namespace {

// Left alignment counts characters, not bytes.
std::string completer_a_droite(const std::string& text, size_t width) {
    const size_t chars = ostravel::longueur_caracteres(text);
    // A text already at or past the width comes back whole, pushing its line's columns right
    // rather than being cut.
    return chars >= width ? text : text + std::string(width - chars, ' ');
}

// Takes seconds and shows minutes: 90 seconds prints as 1.5 min.
std::string ligne_categorie(const std::string& label, size_t count, double seconds) {
    return fmt::format("  {} {:>4} clips   {:>6.1f} min", completer_a_droite(label, 28), count, seconds / 60.0);
}

}  // namespace

// Follows the order of CATEGORIES and leaves out those without clips. A row whose category is not
// in that list appears in no entry, though the TOTAL line still counts it.
std::vector<TotalCategorie> totaux_par_categorie(const std::vector<LigneAnalyse>& rows) {
    std::vector<TotalCategorie> totaux;
    for (const auto& category : beat::CATEGORIES()) {
        TotalCategorie t{category};
        for (const auto& r : rows) {
            if (r.category == category) {
                ++t.clips;
                t.secondes += r.duration;
            }
        }
        if (t.clips) totaux.push_back(std::move(t));
    }
    return totaux;
}

double secondes_totales(const std::vector<LigneAnalyse>& rows) {
    double total_s = 0.0;
    for (const auto& r : rows) total_s += r.duration;
    return total_s;
}

// Two clips "trop sombre" and one "flou" give "trop sombre (2), flou (1)"; the result is empty
// when no row has a reason.
std::string motifs_de_rejet(const std::vector<LigneAnalyse>& rows) {
    std::vector<std::pair<std::string, int>> counts;  // in order of first appearance
    for (const auto& r : rows) {
        if (!r.motif_rejet) continue;
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == *r.motif_rejet; });
        if (it == counts.end()) {
            counts.push_back({*r.motif_rejet, 1});
        } else {
            ++it->second;
        }
    }
    // The stable sort keeps equal counts in order of first appearance, so the same rows give the
    // same text.
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (const auto& [motif, n] : counts) text += (text.empty() ? "" : ", ") + fmt::format("{} ({})", motif, n);
    return text;
}

void summarize(const std::vector<LigneAnalyse>& rows, std::ostream& out) {
    const std::string rule_eq(62, '='), rule_dash(62, '-');
    out << "\n" << rule_eq << "\n Résultat du dérush\n" << rule_eq << "\n";
    for (const auto& t : totaux_par_categorie(rows)) out << ligne_categorie(t.categorie, t.clips, t.secondes) << "\n";
    out << rule_dash << "\n" << ligne_categorie("TOTAL", rows.size(), secondes_totales(rows)) << "\n";

    // The thresholds printed are the defaults of this structure; the rows carry none of their own.
    const ostravel::fondation::config::BeatSettings s;
    out << "\n  Seuils appliqués : rejet < " << beat::python_float(s.reject_below_score)
        << ", meilleur >= " << beat::python_float(s.best_shot_threshold)
        << ", haute énergie si mouvement >= " << beat::python_float(s.high_motion_threshold) << "\n";

    std::vector<double> scores;
    for (const auto& r : rows) {
        if (r.category != beat::BIN_ERROR) scores.push_back(r.composite);
    }
    // When no clip could be scored the summary ends here, which also protects front() and the
    // median's index below.
    if (!scores.empty()) {
        // Sorts a copy of the scores, leaving the rows in the order the top list relies on.
        std::sort(scores.begin(), scores.end());
        // With an even count this is the upper of the two middle scores: for 0.2, 0.4, 0.6 and
        // 0.8, index 2 gives 0.6.
        const double median = scores[scores.size() / 2];
        out << fmt::format("  Vos notes        : de {:.2f} à {:.2f}, médiane {:.2f}", scores.front(), scores.back(),
                           median)
            << "\n";
        const std::string motifs = motifs_de_rejet(rows);
        if (!motifs.empty()) out << "  Écartés          : " << motifs << "\n";
        // Both tests are needed, because a clip can be rejected for a reason while its score is
        // above the threshold.
        if (scores.front() >= s.reject_below_score && motifs.empty()) {
            out << "                     aucun clip sous le seuil de rejet — c'est normal, le score\n"
                << "                     classe vos plans entre eux, il ne juge pas dans l'absolu.\n";
        }
        out << "\n  Top 10 des plans :\n";
        int shown = 0;
        for (const auto& r : rows) {
            if (r.category == beat::BIN_ERROR) continue;
            // Error rows are skipped before the counter moves, so they use up none of the ten
            // places.
            if (shown++ == 10) break;
            out << fmt::format("    {:.3f}  {}  ({:.0f}s)", r.composite,
                               std::filesystem::path(r.path).filename().string(), r.duration)
                << "\n";
        }
    }
    out.flush();
}

}  // namespace vireline::derush
