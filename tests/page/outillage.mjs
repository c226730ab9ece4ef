// What every page test sets up: a working folder with its own HOME, media made with ffmpeg,
// the application (`vireline_essai`) in browser mode, Debian's Chromium driven by
// playwright-core on its page, and everything stopped and removed afterwards. The application
// must stop cleanly (exit status 0) when the test ends.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const EXE = process.env.VIRELINE_EXE;
export const SOURCE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const SHARED = process.env.VIRELINE_SHARED_DIR || path.resolve(SOURCE, "..", "shared");
export const ARTIFACTS = process.env.VIRELINE_PAGE_ARTIFACTS || path.resolve("artifacts");
const CHROMIUM = process.env.VIRELINE_CHROMIUM || "/usr/bin/chromium";
const CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync"];
const ATTENTE_ADRESSE_MS = 30000;
const ATTENTE_ARRET_MS = 20000;

export function ffmpeg(args, out) {
  fs.mkdirSync(path.dirname(out), { recursive: true });
  const r = spawnSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", ...args, out]);
  assert.equal(r.status, 0, `ffmpeg a échoué pour ${out} : ${r.stderr}`);
}

// A fresh folder for one test, with an empty home inside; the artifacts folder exists.
export function dossierEssai(prefixe) {
  assert.ok(EXE, "VIRELINE_EXE doit désigner l'exécutable vireline");
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const work = fs.mkdtempSync(path.join(os.tmpdir(), prefixe));
  const home = path.join(work, "home");
  fs.mkdirSync(home);
  return { work, home };
}

// A simulated Resolve kept in `work/resolve.json`, opening on `scenario` (project, timeline,
// files and shots); `env` is what the application needs to use it.
export function resolveSimule(work, scenario) {
  const etat = path.join(work, "resolve.json");
  const fichierScenario = path.join(work, "scenario.json");
  fs.writeFileSync(fichierScenario, JSON.stringify(scenario));
  return { etat, env: { VIRELINE_RESOLVE: "simulateur:" + etat, VIRELINE_RESOLVE_SCENARIO: fichierScenario } };
}

// The stand-in models of ../shared/models in a models cache under `xdg`, and a download
// address that answers nothing: the analysis never fetches anything.
const MODELES_SUBSTITUTS = {
  "yunet.onnx": "yunet_2023mar.onnx",
  "mobilefacenet.onnx": "mobilefacenet_opset10.onnx",
  "yolox_nano.onnx": "yolox_nano.onnx",
};
export function modelesSubstituts(xdg, noms) {
  const cache = path.join(xdg, "vireline", "modeles");
  fs.mkdirSync(cache, { recursive: true });
  for (const nom of noms) fs.symlinkSync(path.join(SHARED, "models", MODELES_SUBSTITUTS[nom]), path.join(cache, nom));
  return { XDG_DATA_HOME: xdg, VIRELINE_MODELES: "substituts", VIRELINE_MODELES_URL: "https://127.0.0.1:9/" };
}

// The application in browser mode with `home` as HOME; resolves once it printed its address.
// `arreter()` sends SIGTERM and resolves with the exit status (SIGKILL after 20 s).
export function demarrerServeur(home, env = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(EXE, ["--navigateur", "--sans-navigateur"], {
      env: { ...process.env, HOME: home, ...env },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let out = "";
    const fin = new Promise((r) => child.on("exit", (code, signal) => r({ code, signal })));
    const arreter = async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      const tue = setTimeout(() => child.kill("SIGKILL"), ATTENTE_ARRET_MS);
      const sortie = await fin;
      clearTimeout(tue);
      return sortie;
    };
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`pas d'adresse après ${ATTENTE_ADRESSE_MS / 1000} s :\n${out}`));
    }, ATTENTE_ADRESSE_MS);
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/(http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\/)/);
      if (m) {
        clearTimeout(timer);
        resolve({ child, url: m[1], output: () => out, arreter });
      }
    });
    child.stderr.on("data", (d) => { out += d; });
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`vireline s'est arrêté (${code}) :\n${out}`));
    });
  });
}

// Runs `corps({ page, serveur, erreurs })` on a Chromium page next to the application started
// for `essai` (from dossierEssai) with `env`; `erreurs` collects the page's script errors. The
// browser, the application and the test's folder are gone afterwards, whatever happened.
export async function avecPage({ essai, env = {}, viewport }, corps) {
  let serveur;
  let context;
  let profil;
  let reussi = false;
  try {
    serveur = await demarrerServeur(essai.home, env);
    profil = fs.mkdtempSync(path.join(os.tmpdir(), "vireline_chromium_"));
    context = await chromium.launchPersistentContext(profil, {
      executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS, viewport,
    });
    const page = context.pages()[0] || (await context.newPage());
    const erreurs = [];
    page.on("pageerror", (e) => erreurs.push(e.message));
    await corps({ page, serveur, erreurs });
    reussi = true;
  } finally {
    if (context) await context.close();
    const sortie = serveur ? await serveur.arreter() : null;
    if (profil) fs.rmSync(profil, { recursive: true, force: true });
    fs.rmSync(essai.work, { recursive: true, force: true });
    if (reussi) assert.equal(sortie.code, 0, `vireline n'est pas sorti proprement :\n${serveur.output()}`);
  }
}

// The application's page once loaded (its version line filled in).
export async function ouvrirAccueil(page, serveur) {
  await page.goto(serveur.url);
  await page.waitForFunction(() => document.getElementById("version").textContent.includes("gratuit"));
}

// A full-page screenshot `nom`.png in `dossier` (the artifacts folder by default).
export function capture(page, nom, dossier = ARTIFACTS) {
  fs.mkdirSync(dossier, { recursive: true });
  return page.screenshot({ path: path.join(dossier, `${nom}.png`), fullPage: true });
}

// Screenshots numbered in the order taken: "01-accueil.png", "02-…" (after `prefixe`).
export function capturesNumerotees(page, { dossier = ARTIFACTS, prefixe = "" } = {}) {
  let n = 0;
  return (nom) => capture(page, `${prefixe}${String(++n).padStart(2, "0")}-${nom}`, dossier);
}

// Holds back the page's answer from `api/<operation>`: `arrivee` resolves once the application
// has answered (the operation is over, the page still waits), `lacher()` hands the answer to the
// page. What the page shows while an operation runs can so be read without a race.
export async function retenirReponse(page, operation) {
  let lacher;
  const lache = new Promise((r) => { lacher = r; });
  let arrive;
  const arrivee = new Promise((r) => { arrive = r; });
  const motif = `**/api/${operation}`;
  await page.route(motif, async (route) => {
    const reponse = await route.fetch();
    arrive();
    await lache;
    await route.fulfill({ response: reponse });
    await page.unroute(motif);
  });
  return { arrivee, lacher };
}
