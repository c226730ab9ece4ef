/*
 * Builds the JSON summary sent to the page after an analysis or a speaker naming. _resume totals
 * the rows by category, formats the lowest and highest scores, composes a line about rejects,
 * unreadable clips and repairs, and adds the clip cards. It then merges in the per-folder view
 * from _sequences. Both callers hold mutex_ during _resume, since they pass it the shared
 * reparations_ by reference.
 */
#include "app/api.h"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "app/cartes_clips.h"
#include "derush/resume.h"
#include "ostravel/beat/shot_quality.h"

namespace vireline::app {

namespace fs = std::filesystem;
using nlohmann::json;
namespace beat = ostravel::beat;

namespace {

// Formats with two decimals and a decimal comma: 7.456 becomes 7.46, then "7,46".
std::string virgule(double value) {
    std::string text = fmt::format("{:.2f}", value);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

}  // namespace

json Api::_sequences(const std::vector<derush::LigneAnalyse>& rows, const std::optional<TypeTournage>& type) {
    // Null is the signal on which _resume sets par_sequence to false and leaves out the folder
    // fields.
    if (!type) return nullptr;
    json types = json::array();
    for (const auto& t : types_proposes()) {
        // The conference type is offered only when it is already the current one.
        if (t.cle == CLE_CONFERENCE && type->cle != CLE_CONFERENCE) continue;
        types.push_back({{"cle", t.cle}, {"nom", t.nom}});
    }
    struct Compte {
        int nb = 0;
        int broll = 0;
        std::set<std::string> cameras;
    };
    std::map<std::string, Compte> per_folder;  // std::map: sorted by folder text, byte order
    for (const auto& r : rows) {
        if (!r.dossier) continue;
        // The first row of a folder creates its zeroed counters, and the set drops repeated
        // cameras. Three rows in one folder, one of them b-roll, with cameras A, A and B, give nb
        // 3, broll 1 and cameras A and B.
        auto& c = per_folder[*r.dossier];
        ++c.nb;
        if (r.broll.value_or(false)) ++c.broll;
        if (r.dossier_camera) c.cameras.insert(*r.dossier_camera);
    }
    json sequences = json::array();
    for (const auto& [folder, c] : per_folder) {
        sequences.push_back({{"dossier", folder},
                             {"nb", c.nb},
                             {"broll", c.broll},
                             {"cameras", std::vector<std::string>(c.cameras.begin(), c.cameras.end())}});
    }
    return {{"par_sequence", true},
            {"type", {{"cle", type->cle}, {"nom", type->nom}}},
            {"types", types},
            {"sequences", sequences}};
}

json Api::_resume(const std::vector<derush::LigneAnalyse>& rows, double duree_s,
                  const std::optional<TypeTournage>& type, const std::vector<json>& repairs) {
    auto category = [&](const char* name) {
        int nb = 0;
        double seconds = 0.0;
        for (const auto& r : rows) {
            if (r.category == name) {
                ++nb;
                seconds += r.duration;
            }
        }
        return json{{"nb", nb}, {"secondes", seconds}};
    };
    json summary = {{"total", rows.size()},
                    {"duree", duree_s},
                    {"categories",
                     {{"meilleurs", category(beat::BIN_BEST)},
                      {"energie", category(beat::BIN_HIGH_ENERGY)},
                      {"calmes", category(beat::BIN_CALM)}}}};

    std::vector<const derush::LigneAnalyse*> scored;
    for (const auto& r : rows) {
        // Only unreadable clips are left out. Rejected ones stay, so they count in the score range
        // and can appear in the top list.
        if (r.category != beat::BIN_ERROR) scored.push_back(&r);
    }
    // On an empty range minmax_element returns the end iterator twice, which must not be
    // dereferenced, so this case gets null notes instead.
    if (scored.empty()) {
        summary["notes"] = nullptr;
    } else {
        auto [lo, hi] = std::minmax_element(scored.begin(), scored.end(),
                                            [](auto* a, auto* b) { return a->composite < b->composite; });
        summary["notes"] = {{"min", virgule((*lo)->composite)}, {"max", virgule((*hi)->composite)}};
    }

    const auto count = [&](const char* name) {
        return std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return r.category == name; });
    };
    // A repair record without an ok field counts as lost: three records, two of them with ok true,
    // give repaired 2 and lost 1.
    const auto repaired =
        std::count_if(repairs.begin(), repairs.end(), [](const json& r) { return r.value("ok", false); });
    const auto lost = static_cast<long>(repairs.size()) - repaired;
    std::vector<std::string> items;
    if (auto n = count(beat::BIN_REJECT)) {
        const std::string motifs = derush::motifs_de_rejet(rows);
        items.push_back(fmt::format("{} écartés", n) + (motifs.empty() ? "" : " (" + motifs + ")"));
    }
    if (auto n = count(beat::BIN_ERROR)) items.push_back(fmt::format("{} illisibles", n));
    if (repaired) items.push_back(fmt::format("{} enregistrement(s) coupé(s) réparé(s)", repaired));
    if (lost) items.push_back(fmt::format("{} enregistrement(s) coupé(s) irrécupérable(s)", lost));
    std::string autres;
    // The separator goes before each item except the first, so an empty list leaves an empty
    // string.
    for (size_t i = 0; i < items.size(); ++i) autres += (i ? " · " : "") + items[i];
    summary["autres"] = autres;

    json top = json::array();
    // These are the first three readable rows in the order received. Nothing is sorted here, so
    // the caller's row order decides what counts as top.
    for (size_t i = 0; i < scored.size() && i < 3; ++i) {
        top.push_back(
            {{"nom", fs::path(scored[i]->path).filename().string()}, {"note", virgule(scored[i]->composite)}});
    }
    summary["top"] = top;
    summary["clips"] = cartes_clips(rows);

    const json sequences = _sequences(rows, type);
    if (sequences.is_null()) {
        summary["par_sequence"] = false;
    } else {
        // The folder fields land at the top level of the summary, beside total and notes, and
        // bring par_sequence true with them.
        summary.update(sequences);
    }
    return summary;
}

}  // namespace vireline::app
