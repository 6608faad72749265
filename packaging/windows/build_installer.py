#!/usr/bin/env python3
"""Builds the per-user Windows installer of the program with NSIS.

The facts come from the same places as the Debian package's (config/ and the package facts
beside packaging/linux/build_deb.py); installer.nsi beside this file is the installer, and
makensis gets the facts as defines. The toast icon is the largest PNG of the icon list no
bigger than 256 pixels.

    build_installer.py --program build-windows/src/kalmora-admin.exe \
        [--loader build-windows/src/WebView2Loader.dll] \
        [--shortcut-tool build-windows/src/kalmora-shortcut-id.exe] [--out-dir build/packages]

The shortcut tool (beside the program unless given) is run by the installer on its Start-menu
shortcut and gives it the program's AppUserModelID, which both have compiled in.

Prints the installer's path on standard output.
"""

import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "packaging", "linux"))

import build_deb  # noqa: E402  (the product facts, checked once for both packages)


def toast_icon(facts):
    best = None
    for name in facts["_ICONS"]:
        if not name.endswith(".png"):
            continue
        path = os.path.join(build_deb.CONFIG, name)
        width, height = build_deb.png_size(path)
        if width == height and width <= 256 and (best is None or width > best[0]):
            best = (width, path)
    if best is None:
        raise build_deb.PackagingError("the icon list holds no square PNG up to 256 pixels")
    return best[1]


def copyright_line():
    with open(os.path.join(SOURCE, "LICENSE.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("Copyright"):
                return line.strip()
    raise build_deb.PackagingError("LICENSE.txt has no Copyright line")


def installer_name(facts):
    return "%s-%s-setup.exe" % (facts["PRODUCT_NAME"].replace(" ", "-"), facts["VERSION"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--loader")
    parser.add_argument("--shortcut-tool")
    parser.add_argument("--out-dir", default=os.path.join(SOURCE, "build", "packages"))
    args = parser.parse_args()
    loader = args.loader or os.path.join(os.path.dirname(args.program), "WebView2Loader.dll")
    shortcut_tool = args.shortcut_tool or os.path.join(os.path.dirname(args.program),
                                                       "kalmora-shortcut-id.exe")

    try:
        facts = build_deb.read_facts()
        for path in (args.program, loader, shortcut_tool):
            if not os.path.isfile(path):
                raise build_deb.PackagingError("%s is missing (build the Windows program first)" % path)
        os.makedirs(args.out_dir, exist_ok=True)
        out = os.path.abspath(os.path.join(args.out_dir, installer_name(facts)))
        defines = {
            "PRODUCT_NAME": facts["PRODUCT_NAME"],
            "VERSION": facts["VERSION"],
            "IDENTIFIER": facts["IDENTIFIER"],
            "PUBLISHER": facts["MAKER"],
            "HOMEPAGE": facts["HOMEPAGE"],
            "COPYRIGHT": copyright_line(),
            "PROGRAM_NAME": os.path.basename(args.program),
            "PROGRAM": os.path.abspath(args.program),
            "LOADER": os.path.abspath(loader),
            "SHORTCUT_TOOL": os.path.abspath(shortcut_tool),
            "LICENSE": os.path.join(SOURCE, "LICENSE.txt"),
            "ICON": os.path.join(build_deb.CONFIG, "icons", "icon.ico"),
            "TOAST_ICON": toast_icon(facts),
            "ICON_NAME": facts["IDENTIFIER"] + ".png",
            "OUTFILE": out,
        }
        command = ["makensis", "-V2", "-INPUTCHARSET", "UTF8"]
        command += ["-D%s=%s" % item for item in defines.items()]
        command.append(os.path.join(HERE, "installer.nsi"))
        result = subprocess.run(command, stdout=sys.stderr, stderr=sys.stderr)
        if result.returncode != 0:
            raise build_deb.PackagingError("makensis failed with exit code %d" % result.returncode)
    except build_deb.PackagingError as e:
        print("build_installer: %s" % e, file=sys.stderr)
        return 1
    print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
