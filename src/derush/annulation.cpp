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

const std::string& header() {
    static const std::string h = csv::record({"destination", "origine"}, ',');
    return h;
}

[[noreturn]] void write_failed(const fs::path& p) {
    throw std::runtime_error("Impossible d'écrire le fichier d'annulation " + p.string() + " : " +
                             std::strerror(errno));
}

}  // namespace

JournalDeplacements::JournalDeplacements(fs::path path) : path_(std::move(path)) {
    ecrire_atomiquement(path_, header());
    file_ = std::fopen(path_.c_str(), "ab");
    if (!file_) write_failed(path_);
}

JournalDeplacements::~JournalDeplacements() {
    if (file_) std::fclose(file_);
}

void JournalDeplacements::annoncer(const fs::path& destination, const fs::path& origine) {
    std::string line = csv::record({destination.string(), origine.string()}, ',');
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0 ||
        ::fsync(::fileno(file_)) != 0) {
        write_failed(path_);
    }
    records_.emplace_back(destination.string(), origine.string());
}

void JournalDeplacements::retirer_dernier() {
    if (records_.empty()) return;
    records_.pop_back();
    rewrite();
}

void JournalDeplacements::rewrite() {
    std::string text = header();
    for (const auto& [d, o] : records_) text += csv::record({d, o}, ',');
    std::fclose(file_);
    file_ = nullptr;
    ecrire_atomiquement(path_, text);
    file_ = std::fopen(path_.c_str(), "ab");
    if (!file_) write_failed(path_);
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

int undo(const fs::path& undo_file, std::ostream& out) {
    std::ifstream in(undo_file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Impossible de lire le fichier d'annulation " + undo_file.string() + ".");
    }
    std::stringstream ss;
    ss << in.rdbuf();
    auto records = csv::parse(ss.str(), ',');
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
