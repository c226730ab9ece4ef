/*
 * Keeps the page calls in a list under one mutex, so that the Api may call from its own threads
 * while a test reads or waits. A test sets dossier_choisi, lets the Api work, then uses attendre
 * and appels to see what reached the page.
 */
#pragma once
// A window stand-in for the Api tests: records every page call, answers the choosers from
// a script.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/fenetre/fenetre.h"

namespace vireline::app::fenetre {

class FenetreFactice : public Fenetre {
public:
    struct Appel {
        std::string fonction;
        nlohmann::json arguments;
    };

    void appeler_page(const std::string& fonction, const nlohmann::json& arguments) override {
        std::lock_guard lock(mutex_);
        appels_.push_back({fonction, arguments});
        cv_.notify_all();
    }
    std::optional<std::filesystem::path> choisir_dossier() override { return dossier_choisi; }
    std::optional<std::filesystem::path> choisir_fichier(const std::string&) override { return std::nullopt; }

    // Hands out a copy, so the caller can walk it while further calls are being recorded.
    std::vector<Appel> appels() const {
        std::lock_guard lock(mutex_);
        return appels_;
    }
    std::vector<Appel> appels(const std::string& fonction) const {
        std::vector<Appel> out;
        // The lock is taken inside the other overload; holding it here as well would deadlock,
        // since std::mutex is not recursive.
        for (const auto& a : appels()) {
            if (a.fonction == fonction) out.push_back(a);
        }
        return out;
    }
    // Waits for a call to `fonction`; false after `timeout`.
    bool attendre(const std::string& fonction, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        // The list is searched before sleeping, so a call recorded earlier counts too.
        return cv_.wait_for(lock, timeout, [&] {
            for (const auto& a : appels_) {
                if (a.fonction == fonction) return true;
            }
            return false;
        });
    }

    std::optional<std::filesystem::path> dossier_choisi;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Appel> appels_;
};

}  // namespace vireline::app::fenetre
