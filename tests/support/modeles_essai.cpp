/*
 * Gives a test program its own model cache. A GoogleTest environment creates a temporary data
 * folder, points the process's variables at it before the tests run, and can fill the cache with
 * links to the shared models. The same variables are available as a map, for child processes.
 */
#include "support/modeles_essai.h"

#include <cstdlib>
#include <memory>

#include "ostravel/modeles/modeles.h"
#include "support/temp_dir.h"

namespace vireline::test {

namespace fs = std::filesystem;

fs::path cache_modeles_sous(const fs::path& xdg) { return xdg / "vireline" / ostravel::modeles::DOSSIER_MODELES; }

// `cache` must not hold these names yet: `create_symlink` throws on an existing one. The links
// lead to the shared files, so writing through them would change the originals.
void semer_modeles_substituts(const fs::path& cache) {
    fs::create_directories(cache);
    const fs::path modeles = shared_dir() / "models";
    fs::create_symlink(modeles / "yunet_2023mar.onnx", cache / "yunet.onnx");
    fs::create_symlink(modeles / "mobilefacenet_opset10.onnx", cache / "mobilefacenet.onnx");
    fs::create_symlink(modeles / "yolox_nano.onnx", cache / "yolox_nano.onnx");
}

std::map<std::string, std::string> environnement_modeles(const fs::path& xdg) {
    return {{"XDG_DATA_HOME", xdg.string()},
            {ostravel::modeles::VARIABLE_JEU, "substituts"},
            // Port 9 (discard) of this machine: the connection is refused at once.
            {ostravel::modeles::VARIABLE_ADRESSE, "https://127.0.0.1:9/"}};
}

void installer_environnement_modeles(const fs::path& xdg) {
    // The final 1 replaces values already set, so the developer's own settings do not reach the
    // tests.
    for (const auto& [nom, valeur] : environnement_modeles(xdg)) ::setenv(nom.c_str(), valeur.c_str(), 1);
}

namespace {

class ModelesEssai : public ::testing::Environment {
public:
    explicit ModelesEssai(bool semer) : semer_(semer) {}
    void SetUp() override {
        dossier_ = std::make_unique<TempDir>("vireline_modeles_essai_");
        installer_environnement_modeles(dossier_->path());
        if (semer_) semer_modeles_substituts(cache_modeles_sous(dossier_->path()));
    }
    // Destroys the folder object here, after the tests, rather than when the environment object
    // itself is destroyed.
    void TearDown() override { dossier_.reset(); }

private:
    bool semer_;
    std::unique_ptr<TempDir> dossier_;
};

}  // namespace

::testing::Environment* environnement_modeles_essai(bool semer) { return new ModelesEssai(semer); }

}  // namespace vireline::test
