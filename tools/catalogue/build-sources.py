#!/usr/bin/env python3
"""Writes the bundle's text resources from the readable catalogue in resources/catalogue.

Outputs, all inside resources/:
  <lang>.lproj/<Table>.strings   one per table of catalogue/strings/*.json, plus the catalogue's own tables
                                 (Localizable_Asanas, Localizable_Programs with the built-in playlists'
                                 names, RelaxLocalizable)
  <lang>.lproj/facebook_messages.plist, twitter_messages.plist
                                 the post texts of catalogue/social_messages.json in each language
  <lang>.lproj/quotes.plist, quotesNew.txt
                                 the quotes of catalogue/quotes.json in each language
  <lang>.lproj/ZelvoHelp.plist   the help topics of catalogue/help.json in each language
  <lang>.lproj/RequestProgram.plist
                                 the program request form's questions of catalogue/request_program.json
                                 in each language
  <lang>.lproj/print_program_template.html
                                 the program sheet's page, catalogue/print_program_template.html with the
                                 language's code and its title of catalogue/printout.json
  relax_tracks.plist

A text that a table gives only in English is written in English into every language, so a missing
translation shows English rather than the bare key.

  build-sources.py            rewrite the files
  build-sources.py --check    exit 1 when any written file differs from what the catalogue gives
  build-sources.py --drop-keys  rewrite them even when a strings table would lose keys it holds now

A key the code asks for that lies only in a written table (added there by hand) would be lost by
the next rewrite, and the screen would show the bare key: a rewrite that would take keys away from a
table names them and writes nothing, unless --drop-keys says that they go on purpose.
"""
import json
import os
import sys
from xml.sax.saxutils import escape

LANGUAGES = ["en", "ru", "de", "es", "it", "fr"]
HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(os.path.dirname(os.path.dirname(HERE)), "resources")
CATALOGUE = os.path.join(RESOURCES, "catalogue")


def load(name):
    with open(os.path.join(CATALOGUE, name), encoding="utf-8") as f:
        return json.load(f)


def text(texts, lang):
    return texts.get(lang) or texts["en"]


def strings_escape(value):
    return value.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")


def strings_file(entries):
    lines = ["/* Generated from resources/catalogue by tools/catalogue/build-sources.py. */", ""]
    for key, value in entries:
        lines.append('"%s" = "%s";' % (strings_escape(key), strings_escape(value)))
    return "\n".join(lines) + "\n"


def plist_value(value, indent):
    pad = "\t" * indent
    if isinstance(value, bool):
        return pad + ("<true/>" if value else "<false/>")
    if isinstance(value, int):
        return pad + "<integer>%d</integer>" % value
    if isinstance(value, str):
        return pad + "<string>%s</string>" % escape(value)
    if isinstance(value, list):
        if not value:
            return pad + "<array/>"
        return "\n".join([pad + "<array>"] + [plist_value(v, indent + 1) for v in value] + [pad + "</array>"])
    if isinstance(value, dict):
        if not value:
            return pad + "<dict/>"
        out = [pad + "<dict>"]
        for k, v in value.items():
            out.append(pad + "\t<key>%s</key>" % escape(k))
            out.append(plist_value(v, indent + 1))
        out.append(pad + "</dict>")
        return "\n".join(out)
    raise TypeError(value)


def plist_file(value):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
            '<plist version="1.0">\n' + plist_value(value, 0) + "\n</plist>\n")


