// The page of Vireline: folder, analysis, summary, sorting. Operations go through
// window.vireline_pont (pont.js); the application calls the global functions at the end of
// this file. Later tools add their panel with Vireline.panneaux.ajouter().
(function () {
  "use strict";
  var pont = window.vireline_pont;
  var $ = function (id) { return document.getElementById(id); };

  var etat = {
    dossier: null,      // folder record
    analyse: false,     // an analysis is running
    resume: null,       // last summary record
    sequences: null,    // last sequence record
    annulable: false,
    deplaces: null
  };

  // The operations of the timeline tools: all change what Resolve holds, so every tool button
  // is greyed while any of them runs.
  var operationsOutils = ["monter", "couper_timeline_ouverte", "snipora", "multicam", "sous_titres", "visages",
    "fusionner_visages", "appliquer_visages", "colo", "colo_complete", "calques_colo", "capturer_arbre", "doser_lut",
    "balance_audio"];
  var boutonsOutils = ["bouton-monter", "bouton-silences", "bouton-colo-709", "bouton-colo-log", "bouton-annuler-colo",
    "bouton-colo-complete", "bouton-calques-poser", "bouton-calques-doser", "bouton-calques-retirer",
    "bouton-calques-capturer", "bouton-equilibrer", "bouton-annuler-audio", "bouton-sous-titres", "bouton-visages",
    "bouton-visages-relancer", "bouton-visages-fusionner", "bouton-visages-appliquer", "bouton-multicam-timeline",
    "bouton-multicam-dossier"];
  var outilsEnCours = 0;
  function griserOutils() {
    boutonsOutils.forEach(function (id) { var b = $(id); if (b) b.disabled = outilsEnCours > 0; });
  }
  function appeler(nom, args) {
    var promesse = pont.appeler(nom, args || {});
    if (operationsOutils.indexOf(nom) < 0) return promesse;
    outilsEnCours++;
    griserOutils();
    var fin = function () { outilsEnCours--; griserOutils(); };
    return promesse.then(function (r) { fin(); return r; }, function (e) { fin(); throw e; });
  }
  function montrer(id, oui) { $(id).hidden = !oui; }
  function texte(id, t) { $(id).textContent = t; }

  function minutes(secondes) {
    var m = secondes / 60;
    if (m < 1) return Math.round(secondes) + " s";
    return (m < 10 ? m.toFixed(1).replace(".", ",") : Math.round(m)) + " min";
  }
  function reste(secondes) {
    if (!secondes) return "";
    if (secondes < 60) return "reste ~" + Math.round(secondes) + " s";
    return "reste ~" + Math.round(secondes / 60) + " min";
  }
  function pluriel(n, mot) { return n + " " + mot + (n > 1 ? "s" : ""); }

  function message(id, t, erreur) {
    var el = $(id);
    el.textContent = t || "";
    el.className = erreur ? "erreur" : "";
    el.hidden = !t;
  }

  function echecAppel(id) {
    return function (err) { message(id, (err && err.message) || String(err), true); };
  }
  // Every failure of an operation answers {ok: false, message}.
  function echoue(r) { return !!r && r.ok === false; }
  // A failed operation's sentence, and where its details were written when it says so.
  function texteEchec(r, defaut) {
    var t = (r && r.message) || defaut;
    return r && r.journal ? t + " (détail dans le journal : " + r.journal + ")" : t;
  }
  function activer(ids, oui) {
    ids.forEach(function (id) { $(id).disabled = !oui || (outilsEnCours > 0 && boutonsOutils.indexOf(id) >= 0); });
  }

  // ---------- folder ----------
  function afficherDossier(record) {
    montrer("dossier-erreur", false);
    if (!record || !record.ok) {
      message("dossier-erreur", record ? record.message : "", true);
      return;
    }
    etat.dossier = record;
    etat.resume = null;
    etat.sequences = null;
    etat.annulable = false;
    texte("dossier-nom", record.nom);
    texte("dossier-nb", record.nb === 0 ? "Aucun clip vidéo trouvé" : pluriel(record.nb, "clip") + " à analyser");
    $("dossier-nom").title = record.chemin;
    montrer("zone-depot", false);
    montrer("dossier-choisi", true);
    montrer("panneau-analyse", true);
    montrer("panneau-resultat", false);
    montrer("panneau-rangement", false);
    montrer("panneau-echec", false);
    montrer("progression", false);
    $("bouton-analyser").disabled = record.nb === 0;
    message("rangement-message", "");
    // A folder sorted earlier, in this session or another, can be assembled or put back as it is.
    montrer("panneau-montage", record.nb > 0 || !!record.trie || !!record.resultat);
    montrer("montage-resume", false);
    message("montage-message", "");
    if (record.trie) texte("dossier-nb", "Dossier trié" + (record.resultat ? " · " + pluriel(record.resultat.total, "clip") : ""));
    if (record.resultat) afficherResume(record.resultat);
    if (record.resultat || record.trie) {
      etat.annulable = !!record.trie;
      montrer("panneau-rangement", true);
      $("bouton-ranger").disabled = !record.rangeable;
      $("bouton-remettre").disabled = !record.trie;
      $("bouton-changer-type").disabled = !record.rangeable;
      if (record.trie) message("rangement-message", "« " + record.nom + " » a déjà été rangé : tu peux le monter ou tout remettre en place.");
    }
    if (record.analyse_en_cours) debutAnalyse();
  }
  // The open folder as the application holds it now (after a sort, an undo, a reload).
  function relireDossier(suite) {
    return appeler("etat").then(function (record) {
      if (record && record.ok) afficherDossier(record);
      if (suite) suite();
    });
  }

  $("bouton-choisir").addEventListener("click", function () {
    appeler("choisir").then(function (record) { if (record) afficherDossier(record); },
                            echecAppel("dossier-erreur"));
  });
  $("form-chemin").addEventListener("submit", function (e) {
    e.preventDefault();
    var chemin = $("champ-chemin").value.trim();
    if (chemin) appeler("deposer", { chemin: chemin }).then(function (r) {
      if (echoue(r)) message("dossier-erreur", r.message, true);
    }, echecAppel("dossier-erreur"));
  });
  $("bouton-autre-dossier").addEventListener("click", function () {
    montrer("zone-depot", true);
    montrer("dossier-choisi", false);
  });

  // The window routes file drops itself; the page only keeps the web view from navigating.
  ["dragover", "drop"].forEach(function (type) {
    document.addEventListener(type, function (e) { e.preventDefault(); });
  });
  document.addEventListener("dragenter", function () { $("zone-depot").classList.add("survol"); });
  document.addEventListener("dragleave", function (e) {
    if (!e.relatedTarget) $("zone-depot").classList.remove("survol");
  });
  document.addEventListener("drop", function () { $("zone-depot").classList.remove("survol"); });

  // ---------- analysis ----------
  function debutAnalyse() {
    etat.analyse = true;
    $("bouton-analyser").disabled = true;
    $("bouton-passer").disabled = true;
    montrer("panneau-echec", false);
    montrer("panneau-resultat", false);
    montrer("panneau-rangement", false);
    montrer("panneau-speakers", false);
    montrer("progression", true);
    $("barre-remplie").style.width = "0%";
    texte("progression-compte", "Démarrage de l'analyse…");
    texte("progression-reste", "");
    texte("progression-fichier", "");
  }
  function finAnalyse() {
    etat.analyse = false;
    $("bouton-analyser").disabled = false;
    $("bouton-passer").disabled = false;
  }

  $("bouton-analyser").addEventListener("click", function () {
    var style = $("choix-type").value;
    debutAnalyse();
    var pasDemarree = function (texteErreur) {
      finAnalyse();
      montrer("progression", false);
      window.echec("L'analyse n'a pas pu démarrer", texteErreur, "");
    };
    appeler("analyser", style ? { style: style } : {}).then(function (r) {
      if (echoue(r)) pasDemarree(r.message);
    }, function (err) { pasDemarree(err.message || String(err)); });
  });

  $("bouton-passer").addEventListener("click", function () {
    appeler("passer_analyse", { sans_dossier: false }).then(function (r) {
      if (echoue(r)) return message("rangement-message", r.message, true);
      etat.annulable = !!r.annulable;
      montrer("panneau-resultat", false);
      montrer("progression", false);
      montrer("panneau-rangement", true);
      $("bouton-ranger").disabled = true;
      $("bouton-remettre").disabled = !r.annulable;
      message("rangement-message", r.annulable
        ? "« " + r.nom + " » a déjà été rangé : tu peux tout remettre en place."
        : "Aucun rangement précédent dans « " + r.nom + " ».");
    }, echecAppel("rangement-message"));
  });

  // ---------- summary ----------
  function afficherSequences(rec) {
    etat.sequences = rec;
    var tbody = $("table-sequences").querySelector("tbody");
    tbody.textContent = "";
    var parSequence = !!(rec && rec.par_sequence);
    montrer("resultat-sequences", parSequence);
    montrer("resultat-qualite", !parSequence);
    if (!parSequence) return;
    texte("titre-sequences", "Séquences · " + rec.type.nom);
    rec.sequences.forEach(function (s) {
      var tr = document.createElement("tr");
      [s.dossier, s.nb, s.broll || "", (s.cameras || []).join(", ")].forEach(function (v) {
        var td = document.createElement("td");
        td.textContent = v;
        tr.appendChild(td);
      });
      tbody.appendChild(tr);
    });
    remplirTypes($("changer-type"), rec.types, rec.type.cle);
  }

  function remplirTypes(select, types, choisi) {
    select.textContent = "";
    types.forEach(function (t) {
      var o = document.createElement("option");
      o.value = t.cle;
      o.textContent = t.nom;
      if (t.cle === choisi) o.selected = true;
      select.appendChild(o);
    });
  }

  function afficherResume(r) {
    etat.resume = r;
    texte("resultat-total", pluriel(r.total, "clip") + " analysé" + (r.total > 1 ? "s" : "") +
      (r.repris ? " · résultat de la dernière analyse" : " en " + minutes(r.duree)));
    [["meilleurs", r.categories.meilleurs], ["energie", r.categories.energie], ["calmes", r.categories.calmes]]
      .forEach(function (c) {
        texte("cat-" + c[0] + "-nb", c[1].nb);
        texte("cat-" + c[0] + "-min", minutes(c[1].secondes));
      });
    texte("resultat-notes", r.notes ? "Notes de " + r.notes.min + " à " + r.notes.max : "Aucun clip n'a pu être noté.");
    texte("resultat-autres", r.autres || "");
    montrer("resultat-autres", !!r.autres);
    var ol = $("liste-top");
    ol.textContent = "";
    (r.top || []).forEach(function (t) {
      var li = document.createElement("li");
      var nom = document.createElement("span");
      nom.textContent = t.nom;
      var note = document.createElement("span");
      note.className = "note";
      note.textContent = t.note;
      li.appendChild(nom);
      li.appendChild(note);
      ol.appendChild(li);
    });
    montrer("resultat-top", (r.top || []).length > 0);
    afficherSequences(r.par_sequence ? r : null);
    if (r.repris) montrer("resultat-qualite", false);
    if (!r.par_sequence) remplirTypes($("changer-type"), stylesConnus, "");
    afficherClips(r.clips || []);
    montrer("type-message", false);
    montrer("panneau-resultat", true);
    montrer("panneau-rangement", true);
    $("bouton-ranger").disabled = false;
    $("bouton-remettre").disabled = true;
    $("bouton-changer-type").disabled = false;
    message("rangement-message", "");
  }

  $("bouton-changer-type").addEventListener("click", function () {
    var cle = $("changer-type").value;
    appeler("changer_type", { cle: cle }).then(function (rec) {
      if (echoue(rec)) {
        message("type-message", rec.message, true);
      } else if (rec) {
        afficherSequences(rec);
        message("type-message", "Type changé : " + rec.type.nom + ".");
      } else {
        message("type-message", "Ces clips n'ont pas de lecture du contenu : le rangement reste par qualité.");
      }
    }, echecAppel("type-message"));
  });

  // ---------- clip board ----------
  var nomsBacs = ["Meilleurs plans", "Haute énergie", "Plans calmes", "Reject - Flou ou exposition", "Non analyses"];
  function carteClip(c) {
    var div = document.createElement("div");
    div.className = "carte-clip";
    if (c.bac === nomsBacs[3]) div.classList.add("ecarte");
    if (c.bac === nomsBacs[4]) div.classList.add("illisible");
    div.dataset.chemin = c.chemin;
    div.dataset.bac = c.bac;
    div.dataset.note = String(c.note || 0);
    div.title = c.chemin + " — cliquer pour le lire";
    var image;
    if (c.vignette) {
      image = document.createElement("img");
      image.src = c.vignette;
      image.alt = c.nom;
    } else {
      image = document.createElement("div");
    }
    image.className = "clip-image";
    div.appendChild(image);
    var ajouter = function (classe, t) {
      var el = document.createElement("div");
      el.className = classe;
      el.textContent = t;
      div.appendChild(el);
      return el;
    };
    ajouter("clip-nom", c.nom);
    ajouter("clip-bac", c.bac + (c.duree ? " · " + duree(c.duree) : ""));
    var barre = ajouter("clip-barre", "");
    var remplie = document.createElement("div");
    remplie.className = "clip-barre-remplie";
    remplie.style.width = Math.round(100 * Math.max(0, Math.min(1, c.note || 0))) + "%";
    barre.appendChild(remplie);
    barre.title = "Note " + virgule(c.note || 0, 2);
    ajouter("clip-mesures", "Note " + virgule(c.note || 0, 2) + " · netteté " + virgule(c.nettete || 0, 2) +
      " · mouvement " + virgule(c.mouvement || 0, 2) + " · exposition " + virgule(c.exposition || 0, 2));
    if (c.raison) ajouter("clip-raison", c.raison);
    var infos = [];
    if (c.sequence) infos.push(c.sequence);
    if (c.camera) infos.push("caméra " + c.camera);
    if (c.broll) infos.push("B-roll");
    if (infos.length) ajouter("clip-infos", infos.join(" · "));
    div.addEventListener("click", function () {
      appeler("ouvrir_clip", { chemin: c.chemin }).then(function (r) {
        message("clips-message", echoue(r) ? r.message : "", echoue(r));
      }, echecAppel("clips-message"));
    });
    return div;
  }
  function dessinerClips() {
    var filtre = $("clips-filtre").value;
    var tri = $("clips-tri").value;
    var clips = (etat.clips || []).filter(function (c) { return !filtre || c.bac === filtre; });
    clips.sort(tri === "nom"
      ? function (a, b) { return a.nom.localeCompare(b.nom, "fr", { numeric: true }); }
      : function (a, b) { return (b.note || 0) - (a.note || 0) || a.nom.localeCompare(b.nom, "fr", { numeric: true }); });
    var zone = $("clips-cartes");
    zone.textContent = "";
    clips.forEach(function (c) { zone.appendChild(carteClip(c)); });
    texte("clips-compte", pluriel(clips.length, "clip") + (filtre ? " sur " + etat.clips.length : ""));
  }
  function afficherClips(clips) {
    etat.clips = clips;
    var select = $("clips-filtre");
    var choisi = select.value;
    select.textContent = "";
    var tous = document.createElement("option");
    tous.value = "";
    tous.textContent = "Tous";
    select.appendChild(tous);
    nomsBacs.concat(clips.map(function (c) { return c.bac; })).forEach(function (bac) {
      if (!bac || select.querySelector("option[value=\"" + CSS.escape(bac) + "\"]")) return;
      if (!clips.some(function (c) { return c.bac === bac; })) return;
      var o = document.createElement("option");
      o.value = bac;
      o.textContent = bac + " (" + clips.filter(function (c) { return c.bac === bac; }).length + ")";
      select.appendChild(o);
    });
    select.value = select.querySelector("option[value=\"" + CSS.escape(choisi) + "\"]") ? choisi : "";
    message("clips-message", "");
    dessinerClips();
    montrer("resultat-clips", clips.length > 0);
  }
  $("clips-filtre").addEventListener("change", dessinerClips);
  $("clips-tri").addEventListener("change", dessinerClips);

  // ---------- sorting ----------
  $("bouton-ranger").addEventListener("click", function () {
    $("bouton-ranger").disabled = true;
    message("rangement-message", "Rangement en cours…");
    appeler("ranger").then(function (r) {
      if (r.ok) {
        etat.deplaces = r.deplaces;
        etat.annulable = true;
        $("bouton-remettre").disabled = false;
        // The rows describe the folder before the sort: the type changes only after an undo.
        $("bouton-changer-type").disabled = true;
        var fait = pluriel(r.deplaces, "fichier") + " rangé" + (r.deplaces > 1 ? "s" : "") +
          ". « Tout remettre en place » annule le rangement.";
        message("rangement-message", fait);
        // The cards then point where the clips are now.
        relireDossier(function () { message("rangement-message", fait); });
      } else {
        $("bouton-ranger").disabled = false;
        message("rangement-message", r.message + (r.journal ? " (détail : " + r.journal + ")" : ""), true);
      }
    }, function (err) { $("bouton-ranger").disabled = false; echecAppel("rangement-message")(err); });
  });

  $("bouton-remettre").addEventListener("click", function () {
    $("bouton-remettre").disabled = true;
    appeler("remettre").then(function (r) {
      if (r.ok) {
        etat.annulable = false;
        $("bouton-ranger").disabled = !etat.resume;
        $("bouton-changer-type").disabled = !etat.resume;
        message("rangement-message", "Tout est remis en place.");
        relireDossier(function () { message("rangement-message", "Tout est remis en place."); });
      } else {
        $("bouton-remettre").disabled = false;
        message("rangement-message", r.message + (r.journal ? " (détail : " + r.journal + ")" : ""), true);
      }
    }, echecAppel("rangement-message"));
  });
  $("bouton-rapport").addEventListener("click", function () { appeler("ouvrir_rapport"); });
  $("bouton-dossier").addEventListener("click", function () { appeler("ouvrir_dossier"); });

  // ---------- assembly in Resolve ----------
  function ligneListe(id, t) {
    var li = document.createElement("li");
    li.textContent = t;
    $(id).appendChild(li);
  }

  function afficherMontage(r) {
    $("montage-lignes").textContent = "";
    $("montage-remarques").textContent = "";
    texte("montage-titre", "Projet « " + r.projet + " » · timeline « " + r.timeline + " »");
    ligneListe("montage-lignes", pluriel(r.sections, "section") + ", " + pluriel(r.clips, "plan") + " posé" +
      (r.clips > 1 ? "s" : "") + ", " + pluriel(r.marqueurs, "marqueur") + " · " + r.cadence + " i/s");
    if (r.ralentis) ligneListe("montage-lignes", pluriel(r.ralentis, "B-roll") + " ralenti" + (r.ralentis > 1 ? "s" : "") + " à 50 %");
    if (r.rognes || r.ecartes) ligneListe("montage-lignes", pluriel(r.rognes, "plan") + " rogné" + (r.rognes > 1 ? "s" : "") +
      ", " + pluriel(r.ecartes, "plan") + " écarté" + (r.ecartes > 1 ? "s" : ""));
    if (r.timeline_chutes) ligneListe("montage-lignes", pluriel(r.chutes, "chute") + " dans « " + r.timeline_chutes + " »");
    if (r.proxys) ligneListe("montage-lignes", pluriel(r.proxys, "proxy") + " lié" + (r.proxys > 1 ? "s" : ""));
    if (r.passages) ligneListe("montage-lignes", pluriel(r.passages, "passage") + " d'intervenant");
    if (r.transcrits) ligneListe("montage-lignes", pluriel(r.phrases, "phrase") + " marquée" + (r.phrases > 1 ? "s" : "") +
      " sur " + pluriel(r.transcrits, "prise") + " de parole");
    if (r.calques) ligneListe("montage-lignes", "Calques : " + r.calques);
    if (r.logiciel === "premiere") ligneListe("montage-lignes", "Fichier pour Premiere : " + r.fichier);
    montrer("montage-avertissement", !!r.avertissement);
    texte("montage-avertissement", r.avertissement || "");
    (r.remarques || []).forEach(function (t) { ligneListe("montage-remarques", t); });
    montrer("montage-resume", true);
  }

  $("bouton-monter").addEventListener("click", function () {
    $("bouton-monter").disabled = true;
    montrer("montage-resume", false);
    message("montage-message", "Montage en cours…");
    $("suivi-lignes").textContent = "";
    var premiere = $("montage-premiere").checked;
    appeler("monter", {
      logiciel: premiere ? "premiere" : "resolve",
      couper: $("montage-couper").checked,
      transcrire: $("montage-transcrire").checked
    }).then(function (r) {
      $("bouton-monter").disabled = false;
      if (!r || !r.ok) {
        message("montage-message", texteEchec(r, "Le montage a échoué."), true);
        return;
      }
      message("montage-message", premiere ? "Montage pour Premiere écrit : importe le fichier XML dans Premiere Pro."
        : "Montage terminé dans DaVinci Resolve.");
      afficherMontage(r);
    }, function (err) { $("bouton-monter").disabled = false; echecAppel("montage-message")(err); });
  });

  // ---------- loudness balance ----------
  function dB(g) { return (g > 0 ? "+" : "") + g.toFixed(1).replace(".", ",") + " dB"; }
  function afficherAudio(r, annulation) {
    $("audio-lignes").textContent = "";
    $("audio-remarques").textContent = "";
    $("audio-a-la-main-lignes").textContent = "";
    if (annulation) {
      ligneListe("audio-lignes", pluriel(r.remis, "clip") + " remis au gain d'avant");
      if (r.introuvables) ligneListe("audio-lignes", pluriel(r.introuvables, "clip") + " introuvable" + (r.introuvables > 1 ? "s" : ""));
      (r.modifies || []).forEach(function (n) { ligneListe("audio-remarques", "« " + n + " » changé depuis la balance : laissé tel quel"); });
      (r.non_remis || []).forEach(function (n) { ligneListe("audio-remarques", "« " + n + " » n'a pas pu être remis"); });
    } else {
      ["voix", "musique", "bruitage", "ambiance"].forEach(function (role) {
        if (r[role]) ligneListe("audio-lignes", role + " : " + pluriel(r[role], "clip"));
      });
      if (r.regles) ligneListe("audio-lignes", pluriel(r.regles, "gain") + " réglé" + (r.regles > 1 ? "s" : ""));
      if (r.brides) ligneListe("audio-lignes", pluriel(r.brides, "gain") + " limité" + (r.brides > 1 ? "s" : "") + " à +12 / −20 dB");
      if (r.leveler) ligneListe("audio-lignes", "Dialogue Leveler sur " + pluriel(r.leveler, "clip") + " de voix");
      (r.a_la_main || []).forEach(function (l) {
        var tr = document.createElement("tr");
        ["A" + l.piste, l.nom, l.role, dB(l.gain), l.raison].forEach(function (t) {
          var td = document.createElement("td");
          td.textContent = t;
          tr.appendChild(td);
        });
        $("audio-a-la-main-lignes").appendChild(tr);
      });
      if (r.fichier_a_la_main) ligneListe("audio-remarques", "Tableau des gains : " + r.fichier_a_la_main);
    }
    montrer("audio-a-la-main", !annulation && (r.a_la_main || []).length > 0);
    (r.remarques || []).forEach(function (t) { ligneListe("audio-remarques", t); });
    montrer("audio-resume", true);
  }
  function lancerAudio(annuler) {
    $("bouton-equilibrer").disabled = true;
    $("bouton-annuler-audio").disabled = true;
    montrer("audio-resume", false);
    message("audio-message", annuler ? "Retour aux gains d'avant…" : "Balance en cours…");
    var fin = function () {
      $("bouton-equilibrer").disabled = false;
      $("bouton-annuler-audio").disabled = false;
    };
    appeler("balance_audio", { annuler: annuler }).then(function (r) {
      fin();
      if (!r || !r.ok) {
        message("audio-message", texteEchec(r, "La balance audio a échoué."), true);
        return;
      }
      message("audio-message", annuler ? "Balance annulée sur « " + r.timeline + " »." :
        "« " + r.timeline + " » équilibrée.");
      afficherAudio(r, annuler);
    }, function (err) { fin(); echecAppel("audio-message")(err); });
  }
  $("bouton-equilibrer").addEventListener("click", function () { lancerAudio(false); });
  $("bouton-annuler-audio").addEventListener("click", function () { lancerAudio(true); });

  // ---------- subtitles of the open timeline ----------
  function afficherSousTitres(r) {
    $("sous-titres-lignes").textContent = "";
    $("sous-titres-remarques").textContent = "";
    ["fr", "en"].forEach(function (langue) {
      var fichier = (r.fichiers || {})[langue];
      if (!fichier) return;
      ligneListe("sous-titres-lignes", langue.toUpperCase() + " : " + pluriel((r.sous_titres || {})[langue] || 0, "sous-titre") +
        " — " + fichier);
    });
    if (r.pistes) ligneListe("sous-titres-lignes", pluriel(r.pistes, "piste") + " de sous-titres dans la timeline");
    (r.sans_son || []).forEach(function (s) { ligneListe("sous-titres-remarques", s.fichier + " : " + s.raison); });
    [r.import_manuel, r.avertissement].forEach(function (texte) {
      (texte || "").split("\n").forEach(function (l) { if (l) ligneListe("sous-titres-remarques", l); });
    });
    montrer("sous-titres-resume", true);
  }
  $("bouton-sous-titres").addEventListener("click", function () {
    $("bouton-sous-titres").disabled = true;
    montrer("sous-titres-resume", false);
    message("sous-titres-message", "Sous-titres en cours…");
    appeler("sous_titres", {}).then(function (r) {
      $("bouton-sous-titres").disabled = false;
      if (!r || !r.ok) {
        message("sous-titres-message", texteEchec(r, "Les sous-titres ont échoué."), true);
        return;
      }
      message("sous-titres-message", "Sous-titres de « " + r.timeline + " » écrits.");
      afficherSousTitres(r);
    }, function (err) { $("bouton-sous-titres").disabled = false; echecAppel("sous-titres-message")(err); });
  });

  // ---------- silences of the open timeline ----------
  var lignesCoupe = [];  // the progress lines of the cut under way
  // Seconds as an editor reads them: "12,3 s", "1 min 05 s".
  function duree(secondes) {
    var s = Number(secondes) || 0;
    if (s < 59.95) return virgule(s, 1) + " s";
    var total = Math.round(s);
    return Math.floor(total / 60) + " min " + String(total % 60).padStart(2, "0") + " s";
  }
  function afficherSilences(r, remplissage) {
    $("silences-lignes").textContent = "";
    $("silences-remarques").textContent = "";
    ligneListe("silences-lignes", "Plans de V1 : " + duree(r.original_duration) + " · gardé : " + duree(r.new_duration) +
      " · retiré : " + duree(r.removed_duration));
    ligneListe("silences-lignes", r.clips_appended + (r.clips_appended > 1 ? " morceaux" : " morceau") +
      " sur la nouvelle timeline");
    if (remplissage) ligneListe("silences-lignes", r.fillers_removed ? pluriel(r.fillers_removed, "mot") +
      " d'hésitation retiré" + (r.fillers_removed > 1 ? "s" : "") : "Aucun mot d'hésitation trouvé");
    if (r.srt_path) ligneListe("silences-lignes", "Sous-titres : " + r.srt_path);
    (r.kept_whole || []).forEach(function (k) { ligneListe("silences-remarques", "« " + k.clip + " » gardé entier : " + k.raison + "."); });
    (r.all_silent || []).forEach(function (n) { ligneListe("silences-remarques", "« " + n + " » entièrement silencieux : retiré."); });
    (r.skipped || []).forEach(function (n) { ligneListe("silences-remarques", "« " + n + " » sans source : ignoré."); });
    (r.remarques || []).forEach(function (t) { ligneListe("silences-remarques", t); });
    // Only the progress says when the subtitles could not be placed on the timeline.
    lignesCoupe.forEach(function (l) {
      if (l.indexOf("Import automatique des sous-titres impossible") === 0) ligneListe("silences-remarques", l);
    });
    montrer("silences-resume", true);
  }
  var coupeEnCours = false;
  $("bouton-silences").addEventListener("click", function () {
    var remplissage = $("silences-remplissage").checked;
    var sousTitres = $("silences-sous-titres").checked;
    var commandes = ["bouton-silences", "silences-remplissage", "silences-sous-titres"];
    activer(commandes, false);
    lignesCoupe = [];
    coupeEnCours = true;
    montrer("silences-resume", false);
    message("silences-message", "Coupe des silences en cours…");
    appeler("snipora", { remplissage: remplissage, sous_titres: sousTitres }).then(function (r) {
      coupeEnCours = false;
      activer(commandes, true);
      if (!r || !r.ok) return message("silences-message", texteEchec(r, "La coupe des silences a échoué."), true);
      message("silences-message", "Timeline « " + r.timeline_name + " » créée.");
      afficherSilences(r, remplissage);
    }, function (err) { coupeEnCours = false; activer(commandes, true); echecAppel("silences-message")(err); });
  });

  // ---------- colour of the open timeline ----------
  var boutonsColo = ["bouton-colo-709", "bouton-colo-log", "bouton-annuler-colo", "bouton-colo-complete"];
  var boutonsCalques = ["bouton-calques-poser", "bouton-calques-doser", "bouton-calques-retirer", "bouton-calques-capturer"];
  // Every colour operation changes the same timeline: one at a time.
  var boutonsCouleur = boutonsColo.concat(boutonsCalques);
  function afficherColo(r) {
    $("colo-lignes").innerHTML = "";
    var compte = function (cle, libelle) { if (r[cle]) ligneListe("colo-lignes", libelle + " : " + r[cle]); };
    compte("plans", "plans lus");
    compte("corriges", "balances corrigées");
    compte("convertis", "plans log convertis");
    compte("poses", "étalonnages posés");
    compte("remis", "plans remis comme avant");
    compte("deja", "déjà étalonnés, laissés");
    compte("autre_passe", "de l'autre passe");
    var nommes = function (cle, libelle) {
      if (!r[cle]) return;
      var noms = r["noms_" + cle] || [];
      ligneListe("colo-lignes", libelle + " : " + (noms.length ? noms.join(", ") : r[cle]));
    };
    nommes("a_voir", "à voir à la main");
    nommes("sans_neutre", "sans zone neutre");
    (r.non_pris || []).forEach(function (t) { ligneListe("colo-lignes", "log sans conversion : " + t); });
    (r.ecartes || []).forEach(function (e) { ligneListe("colo-lignes", e.nom + " : " + e.raison); });
    (r.retouches || []).forEach(function (t) { ligneListe("colo-lignes", "retouché depuis, laissé : " + t); });
    montrer("colo-lignes", true);
  }
  function lancerColo(operation, args, enCours, fait) {
    activer(boutonsCouleur, false);
    montrer("colo-lignes", false);
    message("colo-message", enCours);
    var fin = function () { activer(boutonsCouleur, true); };
    appeler(operation, args).then(function (r) {
      fin();
      if (!r || !r.ok) {
        message("colo-message", texteEchec(r, "La correction colorimétrique a échoué."), true);
        return;
      }
      message("colo-message", fait + " « " + r.timeline + " ».");
      afficherColo(r);
    }, function (err) { fin(); echecAppel("colo-message")(err); });
  }
  $("bouton-colo-709").addEventListener("click", function () {
    lancerColo("colo", { passe: "709" }, "Correction des plans Rec.709…", "Plans Rec.709 corrigés sur");
  });
  $("bouton-colo-log").addEventListener("click", function () {
    lancerColo("colo", { passe: "log" }, "Conversion des plans log…", "Plans log convertis sur");
  });
  $("bouton-annuler-colo").addEventListener("click", function () {
    lancerColo("colo", { annuler: true }, "Retour à la couleur d'avant…", "Correction annulée sur");
  });
  $("bouton-colo-complete").addEventListener("click", function () {
    var depuis = parseFloat($("colo-depuis").value);
    lancerColo("colo_complete", { chaud: $("colo-chaud").value.trim(), depuis: isFinite(depuis) && depuis > 0 ? depuis : 0 },
      "Étalonnage cohérent…", "Étalonnage cohérent posé sur");
  });

  // ---------- colour layers ----------
  // A whole number typed in `id`, within [min, max]; null otherwise.
  function entierSaisi(id, min, max) {
    var t = String($(id).value).trim();
    if (!/^[0-9]+$/.test(t)) return null;
    var n = Number(t);
    return n >= min && n <= max ? n : null;
  }
  function lancerCalques(operation, args, enCours, fait, lignes) {
    activer(boutonsCouleur, false);
    montrer("calques-lignes", false);
    message("calques-message", enCours);
    var fin = function () { activer(boutonsCouleur, true); };
    appeler(operation, args).then(function (r) {
      fin();
      if (!r || !r.ok) return message("calques-message", texteEchec(r, "Les calques de couleur ont échoué."), true);
      message("calques-message", fait + " « " + r.timeline + " ».");
      $("calques-lignes").textContent = "";
      lignes(r).forEach(function (t) { ligneListe("calques-lignes", t); });
      montrer("calques-lignes", true);
    }, function (err) { fin(); echecAppel("calques-message")(err); });
  }
  function lignesDose(r, demande) {
    var l = ["look dosé à " + r.dosage + " % (LUT « " + r.lut + " »)"];
    if (r.dosage !== demande) l.push("dosage demandé : " + demande + " %, appliqué : " + r.dosage + " %");
    return l;
  }
  function dosageSaisi() {
    var dosage = entierSaisi("calques-dosage", 0, 100);
    if (dosage === null) message("calques-message", "Le dosage est un nombre entier de 0 à 100.", true);
    return dosage;
  }
  $("bouton-calques-poser").addEventListener("click", function () {
    var dosage = dosageSaisi();
    if (dosage === null) return;
    lancerCalques("calques_colo", { dosage: dosage }, "Pose des calques…", "Calques posés sur", function (r) {
      var l = lignesDose(r, dosage);
      l.push("calques d'arbre à nœuds sur V4 : " + r.morceaux);
      if (r.rec709) l.push("plans Rec.709 épargnés : " + r.rec709);
      l.push(r.bandes ? "bandes noires sur V5 : " + r.bandes + " px en haut et en bas" : (r.remarque || "pas de bandes noires"));
      if (r.plans_remis) l.push("plans de V1 dont l'étalonnage a été effacé : " + r.plans_remis);
      if (r.doublons_retires) l.push("doublons retirés du pool de médias : " + r.doublons_retires);
      l.push("timeline d'avant gardée sous « " + r.avant + " »");
      return l;
    });
  });
  $("bouton-calques-doser").addEventListener("click", function () {
    var dosage = dosageSaisi();
    if (dosage === null) return;
    lancerCalques("doser_lut", { dosage: dosage }, "Changement du dosage…", "Dosage changé sur", function (r) {
      var l = lignesDose(r, dosage);
      l.push("calques de V4 changés : " + r.calques);
      return l;
    });
  });
  $("bouton-calques-retirer").addEventListener("click", function () {
    lancerCalques("calques_colo", { annuler: true }, "Retrait des calques…", "Calques retirés de", function (r) {
      return [r.retires ? "calques retirés : " + r.retires : "aucun calque de Vireline sur cette timeline"];
    });
  });
  $("bouton-calques-capturer").addEventListener("click", function () {
    var piste = entierSaisi("calques-piste", 1, 999);
    if (piste === null) return message("calques-message", "La piste est un numéro entier à partir de 1.", true);
    lancerCalques("capturer_arbre", { piste: piste }, "Capture de l'arbre à nœuds de V" + piste + "…",
      "Arbre à nœuds capturé sur", function (r) {
        return ["arbre de V" + r.piste + " : " + r.noeuds + " nœuds", "modèle enregistré : " + r.modele,
          "les prochains calques posés porteront cet arbre"];
      });
  });

  // ---------- people of the open timeline ----------
  function carteVisage(p) {
    var c = p.choix || {};
    var div = document.createElement("div");
    div.className = "carte-visage";
    div.dataset.id = p.id;
    if (p.vignette) {
      var img = document.createElement("img");
      img.src = p.vignette;
      img.alt = "Personne " + (p.id + 1);
      div.appendChild(img);
    }
    var nom = document.createElement("input");
    nom.className = "visage-nom";
    nom.placeholder = "Personne " + (p.id + 1);
    nom.value = c.nom || "";
    div.appendChild(nom);
    var role = document.createElement("select");
    role.className = "visage-role";
    [["normal", "Passages limités"], ["principal", "Principale"], ["retirer", "À retirer"]].forEach(function (o) {
      var opt = document.createElement("option");
      opt.value = o[0];
      opt.textContent = o[1];
      role.appendChild(opt);
    });
    role.value = c.role || "normal";
    div.appendChild(role);
    [["min", "min", c.min], ["max", "max", c.max === undefined ? 2 : c.max]].forEach(function (champ) {
      var input = document.createElement("input");
      input.type = "number";
      input.min = "0";
      input.className = "visage-" + champ[0];
      input.title = champ[1] === "min" ? "Passages au minimum" : "Passages au maximum (0 ou vide : sans limite)";
      input.placeholder = champ[1];
      input.value = champ[2] === undefined || champ[2] === null ? "" : champ[2];
      div.appendChild(input);
    });
    var coche = document.createElement("input");
    coche.type = "checkbox";
    coche.className = "visage-fusion";
    coche.title = "À fusionner";
    div.appendChild(coche);
    var ul = document.createElement("ul");
    (p.passages || []).forEach(function (q) {
      var li = document.createElement("li");
      li.textContent = q.nom + " à " + String(q.t).replace(".", ",") + " s";
      ul.appendChild(li);
    });
    div.appendChild(ul);
    return div;
  }
  function afficherVisages(r) {
    var zone = $("visages-cartes");
    zone.textContent = "";
    (r.personnes || []).forEach(function (p) { zone.appendChild(carteVisage(p)); });
    montrer("visages-actions", (r.personnes || []).length > 0);
    message("visages-message", r.message || ((r.personnes || []).length + " personne(s) sur " + r.plans +
      " plan(s) de « " + r.timeline + " »" + (r.repris ? " (détection reprise)." : ".")));
  }
  function reponseVisages(r) {
    if (!r || !r.ok) {
      message("visages-message", texteEchec(r, "La détection des visages a échoué."), true);
      return;
    }
    afficherVisages(r);
  }
  function choixVisages() {
    var choix = {};
    Array.prototype.forEach.call(document.querySelectorAll(".carte-visage"), function (div) {
      choix[div.dataset.id] = {
        role: div.querySelector(".visage-role").value,
        nom: div.querySelector(".visage-nom").value,
        min: div.querySelector(".visage-min").value,
        max: div.querySelector(".visage-max").value
      };
    });
    return choix;
  }
  function detecterVisages(relancer) {
    message("visages-message", "Détection des visages…");
    appeler("visages", { relancer: relancer }).then(reponseVisages, echecAppel("visages-message"));
  }
  $("bouton-visages").addEventListener("click", function () { detecterVisages(false); });
  $("bouton-visages-relancer").addEventListener("click", function () { detecterVisages(true); });
  $("bouton-visages-fusionner").addEventListener("click", function () {
    var ids = [];
    Array.prototype.forEach.call(document.querySelectorAll(".carte-visage"), function (div) {
      if (div.querySelector(".visage-fusion").checked) ids.push(Number(div.dataset.id));
    });
    if (ids.length < 2) { message("visages-message", "Coche au moins deux cartes à fusionner.", true); return; }
    appeler("fusionner_visages", { ids: ids }).then(reponseVisages, echecAppel("visages-message"));
  });
  $("bouton-visages-appliquer").addEventListener("click", function () {
    $("visages-manques").textContent = "";
    appeler("appliquer_visages", { choix: choixVisages() }).then(function (r) {
      if (!r || !r.ok) {
        message("visages-message", texteEchec(r, "Les marqueurs n'ont pas pu être posés."), true);
        return;
      }
      message("visages-message", r.marques + " marqueur(s) posé(s).");
      (r.manques || []).forEach(function (m) {
        ligneListe("visages-manques", m[0] + " : " + m[1] + " passage(s), minimum " + m[2] + ".");
      });
    }, echecAppel("visages-message"));
  });

  // ---------- multicam ----------
  function virgule(x, decimales) { return Number(x).toFixed(decimales).replace(".", ","); }
  function celluleLigne(corps, valeurs) {
    var tr = document.createElement("tr");
    valeurs.forEach(function (v) {
      var td = document.createElement("td");
      td.textContent = v;
      tr.appendChild(td);
    });
    $(corps).appendChild(tr);
  }
  function afficherMulticam(r) {
    ["multicam-lignes", "multicam-cameras-lignes", "multicam-synchro-lignes", "multicam-remarques"].forEach(function (id) {
      $(id).textContent = "";
    });
    montrer("multicam-resume", true);
    message("multicam-message", "Timeline « " + r.timeline_name + " » créée.");
    ligneListe("multicam-lignes", "Son de référence : " + r.reference);
    ligneListe("multicam-lignes", "Tempo : " + virgule(r.bpm, 1) + " BPM");
    ligneListe("multicam-lignes", pluriel(r.n_shots, "plan") + " sur " + virgule(r.duration, 1) + " s");
    Object.keys(r.angles || {}).forEach(function (camera) {
      celluleLigne("multicam-cameras-lignes", [camera, r.angles[camera], String((r.shots_per_angle || {})[camera] || 0),
        virgule((r.airtime || {})[camera] || 0, 1) + " s"]);
    });
    var synchro = r.sync || [];
    montrer("multicam-synchro", synchro.length > 0);
    synchro.forEach(function (s) {
      celluleLigne("multicam-synchro-lignes", [s.file, s.angle, virgule(s.offset, 3) + " s",
        virgule(s.score, 2) + (s.ambigu ? " (peu sûr)" : "")]);
    });
    if (r.skipped) ligneListe("multicam-remarques", pluriel(r.skipped, "plan") + " sans média utilisable : un trou reste sur V1.");
  }
  function lancerMulticam(depuisDossier) {
    var args = { depuis_dossier: depuisDossier };
    if (depuisDossier && pont.mode === "navigateur") {
      // A browser has no chooser: the paths are typed.
      args.dossier = $("multicam-dossier").value.trim();
      args.son = $("multicam-son").value.trim();
      if (!args.dossier) return message("multicam-message", "Tape le chemin du dossier des caméras.", true);
    }
    var boutons = ["bouton-multicam-timeline", "bouton-multicam-dossier"];
    boutons.forEach(function (id) { $(id).disabled = true; });
    var fin = function () { boutons.forEach(function (id) { $(id).disabled = false; }); };
    montrer("multicam-resume", false);
    message("multicam-message", "Multicam en cours…");
    appeler("multicam", args).then(function (r) {
      fin();
      if (r && r.annule) return message("multicam-message", "");
      if (!r || !r.ok) return message("multicam-message", texteEchec(r, "Le multicam a échoué."), true);
      afficherMulticam(r);
    }, function (err) { fin(); echecAppel("multicam-message")(err); });
  }
  $("bouton-multicam-timeline").addEventListener("click", function () { lancerMulticam(false); });
  $("bouton-multicam-dossier").addEventListener("click", function () { lancerMulticam(true); });

  // ---------- panels of later tools ----------
  var panneaux = {
    // panneau: {id, titre, construire(section, appeler)}; returns the section.
    ajouter: function (panneau) {
      var section = document.createElement("section");
      section.className = "panneau";
      section.id = "panneau-" + panneau.id;
      var h = document.createElement("h2");
      h.textContent = panneau.titre;
      section.appendChild(h);
      $("panneaux-outils").appendChild(section);
      if (panneau.construire) panneau.construire(section, appeler);
      return section;
    }
  };

  // A progress line of `outil`, shown right under the panel `panneau` that runs it.
  function suivi(outil, panneau, ligne) {
    var section = $("panneau-suivi");
    var aCote = $(panneau);
    if (aCote && aCote.nextElementSibling !== section) aCote.after(section);
    montrer("panneau-suivi", true);
    var pre = $("suivi-lignes");
    pre.textContent += outil + " · " + ligne + "\n";
    pre.scrollTop = pre.scrollHeight;
  }

  // ---------- callbacks called by the application ----------
  window.dossierChoisi = function (record) { afficherDossier(record); };
  window.lancerAnalyse = function () { debutAnalyse(); };
  window.progression = function (fait, total, secondes, texteFichier) {
    if (!etat.analyse) debutAnalyse();
    var pct = total ? Math.round(100 * fait / total) : 0;
    $("barre-remplie").style.width = pct + "%";
    texte("progression-compte", fait + "/" + total + " clips");
    texte("progression-reste", fait < total ? reste(secondes) : "finalisation…");
    texte("progression-fichier", texteFichier || "");
  };
  window.resultat = function (r) {
    finAnalyse();
    texte("progression-compte", r.total + "/" + r.total + " clips");
    texte("progression-reste", "terminé");
    $("barre-remplie").style.width = "100%";
    afficherResume(r);
  };
  window.echec = function (titre, msg, journal) {
    finAnalyse();
    montrer("progression", false);
    texte("echec-titre", titre);
    texte("echec-message", msg);
    texte("echec-journal", journal || "");
    montrer("panneau-echec", true);
  };
  // The speakers of a conference: one card per person seen in several shots, to be named
  // (a card without a name is not a speaker) or merged with the cards of the same person.
  function afficherSpeakers(cartes) {
    var noms = {};
    document.querySelectorAll("#speakers-cartes .carte-speaker").forEach(function (c) {
      noms[c.dataset.id] = c.querySelector("input[type=text]").value;
    });
    var zone = $("speakers-cartes");
    zone.textContent = "";
    var personnes = (cartes && cartes.personnes) || [];
    texte("speakers-resume", pluriel(personnes.length, "personne") + " reconnue" + (personnes.length > 1 ? "s" : "") +
      " dans " + pluriel(cartes.plans || 0, "plan") + ".");
    personnes.forEach(function (p) {
      var carte = document.createElement("div");
      carte.className = "carte-speaker";
      carte.dataset.id = String(p.id);
      var img = document.createElement("img");
      img.src = p.vignette;
      img.alt = "Speaker " + p.id;
      var info = document.createElement("label");
      var coche = document.createElement("input");
      coche.type = "checkbox";
      coche.className = "fusion";
      info.appendChild(coche);
      info.appendChild(document.createTextNode(" #" + p.id + " · " + pluriel(p.plans, "plan")));
      var nom = document.createElement("input");
      nom.type = "text";
      nom.placeholder = "Nom du speaker";
      nom.value = noms[String(p.id)] || "";
      carte.appendChild(img);
      carte.appendChild(info);
      carte.appendChild(nom);
      zone.appendChild(carte);
    });
    montrer("panneau-speakers", true);
    $("bouton-fusionner").disabled = false;
    $("bouton-nommer").disabled = false;
  }
  window.speakers = function (cartes) {
    finAnalyse();
    texte("progression-reste", "terminé");
    $("barre-remplie").style.width = "100%";
    message("speakers-message", "");
    afficherSpeakers(cartes);
  };
  $("bouton-fusionner").addEventListener("click", function () {
    var ids = [];
    document.querySelectorAll("#speakers-cartes .carte-speaker").forEach(function (c) {
      if (c.querySelector("input.fusion").checked) ids.push(Number(c.dataset.id));
    });
    if (ids.length < 2) return message("speakers-message", "Coche au moins deux cartes à fusionner.", true);
    appeler("speakers_fusionner", { ids: ids }).then(function (r) {
      if (echoue(r)) return message("speakers-message", r.message, true);
      afficherSpeakers(r);
      message("speakers-message", "Cartes fusionnées.");
    }, echecAppel("speakers-message"));
  });
  $("bouton-nommer").addEventListener("click", function () {
    var noms = {};
    document.querySelectorAll("#speakers-cartes .carte-speaker").forEach(function (c) {
      noms[c.dataset.id] = c.querySelector("input[type=text]").value;
    });
    $("bouton-nommer").disabled = true;
    appeler("speakers_nommer", { noms: noms }).then(function (r) {
      $("bouton-nommer").disabled = false;
      if (echoue(r)) return message("speakers-message", r.message, true);
      message("speakers-message", "Clips placés par speaker.");
      afficherResume(r);
    }, function (err) { $("bouton-nommer").disabled = false; echecAppel("speakers-message")(err); });
  });
  window.montageEnCours = function (t) {
    message("montage-message", "Montage en cours… " + t);
    suivi("Montage", "panneau-montage", t);
  };
  window.visagesEnCours = function (t) {
    message("visages-message", "Détection des visages… " + t);
    suivi("Visages", "panneau-visages", t);
  };
  window.outilEnCours_cut = function (t) {
    lignesCoupe.push(t);
    suivi("Silences", "panneau-silences", t);
    // In the browser, progress and the result travel apart: a line that comes after the result
    // must not hide it.
    if (coupeEnCours) message("silences-message", "Coupe des silences en cours… " + t);
    else if (t.indexOf("Import automatique des sous-titres impossible") === 0) ligneListe("silences-remarques", t);
  };
  window.calquesEnCours = function (t) {
    message("calques-message", "Calques en cours… " + t);
    suivi("Calques", "panneau-couleur", t);
  };
  window.outilEnCours_mc = function (t) {
    message("multicam-message", "Multicam en cours… " + t.trim());
    suivi("Multicam", "panneau-multicam", t);
  };
  window.coloEnCours = function (t) { message("colo-message", "Couleur en cours… " + t); suivi("Couleur", "panneau-couleur", t); };
  window.sousTitresEnCours = function (t) {
    message("sous-titres-message", "Sous-titres en cours… " + t);
    suivi("Sous-titres", "panneau-sous-titres", t);
  };
  window.audioEnCours = function (t) { message("audio-message", "Balance en cours… " + t); suivi("Audio", "panneau-audio", t); };

  // ---------- start ----------
  var stylesConnus = [];
  window.Vireline = { etat: etat, panneaux: panneaux, appeler: appeler };

  if (pont.mode === "navigateur") {
    // A browser gives no path for a dropped folder: the path is typed instead.
    texte("depot-titre", "Tape le chemin du dossier de rushs");
    montrer("depot-ou", false);
    montrer("bouton-choisir", false);
    montrer("form-chemin", true);
    montrer("multicam-chemins", true);
  }
  appeler("version").then(function (v) { if (typeof v === "string") texte("version", v); }, function () {});
  // The Resolve panels say once whether Resolve answers, its version and what it lets each tool do.
  appeler("resolve_connecte").then(function (r) {
    if (!r || r.ok === false) return;
    var parOutil = {};
    (r.outils || []).forEach(function (o) { parOutil[o.nom] = o; });
    var mots = { complet: "tout fonctionne", partiel: "fonctionne en partie", impossible: "ne fonctionne pas" };
    Array.prototype.forEach.call(document.querySelectorAll(".ligne-resolve"), function (p) {
      if (!r.trouve) { p.textContent = "DaVinci Resolve introuvable : " + r.message; return; }
      var o = parOutil[p.dataset.outil];
      var t = (r.produit || "DaVinci Resolve") + " " + r.version + " trouvé";
      if (o) t += " — cet outil " + mots[o.etat] + (o.manques.length ? " (manque : " + o.manques.join(" ; ") + ")" : "");
      p.textContent = t;
    });
  }, function () {});
  appeler("styles").then(function (styles) {
    if (!Array.isArray(styles)) return;
    stylesConnus = styles;
    styles.forEach(function (s) {
      var o = document.createElement("option");
      o.value = s.cle;
      o.textContent = s.nom;
      $("choix-type").appendChild(o);
    });
  }, function () {});
  if (pont.ecouter) pont.ecouter();
  // A reloaded page comes back to the folder the application holds, with its result.
  if (pont.mode === "navigateur") {
    appeler("etat").then(function (record) {
      if (record && record.ok && !etat.dossier && !etat.analyse) afficherDossier(record);
    }, function () {});
  }
})();
