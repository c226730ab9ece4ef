/*
 * Rebuilds the result of an earlier run from the report and the undo file found in a folder.
 * `lire_dossier_trie` reads the undo file first, to map each original path to the place where the
 * clip now stands, then parses the report into rows and replaces the row paths found in that map.
 * Paths read from either file are kept only if their spelling stays inside the root. A missing or
 * unusable file leaves its part of the result empty and raises nothing.
 */
#include "derush/dossier_trie.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "derush/csv.h"
#include "derush/rapport.h"
#include "derush/scan.h"
#include "ostravel/fondation/nombres.h"

namespace vireline::derush {

namespace fs = std::filesystem;

namespace {

// Far above any real folder's report or undo file (a few hundred bytes per clip).
constexpr std::uintmax_t TAILLE_MAX_OCTETS = 32u * 1024u * 1024u;

// Gives nullopt for a missing, irregular, oversized or unopenable file; an empty file gives an
// empty string, which the parsers then handle.
std::optional<std::string> lire_borne(const fs::path& fichier) {
    std::error_code ec;
    if (!fs::is_regular_file(fichier, ec)) return std::nullopt;
    const auto taille = fs::file_size(fichier, ec);
    // The size is checked before reading so that a huge file is never loaded; one of exactly 32
    // MiB is still accepted.
    if (ec || taille > TAILLE_MAX_OCTETS) return std::nullopt;
    std::ifstream in(fichier, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The report writes decimal commas.
double reel_virgule(std::string texte) {
    // "12,2" becomes "12.2" before parsing; a text that cannot be read as a number counts as 0.
    std::replace(texte.begin(), texte.end(), ',', '.');
    return ostravel::fondation::lire_reel(texte).value_or(0.0);
}

// A relative path that stays inside the folder: no root, no "..".
bool reste_dedans(const fs::path& relatif) {
    // The root name is tested as well because on Windows "C:clip" is relative and yet names a
    // drive.
    if (relatif.is_absolute() || relatif.has_root_name()) return false;
    return std::none_of(relatif.begin(), relatif.end(), [](const fs::path& p) { return p == ".."; });
}

bool sous(const fs::path& chemin, const fs::path& root) {
    // Both sides are normalised first, so that root/a/../../x shows up as "../x" and is turned
    // down.
    const fs::path relatif = chemin.lexically_normal().lexically_relative(root.lexically_normal());
    return !relatif.empty() && reste_dedans(relatif);
}

// Where each clip recorded in the undo file stands now (origin → destination), for the moves
// still in place inside `root`.
std::map<fs::path, fs::path> deplacements_en_place(const std::string& texte, const fs::path& root) {
    auto records = csv::lire(texte, ',');
    // The header must match exactly, names and order, or the whole file is ignored.
    if (records.empty() || records[0] != std::vector<std::string>{"destination", "origine"}) return {};
    std::map<fs::path, fs::path> out;
    for (size_t i = 1; i < records.size(); ++i) {
        const auto& r = records[i];
        if (r.size() != 2) continue;
        const fs::path destination(r[0]);
        const fs::path origine(r[1]);
        std::error_code ec;
        if (!sous(destination, root) || !sous(origine, root)) continue;
        // A move that was undone has no file at its destination any more and drops out here, and
        // so does a destination that has become a link.
        if (!fs::is_regular_file(fs::symlink_status(destination, ec))) continue;
        // The key is normalised like the row paths built by `lignes_du_rapport`, without which the
        // lookup would miss. If an origin comes up twice, the later record wins.
        out[origine.lexically_normal()] = destination;
    }
    return out;
}

}  // namespace

std::vector<LigneAnalyse> lignes_du_rapport(const std::string& texte, const fs::path& root) {
    std::string_view vue(texte);
    // A UTF-8 byte order mark would stick to the first heading and make the header comparison
    // fail.
    if (vue.substr(0, 3) == "\xEF\xBB\xBF") vue.remove_prefix(3);
    auto records = csv::lire(vue, ';');
    const auto& entete = ENTETE_RAPPORT();
    // The first eighteen columns are those of every version of the report.
    constexpr size_t COLONNES_COMMUNES = 18;
    const size_t COLONNE_MOTIF =
        static_cast<size_t>(std::find(entete.begin(), entete.end(), "Motif du rejet") - entete.begin());
    // Columns beyond the eighteenth are not compared, so a header of 19 names whose first 18 match
    // is accepted.
    if (records.empty() || records[0].size() < COLONNES_COMMUNES ||
        !std::equal(entete.begin(), entete.begin() + COLONNES_COMMUNES, records[0].begin())) {
        throw std::runtime_error("Ce fichier n'est pas un rapport de tri.");
    }
    std::vector<LigneAnalyse> rows;
    for (size_t i = 1; i < records.size(); ++i) {
        const auto& r = records[i];
        if (r.size() < COLONNES_COMMUNES) continue;
        const fs::path nom(csv::texte_de_cellule(r[0]));
        const fs::path sous_dossier(csv::texte_de_cellule(r[1]));
        // The name must be a bare file name: "a/b.mp4" has a parent path and its row is skipped.
        // An empty sub-folder is allowed and means the root itself.
        if (r[0].empty() || nom.has_parent_path() || nom == "." || nom == ".." || !reste_dedans(sous_dossier)) continue;
        LigneAnalyse row;
        row.path = (root / sous_dossier / nom).lexically_normal().string();
        row.duration = reel_virgule(r[2]);
        row.category = csv::texte_de_cellule(r[3]);
        row.composite = reel_virgule(r[4]);
        row.sharpness = reel_virgule(r[5]);
        row.motion = reel_virgule(r[6]);
        row.brightness = reel_virgule(r[7]);
        row.error = csv::texte_de_cellule(r[8]);
        // An empty cell leaves the optional field absent, which is not the same as present and
        // empty.
        if (!r[9].empty()) row.sequence = csv::texte_de_cellule(r[9]);
        if (r[10] == "oui") row.broll = true;
        if (!r[11].empty()) row.camera = csv::texte_de_cellule(r[11]);
        // Later versions of the report say why a clip was set aside.
        if (const auto i = COLONNE_MOTIF; r.size() > i && !r[i].empty()) row.motif_rejet = csv::texte_de_cellule(r[i]);
        rows.push_back(std::move(row));
    }
    return rows;
}

DossierTrie lire_dossier_trie(const fs::path& root) {
    DossierTrie out;
    std::map<fs::path, fs::path> en_place;
    if (const auto journal = lire_borne(root / UNDO_NAME)) {
        en_place = deplacements_en_place(*journal, root);
        if (!en_place.empty()) out.annulation = root / UNDO_NAME;
    }
    if (const auto texte = lire_borne(root / REPORT_NAME)) {
        try {
            out.lignes = lignes_du_rapport(*texte, root);
            // Set after the parse, so a text that is not a report leaves both `rapport` and
            // `lignes` empty.
            out.rapport = root / REPORT_NAME;
        } catch (const std::runtime_error&) {
            // not a report of ours: nothing shown from it
        }
    }
    for (auto& row : out.lignes) {
        // With a recorded move from root/x.mp4 to root/A/x.mp4, the row for root/x.mp4 now points
        // to root/A/x.mp4; rows without a recorded move keep the report's path.
        if (auto it = en_place.find(fs::path(row.path)); it != en_place.end()) row.path = it->second.string();
    }
    return out;
}

}  // namespace vireline::derush
