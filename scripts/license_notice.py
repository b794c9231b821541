#!/usr/bin/env python3
"""Generates the licence notice that the program carries, as a C++ source
that holds it compressed with zlib (the program unpacks it when asked for).

The notice names everything the build ships with the licence texts as their
makers publish them:

  * the session-music credits (a text file, when the build has session music);
  * the native libraries the program links or embeds: each probe (a file
    path, or a part of one, as `dpkg -S` takes it) names a file of an
    installed Debian package; entries are per source package, with the
    package's copyright file as the licence text;
  * the interface's npm packages: the production dependencies of ui/ and
    theirs, as `npm ls --omit=dev --all --parseable` lists them, with the
    licence files each package ships.

Layout: a title, then three sections (heading, a line of 60 "=", an empty
line). A package entry is a line of 60 "-", "NAME vVERSION[, VERSION...]",
"License: SPDX-EXPRESSION", an empty line, the licence text, an empty line.
Entries are grouped by licence expression in byte order (names in order
within a group). Only the entry headers begin with "License:": a line of a
copied text that does (the field lines of Debian copyright files) gets one
leading blank, so counting those lines counts the packages.

Usage:
  license_notice.py --output notice.cpp [--text-output notice.txt]
                    [--ui-dir ui] [--music-credits CREDITS.txt] PROBE...
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import zlib

RULE_HEAVY = "=" * 60
RULE_LIGHT = "-" * 60
TITLE = "LICENSES OF THE SOFTWARE AND MEDIA IN THIS BUILD OF VENTALORA"

# The licence of each Debian source package as an SPDX expression. Debian's
# copyright files name licences in their own short forms (and libusb's is not
# machine-readable), so the packages the program links are given here; any
# other package falls back to the "Files: *" licence of its copyright file.
DEBIAN_SPDX = {
    "boost1.81": "BSL-1.0",
    "fmtlib": "MIT",
    "libsodium": "ISC",
    "libusb-1.0": "LGPL-2.1-or-later",
    "nlohmann-json3": "MIT",
    "qt6-base": "LGPL-3.0-only OR GPL-2.0-only OR GPL-3.0-only",
    "qt6-connectivity": "LGPL-3.0-only OR GPL-2.0-or-later",
    "qt6-webchannel": "LGPL-3.0-only OR GPL-2.0-only OR GPL-3.0-only",
    "qt6-webengine": "LGPL-3.0-only OR GPL-2.0-only OR GPL-3.0-only",
    "spdlog": "MIT",
    "sqlite3": "blessing",
    "sqlitecpp": "MIT",
    "zlib": "Zlib",
}

# Debian short licence names as SPDX identifiers, for the fallback.
DEBIAN_TERMS = {
    "Apache-2.0": "Apache-2.0", "BSD-2-clause": "BSD-2-Clause", "BSD-3-clause": "BSD-3-Clause",
    "BSL-1.0": "BSL-1.0", "Expat": "MIT", "GPL-2": "GPL-2.0-only", "GPL-2+": "GPL-2.0-or-later",
    "GPL-3": "GPL-3.0-only", "GPL-3+": "GPL-3.0-or-later", "ISC": "ISC",
    "LGPL-2.1": "LGPL-2.1-only", "LGPL-2.1+": "LGPL-2.1-or-later", "LGPL-3": "LGPL-3.0-only",
    "LGPL-3+": "LGPL-3.0-or-later", "MIT": "MIT", "MPL-2.0": "MPL-2.0", "Zlib": "Zlib",
    "public-domain": "LicenseRef-public-domain",
}

ENTRY_LICENSE_LINE = re.compile(r"^License:", re.MULTILINE)
LICENSE_FILE = re.compile(r"^(licen[cs]e|copying)([.\-_].*)?$", re.IGNORECASE)


def read_text(path):
    """A file as text: UTF-8 (a leading BOM dropped), else Latin-1."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("latin-1")
    return text[1:] if text.startswith("\ufeff") else text


def run(args, cwd=None):
    """stdout of a command, or None when it cannot be run."""
    try:
        done = subprocess.run(args, cwd=cwd, capture_output=True, text=True, check=False)
    except OSError:
        return None
    return done.stdout


def strip_epoch(version):
    return re.sub(r"^\d+:", "", version)


# ---- native libraries (Debian packages) ----

