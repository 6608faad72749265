#!/usr/bin/env python3
"""Builds the Debian package of the program from an existing build tree.

Everything the package says about the program comes from config/ (product name, version,
identifier, maker, package name, icon list); what only the package needs (Debian revision,
maintainer address, home page, menu categories) from linux.json beside this file. The templates here
(*.in) are filled with those facts; a placeholder left unfilled is an error.

Steps: stage the stripped program, desktop entry, AppStream metadata, hicolor icons (the
PNGs listed in config/app.json, plus every image of the .ico that no PNG covers, taken out
with icotool), manual page, copyright file (LICENSE.txt) and changelog under
<build>/packages/<package>-deb/, let dpkg-shlibdeps compute the library dependencies and
dpkg-gencontrol write the control file, and pack it with dpkg-deb as root-owned files.
File times are SOURCE_DATE_EPOCH (default: the time of the last commit), so the same tree
packs to the same bytes.

    build_deb.py [--build-dir build] [--program build/src/kalmora-admin]
    build_deb.py --print-path [--build-dir build]   # only print where the package goes
"""

import argparse
import gzip
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
CONFIG = os.path.join(SOURCE, "config")

DAYS = ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")
MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")


class PackagingError(Exception):
    pass


def _load_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except OSError as e:
        raise PackagingError("cannot read %s: %s" % (path, e.strerror))
    except ValueError as e:
        raise PackagingError("%s is not valid JSON: %s" % (path, e))


def _text(doc, key, path):
    value = doc.get(key)
    if not isinstance(value, str) or not value.strip():
        raise PackagingError("%s: \"%s\" must be a non-empty text" % (path, key))
    return value


def read_facts():
    """The facts the package is made of, checked against Debian's rules for them."""
    app_path = os.path.join(CONFIG, "app.json")
    pkg_path = os.path.join(CONFIG, "package.json")
    linux_path = os.path.join(HERE, "linux.json")
    app, pkg, linux = _load_json(app_path), _load_json(pkg_path), _load_json(linux_path)

    facts = {
        "PRODUCT_NAME": _text(app, "productName", app_path),
        "VERSION": _text(app, "version", app_path),
        "IDENTIFIER": _text(app, "identifier", app_path),
        "PACKAGE": _text(pkg, "packageName", pkg_path),
        "REVISION": _text(linux, "debianRevision", linux_path),
        "HOMEPAGE": _text(linux, "homepage", linux_path),
    }
    authors = pkg.get("authors")
    if not isinstance(authors, list) or not authors or not isinstance(authors[0], str) or not authors[0]:
        raise PackagingError("%s: \"authors\" must list the maker first" % pkg_path)
    facts["MAKER"] = authors[0]
    facts["MAINTAINER"] = "%s <%s>" % (facts["MAKER"], _text(linux, "maintainerEmail", linux_path))

    if not re.fullmatch(r"[a-z0-9][a-z0-9+.-]+", facts["PACKAGE"]):
        raise PackagingError("package name %r is not a valid Debian package name" % facts["PACKAGE"])
    if not re.fullmatch(r"[0-9][A-Za-z0-9.+~]*", facts["VERSION"]):
        raise PackagingError("version %r is not a valid Debian upstream version" % facts["VERSION"])
    if not re.fullmatch(r"[A-Za-z0-9.+~]+", facts["REVISION"]):
        raise PackagingError("Debian revision %r is not valid" % facts["REVISION"])
    # A reverse domain name: the desktop entry, icon and metadata are named after it.
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_-]*(\.[A-Za-z_][A-Za-z0-9_-]*)+", facts["IDENTIFIER"]):
        raise PackagingError("identifier %r is not a reverse domain name" % facts["IDENTIFIER"])

    categories = linux.get("categories")
    if not isinstance(categories, list) or not categories or \
            not all(isinstance(c, str) and re.fullmatch(r"[A-Za-z0-9-]+", c) for c in categories):
        raise PackagingError("%s: \"categories\" must list desktop menu categories" % linux_path)
    facts["DESKTOP_CATEGORIES"] = "".join(c + ";" for c in categories)
    facts["METAINFO_CATEGORIES"] = "\n".join("    <category>%s</category>" % c for c in categories)

    facts["DEB_VERSION"] = facts["VERSION"] + "-" + facts["REVISION"]
    facts["PROGRAM"] = facts["PACKAGE"]
    facts["PROGRAM_UPPER"] = facts["PROGRAM"].upper()
    facts["WM_CLASS"] = wm_class(facts["IDENTIFIER"])
    icons = app.get("icons")
    if not isinstance(icons, list) or not all(isinstance(i, str) for i in icons):
        raise PackagingError("%s: \"icons\" must be a list of file names" % app_path)
    facts["_ICONS"] = icons
    return facts


