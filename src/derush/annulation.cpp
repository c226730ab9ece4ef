#include "derush/annulation.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "derush/csv.h"
#include "derush/rapport.h"
#include "ostravel/fondation/deplacement_sur.h"
#include "ostravel/fondation/ecriture_atomique.h"

namespace vireline::derush {

namespace fs = std::filesystem;
using ostravel::fondation::deplacer_sans_ecraser;
using ostravel::fondation::ecrire_atomiquement;
using ostravel::fondation::quelque_chose_existe;
using ostravel::fondation::ResultatDeplacement;

namespace {

const std::string& entete() {
    static const std::string h = csv::enregistrement({"destination", "origine"}, ',');
    return h;
}

[[noreturn]] void ecriture_echouee(const fs::path& p) {
    throw std::runtime_error("Impossible d'écrire le fichier d'annulation " + p.string() + " : " +
                             std::strerror(errno));
}

}  // namespace

JournalDeplacements::JournalDeplacements(fs::path path) : chemin_(std::move(path)) {
    ecrire_atomiquement(chemin_, entete());
    fichier_ = std::fopen(chemin_.c_str(), "ab");
    if (!fichier_) ecriture_echouee(chemin_);
}

JournalDeplacements::~JournalDeplacements() {
    if (fichier_) std::fclose(fichier_);
}

void JournalDeplacements::annoncer(const fs::path& destination, const fs::path& origine) {
    std::string line = csv::enregistrement({destination.string(), origine.string()}, ',');
    if (std::fwrite(line.data(), 1, line.size(), fichier_) != line.size() || std::fflush(fichier_) != 0 ||
        ::fsync(::fileno(fichier_)) != 0) {
        ecriture_echouee(chemin_);
    }
    entrees_.emplace_back(destination.string(), origine.string());
}

void JournalDeplacements::retirer_dernier() {
    if (entrees_.empty()) return;
    entrees_.pop_back();
    reecrire();
}

void JournalDeplacements::reecrire() {
    std::string text = entete();
    for (const auto& [d, o] : entrees_) text += csv::enregistrement({d, o}, ',');
    std::fclose(fichier_);
    fichier_ = nullptr;
    ecrire_atomiquement(chemin_, text);
    fichier_ = std::fopen(chemin_.c_str(), "ab");
    if (!fichier_) ecriture_echouee(chemin_);
}

bool JournalDeplacements::deplacer(const fs::path& origine, const fs::path& destination) {
    if (quelque_chose_existe(destination)) return false;
    annoncer(destination, origine);
    ResultatDeplacement result;
    try {
        result = deplacer_sans_ecraser(origine, destination);
    } catch (...) {
        // The source is untouched, or (copy made, source kept) the copy stands at the
        // destination: keep the record only in that second case, so undo finds both.
        if (!quelque_chose_existe(destination)) retirer_dernier();
        throw;
    }
    if (result == ResultatDeplacement::DestinationOccupee) {
        retirer_dernier();
        return false;
    }
    return true;
}

int undo(const fs::path& fichier_annulation, std::ostream& out) {
    std::ifstream in(fichier_annulation, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Impossible de lire le fichier d'annulation " + fichier_annulation.string() + ".");
    }
    std::stringstream ss;
    ss << in.rdbuf();
    auto records = csv::lire(ss.str(), ',');
    if (!records.empty()) records.erase(records.begin());

    int restored = 0;
    std::vector<fs::path> folders;
    std::set<fs::path> seen;
    for (const auto& record : records) {
        if (record.size() < 2) continue;
        const fs::path destination = record[0];
        const fs::path origine = record[1];
        if (seen.insert(destination.parent_path()).second) folders.push_back(destination.parent_path());
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(destination, ec))) continue;
        if (quelque_chose_existe(origine)) {
            out << "  ignoré (existe déjà) : " << origine.string() << "\n";
            continue;
        }
        fs::create_directories(origine.parent_path());
        if (deplacer_sans_ecraser(destination, origine) == ResultatDeplacement::Deplace) {
            ++restored;
        } else {
            out << "  ignoré (existe déjà) : " << origine.string() << "\n";
        }
    }
    for (const auto& folder : folders) {
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(folder, ec)) && fs::is_empty(folder, ec)) fs::remove(folder, ec);
    }
    out << restored << "/" << records.size() << " fichier(s) remis à leur place d'origine." << std::endl;
    return restored;
}

}  // namespace vireline::derush