def owner_packages(probes):
    """{probe: binary package owning a file whose path contains it}, from one dpkg call."""
    out = run(["dpkg", "-S", *probes]) if probes else ""
    owners = {}
    for line in (out or "").splitlines():
        if line.startswith("diversion ") or ": " not in line:
            continue
        packages, paths = line.split(": ", 1)
        package = packages.split(",")[0].strip()
        for probe in probes:
            if probe not in owners and any(probe in p for p in paths.split(", ")):
                owners[probe] = package
    return owners


def sources_of(packages):
    """{binary package: (source package, version without epoch)}, from one dpkg-query call."""
    if not packages:
        return {}
    out = run(["dpkg-query", "-W", "-f=${binary:Package}\t${Package}\t${source:Package}\t${source:Version}\n",
               *packages])
    found = {}
    for line in (out or "").splitlines():
        fields = line.split("\t")
        if len(fields) == 4:
            for key in fields[:2]:
                found[key] = (fields[2], strip_epoch(fields[3]))
    return {p: found[p] for p in packages if p in found}


def debian_fallback_spdx(copyright_text):
    """The "Files: *" licence of a machine-readable copyright file, in SPDX terms."""
    match = re.search(r"^Files:\s*\*\s*$(?:\n(?!\n).*)*?\nLicense:\s*(.+)$", copyright_text, re.MULTILINE)
    if not match:
        return "NOASSERTION"
    parts = re.split(r"\s+(or|and)\s+", match.group(1).strip())
    spdx = []
    for i, part in enumerate(parts):
        if i % 2:
            spdx.append(part.upper())
        else:
            spdx.append(DEBIAN_TERMS.get(part, "LicenseRef-" + re.sub(r"[^A-Za-z0-9.\-]", "-", part)))
    return " ".join(spdx)


def native_entries(probes, doc_root):
    """(entries, notes): entries as dicts name/versions/license/text."""
    by_source = {}
    notes = []
    owners = owner_packages(probes)
    sources = sources_of(sorted(set(owners.values())))
    for probe in probes:
        package = owners.get(probe)
        source = sources.get(package) if package else None
        if not source:
            notes.append(f"No installed package was found for {probe}; its licence is not listed.")
            continue
        name, version = source
        entry = by_source.setdefault(name, {"name": name, "versions": set(), "packages": []})
        entry["versions"].add(version)
        entry["packages"].append(package.split(":")[0])
    entries = []
    for name, entry in by_source.items():
        text = None
        for package in entry["packages"] + [name]:
            path = os.path.join(doc_root, package, "copyright")
            if os.path.isfile(path):
                text = read_text(path)
                break
        if text is None:
            text = "The package's copyright file was not found on the build machine.\n"
        license_expr = DEBIAN_SPDX.get(name) or debian_fallback_spdx(text)
        entries.append({"name": name, "versions": sorted(entry["versions"]), "license": license_expr,
                        "text": text})
    return entries, notes


# ---- interface packages (npm) ----

def npm_license(manifest):
    value = manifest.get("license")
    if isinstance(value, dict):
        value = value.get("type")
    if not value and isinstance(manifest.get("licenses"), list):
        types = [l.get("type") if isinstance(l, dict) else str(l) for l in manifest["licenses"]]
        value = " OR ".join(t for t in types if t)
    if not value:
        return "NOASSERTION"
    value = value.strip()
    if value.startswith("(") and value.endswith(")") and value.count("(") == 1:
        value = value[1:-1].strip()
    return value


def package_license_text(directory, license_expr):
    files = sorted(f for f in os.listdir(directory)
                   if LICENSE_FILE.match(f) and os.path.isfile(os.path.join(directory, f)))
    if not files:
        return (f"The package ships no licence file; its package.json declares the licence "
                f"{license_expr}.\n")
    texts = [read_text(os.path.join(directory, f)) for f in files]
    return "\n".join(t if t.endswith("\n") else t + "\n" for t in texts)