def wm_class(identifier):
    """The class part of WM_CLASS that GTK gives the window.

    The program sets its program name to the identifier; GTK's X11 backend uses the program
    name as the instance and, with its first letter in upper case, as the class."""
    return identifier[:1].upper() + identifier[1:]


def architecture():
    r = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True)
    if r.returncode != 0:
        raise PackagingError("dpkg --print-architecture failed: " + r.stderr.strip())
    return r.stdout.strip()


def package_path(build_dir, facts):
    name = "%s_%s_%s.deb" % (facts["PACKAGE"], facts["DEB_VERSION"], architecture())
    return os.path.join(os.path.abspath(build_dir), "packages", name)


def source_date_epoch():
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if value:
        if not value.isdigit():
            raise PackagingError("SOURCE_DATE_EPOCH must be a number of seconds, not %r" % value)
        return int(value)
    r = subprocess.run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"], capture_output=True, text=True)
    if r.returncode == 0 and r.stdout.strip().isdigit():
        return int(r.stdout.strip())
    return int(time.time())


def add_dates(facts, epoch):
    t = time.gmtime(epoch)
    facts["DATE"] = time.strftime("%Y-%m-%d", t)
    facts["YEAR"] = str(t.tm_year)
    facts["CHANGELOG_DATE"] = "%s, %02d %s %d %s +0000" % (
        DAYS[t.tm_wday], t.tm_mday, MONTHS[t.tm_mon - 1], t.tm_year, time.strftime("%H:%M:%S", t))


def license_paragraph():
    """LICENSE.txt as the text of a License paragraph in a machine-readable copyright file."""
    path = os.path.join(SOURCE, "LICENSE.txt")
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().strip("\n").splitlines()
    except OSError as e:
        raise PackagingError("cannot read %s: %s" % (path, e.strerror))
    return "\n".join(" " + line if line.strip() else " ." for line in lines)


def render(template, facts):
    with open(os.path.join(HERE, template), encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"@([A-Z_]+)@", lambda m: facts.get(m.group(1), m.group(0)), text)
    left = sorted(set(re.findall(r"@[A-Z_]+@", text)))
    if left:
        raise PackagingError("%s: no value for %s" % (template, ", ".join(left)))
    return text


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise PackagingError("%s is not a PNG image" % path)
    return struct.unpack(">II", head[16:24])


def icon_images(facts, scratch):
    """{hicolor folder: PNG path}: the listed PNGs first, then the .ico images they leave out.

    A PNG named like 128x128@2x.png is the double-density image of the 128x128 folder."""
    slots = {}
    for name in [i for i in facts["_ICONS"] if i.lower().endswith(".png")]:
        path = os.path.join(CONFIG, name)
        if not os.path.isfile(path):
            raise PackagingError("icon %s (config/app.json) does not exist" % path)
        w, h = png_size(path)
        scale = 1
        m = re.search(r"@([0-9]+)x\.png$", name, re.I)
        if m:
            scale = int(m.group(1))
        if w != h or w % scale:
            raise PackagingError("icon %s is %dx%d, not a square of its scale" % (name, w, h))
        size = w // scale
        folder = "%dx%d" % (size, size) + ("@%d" % scale if scale > 1 else "")
        slots.setdefault(folder, path)
    for name in [i for i in facts["_ICONS"] if i.lower().endswith(".ico")]:
        path = os.path.join(CONFIG, name)
        if not os.path.isfile(path):
            raise PackagingError("icon %s (config/app.json) does not exist" % path)
        out = os.path.join(scratch, "ico-%d" % len(os.listdir(scratch)))
        os.makedirs(out)
        r = subprocess.run(["icotool", "--extract", "--output", out, path], capture_output=True, text=True)
        if r.returncode != 0:
            raise PackagingError("icotool could not read %s: %s" % (path, r.stderr.strip()))
        for png in sorted(os.listdir(out)):
            w, h = png_size(os.path.join(out, png))
            if w != h:
                raise PackagingError("%s holds a %dx%d image; hicolor icons are square" % (name, w, h))
            slots.setdefault("%dx%d" % (w, w), os.path.join(out, png))
    if not slots:
        raise PackagingError("config/app.json lists no PNG or ICO icons")
    return slots


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode("utf-8") if isinstance(data, str) else data)
    os.chmod(path, mode)


