/*
 * Files clips by sequence below root and gathers the photos in one folder. move_by_sequence builds
 * each destination through nom_de_dossier, drops what meme_fichier finds already in place, and
 * hands the rest to one Deplaceur, clips before photos. The destination folders are collected
 * before that object is built, since it takes them in its constructor. resume_sequences moves
 * nothing and counts from the same `dossier` field.
 */
#include "derush/rangement_sequences.h"

#include <sys/stat.h>

#include <map>
#include <ostream>

#include <fmt/format.h>

#include "derush/deplaceur.h"
#include "derush/scan.h"

namespace vireline::derush {

namespace fs = std::filesystem;

namespace {

// The folder a row goes to, below root.
fs::path dossier_destination(const fs::path& root, const LigneAnalyse& row) {
    // The row must have a `dossier`: it is read without a test, and move_by_sequence skips rows
    // lacking one.
    fs::path folder = root;
    const std::string& d = *row.dossier;
    size_t start = 0;
    for (;;) {
        const size_t slash = d.find('/', start);
        // Each piece is cleaned separately, so slashes in `dossier` make levels while one in a
        // camera name becomes "-". "a//b" has an empty middle piece and gives a/Sans nom/b.
        folder /= nom_de_dossier(d.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // The camera name comes from the file's own tags: made safe like the sequence pieces.
    if (row.dossier_camera) folder /= nom_de_dossier(*row.dossier_camera);
    if (row.broll.value_or(false)) folder /= "B-roll";
    return folder;
}

std::string completer_a_droite(const std::string& text, size_t width) {
    size_t chars = 0;
    // UTF-8 continuation bytes (10xxxxxx) are not counted: "Soirée" composed is 7 bytes but 6
    // characters, so width 32 adds 26 spaces.
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    return chars >= width ? text : text + std::string(width - chars, ' ');
}

}  // namespace

std::string nom_de_dossier(const std::string& name) {
    std::string safe = name;
    for (auto& c : safe) {
        if (c == '/') c = '-';
    }
    // Trimming comes before the test below, so " .. " is reduced to ".." and caught. " 24-07 "
    // keeps positions 1 to 5, a length of 5 - 1 + 1.
    const size_t a = safe.find_first_not_of(' ');
    safe = a == std::string::npos ? std::string() : safe.substr(a, safe.find_last_not_of(' ') - a + 1);
    if (safe.empty() || safe == "." || safe == "..") return "Sans nom";
    return safe;
}

bool meme_fichier(const fs::path& a, const fs::path& b) {
    if (a == b) return true;
    struct stat sa {
    }, sb{};
    // stat follows links, so a link and its target count as one file. A path that does not exist
    // yet gives false, which for a destination means the clip still has to move.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

fs::path move_by_sequence(const fs::path& root, const std::vector<LigneAnalyse>& rows,
                          const std::vector<fs::path>& photos, std::ostream& out) {
    std::vector<std::pair<fs::path, fs::path>> clips;  // (clip, sequence folder)
    std::vector<fs::path> folders;
    for (const auto& row : rows) {
        if (!row.dossier) continue;
        const fs::path origine = row.path;
        const fs::path folder = dossier_destination(root, row);
        // Compares the files, not the folders: another clip of the same name at the destination
        // does not stop this one from moving.
        if (meme_fichier(folder / origine.filename(), origine)) continue;
        clips.emplace_back(origine, folder);
        folders.push_back(folder);
    }
    const fs::path photos_folder = root / DOSSIER_PHOTOS;
    std::vector<fs::path> photos_to_move;
    for (const auto& photo : photos) {
        if (!meme_fichier(photo.parent_path(), photos_folder)) photos_to_move.push_back(photo);
    }
    // Listed only when a photo has to go there, so an unused photo folder cannot stop the clips'
    // move.
    if (!photos_to_move.empty()) folders.push_back(photos_folder);

    Deplaceur deplaceur(root, folders, out);
    for (const auto& [origine, folder] : clips) deplaceur.ranger(origine, folder);
    // Read between the two loops to split a single counter: 12 here and 15 at the end means 3
    // photos.
    const size_t clips_moved = deplaceur.nombre();
    for (const auto& photo : photos_to_move) deplaceur.ranger(photo, photos_folder);
    const size_t photos_moved = deplaceur.nombre() - clips_moved;

    out << "\n" << deplaceur.nombre() << " fichier(s) rangé(s) par séquence";
    // Tests the photos found, not those to move, so a repeated sort with them in place reports 0.
    if (!photos.empty()) {
        out << ", dont " << photos_moved << " photo(s) dans « " << DOSSIER_PHOTOS << " ».";
    } else {
        out << ".";
    }
    out << std::endl;
    deplaceur.signaler_echecs();
    return deplaceur.chemin_annulation();
}

void resume_sequences(const std::vector<LigneAnalyse>& rows, const ostravel::projets::TypeProjet& type,
                      std::ostream& out) {
    const std::string rule(62, '=');
    out << "\n" << rule << "\n Tournage reconnu : " << type.nom << "\n" << rule << "\n";
    std::map<std::string, std::pair<int, int>> folders;  // code-point order of the names
    for (const auto& r : rows) {
        if (!r.dossier) continue;
        // A new folder starts at zero for both counts. The key is `dossier` alone, so a sequence's
        // cameras and its B-roll share one line.
        auto& [count, broll] = folders[*r.dossier];
        ++count;
        if (r.broll.value_or(false)) ++broll;
    }
    for (const auto& [name, counts] : folders) {
        out << "  " << completer_a_droite(name, 32) << " " << fmt::format("{:>4}", counts.first) << " clips";
        if (counts.second > 0) out << "   dont " << counts.second << " en B-roll";
        out << "\n";
    }
    out.flush();
}

}  // namespace vireline::derush