def npm_entries(ui_dir):
    """(entries, notes) for the production packages installed under ui_dir."""
    if not os.path.isdir(os.path.join(ui_dir, "node_modules")):
        return [], ["The interface's npm packages were not installed when this program was built "
                    "(ui/node_modules was missing), so their licences are not listed here."]
    npm = shutil.which("npm")
    out = run([npm, "ls", "--omit=dev", "--all", "--parseable"], cwd=ui_dir) if npm else None
    if not out:
        return [], ["npm could not list the interface's packages when this program was built, "
                    "so their licences are not listed here."]
    root = os.path.realpath(ui_dir)
    groups = {}
    for line in out.splitlines():
        directory = line.strip()
        if not directory or os.path.realpath(directory) == root:
            continue
        manifest_path = os.path.join(directory, "package.json")
        if not os.path.isfile(manifest_path):
            continue
        with open(manifest_path, encoding="utf-8") as f:
            manifest = json.load(f)
        name = manifest.get("name") or os.path.basename(directory)
        license_expr = npm_license(manifest)
        group = groups.setdefault((name, license_expr), {"name": name, "versions": [],
                                                         "license": license_expr, "text": None})
        version = manifest.get("version", "unknown")
        if version not in group["versions"]:
            group["versions"].append(version)
        if group["text"] is None:
            group["text"] = package_license_text(directory, license_expr)
    for group in groups.values():
        group["versions"].sort(key=version_key)
    return list(groups.values()), []


def version_key(version):
    return [int(p) if p.isdigit() else p for p in re.split(r"[.\-+]", version)]


# ---- the notice ----

def heading(out, text):
    out += [text, RULE_HEAVY, ""]


def write_entries(out, entries, notes):
    for note in notes:
        out += [note, ""]
    for e in sorted(entries, key=lambda e: (e["license"].encode(), e["name"].encode())):
        text = e["text"] if e["text"].endswith("\n") else e["text"] + "\n"
        # Only entry headers begin with "License:" (the about page counts them);
        # Debian copyright files have such field lines of their own.
        text = ENTRY_LICENSE_LINE.sub(" License:", text)
        out += [RULE_LIGHT, f"{e['name']} v{', '.join(e['versions'])}", f"License: {e['license']}", "",
                text]  # the text's own final line feed leaves the empty line after it


def build_notice(probes, ui_dir, music_credits, doc_root):
    out = [TITLE, RULE_HEAVY, ""]
    heading(out, "SESSION MUSIC")
    if music_credits and os.path.isfile(music_credits):
        credits = read_text(music_credits).rstrip("\n")
    else:
        credits = "This build ships no session music."
    out += [credits, ""]
    heading(out, "NATIVE LIBRARIES")
    write_entries(out, *native_entries(probes, doc_root))
    heading(out, "WEB INTERFACE PACKAGES")
    write_entries(out, *npm_entries(ui_dir))
    out.append("")  # the notice ends with an empty line
    return "\n".join(out)


def cpp_literal_lines(data):
    """The bytes as C++ string literal pieces, a new piece after each line feed."""
    pieces = []
    current = []
    length = 0
    for byte in data:
        if byte == 0x0A:
            current.append("\\n")
        elif byte == 0x22:
            current.append('\\"')
        elif byte == 0x5C:
            current.append("\\\\")
        elif 0x20 <= byte < 0x7F:
            current.append(chr(byte))
        else:
            current.append(f"\\{byte:03o}")
        length += 1
        if byte == 0x0A or length >= 2000:
            pieces.append('    "' + "".join(current) + '"')
            current, length = [], 0
    if current:
        pieces.append('    "' + "".join(current) + '"')
    return pieces or ['    ""']


def cpp_source(text):
    data = text.encode("utf-8")
    packed = zlib.compress(data, 9)
    assert zlib.decompress(packed) == data
    return "\n".join([
        "// Generated by scripts/license_notice.py when the program is built. Do not edit.",
        '#include "app/commands/license_notice.h"',
        "",
        "namespace ventalora::app {",
        "",
        "namespace {",
        f"// The notice compressed with zlib; {len(data)} bytes unpacked.",
        "constexpr char kPacked[] =",
        *cpp_literal_lines(packed),
        "    ;",
        "}  // namespace",
        "",
        f"PackedText packed_license_notice() {{ return {{{{kPacked, sizeof(kPacked) - 1}}, {len(data)}}}; }}",
        "",
        "}  // namespace ventalora::app",
        "",
    ])


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", required=True, help="the C++ source to write")
    parser.add_argument("--text-output", help="also write the plain notice here")
    parser.add_argument("--ui-dir", default=os.path.join(os.path.dirname(__file__), "..", "ui"))
    parser.add_argument("--music-credits", help="the session-music credits text, if any")
    parser.add_argument("--doc-root", default="/usr/share/doc", help=argparse.SUPPRESS)
    parser.add_argument("probes", nargs="*", help="files of the Debian packages the program links")
    args = parser.parse_args(argv)

    text = build_notice(args.probes, args.ui_dir, args.music_credits, args.doc_root)
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        f.write(cpp_source(text))
    if args.text_output:
        with open(args.text_output, "w", encoding="utf-8", newline="") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
