#pragma once
// Assembly in DaVinci Resolve: a sorted folder becomes a project named after it, one bin per
// section, and a timeline "{folder} — montage" with every section in the order of the day, in
// its colour, marked at its first shot; on request the shots are trimmed and every removed
// piece goes, coloured and marked with its reason, into "… — chutes". Nothing on disk changes.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/montage/etapes_externes.h"
#include "ostravel/montage/segments.h"
#include "ostravel/resolve/api.h"

namespace vireline::ostravel::montage {

struct OptionsMontage {
    std::string projet;  // empty: the root folder's name
    bool couper = false;
    double cadence = 0.0;  // 0: the rate covering the most minutes
    bool transcrire = false;
    bool calques = true;
    // The outside world, replaceable in tests; empty members take the real ones.
    Mesureur mesureur;
    std::function<std::optional<std::int64_t>(const std::string&)> compter_images;
    std::function<double(const std::string&)> duree;                // proxies
    std::function<std::optional<double>(const std::string&)> date;  // conference
    Transcrire transcription;
    PoserCalques calques_colo;
};

// The summary returned to the page. The first keys are the assembly's record; the last four
// name what the editor must know: clips Resolve did not import, records that did not stay on
// the timeline, B-rolls to slow by hand, and remarks in plain French.
struct ResumeMontage {
    std::optional<std::string> avertissement;
    std::string calques;
    std::string projet;
    std::string timeline;
    int sections = 0;
    int clips = 0;
    int marqueurs = 0;
    double cadence = 0.0;
    std::vector<std::string> conformes;  // clips not at `cadence`, with theirs: "a.mp4 (20 i/s)"
    int ralentis = 0;
    int rognes = 0;
    int ecartes = 0;
    int sols = 0;
    int transcrits = 0;
    int phrases = 0;
    std::string document;
    int chutes = 0;
    std::string timeline_chutes;
    int proxys = 0;
    int passages = 0;
    std::vector<std::string> non_importes;
    std::vector<std::string> manquants;
    std::vector<std::string> ralentis_a_la_main;
    std::vector<std::string> remarques;

    nlohmann::json en_json() const;
};

// Assembles `racine` in the Resolve reached through `resolve`. Raises MontageImpossible,
// resolve::ResolveConnectionError or the errors of the steps it calls; nothing done in Resolve
// before an error is undone.
ResumeMontage monter(const resolve::Resolve& resolve, const std::filesystem::path& racine,
                     const OptionsMontage& options, const Progression& progression);
// The same, connecting to Resolve first (launching it when needed).
ResumeMontage monter(const std::filesystem::path& racine, const OptionsMontage& options,
                     const Progression& progression);

}  // namespace vireline::ostravel::montage
