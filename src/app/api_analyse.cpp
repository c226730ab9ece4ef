/*
 * Runs a footage analysis on a background thread and reports to the page through _js. analyser
 * starts the thread, _analyse repairs, scans and analyses, then either writes the report or hands
 * the rows to _speakers, and arreter stops the work and waits for the thread. mutex_fil_ guards
 * the thread object and mutex_ the results that other calls read, while the atomics en_cours_ and
 * arrete_ carry the running and stopping states between threads.
 */
#include "app/api.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "app/journal.h"
#include "derush/analyse.h"
#include "derush/rapport.h"
#include "derush/scan.h"

namespace vireline::app {

namespace fs = std::filesystem;
using nlohmann::json;

void Api::analyser(const std::optional<std::string>& style) {
    std::lock_guard thread_lock(mutex_fil_);
    if (en_cours_.load()) throw std::runtime_error("Une analyse est déjà en cours.");
    // A finished run leaves its thread joinable, and assigning over a joinable std::thread
    // terminates the process, so the old one is joined first. The wait is short because en_cours_
    // is already false.
    if (fil_.joinable()) fil_.join();
    if (arrete_.load()) return;
    {
        std::lock_guard lock(mutex_);
        style_ = style;
    }
    en_cours_.store(true);
    fil_ = std::thread([this, style] {
        _analyse(style);
        en_cours_.store(false);
    });
}

void Api::_analyse(std::optional<std::string> style) {
    const auto started = std::chrono::steady_clock::now();
    try {
        std::vector<std::string> files;
        fs::path root;
        {
            std::lock_guard lock(mutex_);
            if (!racine_) throw std::runtime_error("Choisis d'abord un dossier de rushs.");
            root = *racine_;
            for (const auto& f : fichiers_) files.push_back(f.string());
            reparations_.clear();
        }
        {
            std::lock_guard lock(mutex_);
            conference_.reset();
        }

        // Interrupted recordings first: their repaired copies join the analysis.
        auto repairs = options_.reparer(root, [this](size_t k, size_t n, const std::string& name) {
            _js("progression", json::array({k, n, 0, "Réparation · " + name}));
        });
        // The folder is scanned again because the list copied above predates the repaired copies;
        // without repairs that list is used as it is.
        if (!repairs.empty()) {
            auto rescanned = derush::find_video_files_recursive(root);
            files.clear();
            for (const auto& f : rescanned) files.push_back(f.string());
            std::lock_guard lock(mutex_);
            fichiers_ = std::move(rescanned);
            reparations_ = repairs;
        }
        if (files.empty()) throw std::runtime_error("Aucun fichier vidéo dans « " + root.filename().string() + " ».");

        derush::OptionsAnalyse options;
        options.programme_travailleur = options_.programme_travailleur;
        options.console = &journal();
        const int workers = options_.workers > 0 ? options_.workers : derush::workers_par_defaut_fenetre();
        std::vector<derush::LigneAnalyse> rows;
        try {
            if (arrete_.load()) return;
            rows = derush::analyze_all(
                files, workers,
                [this](int done, int total, double left_s, const std::string& path) {
                    _js("progression", json::array({done, total, std::lround(std::max(0.0, left_s)),
                                                    fs::path(path).filename().string()}));
                },
                options);
        } catch (const derush::AnalyseInterrompue&) {
            return;  // the window is closing
        }
        // A stopped run leaves here, so its rows reach neither the report nor the shared results.
        if (arrete_.load()) return;

        auto type = arranger_lignes(rows, style);
        if (style && *style == CLE_CONFERENCE) {
            _speakers(std::move(rows), type);
            return;
        }
        const fs::path report = derush::write_report(root, rows);
        const double duree_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        json summary;
        {
            // _resume has to read rows before they are moved into lignes_. The fields change under
            // one lock, so another call cannot see the new rows beside the old report.
            std::lock_guard lock(mutex_);
            summary = _resume(rows, duree_s, type, reparations_);
            lignes_ = std::move(rows);
            type_ = type;
            rapport_ = report;
            resultat_ = summary;
        }
        _js("resultat", json::array({summary}));
        dialogues_->notify("Analyse terminée.");
    } catch (const std::exception& e) {
        journal() << "L'analyse a échoué : " << e.what() << std::endl;
        _js("echec", json::array({"L'analyse a échoué", e.what(), chemin_journal().string()}));
    }
}

void Api::arreter() {
    arrete_.store(true);
    // A pool may be starting while we stop: stop again until the thread is gone.
    while (en_cours_.load()) {
        derush::arreter_analyses();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // An analyser call that slipped past the loop has started a thread that finds arrete_ set and
    // quits before analyze_all; a later call starts nothing.
    std::lock_guard thread_lock(mutex_fil_);
    if (fil_.joinable()) fil_.join();
}

}  // namespace vireline::app