def outputs():
    files = {}
    tables = {}
    strings_dir = os.path.join(CATALOGUE, "strings")
    for name in sorted(os.listdir(strings_dir)):
        if name.endswith(".json"):
            with open(os.path.join(strings_dir, name), encoding="utf-8") as f:
                tables[name[:-5]] = list(json.load(f).items())

    asanas = load("asanas.json")
    asana_table = list(tables.get("Localizable_Asanas", []))
    for a in asanas["asanas"]:
        ident = a["identifier"]
        asana_table.append(("AsanaName_" + ident, a["name"]))
        asana_table.append(("AsanaSanskritName_" + ident, {"en": a["sanskritName"]}))
        asana_table.append(("AsanaInfo_" + ident, a["info"]))
    tables["Localizable_Asanas"] = asana_table

    programs = load("programs.json")
    program_table = list(tables.get("Localizable_Programs", []))
    for p in programs["programs"]:
        joined = {lang: text(p["name"], lang) + "|" + text(p["info"], lang) for lang in LANGUAGES}
        program_table.append(("%d" % p["identifier"], joined))
    for kind, prefix in (("levels", "Level_"), ("styles", "Style_"), ("targets", "Target_")):
        for entry in programs[kind]:
            program_table.append(("%s%d" % (prefix, entry["identifier"]), entry["title"]))
    # The built-in playlists keep their English titles in the store, where the title tells them apart;
    # the screens show the title of "Playlist_<identifier>", or of "Playlist_<title>" for the bonus
    # playlist, which has no identifier.
    for playlist in programs["playlists"]:
        program_table.append(("Playlist_%d" % playlist["identifier"], playlist["title"]))
    for track in programs.get("bonusTracks", []):
        program_table.append(("Playlist_" + track["title"]["en"], track["title"]))
    tables["Localizable_Programs"] = program_table

    relax = load("relax_tracks.json")["relaxTracks"]
    tables["RelaxLocalizable"] = [("Track_" + t["identifier"], t["title"]) for t in relax]

    for table, entries in tables.items():
        for lang in LANGUAGES:
            files["%s.lproj/%s.strings" % (lang, table)] = strings_file([(k, text(v, lang)) for k, v in entries])

    # The post texts live only in the language folders: the bundle finds a resource outside them
    # first, whatever the interface language.
    for name, keys in load("social_messages.json").items():
        for lang in LANGUAGES:
            files["%s.lproj/%s.plist" % (lang, name)] = plist_file({key: texts.get(lang) or texts["en"] for key, texts in keys.items()})

    # Like the post texts, the quotes lie only in the language folders.
    quotes = load("quotes.json")["quotes"]
    for q in quotes:
        for field in ("text", "author"):
            for value in q[field].values():
                if "|" in value or "^" in value:
                    sys.exit("quote field holds a separator: %r" % value)
    for lang in LANGUAGES:
        chosen = [(text(q["text"], lang), text(q["author"], lang)) for q in quotes]
        files["%s.lproj/quotes.plist" % lang] = plist_file([{"text": t, "author": a} for t, a in chosen])
        files["%s.lproj/quotesNew.txt" % lang] = "|".join(t + "^" + a for t, a in chosen)
    topics = load("help.json")["topics"]
    for lang in LANGUAGES:
        files["%s.lproj/ZelvoHelp.plist" % lang] = plist_file(
            [{"title": text(t["title"], lang), "text": text(t["text"], lang), "badge": t["badge"]} for t in topics])
    # The request form's questions, the same in every language: groups, items, types, first answers and
    # the number of choices are the English ones, so an answer means the same whatever the language.
    request = load("request_program.json")["groups"]
    for lang in LANGUAGES:
        groups = []
        for group in request:
            items = []
            for entry in group["items"]:
                item = {"type": entry["type"], "title": text(entry["title"], lang), "value": entry["value"]}
                if "items" in entry:
                    item["items"] = [text(choice, lang) for choice in entry["items"]]
                if "comment" in entry:
                    item["comment"] = text(entry["comment"], lang)
                items.append(item)
            groups.append({"title": text(group["title"], lang), "items": items})
        files["%s.lproj/RequestProgram.plist" % lang] = plist_file(groups)
    with open(os.path.join(CATALOGUE, "print_program_template.html"), encoding="utf-8") as f:
        sheet = f.read()
    sheet_title = load("printout.json")["title"]
    for lang in LANGUAGES:
        files["%s.lproj/print_program_template.html" % lang] = (
            sheet.replace("{{sheet.language}}", lang).replace("{{sheet.title}}", escape(text(sheet_title, lang))))
    files["relax_tracks.plist"] = plist_file(
        [{"identifier": t["identifier"], "is_fixed_length": t["is_fixed_length"]} for t in relax])
    return files


# Files that lie in the language folders now: a copy outside them would be found first.
REMOVED = ["quotes.plist", "quotesNew.txt", "ZelvoHelp.plist", "RequestProgram.plist", "print_program_template.html"]


def strings_keys(content):
    keys = set()
    for line in content.splitlines():
        if line.startswith('"'):
            end = 1
            while line[end] != '"':
                end += 2 if line[end] == "\\" else 1
            keys.add(line[1:end])
    return keys


def main():
    check = "--check" in sys.argv[1:]
    drop = "--drop-keys" in sys.argv[1:]
    files = outputs()
    lost = []
    for rel, content in files.items():
        path = os.path.join(RESOURCES, rel)
        if rel.endswith(".strings") and os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                gone = strings_keys(f.read()) - strings_keys(content)
            lost += ["%s: %s" % (rel, key) for key in sorted(gone)]
    if lost and not drop:
        print("these keys lie only in the strings tables: add them to resources/catalogue/strings/<Table>.json"
              " (or rewrite with --drop-keys to remove them)\n  " + "\n  ".join(lost))
        return 1
    stale = []
    for rel, content in files.items():
        path = os.path.join(RESOURCES, rel)
        current = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                current = f.read()
        if current == content:
            continue
        stale.append(rel)
        if not check:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)
    for rel in REMOVED:
        path = os.path.join(RESOURCES, rel)
        if os.path.exists(path):
            stale.append(rel + " (outside the language folders)")
            if not check:
                os.remove(path)
    if check and stale:
        print("out of date: " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