def write_gzip(path, text):
    """gzip -9n: best compression, no name and no time in the header."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as z:
            z.write(text.encode("utf-8"))
    os.chmod(path, 0o644)


def run(cmd, cwd=None, env=None):
    r = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True)
    sys.stderr.write(r.stderr)
    if r.returncode != 0:
        raise PackagingError("%s failed (exit %d)" % (" ".join(cmd), r.returncode))
    return r.stdout


def stage(facts, program, work, scratch):
    """Lays out the package's files under work/debian/<package>; returns that folder."""
    root = os.path.join(work, "debian", facts["PACKAGE"])
    ident, pkg = facts["IDENTIFIER"], facts["PACKAGE"]
    usr = os.path.join(root, "usr")

    binary = os.path.join(usr, "bin", facts["PROGRAM"])
    os.makedirs(os.path.dirname(binary))
    shutil.copyfile(program, binary)
    os.chmod(binary, 0o755)
    # As Debian's packaging helpers strip: debug information and the compiler's notes go.
    run(["strip", "--remove-section=.comment", "--remove-section=.note", "--strip-unneeded", binary])

    write(os.path.join(usr, "share", "applications", ident + ".desktop"), render("app.desktop.in", facts))
    write(os.path.join(usr, "share", "metainfo", ident + ".metainfo.xml"), render("metainfo.xml.in", facts))
    for folder, png in sorted(icon_images(facts, scratch).items()):
        dest = os.path.join(usr, "share", "icons", "hicolor", folder, "apps", ident + ".png")
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        shutil.copyfile(png, dest)
        os.chmod(dest, 0o644)
    write_gzip(os.path.join(usr, "share", "man", "man1", facts["PROGRAM"] + ".1.gz"), render("program.1.in", facts))
    doc = os.path.join(usr, "share", "doc", pkg)
    write(os.path.join(doc, "copyright"), render("copyright.in", facts))
    write_gzip(os.path.join(doc, "changelog.Debian.gz"), render("changelog.in", facts))
    return root


def normalise_tree(root, epoch):
    """Folders 0755, files as staged, every time set to `epoch`; DEBIAN/md5sums written."""
    sums = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        rel_dir = os.path.relpath(dirpath, root)
        if rel_dir.split(os.sep)[0] == "DEBIAN":
            continue
        os.chmod(dirpath, 0o755)
        for name in sorted(filenames):
            path = os.path.join(dirpath, name)
            with open(path, "rb") as f:
                sums.append("%s  %s\n" % (hashlib.md5(f.read()).hexdigest(), os.path.relpath(path, root)))
    write(os.path.join(root, "DEBIAN", "md5sums"), "".join(sorted(sums, key=lambda s: s[34:])))
    os.chmod(os.path.join(root, "DEBIAN"), 0o755)
    for dirpath, dirnames, filenames in os.walk(root, topdown=False):
        for name in filenames:
            os.utime(os.path.join(dirpath, name), (epoch, epoch))
        os.utime(dirpath, (epoch, epoch))


def build(build_dir, program):
    facts = read_facts()
    if not os.path.isfile(program) or not os.access(program, os.X_OK):
        raise PackagingError("no program at %s (build the kalmora-admin target first)" % program)
    epoch = source_date_epoch()
    add_dates(facts, epoch)
    facts["LICENSE_TEXT"] = license_paragraph()
    out = package_path(build_dir, facts)
    work = os.path.join(os.path.dirname(out), facts["PACKAGE"] + "-deb")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "debian"))
    write(os.path.join(work, "debian", "control"), render("control.in", facts))
    write(os.path.join(work, "debian", "changelog"), render("changelog.in", facts))

    with tempfile.TemporaryDirectory() as scratch:
        root = stage(facts, program, work, scratch)
    rel_root = os.path.relpath(root, work)
    rel_binary = os.path.join(rel_root, "usr", "bin", facts["PROGRAM"])
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch), LC_ALL="C.UTF-8")
    # The library dependencies, from the libraries the program is linked with. DEBIAN/ marks
    # the package's root for dpkg-shlibdeps.
    os.makedirs(os.path.join(root, "DEBIAN"))
    run(["dpkg-shlibdeps", "-e" + rel_binary], cwd=work, env=env)
    normalise_tree(root, epoch)
    run(["dpkg-gencontrol", "-p" + facts["PACKAGE"], "-P" + rel_root], cwd=work, env=env)
    os.utime(os.path.join(root, "DEBIAN", "control"), (epoch, epoch))
    if os.path.exists(out):
        os.remove(out)
    run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", rel_root, out], cwd=work, env=env)
    return out


def main():
    parser = argparse.ArgumentParser(description="Build the Debian package from a build tree.")
    parser.add_argument("--build-dir", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--program", help="the built program (default: <build-dir>/src/kalmora-admin)")
    parser.add_argument("--print-path", action="store_true", help="print the package's path and stop")
    args = parser.parse_args()
    try:
        if args.print_path:
            print(package_path(args.build_dir, read_facts()))
            return 0
        program = args.program or os.path.join(args.build_dir, "src", "kalmora-admin")
        print(build(args.build_dir, program))
        return 0
    except PackagingError as e:
        print("build_deb: " + str(e), file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
