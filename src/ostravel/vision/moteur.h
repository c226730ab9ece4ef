#pragma once
// Which image reader this process uses. In order: a reader installed by the program itself,
// then a source of readers installed by the program (the test builds install one that replays
// the fixture named in their environment, so that the analysis workers they start see it too),
// then the first real back-end that loads here. Back-ends are listed in moteurs_reels()
// (moteurs_reels.cpp).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/vision/lecteur.h"

namespace vireline::ostravel::vision {

struct MoteurVision {
    std::string nom;
    // Loads the back-end; raises (French message saying why) when it cannot work here.
    std::function<std::shared_ptr<LecteurImages>()> ouvrir;
};

// The real back-ends compiled into this build, by preference.
std::vector<MoteurVision> moteurs_reels();

// The reader to use, or nullptr when none can be loaded. A real back-end is loaded once per
// process; later calls are cheap.
std::shared_ptr<LecteurImages> lecteur_actif();

// True when some reader can be used in this process.
bool disponible();

// The reader to use; raises with the reasons when there is none.
std::shared_ptr<LecteurImages> lecteur_requis();

// A source asked at each choice, before the real back-ends: nothing when it does not apply;
// otherwise its reader, or nullptr with the reasons written in its second argument.
using SourceLecteur = std::function<std::optional<std::shared_ptr<LecteurImages>>(std::string& raisons)>;

// Installs `source` for the whole process while this object lives, then restores the previous.
class SourceInstallee {
public:
    explicit SourceInstallee(SourceLecteur source);
    ~SourceInstallee();
    SourceInstallee(const SourceInstallee&) = delete;
    SourceInstallee& operator=(const SourceInstallee&) = delete;

private:
    SourceLecteur precedente_;
};

// Installs `lecteur` for the whole process while this object lives, then restores the previous.
class LecteurInstalle {
public:
    explicit LecteurInstalle(std::shared_ptr<LecteurImages> lecteur);
    ~LecteurInstalle();
    LecteurInstalle(const LecteurInstalle&) = delete;
    LecteurInstalle& operator=(const LecteurInstalle&) = delete;

private:
    std::shared_ptr<LecteurImages> precedent_;
};

}  // namespace vireline::ostravel::vision
