"""The executable's PE header fields and resources, read back with pefile."""

import json
import os
import struct
import unittest
import xml.etree.ElementTree as ET

import pefile

import wine_desktop

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
EN_US = 1033
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def resources(pe, type_id):
    """{(name id, language): bytes} of one resource type."""
    out = {}
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != type_id:
            continue
        for name in entry.directory.entries:
            for lang in name.directory.entries:
                data = lang.data.struct
                out[(name.id, lang.id)] = pe.get_data(data.OffsetToData, data.Size)
    return out


def ico_images(path):
    """(width, bits per pixel, image bytes) of each image of an .ico file, in order."""
    with open(path, "rb") as f:
        data = f.read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    images = []
    for i in range(count):
        w, _, _, _, _, bpp, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((w or 256, bpp, data[offset:offset + size]))
    return images


class PeResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(wine_desktop.ARGS.program)

    def test_header_fields(self):
        opt = self.pe.OPTIONAL_HEADER
        self.assertEqual(self.pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        self.assertEqual(opt.Magic, 0x20B)  # PE32+
        self.assertEqual(opt.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])
        self.assertEqual((opt.MajorSubsystemVersion, opt.MinorSubsystemVersion), (6, 0))
        chars = opt.DllCharacteristics
        for flag in ("DYNAMIC_BASE", "HIGH_ENTROPY_VA", "NX_COMPAT", "TERMINAL_SERVER_AWARE"):
            self.assertTrue(chars & pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_" + flag],
                            flag)
        self.assertEqual(opt.SizeOfStackReserve, 1 << 20)
        # ASLR needs relocations to move the image.
        reloc = opt.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
        self.assertGreater(reloc.Size, 0)

    def test_no_mingw_runtime_dlls(self):
        imported = {e.dll.decode().lower() for e in self.pe.DIRECTORY_ENTRY_IMPORT}
        for dll in ("libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"):
            self.assertNotIn(dll, imported)
        # Loaded at run time from beside the program, never imported.
        self.assertNotIn("webview2loader.dll", imported)
        loader = os.path.join(os.path.dirname(wine_desktop.ARGS.program), "WebView2Loader.dll")
        self.assertEqual(pefile.PE(loader, fast_load=True).FILE_HEADER.Machine,
                         pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])

    def test_program_and_shortcut_tool_carry_the_one_identifier(self):
        # The explicit AppUserModelID of the program and the one the installer's tool puts on
        # the Start-menu shortcut: both config/app.json's identifier, compiled in as UTF-16.
        with open(os.path.join(SOURCE, "config", "app.json"), encoding="utf-8") as f:
            identifier = json.load(f)["identifier"].encode("utf-16-le") + b"\0\0"
        tool = os.path.join(os.path.dirname(wine_desktop.ARGS.program), "kalmora-shortcut-id.exe")
        for path in (wine_desktop.ARGS.program, tool):
            with self.subTest(os.path.basename(path)):
                with open(path, "rb") as f:
                    self.assertIn(identifier, f.read())

    def test_version_block(self):
        self.assertEqual(list(resources(self.pe, RT_VERSION)), [(1, EN_US)])
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x10000, 0))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x10000, 0))
        self.assertEqual(fixed.FileFlagsMask, 0x3F)
        self.assertEqual(fixed.FileFlags, 0)
        self.assertEqual(fixed.FileOS, 0x40004)
        self.assertEqual(fixed.FileType, 1)
        tables = {}
        translations = []
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    tables[table.LangID] = {k.decode(): v.decode() for k, v in table.entries.items()}
            elif info.Key == b"VarFileInfo":
                for var in info.Var:
                    translations.append(var.entry[b"Translation"])
        self.assertEqual(list(tables), [b"000004b0"])
        strings = tables[b"000004b0"]
        copyright_line = ""
        with open(os.path.join(SOURCE, "LICENSE.txt")) as f:
            copyright_line = next(l.strip() for l in f if l.startswith("Copyright "))
        self.assertEqual(strings, {
            "CompanyName": "Vantor", "FileDescription": "Kalmora Admin", "FileVersion": "1.0.0",
            "LegalCopyright": copyright_line, "ProductName": "Kalmora Admin",
            "ProductVersion": "1.0.0"})
        self.assertEqual(translations, ["0x0000 0x04b0"])

    def test_icon_group_holds_the_ico_images_as_png(self):
        groups = resources(self.pe, RT_GROUP_ICON)
        self.assertEqual(list(groups), [(32512, EN_US)])
        group = groups[(32512, EN_US)]
        _, _, count = struct.unpack_from("<HHH", group, 0)
        icons = resources(self.pe, RT_ICON)
        found = []
        for i in range(count):
            w, _, _, _, _, bpp, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            found.append((w or 256, bpp, icons[(icon_id, EN_US)]))
        expected = ico_images(os.path.join(SOURCE, "config", "icons", "icon.ico"))
        self.assertEqual([(w, bpp) for w, bpp, _ in found],
                         [(32, 32), (16, 32), (24, 32), (48, 32), (64, 32), (256, 32)])
        self.assertEqual(found, expected)
        for _, _, image in found:
            self.assertTrue(image.startswith(b"\x89PNG\r\n\x1a\n"))

    def test_application_manifest(self):
        manifests = resources(self.pe, RT_MANIFEST)
        self.assertEqual(list(manifests), [(1, EN_US)])
        ns = {"asm": "urn:schemas-microsoft-com:asm.v1"}
        root = ET.fromstring(manifests[(1, EN_US)])
        self.assertEqual(root.tag, "{urn:schemas-microsoft-com:asm.v1}assembly")
        self.assertEqual(root.get("manifestVersion"), "1.0")
        # The one dependency and nothing else: no execution level, DPI setting or OS list.
        self.assertEqual([child.tag.split("}")[1] for child in root], ["dependency"])
        identities = root.findall("asm:dependency/asm:dependentAssembly/asm:assemblyIdentity", ns)
        self.assertEqual(len(identities), 1)
        self.assertEqual(dict(identities[0].attrib), {
            "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
            "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*"})


if __name__ == "__main__":
    wine_desktop.main()
