/*
 * Builds the report of an analysis as one CSV text and writes it into the sorted folder.
 * texte_rapport assembles the heading and one record per row in memory, and write_report stores
 * the result in a single atomic write. Headings and cells are matched by position alone, so a
 * column must be added at the same place in both.
 */
#include "derush/rapport.h"

#include <cmath>
#include <ctime>

#include "derush/csv.h"
#include "derush/scan.h"
#include "ostravel/fondation/ecriture_atomique.h"

namespace vireline::derush {

namespace fs = std::filesystem;

const std::vector<std::string>& ENTETE_RAPPORT() {
    static const std::vector<std::string> header = {
        "Fichier",        "Sous-dossier",  "Duree (s)",    "Categorie",        "Score global",
        "Nettete",        "Mouvement",     "Exposition",   "Erreur",           "Sequence",
        "B-roll",         "Camera",        "Note contenu", "Visage",           "Sourires",
        "Regards camera", "Yeux fermes",   "Bras leves",   "Date de tournage", "Source de la date",
        "Drone",          "Motif du rejet"};
    return header;
}

std::string sous_dossier(const fs::path& root, const fs::path& clip) {
    // Works on the text of the paths, without reading the disk: for root /r, /r/a/b/c.mp4 gives
    // "a/b", and /r/c.mp4 gives ".", reported as empty.
    fs::path relative = clip.parent_path().lexically_relative(root);
    if (relative.empty() || relative == ".") return "";
    return relative.generic_string();
}

namespace {

// Content that was not read shows as zero, the same as a measured zero.
std::string ou_zero(const std::optional<double>& v, int decimals) {
    return csv::virgule_decimale(v.value_or(0.0), decimals);
}

// "2019-07-24 10:25:40" in this machine's time zone, as the day folders are cut.
std::string date_locale(const std::optional<double>& date) {
    if (!date) return "";
    // A plain cast rounds towards zero: half a second before the epoch, -0.5, would become 0
    // instead of -1.
    const std::time_t t = static_cast<std::time_t>(std::floor(*date));
    std::tm local{};
    // The conversion fails when the year does not fit; the cell is then blank, as for a missing
    // date.
    if (!::localtime_r(&t, &local)) return "";
    // The format gives 19 characters for a four-digit year, well within the buffer with its
    // terminator.
    char texte[32];
    std::strftime(texte, sizeof texte, "%Y-%m-%d %H:%M:%S", &local);
    return texte;
}

}  // namespace

// Text cells come from file, folder and camera names: made inert for spreadsheets. Numbers are
// ours and never negative.
std::string texte_rapport(const fs::path& root, const std::vector<LigneAnalyse>& rows) {
    // The UTF-8 byte-order mark, which lets spreadsheets recognise the encoding and show accents
    // correctly. It must stay the very first bytes.
    std::string text = "\xEF\xBB\xBF";
    // Semicolons separate the cells because the numbers carry decimal commas.
    text += csv::enregistrement(ENTETE_RAPPORT(), ';');
    for (const auto& r : rows) {
        const fs::path clip(r.path);
        // "oui" marks a true flag; false and unknown both leave the cell blank. Raised arms are
        // blank at zero too, and the value is read only after value_or has shown it present and
        // non-zero.
        text += csv::enregistrement({csv::texte_inerte(clip.filename().string()),
                                     csv::texte_inerte(sous_dossier(root, clip)),
                                     csv::virgule_decimale(r.duration, 1),
                                     csv::texte_inerte(r.category),
                                     csv::virgule_decimale(r.composite, 3),
                                     csv::virgule_decimale(r.sharpness, 3),
                                     csv::virgule_decimale(r.motion, 3),
                                     csv::virgule_decimale(r.brightness, 3),
                                     csv::texte_inerte(r.error),
                                     csv::texte_inerte(r.sequence.value_or("")),
                                     r.broll.value_or(false) ? "oui" : "",
                                     csv::texte_inerte(r.camera.value_or("")),
                                     ou_zero(r.note_contenu, 3),
                                     ou_zero(r.visage, 3),
                                     ou_zero(r.sourires, 2),
                                     ou_zero(r.regards, 2),
                                     ou_zero(r.yeux_fermes, 2),
                                     r.bras_leves.value_or(0) != 0 ? std::to_string(*r.bras_leves) : "",
                                     date_locale(r.date),
                                     csv::texte_inerte(r.source_date.value_or("")),
                                     r.drone.value_or(false) ? "oui" : "",
                                     csv::texte_inerte(r.motif_rejet.value_or(""))},
                                    ';');
    }
    return text;
}

fs::path write_report(const fs::path& root, const std::vector<LigneAnalyse>& rows) {
    fs::path target = root / REPORT_NAME;
    // The text is complete before the write begins, so a failure while building it leaves an
    // earlier report untouched.
    ostravel::fondation::ecrire_atomiquement(target, texte_rapport(root, rows));
    return target;
}

}  // namespace vireline::derush
